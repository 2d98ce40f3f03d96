// orvine-cli engines: work with engine definition texts.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/program_files.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/engine_print.h"
#include "cli/engines_learn.h"
#include "cli/terminal_text.h"
#include "core/block_page.h"
#include "core/engine.h"
#include "core/extract.h"
#include "core/learn.h"
#include "core/query.h"
#include "core/result_list.h"
#include "net/socket_layer.h"
#include "search/harvest.h"
#include "search/search_run.h"
#include "search/stored_pages.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/engine_record.h"
#include "store/engine_rest.h"
#include "store/preferences.h"
#include "store/program_data.h"
#include "store/user_definitions.h"

namespace orvine::cli {

namespace {

const char kEnginesUsage[] =
    "usage: orvine-cli engines check FILE\n"
    "       orvine-cli engines test [options] DIR\n"
    "       orvine-cli engines learn --base URL [options] PAGE [PAGE...]\n"
    "       orvine-cli engines stats [--catalogue FILE]\n"
    "\n"
    "  stats        how each engine of the catalogue fared in its last 50\n"
    "               searches (kept in the data folder, orvine-engine-record.txt),\n"
    "               one line each: NAME<TAB>answered N of M, median H hits, first\n"
    "               page in T ms (median), last failure: WHAT on DATE TIME; an\n"
    "               engine that rests says until when\n"
    "\n"
    "  check FILE   read the engine definition text FILE and print every engine\n"
    "               it defines, in order, in the definition key form:\n"
    "                 [NAME]\n"
    "                 URL=...  FILE=...  ACTION=...  MORE=...  (one line each)\n"
    "                 VAESCAPE=<number>\n"
    "                 VA=...   (one line per page variable)\n"
    "                 FORMAT=...  OPERATORS=...  CLOSENESS=...  (one line each)\n"
    "               followed by a blank line; OPERATORS and CLOSENESS are shown\n"
    "               normalised (words joined with \"@\"). The number of engines\n"
    "               goes to standard error as \"N engines\".\n"
    "\n"
    "  test [options] DIR\n"
    "               read every engine's first stored result page, DIR/<FILE>1.htm\n"
    "               (as a search with --capture stores it), the way a replayed\n"
    "               search does (in the charset DIR/<FILE>1.htm.charset names,\n"
    "               when the capture kept one), and print one line per engine,\n"
    "               in order:\n"
    "                 NAME<TAB>N hits<TAB>next page<TAB>VERDICT       or\n"
    "                 NAME<TAB>N hits<TAB>no next page<TAB>VERDICT\n"
    "               When DIR/<FILE>1.expected is there (one expected URL per\n"
    "               line, in page order), the line also gives, in front of the\n"
    "               verdict, how the hits compare with it, in order:\n"
    "                 recall R (M/E)<TAB>precision P (M/N)\n"
    "               M hits in the expected order out of E expected and N found.\n"
    "               VERDICT is one of\n"
    "                 ok                 hits found, and the expectation met\n"
    "                 below expectation  recall under --min-recall\n"
    "                 no hits            the page gave no hit\n"
    "                 markup changed?    no hit, yet the page is no block page and\n"
    "                                    shows result records (engines learn reads\n"
    "                                    them)\n"
    "                 blocked?           no hit, and the page says it blocks\n"
    "                                    automated queries or asks for a CAPTCHA\n"
    "               An engine without a page gets NAME<TAB>no page DIR/<FILE>1.htm\n"
    "               (NAME<TAB>no FILE for an engine without a file stem, and\n"
    "               NAME<TAB>FILE <FILE> not usable for a stem holding \"/\" or\n"
    "               \"..\"). Hits are counted before any filter or duplicate test.\n"
    "\n"
    "    --defs FILE        the engine definition text to test (default: the\n"
    "                       program's engine catalogue)\n"
    "    --verbose          below an engine's line, one line per expected URL\n"
    "                       that was not found in its place and per found URL\n"
    "                       that was not expected there:\n"
    "                         <TAB>missing<TAB>URL    <TAB>extra<TAB>URL\n"
    "    --write-expected   write every engine's hits as DIR/<FILE>1.expected\n"
    "                       (check them first: later runs compare with them)\n"
    "    --min-recall R     the least recall that is ok, 0 to 1 (default 0.9)\n"
    "    --query TEXT       the query the pages were fetched for: the page's\n"
    "                       echoes of it do not count as block-page words\n"
    "\n"
    "Exit status: 0 on success, 1 when an engine is below expectation, when FILE\n"
    "(or the catalogue) or DIR cannot be read, an expectation cannot be written,\n"
    "or the arguments are wrong.\n"
    "\n"
    "  learn --base URL [--query TEXT] [--expect FILE] [--engine NAME --defs FILE]\n"
    "        [--write FILE] PAGE [PAGE...]\n"
    "               find the result records of the saved result page PAGE\n"
    "               (the largest group of blocks of one kind that each hold a\n"
    "               link to another site and text) and print a definition\n"
    "               section that reads them (FORMAT, and VA and MORE when the\n"
    "               page has a next-page link or form), a blank line, then\n"
    "               the hits that section reads from PAGE in the form of\n"
    "               extract: TITLE<TAB>URL<TAB>DESCRIPTION. Given several pages\n"
    "               of the engine, it writes one FORMAT line for each markup\n"
    "               among them, in the order that reads each page with its own,\n"
    "               and prints the hits of every page in turn.\n"
    "    --base URL       the address the page came from (once, or once per PAGE)\n"
    "    --query TEXT     the query of the page: records holding its words weigh more\n"
    "                     (once, or once per PAGE)\n"
    "    --expect FILE    hit addresses known from elsewhere, one per line: records\n"
    "                     linking to them weigh more\n"
    "    --engine NAME, --defs FILE\n"
    "                     keep that engine's name, URL, FILE, ACTION, OPERATORS,\n"
    "                     HEADER and SKIPLINK lines (and UNWRAP when the page's\n"
    "                     links are not wrapped) and replace what reads the page\n"
    "    --write FILE     also add the section to the definition text FILE, in place\n"
    "                     of a section of the same name (FILE is made when missing)\n"
    "               Exit status 1 when no records are found (the reason goes to\n"
    "               standard error), PAGE or a FILE cannot be read or written.\n";

int EnginesCheck(const Args& args) {
  if (args.size() != 1)
    return Fail("engines check: expects one FILE (see orvine-cli engines --help)");
  const std::string& path = args[0];
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  errno = 0;
  if (ReadEngineDefinitions(engines, path) != kDone) {
    int why = errno;
    return Fail("engines check: cannot read '" + path +
                "': " + std::strerror(why != 0 ? why : EIO));
  }
  bool written = true;
  for (const auto& engine : engines) written = PrintEngine(stdout, *engine) == kDone && written;
  if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
    return Fail(std::string("engines check: cannot write standard output: ") +
                std::strerror(errno));
  }
  std::fprintf(stderr, "%d engines\n", engines.Count());
  return 0;
}

// --- engines test -----------------------------------------------------------

// The page number a replayed search reads.
constexpr int kReplayedPageNumber = 1;

struct PageTally {
  int hits = 0;
  bool nextPage = false;
  std::vector<std::string> urls;  // of the hits, in page order
};

// The hits and the next page of one stored page, read through the search's
// own reading of a page (ReadPageUnfiltered), as extract and a replayed
// search read it, but with every hit let through. The request is the
// engine's first, composed for an empty query: its address is what the
// links are resolved against.
// A page without hits that holds result records all the same: the engine's
// markup changed under its definition. Links are weighed against the
// address of the engine's first request.
bool PageShowsRecords(std::string_view page, SearchEngine& engine, std::string_view query,
                      std::string_view contentType) {
  EngineRequest request;
  std::string noQuery;
  ComposeRequest(request, noQuery, 0, engine);
  LearnOptions options;
  options.base = request.address;
  options.query = std::string(query);
  return CountResultRecords(LearningText(page, contentType), options) >= kMinLearnedRecords;
}

PageTally ReplayStoredPage(std::string_view page, SearchEngine& engine,
                           std::string_view contentType) {
  EngineRequest request;
  std::string noQuery;
  ComposeRequest(request, noQuery, 0, engine);
  const UnfilteredPage read = ReadPageUnfiltered(page, engine, request, false, contentType);
  PageTally tally;
  tally.hits = static_cast<int>(read.hits.size());
  tally.nextPage = read.nextPage;
  for (const ResultEntry& hit : read.hits) tally.urls.emplace_back(hit.url());
  return tally;
}

// What an engine's hits on its page are held against: the expected URLs in
// page order, one per line of DIR/<FILE>1.expected.
const char kExpectedExtension[] = ".expected";

// The least recall a definition may reach on its page before the check
// fails, when --min-recall does not say.
constexpr double kDefaultMinRecall = 0.9;

struct TestOptions {
  std::string directory;
  std::string query;
  double minRecall = kDefaultMinRecall;
  bool verbose = false;
  bool writeExpected = false;
};

// How the hits of a page compare with its expectation, order included: the
// matched hits are the longest run of found URLs that appear in the
// expected order, so a hit found out of its place counts as missing where
// it was expected and extra where it was found.
struct Comparison {
  int matched = 0;
  std::vector<std::string> missing;  // expected, in expected order
  std::vector<std::string> extra;    // found, in page order
};

// The longest common subsequence of two lists, in space linear in their
// lengths (Hirschberg's division): an expectation of tens of thousands of
// URLs against a page of as many hits must not need their product.
class CommonRun {
 public:
  CommonRun(const std::vector<int>& a, const std::vector<int>& b)
      : a_(a), b_(b), inA_(a.size(), false), inB_(b.size(), false) {
    Divide(0, a.size(), 0, b.size());
  }
  // Whether a[i] (b[j]) belongs to the run.
  bool InA(std::size_t i) const { return inA_[i]; }
  bool InB(std::size_t j) const { return inB_[j]; }
  int length() const { return length_; }

 private:
  // row[k] := the common run of a[aFrom, aTo) with b[bFrom, bFrom + k), for
  // every k (or, reversed, of their tails).
  void Lengths(std::size_t aFrom, std::size_t aTo, std::size_t bFrom, std::size_t bTo,
               bool reversed, std::vector<int>& row) {
    const std::size_t n = bTo - bFrom;
    row.assign(n + 1, 0);
    for (std::size_t s = 0; s < aTo - aFrom; ++s) {
      const int x = a_[reversed ? aTo - 1 - s : aFrom + s];
      int diagonal = 0;  // row[k - 1] of the line before
      for (std::size_t k = 1; k <= n; ++k) {
        const int y = b_[reversed ? bTo - k : bFrom + k - 1];
        const int above = row[k];
        row[k] = x == y ? diagonal + 1 : std::max(above, row[k - 1]);
        diagonal = above;
      }
    }
  }

  void Divide(std::size_t aFrom, std::size_t aTo, std::size_t bFrom, std::size_t bTo) {
    // Equal heads and tails belong to the run as they are.
    while (aFrom < aTo && bFrom < bTo && a_[aFrom] == b_[bFrom]) Take(aFrom++, bFrom++);
    while (aFrom < aTo && bFrom < bTo && a_[aTo - 1] == b_[bTo - 1]) Take(--aTo, --bTo);
    if (aFrom == aTo || bFrom == bTo) return;
    if (aTo - aFrom == 1) {
      for (std::size_t j = bFrom; j < bTo; ++j)
        if (b_[j] == a_[aFrom]) return Take(aFrom, j);
      return;
    }
    const std::size_t middle = aFrom + (aTo - aFrom) / 2;
    const std::size_t cut = Cut(aFrom, middle, aTo, bFrom, bTo);
    Divide(aFrom, middle, bFrom, bFrom + cut);
    Divide(middle, aTo, bFrom + cut, bTo);
  }

  // Where b is cut so that the runs of a's halves with b's two parts make
  // the longest run (the rows are gone again before the halves are divided).
  std::size_t Cut(std::size_t aFrom, std::size_t middle, std::size_t aTo, std::size_t bFrom,
                  std::size_t bTo) {
    std::vector<int> head, tail;
    Lengths(aFrom, middle, bFrom, bTo, false, head);
    Lengths(middle, aTo, bFrom, bTo, true, tail);
    const std::size_t n = bTo - bFrom;
    std::size_t cut = 0;
    int best = -1;
    for (std::size_t k = 0; k <= n; ++k) {
      if (head[k] + tail[n - k] > best) {
        best = head[k] + tail[n - k];
        cut = k;
      }
    }
    return cut;
  }

  void Take(std::size_t i, std::size_t j) {
    inA_[i] = true;
    inB_[j] = true;
    ++length_;
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<bool> inA_, inB_;
  int length_ = 0;
};

// Up to this many cells (16 MB) the comparison keeps its whole table and
// walks it from the start, taking a hit found at its place at once and an
// extra hit before a missing one: the reading of every usual page. Longer
// lists are compared in linear space (CommonRun), which finds as long a
// run, perhaps another one of that length.
constexpr std::size_t kWholeTableCells = std::size_t{1} << 22;

Comparison CompareInTable(const std::vector<std::string>& expected,
                          const std::vector<std::string>& found) {
  const std::size_t e = expected.size();
  const std::size_t f = found.size();
  // lengths[i * (f + 1) + j]: the longest common run of expected[i..] and
  // found[j..].
  std::vector<int> lengths((e + 1) * (f + 1), 0);
  auto at = [&lengths, f](std::size_t i, std::size_t j) -> int& {
    return lengths[i * (f + 1) + j];
  };
  for (std::size_t i = e; i-- > 0;)
    for (std::size_t j = f; j-- > 0;)
      at(i, j) =
          expected[i] == found[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  Comparison result;
  result.matched = at(0, 0);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < e || j < f) {
    if (i < e && j < f && expected[i] == found[j]) {
      ++i;
      ++j;
    } else if (j < f && (i == e || at(i, j + 1) >= at(i + 1, j))) {
      result.extra.push_back(found[j++]);
    } else {
      result.missing.push_back(expected[i++]);
    }
  }
  return result;
}

Comparison Compare(const std::vector<std::string>& expected,
                   const std::vector<std::string>& found) {
  if ((expected.size() + 1) * (found.size() + 1) <= kWholeTableCells)
    return CompareInTable(expected, found);
  // Compared as numbers, one per distinct URL.
  std::unordered_map<std::string_view, int> numbers;
  auto numbered = [&numbers](const std::vector<std::string>& urls) {
    std::vector<int> out;
    out.reserve(urls.size());
    for (const std::string& url : urls)
      out.push_back(numbers.emplace(url, static_cast<int>(numbers.size())).first->second);
    return out;
  };
  const std::vector<int> a = numbered(expected);
  const std::vector<int> b = numbered(found);
  const CommonRun run(a, b);
  Comparison result;
  result.matched = run.length();
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (!run.InA(i)) result.missing.push_back(expected[i]);
  for (std::size_t j = 0; j < found.size(); ++j)
    if (!run.InB(j)) result.extra.push_back(found[j]);
  return result;
}

// A share of whole and part shown with two decimals, rounded down so that a
// share printed as the threshold really reaches it.
std::string Share(int part, int whole) {
  const double share = whole == 0 ? 1.0 : static_cast<double>(part) / whole;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::floor(share * 100.0 + 1e-9) / 100.0);
  return std::string(text) + " (" + std::to_string(part) + "/" + std::to_string(whole) + ")";
}

// The expected URLs of a file: one per line, blanks and CR around them
// ignored, empty lines skipped.
std::vector<std::string> ExpectedUrls(const std::string& text) {
  std::vector<std::string> urls;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty()) urls.emplace_back(line);
    at = end + 1;
  }
  return urls;
}

// text as the whole content of the file at path; kFailed with errno telling
// why.
[[nodiscard]] Status WriteWholeFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return kFailed;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int why = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) errno = why;
  return DoneIf(written && closed);
}

struct TestResult {
  std::string text;  // the engine's line and, with --verbose, the lines below it
  bool belowExpectation = false;
  std::string error;  // an expectation that could not be written
};

TestResult TestEngine(SearchEngine& engine, const TestOptions& options) {
  TestResult result;
  std::string& line = result.text;
  line = FieldText(engine.name) + "\t";
  if (engine.file.empty()) {
    line += "no FILE\n";
    return result;
  }
  // A replayed search would not read such a page either.
  if (!IsUsableStem(engine.file)) {
    line += "FILE " + FieldText(engine.file) + " not usable\n";
    return result;
  }
  const std::string stem =
      options.directory + "/" + engine.file + std::to_string(kReplayedPageNumber);
  const std::string path = stem + kStoredPageExtension;
  std::string page;
  errno = 0;
  if (ReadWholeFile(path, page) != kDone) {
    const int why = errno;
    if (why == ENOENT)
      line += "no page " + FieldText(path) + "\n";
    else
      line += "cannot read " + FieldText(path) + ": " + std::strerror(why != 0 ? why : EIO) + "\n";
    return result;
  }
  // Read in the charset its answer named, when the capture kept it.
  const std::string contentType = ContentTypeWithCharset(ReadStoredCharset(path));
  const PageTally tally = ReplayStoredPage(page, engine, contentType);
  line += std::to_string(tally.hits) + (tally.hits == 1 ? " hit\t" : " hits\t");
  line += tally.nextPage ? "next page" : "no next page";

  const std::string expectedPath = stem + kExpectedExtension;
  if (options.writeExpected) {
    std::string text;
    for (const std::string& url : tally.urls) text += url + "\n";
    errno = 0;
    if (WriteWholeFile(expectedPath, text) != kDone) {
      const int why = errno;
      result.error = "engines test: cannot write '" + expectedPath +
                     "': " + std::strerror(why != 0 ? why : EIO);
    }
  }
  std::string expectedText;
  errno = 0;
  const bool hasExpectation = ReadWholeFile(expectedPath, expectedText) == kDone;
  Comparison comparison;
  if (hasExpectation) {
    const std::vector<std::string> expected = ExpectedUrls(expectedText);
    comparison = Compare(expected, tally.urls);
    const int found = static_cast<int>(tally.urls.size());
    const int wanted = static_cast<int>(expected.size());
    line += "\trecall " + Share(comparison.matched, wanted) + "\tprecision " +
            Share(comparison.matched, found);
    const double recall = wanted == 0 ? 1.0 : static_cast<double>(comparison.matched) / wanted;
    result.belowExpectation = recall < options.minRecall;
  }
  if (result.belowExpectation)
    line += "\tbelow expectation";
  else if (tally.hits == 0)
    line += LooksLikeBlockPage(page, options.query)                      ? "\tblocked?"
            : PageShowsRecords(page, engine, options.query, contentType) ? "\tmarkup changed?"
                                                                         : "\tno hits";
  else
    line += "\tok";
  line += "\n";
  if (options.verbose) {
    for (const std::string& url : comparison.missing) line += "\tmissing\t" + FieldText(url) + "\n";
    for (const std::string& url : comparison.extra) line += "\textra\t" + FieldText(url) + "\n";
  }
  return result;
}

// --min-recall: a decimal number from 0 to 1.
bool ParseShare(const std::string& text, double& share) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == nullptr || *end != '\0' || !(value >= 0.0 && value <= 1.0)) return false;
  share = value;
  return true;
}

int EnginesTest(const Args& args) {
  ParsedOptions options;
  std::string error;
  const bool parsed = ParseOptions(args,
                                   {{"--defs", true},
                                    {"--verbose", false},
                                    {"--write-expected", false},
                                    {"--min-recall", true},
                                    {"--query", true}},
                                   options, error, "engines test");
  const std::vector<std::string> words = options.Positionals();
  if (words.size() > 1)
    return Fail("engines test: expects one DIR (see orvine-cli engines --help)");
  if (!parsed) return Fail(error);
  if (words.empty()) return Fail("engines test: missing DIR (see orvine-cli engines --help)");
  TestOptions test;
  test.directory = words.front();
  test.verbose = options.Has("--verbose");
  test.writeExpected = options.Has("--write-expected");
  if (const std::string* query = options.Value("--query")) test.query = *query;
  if (const std::string* share = options.Value("--min-recall")) {
    if (!ParseShare(*share, test.minRecall))
      return Fail("engines test: --min-recall expects a number from 0 to 1, not '" + *share + "'");
  }
  const std::string* defs = options.Value("--defs");
  // A mistyped DIR is one error, not a missing page for every engine.
  struct stat info {};
  const int why = ::stat(test.directory.c_str(), &info) != 0 ? errno
                  : S_ISDIR(info.st_mode)                    ? 0
                                                             : ENOTDIR;
  if (why != 0)
    return Fail("engines test: cannot read the directory '" + test.directory +
                "': " + std::strerror(why));

  EngineList engines = CreateEngineList();
  errno = 0;
  if (defs) {
    if (ReadEngineDefinitions(engines, *defs) != kDone) {
      const int why = errno;
      return Fail("engines test: cannot read '" + *defs +
                  "': " + std::strerror(why != 0 ? why : EIO));
    }
  } else {
    const std::string catalogue = CataloguePath();
    std::int32_t version = 0;
    if (ReadCatalogue(engines, version, catalogue) != kDone) {
      const int why = errno;
      return Fail("engines test: cannot read the engine catalogue '" + catalogue +
                  "': " + std::strerror(why != 0 ? why : EIO));
    }
    ApplyUserDefinitions(engines, version);
  }

  bool written = true;
  bool below = false;
  std::string writeError;
  for (const auto& engine : engines) {
    const TestResult result = TestEngine(*engine, test);
    written = std::fputs(result.text.c_str(), stdout) >= 0 && written;
    below = below || result.belowExpectation;
    if (writeError.empty()) writeError = result.error;
  }
  if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
    return Fail(std::string("engines test: cannot write standard output: ") + std::strerror(errno));
  }
  if (!writeError.empty()) return Fail(writeError);
  return below ? 1 : 0;
}

int EnginesStats(const Args& args) {
  ParsedOptions options;
  std::string error;
  if (!ParseOptions(args, {{"--catalogue", true}}, options, error, "engines stats"))
    return Fail(error);
  std::string cataloguePath = CataloguePath();
  for (const ParsedOptions::Item& item : options.items) {
    if (item.option == nullptr)
      return Fail("engines stats: unexpected argument '" + item.value + "'");
    cataloguePath = item.value;
  }
  EngineList engines = CreateEngineList();
  int32_t version = 0;
  errno = 0;
  if (ReadCatalogue(engines, version, cataloguePath) != kDone)
    return Fail("engines stats: cannot read the engine catalogue '" + cataloguePath +
                "': " + std::strerror(errno != 0 ? errno : EIO));
  EngineRecordBook record;
  if (ReadEngineRecord(EngineRecordPath(), record) != kDone)
    return Fail("engines stats: cannot read '" + EngineRecordPath() +
                "': " + std::strerror(errno != 0 ? errno : EIO));
  RestBook rests;
  (void)ReadRestBook(RestBookPath(), rests);
  const std::int64_t now = std::time(nullptr);
  std::string out;
  for (const auto& engine : engines) {
    out += FieldText(engine->name) + '\t' + EngineStatsText(StatsOf(record, engine->name));
    if (IsResting(rests, engine->name, now))
      out += "; " + RestingText(*FindRest(rests, engine->name));
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : Fail("engines stats: cannot write standard output");
}

int Engines(const Args& args);

const Command kEnginesCommand{"engines", "check engine definition texts and test them on pages",
                              kEnginesUsage, Engines};

int Engines(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kEnginesCommand);
  // A new subcommand is one more function and row.
  return RunSubcommand(args,
                       {{"check", EnginesCheck},
                        {"test", EnginesTest},
                        {"learn", EnginesLearn},
                        {"stats", EnginesStats}},
                       "engines");
}

}  // namespace

ORVINE_CLI_COMMAND(kEnginesCommand);

}  // namespace orvine::cli
