/*
 * Runs the built command line program's compose command as a child process and checks exit status,
 * standard output and standard error. Each fixture test starts from a newly written engines.txt,
 * which Run puts in front of the case's own arguments. Tests that need another definitions file,
 * or none, call RunProcess directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// A hex escape takes in every hex digit behind it, so the character after \x1b or \x07 must not be
// one; here they are ']', '/' and '['.
const char kDefinitions[] =
    "[Plain]\n"
    "ACTION=http://search.example/find?q=__QUERY__&n=__HITS__\n"
    "\n"
    "[Poster]\n"
    "ACTION=POST://post.example/cgi/s?query=__QUERY__&lang=en#top\n"
    "OPERATORS=\" AND \" \" OR \" \" AND NOT \" \"(\" \")\"\n"
    "\n"
    "[No Template]\n"
    "ACTION=http://bare.example/search\n"
    "\n"
    "[Escapes]\n"
    "ACTION=http://esc.example/\x1b]0;owned\x07/s?q=__QUERY__&t=\x1b[2J\n"
    "\n"
    "[Headers]\n"
    "ACTION=https://lite.example/?q=__QUERY__\n"
    "OPERATORS=\" \" \" OR \" \" -\"\n"
    "HEADER=Accept-Language: en-US,en;q=0.9\n"
    "HEADER=no header here\n"
    "HEADER=Referer:   https://lite.example/\n";

class ComposeCli : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(dir_.File("engines.txt"), kDefinitions); }

  // The fixed arguments go in front, so a case can end in an option without its value, or in "--"
  // and a query.
  ProcessResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {ORVINE_CLI_PATH, "compose", "--defs", dir_.File("engines.txt")});
    return RunProcess(args);
  }

  TempDir dir_;
};

TEST_F(ComposeCli, PrintsMethodAddressAndParameters) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
  };
  // The array size must change with the rows: one row too many does not compile, one too few
  // leaves a Case with empty args and a null out.
  const std::array<Case, 8> cases{{
      {{"--engine", "Plain", "cats dogs"},
       "GET\nhttp://search.example/find\nq=%2Bcats+%2Bdogs&n=10\n"},
      {{"--engine", "Plain", "--mode", "any", "cats,", "dogs"},
       "GET\nhttp://search.example/find\nq=cats+dogs&n=10\n"},
      {{"--engine=Plain", "--mode=phrase", "cats dogs"},
       "GET\nhttp://search.example/find\nq=%22cats+dogs%22&n=10\n"},
      {{"--engine", "Poster", "--mode", "boolean", "cats -dogs"},
       "POST\nhttp://post.example/cgi/s\nquery=cats+AND+NOT+dogs&lang=en\n"},
      {{"--engine", "poster", "--mode", "boolean", "(a OR b) c"},
       "POST\nhttp://post.example/cgi/s\nquery=%28a+OR+b%29+c&lang=en\n"},
      {{"--engine", "No Template", "anything"}, "GET\nhttp://bare.example/search\n\n"},
      // The engine's header lines follow, as the request sends them; its
      // blank AND gives the words as they are.
      {{"--engine", "Headers", "pizza", "box"},
       "GET\nhttps://lite.example/\nq=pizza+box\nAccept-Language: en-US,en;q=0.9\n"
       "Referer: https://lite.example/\n"},
      {{"--engine", "Plain", "--", "-cats"},
       "GET\nhttp://search.example/find\nq=%2B+%2Bcats&n=10\n"},
  }};
  for (const Case& c : cases) {
    ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The output is compared whole: method, address, parameters, then headers. For "cats dogs" in
    // the default mode each word gets a plus, sent as %2B, the space becomes +, and __HITS__
    // becomes 10. An address without parameters still gives its empty third line.
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, "");
  }
}

// A definition comes from anyone: ESC and BEL in its template reach the
// terminal only as '?', as in every other command's output.
TEST_F(ComposeCli, ControlsOfTheDefinitionDoNotReachTheTerminal) {
  ProcessResult r = Run({"--engine", "Escapes", "cats"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "GET\nhttp://esc.example/?]0;owned?/s\nq=cats&t=?[2J\n");
}

TEST_F(ComposeCli, ErrorsAreOneLineAndExitOne) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  const std::array<Case, 6> cases{{
      {{"--engine", "Missing", "q"}, "no engine named 'Missing'"},
      {{"--engine", "Plain"}, "missing QUERY"},
      {{"cats"}, "missing --engine"},
      {{"--engine", "Plain", "--mode", "fuzzy", "q"}, "unknown mode 'fuzzy'"},
      {{"--engine", "Plain", "--colour", "q"}, "unknown option '--colour'"},
      {{"--engine"}, "--engine needs a value"},
  }};
  for (const Case& c : cases) {
    ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.mentions;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    // The first newline must be the last byte, so the message is exactly one line. Empty output
    // would pass here, as both sides would be npos; the check for the mentioned text rules that
    // out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }

  // Run would add the existing engines.txt, so this case and the next build their whole command
  // line themselves.
  ProcessResult unreadable = RunProcess(
      {ORVINE_CLI_PATH, "compose", "--defs", dir_.File("absent.txt"), "--engine", "Plain", "q"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_NE(unreadable.err.find("absent.txt"), std::string::npos) << unreadable.err;

  ProcessResult noDefs = RunProcess({ORVINE_CLI_PATH, "compose", "--engine", "Plain", "q"});
  EXPECT_EQ(noDefs.status, 1);
  EXPECT_NE(noDefs.err.find("missing --defs"), std::string::npos) << noDefs.err;
}

// Help must work without definitions, engine or query, and goes to standard output.
TEST_F(ComposeCli, Help) {
  ProcessResult r = RunProcess({ORVINE_CLI_PATH, "compose", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: orvine-cli compose"), std::string::npos);
}

}  // namespace
}  // namespace orvine::test
