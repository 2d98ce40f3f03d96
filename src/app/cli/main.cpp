/*
 * Runs one command of a table that the commands fill themselves through RegisterCommand, and holds
 * the helpers they share for option parsing, subcommands, error messages and whole-file reading.
 * Control starts in main, which answers --help and --version itself, matches the first word
 * exactly against the table and hands the remaining words to that command's run function. The
 * status that comes back passes through CheckedOutput, which flushes standard output and turns a
 * success into 1 when the output could not be written. Commands must be registered before main
 * walks the table.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/program_files.h"
#include "base/text.h"
#include "cli/cli.h"
#include "store/program_data.h"
#include "store/record_stream.h"

namespace orvine::cli {

namespace {
// The table is a local static, built at the first call, so a RegisterCommand that runs during
// static initialisation finds it ready whichever source file is initialised first.
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}

void PrintOverview() {
  std::printf(
      "orvine-cli - the terminal front end of Orvine, the meta-search client\n\n"
      "usage: orvine-cli COMMAND [ARGS...]\n"
      "       orvine-cli COMMAND --help\n"
      "       orvine-cli --version\n\ncommands:\n");
  // A copy is sorted, so the table itself keeps its order of registration.
  std::vector<Command> sorted = Table();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command& c : sorted) std::printf("  %-14s %s\n", c.name, c.summary);
}
}  // namespace

// The answer is always true, so that a call can serve as the initialiser of a variable. Adding a
// command may move the others in memory, so pointers to entries must not be kept across a
// registration.
bool RegisterCommand(const Command& command) {
  Table().push_back(command);
  return true;
}

const std::vector<Command>& Commands() {
  return Table();
}

// Returns 1 so that a command can print its message and end with the failing status in one
// statement.
int Fail(std::string_view message) {
  // Messages quote file names, addresses and engine fields as they came.
  const std::string text = TerminalText(message, "\t");
  std::fprintf(stderr, "orvine-cli: %s\n", text.c_str());
  return 1;
}

// Looks at the raw words before any option is parsed, so --help wins wherever it stands, even
// behind "--".
bool WantsHelp(const Args& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int PrintUsage(const Command& command) {
  std::fputs(command.usage, stdout);
  return 0;
}

// Walks from the back, so the last of several equal options counts. The pointer leads into items
// and is good only while those stay unchanged; nullptr means the option was not given, which
// differs from an empty value.
const std::string* ParsedOptions::Value(std::string_view name) const {
  for (auto item = items.rbegin(); item != items.rend(); ++item)
    if (item->option != nullptr && name == item->option) return &item->value;
  return nullptr;
}

std::vector<std::string> ParsedOptions::Positionals() const {
  std::vector<std::string> words;
  for (const Item& item : items)
    if (item.option == nullptr) words.push_back(item.value);
  return words;
}

// Splits the words into items in the order given; a positional word gets a null option. Each item
// points to the name in its spec instead of copying it, so those names must outlive out (string
// literals do). At the first fault the parsing stops, but the items before it stay in out for a
// caller that wants to check them first.
bool ParseOptions(const Args& args, std::initializer_list<OptionSpec> specs, ParsedOptions& out,
                  std::string& error, const char* command) {
  out = ParsedOptions{};
  error.clear();
  auto fault = [&](OptionFault kind, const std::string& option, const std::string& word) {
    out.fault = kind;
    out.faultOption = option;
    out.faultWord = word;
    const std::string_view name(command);
    // The help hint names only the first word of the command: "project show" becomes "project".
    // Without a blank, find answers npos and the whole name is taken.
    const std::string_view helpWord = name.substr(0, name.find(' '));
    error = std::string(name) + ": ";
    switch (kind) {
      case OptionFault::kUnknownOption:
        error +=
            "unknown option '" + option + "' (see orvine-cli " + std::string(helpWord) + " --help)";
        break;
      case OptionFault::kNeedsValue:
        error += option + " needs a value";
        break;
      case OptionFault::kTakesNoValue:
        error += option + " takes no value";
        break;
      case OptionFault::kNone:
        break;
    }
    return false;
  };
  bool optionsOver = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and words with a single dash such as "-x" are positional here, not unknown
    // options.
    if (optionsOver || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      out.items.push_back({nullptr, arg});
      continue;
    }
    // Only the first "--" is swallowed; a later one meets optionsOver above and is kept as a word.
    if (arg == "--") {
      optionsOver = true;
      continue;
    }
    // Splits at the first "=" only: "--timeout=30" gives "--timeout" and "30", and "--include=a=b"
    // keeps "a=b" as the value. Without "=" the position is npos and substr takes the whole word.
    const std::size_t eq = arg.find('=');
    const std::string option = arg.substr(0, eq);
    const OptionSpec* known = nullptr;
    for (const OptionSpec& s : specs)
      if (option == s.name) known = &s;
    if (known == nullptr) return fault(OptionFault::kUnknownOption, option, arg);
    ParsedOptions::Item item{known->name, {}};
    if (!known->takesValue) {
      if (eq != std::string::npos) return fault(OptionFault::kTakesNoValue, option, arg);
    } else if (eq != std::string::npos) {
      item.value = arg.substr(eq + 1);
    } else {
      if (i + 1 >= args.size()) return fault(OptionFault::kNeedsValue, option, arg);
      // The next word is taken as it stands, even when it begins with "--", and the increment
      // keeps the loop from reading it again.
      item.value = args[++i];
    }
    out.items.push_back(std::move(item));
  }
  return true;
}

int RunSubcommand(const Args& args, std::initializer_list<Subcommand> subcommands,
                  const char* command) {
  const std::string help = std::string(" (see orvine-cli ") + command + " --help)";
  if (args.empty()) return Fail(std::string(command) + ": missing subcommand" + help);
  for (const Subcommand& sub : subcommands) {
    if (args[0] != sub.name) continue;
    // The subcommand gets the words behind its own name, so its args[0] is its first real
    // argument.
    return sub.run(Args(args.begin() + 1, args.end()));
  }
  return Fail(std::string(command) + ": unknown subcommand '" + args[0] + "'" + help);
}

bool ReadVersionNumber(std::string_view text, int32_t& version) {
  // ReadDecimalInteger saturates at the limits of long, which lie beyond
  // those of 32 bits, so a saturated number is refused as well.
  static_assert(LONG_MAX > INT32_MAX, "long must be wider than 32 bits");
  const long number = ReadDecimalInteger(text);
  if (number < INT32_MIN || number > INT32_MAX) return false;
  version = static_cast<int32_t>(number);
  return true;
}

// Appends to whatever out already holds, and leaves the bytes read so far in it on failure. On
// kFailed errno tells the caller why.
Status ReadWholeFile(const std::string& path, std::string& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return kFailed;
  // Read straight into the text, sized once from the file's length (a file
  // that grows meanwhile, or a pipe, is read on to its end all the same).
  struct stat info {};
  std::size_t room = 65536;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
    room = static_cast<std::size_t>(info.st_size) + 1;
  for (;;) {
    const std::size_t before = out.size();
    out.resize(before + room);
    const std::size_t n = std::fread(out.data() + before, 1, room, file);
    out.resize(before + n);
    // A short count means the end or an error; ferror below tells the two apart.
    if (n < room) break;
    room = std::max<std::size_t>(room, 65536);
  }
  const bool ok = !std::ferror(file);
  const int why = errno;
  std::fclose(file);
  // fclose may change errno, so the value left by the read is put back.
  errno = why;
  return DoneIf(ok);
}

}  // namespace orvine::cli

namespace {
// Output that never arrived (a full disk, a closed pipe) is a failure, also
// for the texts a command does not check itself, such as its usage.
int CheckedOutput(int status) {
  // Cleared so that an old errno is not reported. When an earlier write failed but this flush
  // succeeds, errno stays 0 and EIO stands in for the lost reason.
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
    // The overview is printed in both cases, but calling the program without a command counts as a
    // failure.
    return CheckedOutput(argc < 2 ? 1 : 0);
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::fputs(orvine::VersionReport("orvine-cli").c_str(), stdout);
    return CheckedOutput(0);
  }
  for (const Command& c : Commands()) {
    if (std::strcmp(c.name, argv[1]) != 0) continue;
    // What a killed save or download left in our own folders.
    const orvine::ProgramPlaces places = orvine::CurrentProgramPlaces();
    // Runs before the command does, so no temporary file of this very command is there yet.
    orvine::RemoveStaleTemporaryFiles(places.configDir);
    if (places.dataDir != places.configDir) orvine::RemoveStaleTemporaryFiles(places.dataDir);
    Args args(argv + 2, argv + argc);
    return CheckedOutput(c.run(args));
  }
  return Fail(std::string("unknown command '") + argv[1] + "' (see orvine-cli --help)");
}
