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
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string project = dir.File("search.orv");
  WriteFileBytes(project, ReadFileBytes(std::string(ORVINE_TEST_DATA_DIR) + "/store/sample.orv"));
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"engines", "--help"},
      {"export", "html", project},
  };
  for (const auto& words : commands) {
    // sh only sends standard output to the full device; the words stay as they are.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full",
                                     ORVINE_CLI_PATH};
    argv.insert(argv.end(), words.begin(), words.end());
    ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.status, 1) << words[0];
    EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace orvine::test
