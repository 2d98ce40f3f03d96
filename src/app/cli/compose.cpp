// orvine-cli compose: the first request an engine would be sent for a query.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cli/cli.h"
#include "cli/terminal_text.h"
#include "core/engine.h"
#include "core/query.h"
#include "net/http_client.h"

namespace orvine::cli {

namespace {

const char kComposeUsage[] =
    "usage: orvine-cli compose --defs FILE --engine NAME [--mode MODE] [--] QUERY...\n"
    "\n"
    "Prints the first request the engine NAME of the engine definition text FILE\n"
    "would be sent for QUERY, as three lines:\n"
    "  GET or POST\n"
    "  the address\n"
    "  the parameters (without the \"?\"; possibly an empty line)\n"
    "followed by one line per header line the engine adds (its HEADER lines,\n"
    "\"Name: value\"; one that is no header line is left out, as the request\n"
    "leaves it out).\n"
    "\n"
    "  --defs FILE    the engine definition text\n"
    "  --engine NAME  the engine's section name (letter case is ignored when no\n"
    "                 name matches exactly)\n"
    "  --mode MODE    all (default), any, phrase or boolean\n"
    "  QUERY...       the query; several words are joined with single blanks\n"
    "\n"
    "Exit status: 0 on success, 1 when FILE cannot be read, NAME is not defined in\n"
    "it, or the arguments are wrong.\n";

struct ModeName {
  const char* name;
  int mode;
};
// The mode values must not be negative, because Compose uses -1 for a name that is not in this
// table.
constexpr ModeName kModes[] = {
    {"all", kQueryAllWords},
    {"any", kQueryAnyWord},
    {"phrase", kQueryPhrase},
    {"boolean", kQueryBoolean},
};

// An exact match anywhere in the list wins over an earlier one that differs in case: with "News"
// before "NEWS", asking for "NEWS" finds the second and "news" the first. The answer points into
// the list, so the list must outlive it.
const SearchEngine* FindEngine(const EngineList& engines, std::string_view name) {
  for (const auto& engine : engines)
    if (engine->name == name) return engine.get();
  for (const auto& engine : engines)
    if (EqualsIgnoreCase(engine->name, name)) return engine.get();
  return nullptr;
}

int Compose(const Args& args);

const Command kComposeCommand{"compose", "show the request an engine is sent for a query",
                              kComposeUsage, Compose};

// Faults of the command line, an unknown mode included, are reported before the definition file is
// opened. After that the engine is looked up, its request composed and the result printed; nothing
// is sent.
int Compose(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kComposeCommand);
  ParsedOptions options;
  std::string error;
  if (!ParseOptions(args, {{"--defs", true}, {"--engine", true}, {"--mode", true}}, options, error,
                    "compose"))
    return Fail(error);
  // Value answers the last occurrence, so a repeated --defs or --engine overrides the one before
  // it. The pointers refer to strings held by options, which must stay unchanged while they are
  // used.
  const std::string* defsOption = options.Value("--defs");
  const std::string* engineOption = options.Value("--engine");
  const std::vector<std::string> words = options.Positionals();
  if (!defsOption) return Fail("compose: missing --defs FILE (see orvine-cli compose --help)");
  if (!engineOption) return Fail("compose: missing --engine NAME (see orvine-cli compose --help)");
  if (words.empty()) return Fail("compose: missing QUERY (see orvine-cli compose --help)");
  const std::string& defs = *defsOption;
  const std::string& engineName = *engineOption;
  const std::string* modeOption = options.Value("--mode");
  const std::string modeName = modeOption ? *modeOption : "all";
  std::string query = words.front();
  // Each word is added as given, blanks inside it included: the words "red" and "big car" make the
  // query "red big car".
  for (std::size_t i = 1; i < words.size(); ++i) query += ' ' + words[i];

  int mode = -1;
  for (const ModeName& m : kModes)
    if (modeName == m.name) mode = m.mode;
  // Still -1 when no name matched. The comparison is exact, so "Any" is refused although "any" is
  // a mode.
  if (mode < 0)
    return Fail("compose: unknown mode '" + modeName + "' (all, any, phrase or boolean)");

  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  errno = 0;
  if (ReadEngineDefinitions(engines, defs) != kDone) {
    // Copied at once, since building the message may itself change errno.
    int why = errno;
    return Fail("compose: cannot read '" + defs + "': " + std::strerror(why != 0 ? why : EIO));
  }
  const SearchEngine* engine = FindEngine(engines, engineName);
  if (!engine) return Fail("compose: no engine named '" + engineName + "' in '" + defs + "'");

  EngineRequest request;
  // Fills request from the query, the mode and the engine; the engine's own header lines are taken
  // from the definition further down.
  ComposeRequest(request, query, mode, *engine);
  // The definition's template and the query are anyone's text: no control
  // reaches the terminal.
  std::printf("%s\n%s\n%s\n", request.isPost ? "POST" : "GET",
              TerminalText(request.address).c_str(), TerminalText(request.parameters).c_str());
  std::string name, value;
  // A line that SplitHeaderLine refuses is skipped without a message. The others are put together
  // again from their two parts, so they print in one form, "Name: value".
  for (const std::string& line : engine->headers)
    if (SplitHeaderLine(line, name, value))
      std::printf("%s\n", TerminalText(name + ": " + value).c_str());
  // Write errors of the printf calls above are not checked one by one; the flush and the stream's
  // error flag catch them here.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return Fail(std::string("compose: cannot write standard output: ") + std::strerror(errno));
  return 0;
}

}  // namespace

// Stands after the definition of kComposeCommand, because the record is copied during static
// initialisation.
ORVINE_CLI_COMMAND(kComposeCommand);

}  // namespace orvine::cli
