// orvine-cli search: one query to every engine of the catalogue, the hits
// printed the moment they are accepted, and at the end an account of how
// each engine fared. Runs the very search the desktop window runs
// (PrepareSearch, then a Search stepped with poll() by RunSearchToEnd).
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/program_files.h"
#include "base/status.h"
#include "base/text.h"
#include "cli/cli.h"
#include "core/engine.h"
#include "core/query.h"
#include "core/result_list.h"
#include "net/name_lookup.h"
#include "net/socket_layer.h"
#include "search/search_history.h"
#include "search/search_run.h"
#include "search/search_session.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/history_settings.h"
#include "store/preferences.h"
#include "store/program_data.h"
#include "store/project_file.h"
#include "store/user_definitions.h"

namespace orvine::cli {

namespace {

// The defaults and ranges named in this text are set in SearchOptions and checked in
// ParseArguments, so a change in one place has to be made in the other as well.
const char kSearchUsage[] =
    "usage: orvine-cli search [options] QUERY...\n"
    "\n"
    "Sends the query (the words of QUERY joined by blanks) to every engine of the\n"
    "engine catalogue at once, at most three at a time, page after page, and\n"
    "prints every hit the moment it is accepted, one line each:\n"
    "  TITLE<TAB>URL<TAB>POSITION<TAB>ENGINE<TAB>DESCRIPTION\n"
    "POSITION counts from 1 among the hits of that engine; a TAB, CR or LF inside\n"
    "a field is printed as a blank. At the end, standard error gets one line per\n"
    "engine that took part, in catalogue order:\n"
    "  ENGINE<TAB>PAGES<TAB>HITS<TAB>HOW IT ENDED\n"
    "with PAGES the result pages received, HITS the hits accepted, and how it\n"
    "ended: done, no next page, limit, status N, cannot resolve, cannot connect,\n"
    "timed out, stopped, not started, address too long, no stored page (or the\n"
    "network's own words for a rarer failure). An engine without hits whose last\n"
    "page looks like a block or CAPTCHA page gets <TAB>blocked? behind that.\n"
    "An engine without hits whose page is no block page but shows result\n"
    "records all the same (its markup changed) ends with \"markup changed?\" in\n"
    "place of \"done\" or \"no next page\": orvine-cli engines learn mends it.\n"
    "\n"
    "An engine that answered 429 (Too Many Requests) rests for 3 minutes, twice\n"
    "as long at every repeat up to an hour; one whose page was a block page rests\n"
    "an hour. A resting engine is not asked (its line says \"resting until HH:MM\n"
    "(blocked)\") unless --engines names it with --force; a page read properly\n"
    "ends its rest. The rests are kept in the data folder, orvine-engine-rests.txt.\n"
    "\n"
    "  --catalogue FILE     the engine catalogue (default: the updated one in\n"
    "                       $XDG_DATA_HOME/orvine when not older, else the\n"
    "                       shipped one; see ORVINE_HOME)\n"
    "  --engines NAME,...   only these engines (default: every engine)\n"
    "  --force              ask the engines named by --engines even when they rest\n"
    "  --mode MODE          all (default), any, phrase or boolean\n"
    "  --duplicates N       0 keep duplicates, 1 remove duplicate URLs, 2 duplicate\n"
    "                       titles, 3 titles and URLs (default), 4 servers\n"
    "  --filter N           0 none (default), 1 title or description, 2 title,\n"
    "                       3 URL must include the query\n"
    "  --include WORDS      keep only hits whose title or description matches one\n"
    "                       of these blank-separated wildcard patterns\n"
    "  --exclude WORDS      drop hits whose title or description matches one\n"
    "                       (a pattern matches a whole title or description:\n"
    "                       write *word* to find a word inside one)\n"
    "  --max-per-engine N   hits accepted from one engine (default 100)\n"
    "  --max-total N        hits in the list (default 500); reaching it stops all\n"
    "  --timeout SECONDS    longest silence of a server (default 60)\n"
    "  --proxy HOST:PORT    reach the engines through this HTTP proxy\n"
    "  --merge PROJECT      start from the results of this project file; hits\n"
    "                       already there count as seen for --duplicates\n"
    "  --save PROJECT       write the project (options and every result) to this\n"
    "                       file at the end, also after Ctrl+C\n"
    "  --capture            fetch one engine at a time and store its home page and\n"
    "                       every result page in the search folder of the\n"
    "                       data folder, $XDG_DATA_HOME/orvine/search\n"
    "                       (STEM0.htm, STEM1.htm, ...)\n"
    "  --replay             fetch nothing: harvest each engine's stored first result\n"
    "                       page (STEM1.htm) from that directory\n"
    "  --json               one JSON object per hit instead of the TAB line:\n"
    "                       {\"title\":...,\"url\":...,\"position\":N,\"engine\":...,\n"
    "                       \"description\":...}\n"
    "  --sort ORDER         title, url, engine, position or relevance: the order\n"
    "                       --save writes the results in; with --json the hits\n"
    "                       are printed once, at the end, in that order\n"
    "  --private            keep nothing of this search in the history\n"
    "\n"
    "A hit that several engines return is printed once, when the first of them\n"
    "delivers it (ENGINE is that one); the saved project, the list printed at the\n"
    "end with --json --sort and history show name every engine that found it\n"
    "(\"Bing, Brave, Mojeek\"). Relevance puts first the hits the\n"
    "engines agree on and rank high: the sum over the engines that found a hit of\n"
    "1/its place in their list.\n"
    "\n"
    "Every search that ends (also one stopped with Ctrl+C) is kept in the history\n"
    "($XDG_DATA_HOME/orvine/history.sqlite; see orvine-cli history --help, which\n"
    "also switches it off). A history that cannot be written never stops a\n"
    "search: standard error says once why it is not being kept.\n"
    "\n"
    "Ctrl+C stops the search as the Stop button does: what was found is printed,\n"
    "the account follows and --save still writes the project.\n"
    "\n"
    "Exit status: 0 when the search ran (whatever the engines answered), 1 when\n"
    "the arguments are wrong or a file cannot be read or written, 130 after\n"
    "Ctrl+C. SIGTERM stops the search as Ctrl+C does; the status is then 143.\n";

// The handler writes this while the program may be anywhere, hence volatile sig_atomic_t. It holds
// the signal's number instead of a plain yes, because the exit status is built from it: 128 + 2 =
// 130 for SIGINT, 128 + 15 = 143 for SIGTERM.
volatile std::sig_atomic_t g_interrupted = 0;

// The signal that stopped the search (SIGINT or SIGTERM); 0 while none did.
void OnInterrupt(int signal) {
  // Nothing more may happen here: printing or allocating memory is not allowed inside a signal
  // handler. The callback given to RunSearchToEnd does the actual stopping.
  g_interrupted = signal;
}

// Options of the command line, as given.
struct SearchOptions {
  std::string catalogue;
  // A flag of its own, because an empty "--catalogue=" is an option that was given and must not
  // fall back to the default path. The same holds for haveEngines, where an empty list is refused
  // later.
  bool haveCatalogue = false;
  std::string engines;
  bool haveEngines = false;
  int mode = kQueryAllWords;
  int duplicates = kRemoveDuplicateTitleOrUrl;
  int filter = kFilterNone;
  std::string include;
  std::string exclude;
  int maxPerEngine = 100;
  int maxTotal = 500;
  int timeout = 60;
  std::string proxyHost;
  int proxyPort = 0;
  bool haveProxy = false;
  // Merge and save have no such flag: an empty name means the option is not in use.
  std::string merge;
  std::string save;
  SearchMode searchMode = SearchMode::kNormal;
  bool json = false;
  bool force = false;
  int sort = -1;  // a SortOrder, or -1 for the order of arrival
  bool privateSearch = false;
  std::string query;
};

// Accepts plain decimal digits only, so signs, blanks and an empty text are refused, and leaves
// out untouched unless the number lies from least to most, both included.
bool ReadNumber(const std::string& text, int least, int most, int& out) {
  // Six digits are enough for the largest limit used here, 65535, and keep the value far inside a
  // long. Leading zeros count too, so "0000060" is refused.
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (!IsAsciiDigit(c)) return false;
  long value = ReadDecimalInteger(text);
  if (value < least || value > most) return false;
  out = static_cast<int>(value);
  return true;
}

// An empty answer when the arguments are fine, else the message (with the
// command word in front).
std::string ParseArguments(const Args& args, SearchOptions& o) {
  ParsedOptions options;
  std::string error;
  // The true or false of each entry says whether the option takes a value. The answer is only kept
  // here and acted on after the loop below. An option added to this list also needs a branch in
  // that loop, or it is accepted without effect.
  const bool parsed = ParseOptions(args,
                                   {{"--catalogue", true},
                                    {"--engines", true},
                                    {"--mode", true},
                                    {"--duplicates", true},
                                    {"--filter", true},
                                    {"--include", true},
                                    {"--exclude", true},
                                    {"--max-per-engine", true},
                                    {"--max-total", true},
                                    {"--timeout", true},
                                    {"--proxy", true},
                                    {"--merge", true},
                                    {"--save", true},
                                    {"--capture", false},
                                    {"--replay", false},
                                    {"--json", false},
                                    {"--force", false},
                                    {"--sort", true},
                                    {"--private", false}},
                                   options, error, "search");
  bool capture = false, replay = false;
  std::vector<std::string> words;
  // The values are checked in the order given, before a fault further on.
  for (const ParsedOptions::Item& item : options.items) {
    const std::string& value = item.value;
    // A positional word has a null option, and a string_view must not be made from a null pointer,
    // so an empty one stands in for it.
    const std::string_view option = item.option ? item.option : "";
    if (item.option == nullptr) {
      words.push_back(value);
    } else if (option == "--capture") {
      capture = true;
    } else if (option == "--replay") {
      replay = true;
    } else if (option == "--json") {
      o.json = true;
    } else if (option == "--private") {
      o.privateSearch = true;
    } else if (option == "--force") {
      o.force = true;
    } else if (option == "--catalogue") {
      o.catalogue = value;
      o.haveCatalogue = true;
    } else if (option == "--engines") {
      o.engines = value;
      o.haveEngines = true;
    } else if (option == "--mode") {
      // The index in this list becomes the number stored in the project's queryMode, so the order
      // of the names must match the query mode constants.
      static const char* const kModes[] = {"all", "any", "phrase", "boolean"};
      int mode = -1;
      for (int m = 0; m < 4; ++m)
        if (value == kModes[m]) mode = m;
      if (mode < 0) return "search: --mode is all, any, phrase or boolean, not '" + value + "'";
      o.mode = mode;
    } else if (option == "--duplicates") {
      if (!ReadNumber(value, 0, 4, o.duplicates))
        return "search: --duplicates is a number from 0 to 4";
    } else if (option == "--filter") {
      if (!ReadNumber(value, 0, 3, o.filter)) return "search: --filter is a number from 0 to 3";
    } else if (option == "--include") {
      o.include = value;
    } else if (option == "--exclude") {
      o.exclude = value;
    } else if (option == "--max-per-engine") {
      // The upper limit of 32767 is that of int16_t, the type Search casts this number to for the
      // preferences. The same goes for --max-total and --timeout.
      if (!ReadNumber(value, 0, 32767, o.maxPerEngine))
        return "search: --max-per-engine is a number from 0 to 32767";
    } else if (option == "--max-total") {
      if (!ReadNumber(value, 0, 32767, o.maxTotal))
        return "search: --max-total is a number from 0 to 32767";
    } else if (option == "--timeout") {
      if (!ReadNumber(value, 1, 32767, o.timeout))
        return "search: --timeout is a number of seconds from 1 to 32767";
    } else if (option == "--proxy") {
      // Splits at the last colon, so a host part may itself contain colons: "[::1]:8080" gives
      // "[::1]" and 8080. A missing colon, an empty host or a port outside 1 to 65535 gets the
      // same message.
      std::size_t colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0 ||
          !ReadNumber(value.substr(colon + 1), 1, 65535, o.proxyPort))
        return "search: --proxy is HOST:PORT, not '" + value + "'";
      o.proxyHost = value.substr(0, colon);
      if (o.proxyHost.size() > static_cast<std::size_t>(Preferences::kProxyHostLength - 1))
        return "search: --proxy: the host name is too long";
      o.haveProxy = true;
    } else if (option == "--sort") {
      static const std::pair<const char*, int> kOrders[] = {{"title", kSortByTitle},
                                                            {"url", kSortByUrl},
                                                            {"engine", kSortByEngine},
                                                            {"position", kSortByPosition},
                                                            {"relevance", kSortByRelevance}};
      // Reset first, so that in "--sort url --sort foo" the bad second value is reported and not
      // hidden by the good first one.
      o.sort = -1;
      for (const auto& [name, order] : kOrders)
        if (value == name) o.sort = order;
      if (o.sort < 0)
        return "search: --sort is title, url, engine, position or relevance, not '" + value + "'";
    } else if (option == "--merge") {
      o.merge = value;
    } else if (option == "--save") {
      o.save = value;
    }
  }
  // A fault in the syntax counts only now: "--mode foo --bogus" has already returned the message
  // about --mode, while "--mode any --bogus" gets here and reports the unknown option.
  if (!parsed) return error;
  if (capture && replay) return "search: --capture and --replay exclude each other";
  // Tested after the loop, so --force may stand before or behind --engines.
  if (o.force && !o.haveEngines) return "search: --force asks the engines that --engines names";
  if (capture) o.searchMode = SearchMode::kCapture;
  if (replay) o.searchMode = SearchMode::kReplay;
  // The words are joined by one blank each, while blanks inside a quoted word stay as they are.
  for (const std::string& word : words) {
    if (!o.query.empty()) o.query += ' ';
    o.query += word;
  }
  // Trimming serves this test only: a query of nothing but blanks is refused, any other is kept
  // with its blanks.
  if (TrimView(o.query).empty()) return "search: missing QUERY (see orvine-cli search --help)";
  if (o.query.size() > SearchProject::kQueryCapacity)
    return "search: the query is longer than " + std::to_string(SearchProject::kQueryCapacity) +
           " characters";
  if (o.include.size() > SearchProject::kWordListCapacity ||
      o.exclude.size() > SearchProject::kWordListCapacity)
    return "search: --include and --exclude hold at most " +
           std::to_string(SearchProject::kWordListCapacity) + " characters";
  return {};
}

// Enables the engines named in list (comma-separated); the unknown name
// when there is one.
std::string SelectEngines(EngineList& engines, const std::string& list) {
  // All engines go off first, so that exactly the named ones are on at the end. When a name is
  // unknown, the engines named before it are already enabled; the caller gives up in that case.
  SetAllEnginesEnabled(engines, 0);
  std::size_t start = 0;
  for (;;) {
    // Takes one piece up to the next comma, or to the end of the list: "Bing, Brave" gives "Bing"
    // and then " Brave", which Trim shortens to "Brave".
    std::size_t comma = list.find(',', start);
    std::string name = Trim(std::string_view(list).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    // Empty pieces, as in "Bing,,Brave", are skipped without a message. A list of nothing else
    // therefore returns no unknown name and enables nothing, which the caller has to check.
    if (!name.empty()) {
      SearchEngine* found = nullptr;
      for (auto& engine : engines)
        if (engine->name == name) found = engine.get();
      // Only when no name matches exactly is upper and lower case ignored, and then the first
      // match counts. Thus two engines whose names differ only in case can still be told apart.
      if (found == nullptr) {
        for (auto& engine : engines)
          if (found == nullptr && EqualsIgnoreCase(engine->name, name)) found = engine.get();
      }
      if (found == nullptr) return name;
      found->enabled = 1;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return {};
}

// Prints one hit; outputError keeps why the first hit that could not be
// printed failed (the search goes on regardless).
void PrintHit(const ResultEntry& entry, bool json, int& outputError) {
  std::string line;
  if (json) {
    line = "{\"title\":";
    AppendJsonString(line, entry.title());
    line += ",\"url\":";
    AppendJsonString(line, entry.url());
    // Positions are counted from 0 inside the program and from 1 in both output forms.
    line += ",\"position\":" + std::to_string(entry.position + 1) + ",\"engine\":";
    AppendJsonString(line, entry.engine());
    line += ",\"description\":";
    AppendJsonString(line, entry.description());
    line += "}\n";
  } else {
    line = FieldText(entry.title()) + '\t' + FieldText(entry.url()) + '\t' +
           std::to_string(entry.position + 1) + '\t' + FieldText(entry.engine()) + '\t' +
           FieldText(entry.description()) + '\n';
  }
  // Flushed after every hit, so that a program reading from a pipe sees it at once and a failed
  // write is noticed here. Only the first error is kept, because later ones tend to be its
  // consequences.
  if ((std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
       std::fflush(stdout) != 0) &&
      outputError == 0)
    outputError = errno != 0 ? errno : EIO;
}

// Declared ahead because kSearchCommand holds the address of this function, which in turn prints
// the usage of kSearchCommand.
int Search(const Args& args);

const Command kSearchCommand{"search", "run a meta-search and print the hits as they arrive",
                             kSearchUsage, Search};

// Everything that can be refused is checked before the network starts: arguments, catalogue,
// engine names and the project to merge. Then the search runs with its own signal handlers, and
// afterwards come, in this order, the history, the engine books, sorting, late printing, the
// account and the saved project. A failure in one of these later steps does not keep the next from
// running.
int Search(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kSearchCommand);
  SearchOptions o;
  if (std::string error = ParseArguments(args, o); !error.empty()) return Fail(error);

  const std::string cataloguePath = o.haveCatalogue ? o.catalogue : CataloguePath();
  EngineList engines = CreateEngineList();
  int32_t version = 0;
  errno = 0;
  if (ReadCatalogue(engines, version, cataloguePath) != kDone)
    return Fail("search: cannot read the engine catalogue '" + cataloguePath +
                "': " + std::strerror(errno != 0 ? errno : EIO));
  if (engines.Count() == 0)
    return Fail("search: the engine catalogue '" + cataloguePath + "' holds no engines");
  // Definitions the user mended (engines learn, the window's repair) stand
  // in for the catalogue's.
  ApplyUserDefinitions(engines, version);
  // Every engine is switched on whatever was read from the catalogue; SelectEngines then narrows
  // the choice when --engines is given.
  SetAllEnginesEnabled(engines, 1);
  if (o.haveEngines) {
    if (std::string unknown = SelectEngines(engines, o.engines); !unknown.empty())
      return Fail("search: no engine named '" + unknown + "' in '" + cataloguePath + "'");
    // An empty list would run a search that asks nobody and says nothing.
    bool any = false;
    for (const auto& engine : engines) any = any || engine->enabled != 0;
    if (!any) return Fail("search: --engines names no engine");
  }

  std::unique_ptr<SearchProject> project = CreateProject();
  if (!o.merge.empty() && ReadProject(o.merge, *project) != kDone)
    return Fail("search: cannot read the project file '" + o.merge + "'");
  // The project's options are set after the merge file is read, because ReadProject fills the same
  // project. In the other order the options stored in that file could replace those of the command
  // line.
  project->query = o.query;
  project->queryMode = static_cast<std::uint8_t>(o.mode);
  project->duplicateMode = static_cast<std::uint8_t>(o.duplicates);
  project->filterMode = static_cast<std::uint8_t>(o.filter);
  project->includeWords = o.include;
  project->excludeWords = o.exclude;
  project->merge = o.merge.empty() ? 0 : 1;

  Preferences preferences;
  // These casts lose nothing, since ParseArguments has limited the three numbers to 32767.
  preferences.maxHitsPerEngine = static_cast<int16_t>(o.maxPerEngine);
  preferences.maxHitsTotal = static_cast<int16_t>(o.maxTotal);
  preferences.timeoutSeconds = static_cast<int16_t>(o.timeout);
  if (o.haveProxy) {
    preferences.useProxy = 1;
    preferences.proxyHost = o.proxyHost;
    // The field is 16 bits wide; ports above 32767 are kept as their bits.
    preferences.proxyPort = static_cast<int16_t>(static_cast<uint16_t>(o.proxyPort));
  }

  // Each hit is printed as it is accepted; sorted JSON waits for the end,
  // when every engine has had its say.
  const bool printAtEnd = o.json && o.sort >= 0;
  // Links the running search to PrintHit. The error is public because the printing at the end adds
  // to it and the final check reads it.
  class Printer : public SearchObserver {
   public:
    Printer(bool json, bool printAtEnd) : json_(json), printAtEnd_(printAtEnd) {}
    void HitAccepted(const ResultEntry& entry, int) override {
      if (!printAtEnd_) PrintHit(entry, json_, outputError);
    }
    int outputError = 0;  // why the first hit could not be printed

   private:
    bool json_;
    bool printAtEnd_;
  } printer(o.json, printAtEnd);

  // From here to NetShutdown there must be no return: it would skip the shutdown and leave the
  // signal handlers of this function installed.
  NetStartup();
  // Cleared before the handlers are installed, so that a signal arriving right after that is not
  // lost.
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // A second Ctrl+C ends the program at once.
  action.sa_flags = SA_RESETHAND;
  struct sigaction previous {
  }, previousTerm{};
  sigaction(SIGINT, &action, &previous);
  // A session that ends, a service manager, `timeout`: the same as Ctrl+C,
  // so what was found is still printed and saved.
  sigaction(SIGTERM, &action, &previousTerm);

  // The rests concern engines really asked, not stored pages.
  RestBook rests;
  std::vector<EngineRest> restsBefore;
  EngineRecordBook record;
  std::vector<std::string> askAnyway;
  // True only for a plain search. With --capture or --replay the files of rests and engine records
  // are neither read nor written.
  const bool withRests = o.searchMode == SearchMode::kNormal;
  if (withRests) {
    if (ReadRestBook(RestBookPath(), rests) != kDone)
      std::fprintf(stderr, "orvine-cli: search: cannot read '%s'; no engine rests\n",
                   RestBookPath().c_str());
    // A copy from before the search, compared later to see whether the file needs writing at all.
    restsBefore = rests.rests;
    // A record that cannot be read starts afresh.
    (void)ReadEngineRecord(EngineRecordPath(), record);
    if (o.force)
      for (const auto& engine : engines)
        if (engine->enabled) askAnyway.push_back(engine->name);
  }

  bool modified = false;
  int status = 0;
  SearchHistory history;
  // Kept to the end: its run is what the history and the account read.
  std::unique_ptr<orvine::Search> search;
  if (PrepareSearch(*project, preferences, &modified) == kDone) {
    // Written with its namespace because plain Search means the function we are in.
    search = std::make_unique<orvine::Search>(*project, engines, preferences, o.searchMode);
    // The search is given only addresses here and in the lines below. The printer, the mark and
    // both books are declared before the search and therefore destroyed after it.
    search->SetObserver(&printer);
    search->SetModifiedMark(&modified);
    if (withRests) {
      search->run().rests = &rests;
      search->run().record = &record;
      search->run().askAnyway = std::move(askAnyway);
    }
    // Begin comes before the first step of the run and End after the last, both with the same run.
    history.Begin(search->run());
    // The signal handler can only set its flag; the loop looks at it
    // between two steps (a signal also ends the wait early).
    RunSearchToEnd(*search, [&search] {
      // The flag stays set because the exit status needs it, so running is tested as well;
      // otherwise each further step would call Stop again on a search that has already ended.
      if (g_interrupted && search->run().running) search->Stop();
    });
  }
  // The earlier handlers come back before the files are written, so from here on a signal acts as
  // it did before the search and is no longer noted in g_interrupted.
  sigaction(SIGINT, &previous, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  NetShutdown();
  // Kept in the order the hits arrived, before any sort.
  std::string historyWarning;
  // End is called for a --private search too, but told to keep nothing; the history settings are
  // then not even read. The warning is held back so that it does not land in the middle of the
  // account.
  if (search &&
      history.End(search->run(), !o.privateSearch && ReadHistorySettings().keep) == kFailed)
    historyWarning = history.TakeWarning();

  if (withRests && !record.searches.empty() &&
      WriteEngineRecord(EngineRecordPath(), record) != kDone)
    std::fprintf(stderr, "orvine-cli: search: cannot write '%s': %s\n", EngineRecordPath().c_str(),
                 std::strerror(errno != 0 ? errno : EIO));
  // Written only when an engine's answers changed something.
  if (withRests && rests.rests != restsBefore && WriteRestBook(RestBookPath(), rests) != kDone)
    std::fprintf(stderr, "orvine-cli: search: cannot write '%s': %s\n", RestBookPath().c_str(),
                 std::strerror(errno != 0 ? errno : EIO));
  // Sorted before the printing below and the saving further down, so both show the same order.
  // Without --sort the results keep their order of arrival.
  if (o.sort >= 0) (void)SortResults(*project, o.sort);
  if (printAtEnd)
    for (const auto& entry : project->results) PrintHit(*entry, true, printer.outputError);

  // An empty list to walk when no search was made, so the loop needs no case of its own.
  static const std::vector<EngineAccount> kNone;
  for (const EngineAccount& account : search ? search->accounts() : kNone) {
    // An engine that found nothing because it turned the query away is
    // worth trying later, not mending.
    const bool blocked = account.hits == 0 && account.blocked;
    // One whose page shows results it cannot read needs its definition
    // mended (engines learn), which "done" would hide.
    const bool markupChanged =
        MarkupChanged(account) &&
        (account.ending == EngineEnding::kDone || account.ending == EngineEnding::kNoNextPage);
    // The text made by EngineEndingText lives only until the end of this statement, so its c_str()
    // must be used inside the call and not kept in a variable. An engine with two pages and no
    // readable results prints its name, 2, 0 and "markup changed?", separated by TABs.
    std::fprintf(stderr, "%s\t%d\t%d\t%s%s\n", FieldText(account.name).c_str(), account.pages,
                 account.hits,
                 markupChanged ? "markup changed?" : EngineEndingText(account).c_str(),
                 blocked ? "\tblocked?" : "");
  }
  // A history that cannot be kept never fails the search: said once,
  // after the account.
  if (!historyWarning.empty()) std::fprintf(stderr, "search: %s\n", historyWarning.c_str());
  // The kept hits' words into the full-text index, now that everything is
  // printed; a failure here leaves them for the next find.
  if (history.lastId() != 0) (void)history.store().IndexPending(std::numeric_limits<int>::max());
  // A reference, so that an error found here ends up in the same place as those of the single
  // hits.
  int& outputError = printer.outputError;
  // Also catches output that did not go through PrintHit's own check. An error already noted is
  // kept, since it lies nearer to the cause.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && outputError == 0)
    outputError = errno != 0 ? errno : EIO;
  if (outputError != 0)
    status =
        Fail(std::string("search: cannot write standard output: ") + std::strerror(outputError));
  // Tried even when standard output has failed, so a closed pipe does not cost the user the saved
  // results. After a stop by signal it runs as well, with what was found until then.
  if (!o.save.empty() && WriteProject(o.save, *project) != kDone)
    status = Fail("search: cannot write the project file '" + o.save +
                  "': " + std::strerror(errno != 0 ? errno : EIO));
  // A signal takes precedence over the 1 of a failed write. CheckedOutput in main passes a status
  // other than 0 through unchanged, so 130 or 143 reaches the shell.
  if (g_interrupted) return 128 + g_interrupted;
  return status;
}

}  // namespace

ORVINE_CLI_COMMAND(kSearchCommand);

}  // namespace orvine::cli
