#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace orvine::test {
namespace {

const std::string kData = ORVINE_TEST_DATA_DIR "/extract/";
const std::string kDefs = kData + "engines.txt";

ProcessResult Extract(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ORVINE_CLI_PATH, "extract"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

TEST(ExtractCli, PrintsTheHitsInPageOrderThenTheNextPage) {
  // The page has CR LF line ends: those next to tags are removed before the
  // pattern is applied, the one inside the second description is shown as
  // blanks, and the item whose address is not quoted is no hit.
  ProcessResult r = Extract({"--defs", kDefs, "--engine", "List Engine", "--base",
                             "http://search.example/find?q=cats", kData + "list.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "One & only\thttp://search.example/r/one.html\tfirst hit\n"
            "Two parts\thttp://search.example/two.html\tsecond  line\n"
            "Three\thttp://other.example/3\t\n"
            "next\tGET\thttp://search.example/find?page=2&sid=s42\n");
  EXPECT_EQ(r.err, "");
}

TEST(ExtractCli, APostNextPageShowsItsParametersApart) {
  // The engine name is found ignoring letter case.
  ProcessResult r = Extract({"--defs", kDefs, "--engine", "post engine", "--base",
                             "http://post.example/cgi/find", kData + "post.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Cats\thttp://post.example/doc/1\tAll about cats\n"
            "Dogs\thttp://else.example/\t\n"
            "next\tPOST\thttp://post.example/cgi/find\tq=cats&token=t-9\n");
}

TEST(ExtractCli, NoNextLineWithoutEveryVariableOrMarker) {
  // A page without the variables: no hits, no next line, and the missing
  // variables are named on standard error.
  ProcessResult missing = Extract({"--defs", kDefs, "--engine", "List Engine", "--base",
                                   "http://search.example/", kData + "empty.html"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("name=sid"), std::string::npos);

  // MORE names a marker no VA line defines: the search would not go on.
  ProcessResult broken = Extract({"--defs", kDefs, "--engine", "Broken More", "--base",
                                  "http://search.example/", kData + "list.html"});
  EXPECT_EQ(broken.status, 0);
  EXPECT_EQ(broken.out.find("next"), std::string::npos);
  EXPECT_EQ(broken.out.substr(0, 11), "One & only\t");
}

TEST(ExtractCli, ProblemsAreOneLineErrors) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* named;
  };
  const std::string page = kData + "list.html";
  const std::vector<Case> cases = {
      {"unknown engine",
       {"--defs", kDefs, "--engine", "Nope", "--base", "http://h/", page},
       "no engine named 'Nope'"},
      {"unreadable page",
       {"--defs", kDefs, "--engine", "List Engine", "--base", "http://h/", kData + "missing.html"},
       "missing.html"},
      {"page is a directory",
       {"--defs", kDefs, "--engine", "List Engine", "--base", "http://h/", kData},
       "cannot read"},
      {"unreadable definitions",
       {"--defs", kData + "nope.txt", "--engine", "List Engine", "--base", "http://h/", page},
       "nope.txt"},
      {"missing --base", {"--defs", kDefs, "--engine", "List Engine", page}, "missing --base"},
      {"missing --engine", {"--defs", kDefs, "--base", "http://h/", page}, "missing --engine"},
      {"missing --defs", {"--engine", "x", "--base", "http://h/", page}, "missing --defs"},
      {"missing page",
       {"--defs", kDefs, "--engine", "List Engine", "--base", "http://h/"},
       "missing PAGE"},
      {"option without value", {"--defs", kDefs, "--engine"}, "--engine needs a value"},
      {"two pages",
       {"--defs", kDefs, "--engine", "List Engine", "--base", "http://h/", page, page},
       "more than one PAGE"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Extract(c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
  }
}

TEST(ExtractCli, HelpExplainsTheOutput) {
  ProcessResult r = Extract({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: orvine-cli extract --defs FILE --engine NAME --base URL PAGE"),
            std::string::npos);
}

}  // namespace
}  // namespace orvine::test
