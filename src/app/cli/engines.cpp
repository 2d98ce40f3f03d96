// orvine-cli engines: work with engine definition texts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "cli/engine_print.h"
#include "core/engine.h"

namespace orvine::cli {

namespace {

const char kEnginesUsage[] =
    "usage: orvine-cli engines check FILE\n"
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
    "Exit status: 0 on success, 1 when FILE cannot be read or the arguments are wrong.\n";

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

// The words after "engines"; a new subcommand is one more function and row.
struct Subcommand {
  const char* name;
  CommandFn run;  // receives the words after the subcommand word
};

constexpr Subcommand kSubcommands[] = {
    {"check", EnginesCheck},
};

int Engines(const Args& args);

const Command kEnginesCommand{"engines", "check engine definition texts", kEnginesUsage, Engines};

int Engines(const Args& args) {
  if (WantsHelp(args)) return PrintUsage(kEnginesCommand);
  if (args.empty()) return Fail("engines: missing subcommand (see orvine-cli engines --help)");
  for (const Subcommand& sub : kSubcommands) {
    if (args[0] != sub.name) continue;
    return sub.run(Args(args.begin() + 1, args.end()));
  }
  return Fail("engines: unknown subcommand '" + args[0] + "' (see orvine-cli engines --help)");
}

}  // namespace

ORVINE_CLI_COMMAND(kEnginesCommand);

}  // namespace orvine::cli
