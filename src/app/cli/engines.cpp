// orvine-cli engines: work with engine definition texts.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_files.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/engine_print.h"
#include "core/engine.h"
#include "core/extract.h"
#include "core/query.h"
#include "core/result_list.h"
#include "net/socket_layer.h"
#include "search/harvest.h"
#include "search/search_run.h"
#include "search/stored_pages.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/preferences.h"
#include "store/program_data.h"

namespace orvine::cli {

namespace {

const char kEnginesUsage[] =
    "usage: orvine-cli engines check FILE\n"
    "       orvine-cli engines test [--defs FILE] DIR\n"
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
    "  test DIR     read every engine's first stored result page, DIR/<FILE>1.htm\n"
    "               (as a search with --capture stores it), the way a replayed\n"
    "               search does, and print one line per engine, in order:\n"
    "                 NAME<TAB>N hits<TAB>next page        or\n"
    "                 NAME<TAB>N hits<TAB>no next page\n"
    "               followed by <TAB>blocked? when the page gave no hit and says\n"
    "               it blocks automated queries or asks for a CAPTCHA;\n"
    "               or NAME<TAB>no page DIR/<FILE>1.htm when there is none\n"
    "               (NAME<TAB>no FILE for an engine without a file stem, and\n"
    "               NAME<TAB>FILE <FILE> not usable for a stem holding \"/\" or\n"
    "               \"..\"). Hits are counted before any filter or duplicate test.\n"
    "               The engines are those of the definition text FILE given\n"
    "               with --defs, else those of the program's engine catalogue.\n"
    "\n"
    "Exit status: 0 on success, 1 when FILE (or the catalogue) or DIR cannot be\n"
    "read or the arguments are wrong.\n";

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
  for (const auto& engine : engines) written = PrintEngine(stdout, *engine) && written;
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

// Words of a page that turns automated queries away or wants a person to
// prove themselves. Letter case is ignored; they are looked for in the whole
// page, markup included (a CAPTCHA is often named only in its widget's
// attributes), and only on a page that gave no hit.
constexpr std::array<std::string_view, 15> kBlockPageWords = {
    "captcha",
    "automated queries",
    "automated requests",
    "automated traffic",
    "automated access",
    "unusual traffic",
    "are you a robot",
    "not a robot",
    "verify you are human",
    "verify you are a human",
    "confirm you are human",
    "made by a human",
    "solve the challenge",
    "complete the following challenge",
    "bots use ",
};

struct PageTally {
  int hits = 0;
  bool nextPage = false;
};

// The hits and the next page of one stored page, read through the search's
// own reading of a page (ReadPageUnfiltered), as extract and a replayed
// search read it, but with every hit let through. The request is the
// engine's first, composed for an empty query: its address is what the
// links are resolved against.
PageTally ReplayStoredPage(std::string_view page, SearchEngine& engine) {
  EngineRequest request;
  std::string noQuery;
  ComposeRequest(request, noQuery, 0, engine);
  const UnfilteredPage read = ReadPageUnfiltered(page, engine, request);
  PageTally tally;
  tally.hits = static_cast<int>(read.hits.size());
  tally.nextPage = read.nextPage;
  return tally;
}

bool LooksBlocked(std::string_view page) {
  for (std::string_view word : kBlockPageWords)
    if (FindTextIgnoreCase(page, word, false) >= 0) return true;
  return false;
}

std::string TestLine(SearchEngine& engine, const std::string& directory) {
  std::string line = FieldText(engine.name) + "\t";
  if (engine.file.empty()) return line + "no FILE";
  // A replayed search would not read such a page either.
  if (!IsUsableStem(engine.file)) return line + "FILE " + FieldText(engine.file) + " not usable";
  const std::string path =
      directory + "/" + engine.file + std::to_string(kReplayedPageNumber) + kStoredPageExtension;
  std::string page;
  errno = 0;
  if (!ReadWholeFile(path, page)) {
    const int why = errno;
    if (why == ENOENT) return line + "no page " + FieldText(path);
    return line + "cannot read " + FieldText(path) + ": " + std::strerror(why != 0 ? why : EIO);
  }
  const PageTally tally = ReplayStoredPage(page, engine);
  line += std::to_string(tally.hits) + (tally.hits == 1 ? " hit\t" : " hits\t");
  line += tally.nextPage ? "next page" : "no next page";
  if (tally.hits == 0 && LooksBlocked(page)) line += "\tblocked?";
  return line;
}

int EnginesTest(const Args& args) {
  ParsedOptions options;
  std::string error;
  const bool parsed = ParseOptions(args, {{"--defs", true}}, options, error, "engines test");
  const std::vector<std::string> words = options.Positionals();
  if (words.size() > 1)
    return Fail("engines test: expects one DIR (see orvine-cli engines --help)");
  if (!parsed) return Fail(error);
  if (words.empty()) return Fail("engines test: missing DIR (see orvine-cli engines --help)");
  const std::string& directory = words.front();
  const std::string* defs = options.Value("--defs");
  // A mistyped DIR is one error, not a missing page for every engine.
  struct stat info {};
  const int why = ::stat(directory.c_str(), &info) != 0 ? errno
                  : S_ISDIR(info.st_mode)               ? 0
                                                        : ENOTDIR;
  if (why != 0)
    return Fail("engines test: cannot read the directory '" + directory +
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
    if (ReadCatalogue(engines, version, catalogue) != 1) {
      const int why = errno;
      return Fail("engines test: cannot read the engine catalogue '" + catalogue +
                  "': " + std::strerror(why != 0 ? why : EIO));
    }
  }

  bool written = true;
  for (const auto& engine : engines)
    written = std::printf("%s\n", TestLine(*engine, directory).c_str()) >= 0 && written;
  if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
    return Fail(std::string("engines test: cannot write standard output: ") + std::strerror(errno));
  }
  return 0;
}

int Engines(const Args& args);

const Command kEnginesCommand{"engines", "check engine definition texts and test them on pages",
                              kEnginesUsage, Engines};

int Engines(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kEnginesCommand);
  // A new subcommand is one more function and row.
  return RunSubcommand(args, {{"check", EnginesCheck}, {"test", EnginesTest}}, "engines");
}

}  // namespace

ORVINE_CLI_COMMAND(kEnginesCommand);

}  // namespace orvine::cli
