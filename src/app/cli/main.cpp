#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "cli/cli.h"

namespace orvine::cli {

namespace {
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}

void PrintOverview() {
  std::printf(
      "orvine-cli - the terminal front end of Orvine, the meta-search client\n\n"
      "usage: orvine-cli COMMAND [ARGS...]\n"
      "       orvine-cli COMMAND --help\n\ncommands:\n");
  std::vector<Command> sorted = Table();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command& c : sorted) std::printf("  %-14s %s\n", c.name, c.summary);
}
}  // namespace

bool RegisterCommand(const Command& command) {
  Table().push_back(command);
  return true;
}

const std::vector<Command>& Commands() {
  return Table();
}

int Fail(std::string_view message) {
  std::fprintf(stderr, "orvine-cli: %.*s\n", static_cast<int>(message.size()), message.data());
  return 1;
}

std::string FieldText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

bool WantsHelp(const Args& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int PrintUsage(const Command& command) {
  std::fputs(command.usage, stdout);
  return 0;
}

}  // namespace orvine::cli

namespace {
// Output that never arrived (a full disk, a closed pipe) is a failure, also
// for the texts a command does not check itself, such as its usage.
int CheckedOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  if (status != 0) return status;  // the command has told why already
  return orvine::cli::Fail(std::string("cannot write standard output: ") +
                           std::strerror(errno != 0 ? errno : EIO));
}
}  // namespace

int main(int argc, char** argv) {
  using namespace orvine::cli;
  orvine::InstallOutOfMemoryRule();
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintOverview();
    return CheckedOutput(argc < 2 ? 1 : 0);
  }
  for (const Command& c : Commands()) {
    if (std::strcmp(c.name, argv[1]) != 0) continue;
    Args args(argv + 2, argv + argc);
    return CheckedOutput(c.run(args));
  }
  return Fail(std::string("unknown command '") + argv[1] + "' (see orvine-cli --help)");
}
