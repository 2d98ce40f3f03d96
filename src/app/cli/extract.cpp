// orvine-cli extract: the hits (and the next-page request) a search reads out
// of a saved result page with an engine's patterns. Engine authors try their
// FORMAT and VA lines with it, so it runs the very routines the search does:
// the page is cleaned with StripTagWhitespace, ExtractHit is applied until it
// fails, then the page variables are captured and the next page composed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "core/engine.h"
#include "core/extract.h"
#include "core/query.h"
#include "core/result_list.h"

namespace orvine::cli {

namespace {

const char kExtractUsage[] =
    "usage: orvine-cli extract --defs FILE --engine NAME --base URL PAGE\n"
    "\n"
    "Reads the saved result page PAGE, cleans it as the search does (line breaks\n"
    "next to tags removed) and applies the FORMAT pattern of the engine NAME of\n"
    "the engine definition text FILE until it finds no more hits. Prints one line\n"
    "per hit, in page order:\n"
    "  TITLE<TAB>URL<TAB>DESCRIPTION\n"
    "(a TAB, CR or LF inside a field is shown as a blank). Then, when the engine\n"
    "has a MORE template and every VA page variable was found on the page and\n"
    "the next-page request could be composed, one more line:\n"
    "  next<TAB>GET<TAB>ADDRESS?PARAMETERS     or\n"
    "  next<TAB>POST<TAB>ADDRESS<TAB>PARAMETERS\n"
    "Page variables that were not found are named on standard error.\n"
    "\n"
    "  --defs FILE    the engine definition text\n"
    "  --engine NAME  the engine's section name (letter case is ignored when no\n"
    "                 name matches exactly)\n"
    "  --base URL     the address the page was fetched from: links are resolved\n"
    "                 against it, and so is the next-page address\n"
    "\n"
    "Exit status: 0 on success (also when no hit is found), 1 when FILE or PAGE\n"
    "cannot be read, NAME is not defined in FILE, or the arguments are wrong.\n";

SearchEngine* FindEngine(EngineList& engines, std::string_view name) {
  for (const auto& engine : engines)
    if (engine->name == name) return engine.get();
  for (const auto& engine : engines)
    if (EqualsIgnoreCase(engine->name, name)) return engine.get();
  return nullptr;
}

int Extract(const Args& args);

const Command kExtractCommand{"extract", "show the hits an engine's patterns read from a page",
                              kExtractUsage, Extract};

int Extract(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kExtractCommand);
  ParsedOptions options;
  std::string error;
  const bool parsed = ParseOptions(args, {{"--defs", true}, {"--engine", true}, {"--base", true}},
                                   options, error, "extract");
  const std::vector<std::string> pages = options.Positionals();
  if (pages.size() > 1) return Fail("extract: more than one PAGE given ('" + pages[1] + "')");
  if (!parsed) return Fail(error);
  const std::string* defsOption = options.Value("--defs");
  const std::string* engineOption = options.Value("--engine");
  const std::string* baseOption = options.Value("--base");
  if (!defsOption) return Fail("extract: missing --defs FILE (see orvine-cli extract --help)");
  if (!engineOption) return Fail("extract: missing --engine NAME (see orvine-cli extract --help)");
  if (!baseOption) return Fail("extract: missing --base URL (see orvine-cli extract --help)");
  if (pages.empty()) return Fail("extract: missing PAGE (see orvine-cli extract --help)");
  const std::string &defs = *defsOption, &engineName = *engineOption, &base = *baseOption;
  const std::string& pagePath = pages.front();

  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  errno = 0;
  if (ReadEngineDefinitions(engines, defs) != kDone) {
    int why = errno;
    return Fail("extract: cannot read '" + defs + "': " + std::strerror(why != 0 ? why : EIO));
  }
  SearchEngine* found = FindEngine(engines, engineName);
  if (!found) return Fail("extract: no engine named '" + engineName + "' in '" + defs + "'");
  SearchEngine& engine = *found;

  std::string page;
  errno = 0;
  if (!ReadWholeFile(pagePath, page)) {
    int why = errno;
    return Fail("extract: cannot read '" + pagePath + "': " + std::strerror(why != 0 ? why : EIO));
  }
  StripTagWhitespace(page);

  // The search keeps the address of the page it received in the request,
  // within the request's address field.
  EngineRequest request;
  request.address = base.substr(0, EngineRequest::kAddressCapacity - 1);

  ResultEntry hit = CreateResultEntry();
  std::size_t position = 0;
  while (ExtractHit(page, position, engine, hit, request)) {
    std::printf("%s\t%s\t%s\n", FieldText(hit.title).c_str(), FieldText(hit.url).c_str(),
                FieldText(hit.description).c_str());
  }

  if (!engine.more.empty()) {
    ResetVariables(engine);
    if (CaptureVariables(page, engine)) {
      if (ComposeNextPageRequest(request, engine)) {
        if (request.isPost) {
          std::printf("next\tPOST\t%s\t%s\n", FieldText(request.address).c_str(),
                      FieldText(request.parameters).c_str());
        } else {
          std::printf("next\tGET\t%s?%s\n", FieldText(request.address).c_str(),
                      FieldText(request.parameters).c_str());
        }
      } else {
        std::fprintf(stderr,
                     "orvine-cli: extract: no next page: MORE names a marker no VA line "
                     "defines\n");
      }
    } else {
      for (const auto& variable : engine.variables) {
        if (!variable->found)
          std::fprintf(stderr, "orvine-cli: extract: page variable not found: %s\n",
                       variable->pattern.c_str());
      }
    }
    ReleaseVariables(engine);
  }

  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail(std::string("extract: cannot write standard output: ") + std::strerror(errno));
  return 0;
}

}  // namespace

ORVINE_CLI_COMMAND(kExtractCommand);

}  // namespace orvine::cli
