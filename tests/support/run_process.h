// Runs a program as a user would (argument vector, no shell) and collects
// its exit status and output. Used by the tests of orvine-cli.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvine::test {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// argv[0] is the program path. extra_env entries ("NAME=value") are added to
// the inherited environment, replacing a variable of the same name; input is
// written to standard input.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = "",
                         const std::vector<std::string>& extra_env = {});

}  // namespace orvine::test
