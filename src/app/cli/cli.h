// The terminal front end's command table. Each command word lives in its own
// file and registers itself with ORVINE_CLI_COMMAND, so adding a command is
// adding one function.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "cli/terminal_text.h"

namespace orvine::cli {

using Args = std::vector<std::string>;

// Runs the command with the words after the command word; answers the exit status.
using CommandFn = int (*)(const Args& args);

struct Command {
  const char* name;     // the command word, e.g. "engines"
  const char* summary;  // one line for `orvine-cli --help`
  const char* usage;    // the full help text for `orvine-cli NAME --help`
  CommandFn run;
};

bool RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

// Prints "orvine-cli: MESSAGE" on standard error and answers exit status 1.
int Fail(std::string_view message);

// True when args holds "--help" or "-h".
bool WantsHelp(const Args& args);

// Prints the usage text of a command on standard output and answers 0.
int PrintUsage(const Command& command);

// --- options ---------------------------------------------------------------
//
// Every command reads its options the same way: "--name VALUE" or
// "--name=VALUE" for an option that takes a value, "--name" alone for a
// flag; a word "--" ends the options, and any other word (also "-" and "-x")
// is a positional word. Options and words may come in any order.

struct OptionSpec {
  const char* name;  // with its dashes: "--defs"
  bool takesValue;
};

// What went wrong with the first faulty option of a command line.
enum class OptionFault { kNone, kUnknownOption, kNeedsValue, kTakesNoValue };

struct ParsedOptions {
  struct Item {
    const char* option = nullptr;  // the OptionSpec name; nullptr for a positional word
    std::string value;             // the option's value ("" for a flag), or the word
  };
  // Every option and positional word in command-line order, repeats kept,
  // so a command can check them in the order the user wrote them.
  std::vector<Item> items;
  OptionFault fault = OptionFault::kNone;
  std::string faultOption;  // the option named in the fault, without "=VALUE"
  std::string faultWord;    // the whole faulty word as given

  // The value of the last occurrence of the option, nullptr when not given.
  const std::string* Value(std::string_view name) const;
  bool Has(std::string_view name) const { return Value(name) != nullptr; }
  std::vector<std::string> Positionals() const;
};

// Reads args against specs into out. On a fault answers false with error
// set to "COMMAND: unknown option '--x' (see orvine-cli WORD --help)",
// "COMMAND: --x needs a value" or "COMMAND: --x takes no value" (WORD is the
// first word of command, so "engines test" refers to `engines --help`); out
// then holds the items before the faulty word, which a command that checks
// values as it goes looks at first, so it reports the first fault of the line.
bool ParseOptions(const Args& args, std::initializer_list<OptionSpec> specs, ParsedOptions& out,
                  std::string& error, const char* command);

// --- subcommands -----------------------------------------------------------

struct Subcommand {
  const char* name;
  CommandFn run;  // receives the words after the subcommand word
};

// Runs the subcommand args[0] names with the words after it; else fails with
// "COMMAND: missing subcommand" or "COMMAND: unknown subcommand 'x'" (each
// followed by " (see orvine-cli COMMAND --help)").
int RunSubcommand(const Args& args, std::initializer_list<Subcommand> subcommands,
                  const char* command);

// --- shared readings -------------------------------------------------------

// A catalogue version as the user writes it: the decimal number at the start
// of text (white space, a sign, digits; 0 when there is none). false when it
// does not fit in 32 bits: such a number would be stored as another version,
// one an update compares with.
bool ReadVersionNumber(std::string_view text, int32_t& version);

// The whole file at path appended to out; kFailed with errno telling why (a
// directory reads as EISDIR).
[[nodiscard]] Status ReadWholeFile(const std::string& path, std::string& out);

}  // namespace orvine::cli

#define ORVINE_CLI_CONCAT2(a, b) a##b
#define ORVINE_CLI_CONCAT(a, b) ORVINE_CLI_CONCAT2(a, b)
#define ORVINE_CLI_COMMAND(...)                                                            \
  static const bool ORVINE_CLI_CONCAT(orvine_cli_registered_, __LINE__) [[maybe_unused]] = \
      ::orvine::cli::RegisterCommand(::orvine::cli::Command{__VA_ARGS__})
