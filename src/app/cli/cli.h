// The terminal front end's command table. Each command word lives in its own
// file and registers itself with ORVINE_CLI_COMMAND, so adding a command is
// adding one function.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// A field of a tab-separated output line: TAB, CR and LF become blanks.
std::string FieldText(std::string_view text);

// True when args holds "--help" or "-h".
bool WantsHelp(const Args& args);

// Prints the usage text of a command on standard output and answers 0.
int PrintUsage(const Command& command);

}  // namespace orvine::cli

#define ORVINE_CLI_CONCAT2(a, b) a##b
#define ORVINE_CLI_CONCAT(a, b) ORVINE_CLI_CONCAT2(a, b)
#define ORVINE_CLI_COMMAND(...)                                                          \
  static const bool ORVINE_CLI_CONCAT(orvine_cli_registered_, __LINE__) [[maybe_unused]] = \
      ::orvine::cli::RegisterCommand(::orvine::cli::Command{__VA_ARGS__})
