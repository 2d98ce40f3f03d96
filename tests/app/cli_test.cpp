#include <gtest/gtest.h>

#include "support/run_process.h"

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

}  // namespace orvine::test
