/*
 * Runs the built orvine-cli as a child process and checks what a caller sees: exit status,
 * standard output and standard error. One test compares help with an unknown command, one makes
 * standard output fail, and one sends a table of faulty command lines through several commands.
 * Failures are expected to exit with 1 and leave a single line on standard error.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {

TEST(Cli, HelpListsCommandsAndUnknownCommandFails) {
  ProcessResult help = RunProcess({ORVINE_CLI_PATH, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: orvine-cli"), std::string::npos);

  ProcessResult bad = RunProcess({ORVINE_CLI_PATH, "no-such-command"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("unknown command"), std::string::npos);
}

TEST(Cli, AFullStandardOutputIsAnErrorLine) {
  // Opening /dev/full succeeds but writing to it fails as on a full disk, so the program meets the
  // error only when its output is written out. Systems without the device skip the test.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string project = dir.File("search.orv");
  WriteFileBytes(project, ReadFileBytes(std::string(ORVINE_TEST_DATA_DIR) + "/store/sample.orv"));
  // Two help texts and a real export, so that both kinds of output are held to the same rule.
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"engines", "--help"},
      {"export", "html", project},
  };
  for (const auto& words : commands) {
    // sh only sends standard output to the full device; the words stay as they are.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full",
                                     ORVINE_CLI_PATH};
    // sh takes the word after its script as $0, here the program, and the words added now as "$@".
    // Because exec replaces the shell, the status checked below is the program's own.
    argv.insert(argv.end(), words.begin(), words.end());
    ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.status, 1) << words[0];
    EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << r.err;
    // Exactly one newline: a failed write must not be reported a second time, for instance at a
    // later flush.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Every command reads "--name VALUE", "--name=VALUE", flags and "--" alike,
// and reports the first fault of the line in one line.
TEST(Cli, EveryCommandReadsItsOptionsAlike) {
  // The "--" case passes this file so that its error concerns the directory '--frob' and not the
  // definitions.
  const std::string defs = std::string(ORVINE_TEST_DATA_DIR) + "/extract/engines.txt";
  struct Case {
    std::vector<std::string> args;
    // The message without the "orvine-cli: " in front and the newline behind, which the comparison
    // adds.
    const char* err;
  };
  // Two faults are given in both orders to pin reading from left to right: fetch complains of the
  // second URL when "a b" comes first, and of the proxy when "--proxy bad" does.
  const std::vector<Case> cases{
      {{"compose", "--colour=red", "q"},
       "compose: unknown option '--colour' (see orvine-cli compose --help)"},
      {{"engines", "test", "--frob=1", "."},
       "engines test: unknown option '--frob' (see orvine-cli engines --help)"},
      {{"fetch", "http://127.0.0.1:1/", "--bogus"},
       "fetch: unknown option '--bogus' (see orvine-cli fetch --help)"},
      {{"extract", "--base", "http://x.example/", "--defs"}, "extract: --defs needs a value"},
      {{"search", "--json=1", "q"}, "search: --json takes no value"},
      // The first fault of the line is the one reported.
      {{"search", "--mode", "odd", "--bogus", "q"},
       "search: --mode is all, any, phrase or boolean, not 'odd'"},
      {{"search", "--bogus", "--mode", "odd", "q"},
       "search: unknown option '--bogus' (see orvine-cli search --help)"},
      {{"fetch", "a", "b", "--proxy", "bad"}, "fetch: only one URL, please"},
      {{"fetch", "--proxy", "bad", "a", "b"}, "fetch: --proxy wants HOST:PORT"},
      // "--" ends the options: what follows is a word, whatever it looks like.
      {{"engines", "test", "--defs", defs, "--", "--frob"},
       "engines test: cannot read the directory '--frob': No such file or directory"},
      {{"update", "--from=http://x.example/u", "--"},
       "update: 'http://x.example/u' is not an https address"},
      // update words its faults its own way.
      {{"update", "--proxy"}, "update: --proxy needs a value (see orvine-cli update --help)"},
      {{"update", "--bogus=1"},
       "update: unexpected argument '--bogus=1' (see orvine-cli update --help)"},
      {{"update", "stray", "--bogus"},
       "update: unexpected argument 'stray' (see orvine-cli update --help)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {ORVINE_CLI_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.status, 1) << c.err;
    // The whole text is compared, so a changed word or an additional line fails the case.
    EXPECT_EQ(r.err, std::string("orvine-cli: ") + c.err + "\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

}  // namespace orvine::test
