/*
 * Runs the command-line program's `engines check` on definition files and compares exit status,
 * standard output and standard error separately. On success the engines go to standard output and
 * a closing count to standard error. On failure standard output stays empty and the status is 1.
 * Each test starts its own processes, and made-up inputs live in a TempDir local to the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

const std::string kFixtures = std::string(ORVINE_TEST_DATA_DIR) + "/engines/";

ProcessResult Check(const std::string& path) {
  return RunProcess({ORVINE_CLI_PATH, "engines", "check", path});
}

TEST(EnginesCli, PrintsEveryEngineInTheFixedForm) {
  ProcessResult r = Check(kFixtures + "edge_cases.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ReadFileBytes(kFixtures + "edge_cases.expected"));
  EXPECT_EQ(r.err, "3 engines\n");
}

TEST(EnginesCli, ALongLineAndNoTrailingLineEnd) {
  TempDir dir;
  // 1500 characters: FORMAT takes the first 1023, the rest is a line of its own.
  const std::string line = "FORMAT=" + std::string(1016, 'f') + "MORE=" + std::string(472, 'm');
  ASSERT_EQ(line.size(), 1500u);
  WriteFileBytes(dir.File("long.txt"), "[Long]\n" + line + "\nVA=last");
  ProcessResult r = Check(dir.File("long.txt"));
  EXPECT_EQ(r.status, 0) << r.err;
  // Keys come out in a fixed order, not the input's: MORE is printed before FORMAT though it was
  // split off after it, and unset keys still get a line.
  EXPECT_EQ(r.out, "[Long]\nURL=\nFILE=\nACTION=\nMORE=" + std::string(472, 'm') +
                       "\nVAESCAPE=0\nVA=last\nFORMAT=" + std::string(1016, 'f') +
                       "\nOPERATORS=\nCLOSENESS=\n\n");
  EXPECT_EQ(r.err, "1 engines\n");
}

TEST(EnginesCli, ATextWithoutSectionsHasNoEngines) {
  TempDir dir;
  // A key ahead of the first section opens no engine, and finding none still counts as success.
  WriteFileBytes(dir.File("none.txt"), "URL=x\n; nothing here\n");
  ProcessResult r = Check(dir.File("none.txt"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "0 engines\n");
}

TEST(EnginesCli, AFileThatCannotBeReadIsOneErrorLine) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir.File("missing.txt"), "No such file or directory"},
      {dir.path().string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Check(c.path);
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.out, "") << c.path;
    EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // The first line end must also be the last character. An empty text would pass here, since
    // both sides become npos, but the searches above rule that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST(EnginesCli, HelpAndWrongArguments) {
  ProcessResult help = RunProcess({ORVINE_CLI_PATH, "engines", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("engines check FILE"), std::string::npos);

  ProcessResult overview = RunProcess({ORVINE_CLI_PATH, "--help"});
  EXPECT_NE(overview.out.find("engines"), std::string::npos);

  const std::vector<std::vector<std::string>> wrong = {
      {ORVINE_CLI_PATH, "engines"},
      {ORVINE_CLI_PATH, "engines", "check"},
      {ORVINE_CLI_PATH, "engines", "check", "a", "b"},
      {ORVINE_CLI_PATH, "engines", "frobnicate"},
  };
  for (const auto& argv : wrong) {
    ProcessResult r = RunProcess(argv);
    EXPECT_EQ(r.status, 1) << argv.back();
    EXPECT_EQ(r.out, "") << argv.back();
    EXPECT_NE(r.err.find("orvine-cli engines --help"), std::string::npos) << r.err;
  }
}

TEST(EnginesCli, TheShippedDefinitionsRead) {
  ProcessResult r = Check(std::string(ORVINE_SOURCE_DIR) + "/data/engines.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("[DuckDuckGo]\n"), std::string::npos);
  EXPECT_NE(r.err.find(" engines\n"), std::string::npos);
  // The search above would also accept a count of zero, so that is excluded here.
  EXPECT_NE(r.err, "0 engines\n");
}

}  // namespace
}  // namespace orvine::test
