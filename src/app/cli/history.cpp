// orvine-cli history: the searches kept in the history database, listed,
// found by the words of their hits, shown as `search` prints them,
// compared, deleted and cleared.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "store/history.h"
#include "store/history_settings.h"

namespace orvine::cli {

namespace {

// The column and JSON layouts described here are built by hand in the handlers below, so a changed
// field has to be changed in both places. Scripts read these lines, which makes their order part
// of the interface.
const char kHistoryUsage[] =
    "usage: orvine-cli history list [--query TEXT] [--json]\n"
    "       orvine-cli history find [--limit N] [--json] WORDS...\n"
    "       orvine-cli history show [--json] ID\n"
    "       orvine-cli history diff [--json] ID1 ID2\n"
    "       orvine-cli history delete ID\n"
    "       orvine-cli history clear [--older-than DAYS] [--json]\n"
    "       orvine-cli history keep on|off\n"
    "\n"
    "Every search that ends (also one stopped with Ctrl+C) is kept in the history\n"
    "database $XDG_DATA_HOME/orvine/history.sqlite (see ORVINE_HOME), unless it\n"
    "ran with search --private or the history is switched off.\n"
    "\n"
    "  list      the searches, newest first, one line each:\n"
    "              ID<TAB>DATE<TAB>MODE<TAB>HITS<TAB>ENGINES<TAB>QUERY\n"
    "            (DATE local, YYYY-MM-DD hh:mm:ss; ENGINES the engines asked,\n"
    "            \", \" between them; \" (stopped)\" behind HITS for a search\n"
    "            stopped before its end); --query TEXT: only the searches whose\n"
    "            query holds TEXT (letter case ignored)\n"
    "  find      the kept hits whose title, description or address match the\n"
    "            words (full-text query syntax: words, \"a phrase\", OR, NOT,\n"
    "            title:word, prefix*; a word with other signs, such as an\n"
    "            address or x-ray, is matched as typed), best match first, at\n"
    "            most --limit\n"
    "            (default 100), one line each:\n"
    "              ID<TAB>DATE<TAB>QUERY<TAB>TITLE<TAB>URL<TAB>ENGINES\n"
    "            with ID and DATE those of the search the hit belongs to\n"
    "  show      one search's hits in the order they arrived, as search prints\n"
    "            them (TITLE<TAB>URL<TAB>POSITION<TAB>ENGINE<TAB>DESCRIPTION),\n"
    "            and on standard error its engines (ENGINE<TAB>PAGES<TAB>HITS<TAB>\n"
    "            HOW IT ENDED)\n"
    "  diff      what changed from search ID1 to search ID2, per engine, one\n"
    "            line each:\n"
    "              came<TAB>ENGINE<TAB>-<TAB>NEW<TAB>URL<TAB>TITLE\n"
    "              went<TAB>ENGINE<TAB>OLD<TAB>-<TAB>URL<TAB>TITLE\n"
    "              moved<TAB>ENGINE<TAB>OLD<TAB>NEW<TAB>URL<TAB>TITLE\n"
    "            (positions from 1), then for a hit in both whose engines are\n"
    "            not the same:\n"
    "              engines<TAB>-<TAB>OLD ENGINES<TAB>NEW ENGINES<TAB>URL<TAB>TITLE\n"
    "            An engine that did not answer one of the two searches (no\n"
    "            result page, no hit: it failed, rested or was stopped) is\n"
    "            left out: its hits neither came nor went.\n"
    "  delete    forget one search and its hits\n"
    "  clear     forget every search, or those that started more than DAYS\n"
    "            days ago; prints how many went\n"
    "  keep      switch the history on or off for the window and the terminal\n"
    "            (what was kept stays until cleared)\n"
    "\n"
    "--json prints JSON instead: one object per line for list, find and show\n"
    "(show's as search --json prints), one object for diff and clear.\n"
    "\n"
    "Exit status: 0 on success, 1 when the arguments are wrong, there is no\n"
    "search of that ID, the words are not valid full-text syntax, or the history\n"
    "cannot be read or written.\n";

// Indexed by the queryMode number kept with each search, so the order must stay as it is; a new
// name also needs the bound in ModeName raised.
const char* const kModeNames[] = {"all", "any", "phrase", "boolean"};

// A number outside the table is printed as digits, so mode 7 shows as "7" and a search with an
// unknown mode can still be listed.
std::string ModeName(int mode) {
  return mode >= 0 && mode < 4 ? kModeNames[mode] : std::to_string(mode);
}

// Converts seconds since 1970 to local time, so the same search prints another hour under another
// time zone: 0 is 1970-01-01 00:00:00 in UTC and 01:00:00 one hour east of it. The text takes 19
// characters for a four-digit year, well within the buffer.
std::string DateText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// Keeps the order of hit.engines, so the first name belongs to the engine whose position
// HistoryShow prints.
std::string EnginesOf(const HistoryHit& hit) {
  std::vector<std::string> names;
  for (const HistoryHitEngine& e : hit.engines) names.push_back(e.engine);
  return Joined(names);
}

// Appends to text that is already begun, so the comma depends on the index and not on whether out
// is empty. No names give "[]".
void AppendJsonList(std::string& out, const std::vector<std::string>& names) {
  out += '[';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, names[i]);
  }
  out += ']';
}

// Returns the exit status of the command, 0 or what Fail gives. The flush is part of the check:
// stdio may only buffer the text in fwrite, and a full disk or closed pipe then shows up when the
// buffer is written out.
int Write(const std::string& what, const std::string& text, std::FILE* to = stdout) {
  if (std::fwrite(text.data(), 1, text.size(), to) != text.size() || std::fflush(to) != 0)
    return Fail(what + ": cannot write the output: " + std::strerror(errno != 0 ? errno : EIO));
  return 0;
}

// The store, or nothing to read: a history that was never written is an
// empty one, and only a write makes the file.
bool HistoryExists() {
  struct stat st {};
  return ::stat(HistoryPath().c_str(), &st) == 0;
}

// For faults of the database itself, where the path helps; a refused ID or query is reported
// without it by the callers.
int StoreFailure(const std::string& what, const HistoryStore& store) {
  return Fail(what + ": " + store.problemText() + " ('" + store.path() + "')");
}

// Accepts digits only, so signs, blanks and an empty text are refused. At most 18 digits means a
// value below 10^18, which fits 64 bits, so stoll cannot throw. Leading zeros pass ("007" is 7),
// zero does not. HistoryFind and HistoryClear also use it to read their numbers.
bool ReadId(const std::string& text, std::int64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (!IsAsciiDigit(c)) return false;
  id = std::stoll(text);
  return id > 0;
}

// Collects every line in one string and writes it at the end, so a store that fails while reading
// leaves standard output empty. Without a database it prints nothing and succeeds, with --json
// too, since that format is one object per line and has no enclosing list.
int HistoryList(const Args& args) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(args, {{"--query", true}, {"--json", false}}, o, error, "history list"))
    return Fail(error);
  if (!o.Positionals().empty())
    return Fail("history list: takes no words (see orvine-cli history --help)");
  const std::string query = o.Has("--query") ? *o.Value("--query") : "";
  const bool json = o.Has("--json");
  if (!HistoryExists()) return 0;
  HistoryStore store(HistoryPath());
  std::vector<HistorySummary> list;
  if (store.ListSearches(query, list) != kDone) return StoreFailure("history list", store);
  std::string out;
  for (const HistorySummary& s : list) {
    if (json) {
      out += "{\"id\":" + std::to_string(s.id) + ",\"date\":";
      AppendJsonString(out, DateText(s.startedAt));
      out += ",\"mode\":";
      AppendJsonString(out, ModeName(s.queryMode));
      out += ",\"hits\":" + std::to_string(s.hitCount) +
             ",\"stopped\":" + (s.stopped ? "true" : "false") + ",\"engines\":";
      AppendJsonList(out, s.engines);
      out += ",\"query\":";
      AppendJsonString(out, s.query);
      out += "}\n";
    } else {
      // The stopped mark shares the HITS column, as in "42 (stopped)", so a line has six columns
      // either way. Engine names and the query are free text and go through FieldText; the other
      // values are formed here and hold no tab.
      out += std::to_string(s.id) + '\t' + DateText(s.startedAt) + '\t' + ModeName(s.queryMode) +
             '\t' + std::to_string(s.hitCount) + (s.stopped ? " (stopped)" : "") + '\t' +
             FieldText(Joined(s.engines)) + '\t' + FieldText(s.query) + '\n';
    }
  }
  return Write("history list", out);
}

int HistoryFind(const Args& args) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(args, {{"--limit", true}, {"--json", false}}, o, error, "history find"))
    return Fail(error);
  int limit = 100;
  // ReadId already refuses 0 and negative numbers; the upper bound also makes the cast to int
  // below lossless.
  if (const std::string* v = o.Value("--limit")) {
    std::int64_t n = 0;
    if (!ReadId(*v, n) || n > 100000)
      return Fail("history find: --limit is a number from 1 to 100000");
    limit = static_cast<int>(n);
  }
  // The arguments are joined by single blanks into one query. The shell has removed its own quotes
  // by then, so a phrase needs quotes that survive it: '"red fox"' reaches the store as a phrase,
  // "red fox" as two words.
  std::string words;
  for (const std::string& w : o.Positionals()) {
    if (!words.empty()) words += ' ';
    words += w;
  }
  // Tests the trimmed text, so an argument made of blanks alone counts as missing and does not
  // reach the full-text search.
  if (TrimView(words).empty())
    return Fail("history find: missing WORDS (see orvine-cli history --help)");
  const bool json = o.Has("--json");
  if (!HistoryExists()) return 0;
  HistoryStore store(HistoryPath());
  std::vector<HistoryFound> found;
  const Status s = store.FindHits(words, limit, found);
  // A refusal concerns the words and not the database, so the message leaves out the path that
  // StoreFailure would add.
  if (s == kRefused) return Fail("history find: " + store.problemText());
  if (s != kDone) return StoreFailure("history find", store);
  std::string out;
  // There is one line per hit, not per search: a search with three matching hits appears three
  // times with the same ID and date. The order is the one the store returned.
  for (const HistoryFound& f : found) {
    if (json) {
      out += "{\"search\":" + std::to_string(f.searchId) + ",\"date\":";
      AppendJsonString(out, DateText(f.startedAt));
      out += ",\"query\":";
      AppendJsonString(out, f.query);
      out += ",\"title\":";
      AppendJsonString(out, f.hit.title);
      out += ",\"url\":";
      AppendJsonString(out, f.hit.url);
      out += ",\"description\":";
      AppendJsonString(out, f.hit.description);
      // Kept as separate names because the JSON form has a list here, where the tab form has the
      // joined text of EnginesOf.
      std::vector<std::string> engines;
      for (const HistoryHitEngine& e : f.hit.engines) engines.push_back(e.engine);
      out += ",\"engines\":";
      AppendJsonList(out, engines);
      out += "}\n";
    } else {
      out += std::to_string(f.searchId) + '\t' + DateText(f.startedAt) + '\t' + FieldText(f.query) +
             '\t' + FieldText(f.hit.title) + '\t' + FieldText(f.hit.url) + '\t' +
             FieldText(EnginesOf(f.hit)) + '\n';
    }
  }
  return Write("history find", out);
}

// Reads search `text` names; on failure the exit status in status.
bool LoadSearch(const std::string& what, HistoryStore& store, const std::string& text,
                HistorySearch& search, int& status) {
  // Three failures are told apart: text that is no ID, an ID the history does not hold, and a
  // database that cannot be read. Each prints its own message through Fail. On success status is
  // left alone, so callers may return it only after a false result.
  std::int64_t id = 0;
  if (!ReadId(text, id)) {
    status = Fail(what + ": '" + text + "' is no search ID (see orvine-cli history list)");
    return false;
  }
  // Without a database the store is not asked, and the case is treated as an unknown ID, so the
  // user reads "no search 5 in the history" and not a database error.
  const Status s = HistoryExists() ? store.ReadSearch(id, search) : kRefused;
  if (s == kRefused) {
    status = Fail(what + ": no search " + text + " in the history");
    return false;
  }
  if (s != kDone) {
    status = StoreFailure(what, store);
    return false;
  }
  return true;
}

// Hits go to standard output and the engine accounts to standard error, so a pipe or a redirected
// file receives hits only. --json changes the hits; the accounts keep their tab form.
int HistoryShow(const Args& args) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(args, {{"--json", false}}, o, error, "history show")) return Fail(error);
  const std::vector<std::string> words = o.Positionals();
  if (words.size() != 1)
    return Fail("history show: expects one ID (see orvine-cli history --help)");
  HistoryStore store(HistoryPath());
  HistorySearch search;
  int status = 0;
  if (!LoadSearch("history show", store, words[0], search, status)) return status;
  std::string out;
  for (const HistoryHit& h : search.hits) {
    const std::string engine = EnginesOf(h);
    // Positions are stored from 0 and printed from 1, so a stored 4 shows as 5. A hit may have
    // several engines, and the first one's position is taken; with no engine 0 stands in, as
    // reading element 0 of an empty list would be undefined.
    const int position = h.engines.empty() ? 0 : h.engines[0].position;
    if (o.Has("--json")) {
      out += "{\"title\":";
      AppendJsonString(out, h.title);
      out += ",\"url\":";
      AppendJsonString(out, h.url);
      // The engines are one string here, such as "a, b", unlike the lists that list and find
      // print. A reader of this output has to split it itself.
      out += ",\"position\":" + std::to_string(position + 1) + ",\"engine\":";
      AppendJsonString(out, engine);
      out += ",\"description\":";
      AppendJsonString(out, h.description);
      out += "}\n";
    } else {
      out += FieldText(h.title) + '\t' + FieldText(h.url) + '\t' + std::to_string(position + 1) +
             '\t' + FieldText(engine) + '\t' + FieldText(h.description) + '\n';
    }
  }
  std::string accounts;
  for (const HistoryEngine& e : search.engines)
    accounts += FieldText(e.name) + '\t' + std::to_string(e.pages) + '\t' + std::to_string(e.hits) +
                '\t' + e.ending + '\n';
  // The hits are written first, and if that fails its status is returned at once and the accounts
  // are not printed.
  if (int s = Write("history show", out); s != 0) return s;
  return Write("history show", accounts, stderr);
}

// From 1; "?" for an engine that found the hit after another delivered it.
std::string Position(int p) {
  // A negative position means unknown: -1 gives "?", 0 gives "1".
  return p < 0 ? "?" : std::to_string(p + 1);
}

// The result goes into the JSON without quotes, as a number or the bare word null, so a reader can
// tell an unknown position from a real one without parsing text.
std::string JsonPosition(int p) {
  return p < 0 ? "null" : std::to_string(p + 1);
}

// Serves both came and went, where a hit has one position. Moved hits have two and are written out
// in HistoryDiffCommand.
void AppendJsonPlaced(std::string& out, const std::vector<HistoryPlacedHit>& hits) {
  out += '[';
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (i) out += ',';
    out += "{\"url\":";
    AppendJsonString(out, hits[i].url);
    out += ",\"title\":";
    AppendJsonString(out, hits[i].title);
    out += ",\"position\":" + JsonPosition(hits[i].position) + "}";
  }
  out += ']';
}

// The order of the arguments decides the direction, not the dates: ID1 is taken as the older
// search whichever started first. Giving the IDs the other way round therefore compares in the
// other direction. Both searches are loaded whole before DiffSearches compares them.
int HistoryDiffCommand(const Args& args) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(args, {{"--json", false}}, o, error, "history diff")) return Fail(error);
  const std::vector<std::string> words = o.Positionals();
  if (words.size() != 2)
    return Fail("history diff: expects two IDs (see orvine-cli history --help)");
  HistoryStore store(HistoryPath());
  HistorySearch older, newer;
  int status = 0;
  // The IDs are read in turn and the first failure ends the command, so with two wrong IDs only
  // ID1 is reported.
  if (!LoadSearch("history diff", store, words[0], older, status)) return status;
  if (!LoadSearch("history diff", store, words[1], newer, status)) return status;
  const HistoryDiff diff = DiffSearches(older, newer);
  std::string out;
  if (o.Has("--json")) {
    // The whole diff is one object, with the newline only at its end, unlike the one object per
    // line of list, find and show. Engine names, titles and addresses go through AppendJsonString,
    // while IDs and positions are numbers and are added as they are.
    out = "{\"older\":" + std::to_string(older.id) + ",\"newer\":" + std::to_string(newer.id) +
          ",\"engines\":[";
    for (std::size_t i = 0; i < diff.engines.size(); ++i) {
      const HistoryEngineChanges& e = diff.engines[i];
      if (i) out += ',';
      out += "{\"engine\":";
      AppendJsonString(out, e.engine);
      out += ",\"came\":";
      AppendJsonPlaced(out, e.came);
      out += ",\"went\":";
      AppendJsonPlaced(out, e.went);
      out += ",\"moved\":[";
      // The inner loop has its own index for the commas, as each engine's moved list starts afresh
      // while i still counts engines.
      for (std::size_t m = 0; m < e.moved.size(); ++m) {
        if (m) out += ',';
        out += "{\"url\":";
        AppendJsonString(out, e.moved[m].url);
        out += ",\"title\":";
        AppendJsonString(out, e.moved[m].title);
        out += ",\"old\":" + JsonPosition(e.moved[m].oldPosition) +
               ",\"new\":" + JsonPosition(e.moved[m].newPosition) + "}";
      }
      out += "]}";
    }
    // Closes the engines list and opens a second one beside it: changed engine sets belong to a
    // hit as a whole and not to a single engine.
    out += "],\"enginesChanged\":[";
    for (std::size_t i = 0; i < diff.enginesChanged.size(); ++i) {
      const HistoryEnginesChanged& c = diff.enginesChanged[i];
      if (i) out += ',';
      out += "{\"url\":";
      AppendJsonString(out, c.url);
      out += ",\"title\":";
      AppendJsonString(out, c.title);
      out += ",\"old\":";
      AppendJsonList(out, c.oldEngines);
      out += ",\"new\":";
      AppendJsonList(out, c.newEngines);
      out += "}";
    }
    out += "]}\n";
  } else {
    // Each kind of line has six columns, with "-" in the place that does not apply. A hit that
    // came third reads came, engine, "-", 3, address, title; one that went from third has 3 and
    // "-" swapped. A script can thus split all lines the same way and look at the first column.
    for (const HistoryEngineChanges& e : diff.engines) {
      const std::string engine = FieldText(e.engine);
      for (const HistoryPlacedHit& h : e.came)
        out += "came\t" + engine + "\t-\t" + Position(h.position) + '\t' + FieldText(h.url) + '\t' +
               FieldText(h.title) + '\n';
      for (const HistoryPlacedHit& h : e.went)
        out += "went\t" + engine + '\t' + Position(h.position) + "\t-\t" + FieldText(h.url) + '\t' +
               FieldText(h.title) + '\n';
      for (const HistoryMove& m : e.moved)
        out += "moved\t" + engine + '\t' + Position(m.oldPosition) + '\t' +
               Position(m.newPosition) + '\t' + FieldText(m.url) + '\t' + FieldText(m.title) + '\n';
    }
    // Columns three and four hold engine lists here and not positions, and the engine column is
    // "-" because several engines may be involved.
    for (const HistoryEnginesChanged& c : diff.enginesChanged)
      out += "engines\t-\t" + FieldText(Joined(c.oldEngines)) + '\t' +
             FieldText(Joined(c.newEngines)) + '\t' + FieldText(c.url) + '\t' + FieldText(c.title) +
             '\n';
  }
  return Write("history diff", out);
}

// The argument is used directly without ParseOptions, so anything starting with dashes, --json
// included, fails in ReadId as no search ID.
int HistoryDelete(const Args& args) {
  if (args.size() != 1)
    return Fail("history delete: expects one ID (see orvine-cli history --help)");
  std::int64_t id = 0;
  if (!ReadId(args[0], id)) return Fail("history delete: '" + args[0] + "' is no search ID");
  // Gives the same message as a refusal by the store below, so a missing database and an unknown
  // ID look alike to the user. It also keeps a delete from being asked of a history that was never
  // written.
  if (!HistoryExists()) return Fail("history delete: no search " + args[0] + " in the history");
  HistoryStore store(HistoryPath());
  const Status s = store.DeleteSearch(id);
  if (s == kRefused) return Fail("history delete: no search " + args[0] + " in the history");
  if (s != kDone) return StoreFailure("history delete", store);
  return 0;
}

int HistoryClear(const Args& args) {
  ParsedOptions o;
  std::string error;
  if (!ParseOptions(args, {{"--older-than", true}, {"--json", false}}, o, error, "history clear"))
    return Fail(error);
  if (!o.Positionals().empty())
    return Fail("history clear: takes no words (see orvine-cli history --help)");
  // -1 marks that --older-than was not given and selects ClearAll. It has to differ from 0, which
  // is a valid number of days and goes to ClearOlderThan.
  int days = -1;
  if (const std::string* v = o.Value("--older-than")) {
    std::int64_t n = 0;
    // Zero is taken apart because ReadId refuses it. Only the exact text "0" passes this way; "00"
    // ends in the error below.
    if (*v == "0")
      n = 0;
    else if (!ReadId(*v, n) || n > 100000)
      return Fail("history clear: --older-than is a number of days from 0 to 100000");
    days = static_cast<int>(n);
  }
  // Stays 0 when there is no database, so clearing an empty history still succeeds and prints
  // "removed 0 searches", or {"removed":0} with --json.
  int removed = 0;
  if (HistoryExists()) {
    HistoryStore store(HistoryPath());
    // The current time is handed in, and the age in days is measured from this moment.
    const Status s = days < 0 ? store.ClearAll(&removed)
                              : store.ClearOlderThan(days, std::time(nullptr), &removed);
    if (s != kDone) return StoreFailure("history clear", store);
  }
  if (o.Has("--json"))
    return Write("history clear", "{\"removed\":" + std::to_string(removed) + "}\n");
  return Write("history clear",
               "removed " + std::to_string(removed) + (removed == 1 ? " search\n" : " searches\n"));
}

// Only the exact lower-case words on and off are accepted. The searches are not touched here, just
// the settings, so switching off deletes nothing.
int HistoryKeep(const Args& args) {
  if (args.size() != 1 || (args[0] != "on" && args[0] != "off"))
    return Fail("history keep: expects on or off (see orvine-cli history --help)");
  // The stored settings are read first and only two fields changed, so that any other field is
  // written back with the value that was read.
  HistorySettings settings = ReadHistorySettings();
  settings.keep = args[0] == "on";
  // Set for on and off alike, so it records that a choice was made and not which one.
  settings.told = true;
  if (WriteHistorySettings(settings) != kDone)
    return Fail("history keep: cannot write '" + HistorySettingsPath() +
                "': " + std::strerror(errno != 0 ? errno : EIO));
  return 0;
}

int History(const Args& args);

// History is declared above because the command points to it, while its body needs the command for
// the help text.
const Command kHistoryCommand{"history", "list, find, show, compare and clear the searches kept",
                              kHistoryUsage, History};

// Help is handled before the dispatch, so asking for it runs no subcommand. A new subcommand needs
// an entry in this table and its lines in kHistoryUsage.
int History(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kHistoryCommand);
  return RunSubcommand(args,
                       {{"list", HistoryList},
                        {"find", HistoryFind},
                        {"show", HistoryShow},
                        {"diff", HistoryDiffCommand},
                        {"delete", HistoryDelete},
                        {"clear", HistoryClear},
                        {"keep", HistoryKeep}},
                       "history");
}

}  // namespace

ORVINE_CLI_COMMAND(kHistoryCommand);

}  // namespace orvine::cli
