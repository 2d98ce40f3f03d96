// Outside text on the terminal: an ESC or another control in a page, a
// catalogue or a response header never reaches the terminal as it came.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/engine.h"
#include "store/catalogue.h"
#include "support/http_test_server.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

namespace fs = std::filesystem;

// An xterm title change, a CSI written as UTF-8 (U+009B), a DEL, and an
// ordinary accented letter that must stay. Pages are read into UTF-8, so a
// lone byte 0x9B (a CSI to a terminal in 8-bit mode) only comes from what is
// kept as it came: a catalogue, a response header.
const std::string kHostile =
    "Evil\x1b]2;owned\x07 \xc2\x9b"
    "31m \x7f ok \xc3\xa9";
const std::string kShown = "Evil?]2;owned? ?31m ? ok \xc3\xa9";
const std::string kJson = "\"Evil\\u001b]2;owned\\u0007 \\u009b31m \\u007f ok \xc3\xa9\"";
const std::string kRaw = kHostile +
                         " \x9b"
                         "1m";
const std::string kRawShown = kShown + " ?1m";

constexpr char kFormat[] = "<li><a href=\"__URL__\">__TITLE__</a><p>__PREVIEW__</p></li>";

class TerminalOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineList engines = CreateEngineList();
    auto engine = CreateEngine();
    engine->name = "Alpha";
    engine->url = "http://alpha.example/";
    engine->file = "al";
    engine->action = "http://alpha.example/find?q=__QUERY__";
    engine->format = kFormat;
    engines.Append(std::move(engine));
    auto hostile = CreateEngine();
    hostile->name = "Name " + kRaw;
    hostile->url = "http://beta.example/\x1b[2J";
    hostile->format = "<b>\t" + kRaw + "</b>";
    engines.Append(std::move(hostile));
    ASSERT_EQ(WriteCatalogue(engines, home.File("orvine-engines.dat"), 1), kDone);
    fs::create_directories(home.path() / "search");
    WriteFileBytes(home.path() / "search" / "al1.htm", Page());
  }
  static std::string Page() {
    return "<li><a href=\"/x\">" + kHostile + "</a><p>about " + kHostile + "</p></li>";
  }
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ORVINE_CLI_PATH);
    return RunProcess(args, "", {"ORVINE_HOME=" + home.path().string()});
  }

  TempDir home;
};

TEST_F(TerminalOutput, HitsInTabSeparatedFormAndInJson) {
  const std::string project = home.File("p.orv");
  ProcessResult tsv = Cli({"search", "--replay", "--engines", "Alpha", "--save", project, "cats"});
  EXPECT_EQ(tsv.status, 0) << tsv.err;
  EXPECT_EQ(tsv.out, kShown + "\thttp://alpha.example/x\t1\tAlpha\tabout " + kShown + "\n");

  ProcessResult json = Cli({"search", "--replay", "--json", "--engines", "Alpha", "cats"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "{\"title\":" + kJson +
                          ",\"url\":\"http://alpha.example/x\",\"position\":1,\"engine\":\"Alpha\","
                          "\"description\":\"about " +
                          kJson.substr(1) + "}\n");

  ProcessResult shown = Cli({"project", "show", project});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(
      shown.out.find("\n" + kShown + "\thttp://alpha.example/x\t1\tAlpha\tabout " + kShown + "\t"),
      std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);

  const std::string page = home.File("page.html");
  WriteFileBytes(page, Page());
  const std::string defs = home.File("defs.txt");
  WriteFileBytes(defs, std::string("[Alpha]\nFORMAT=") + kFormat + "\n");
  ProcessResult extracted =
      Cli({"extract", "--defs", defs, "--engine", "Alpha", "--base", "http://a.example/", page});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(extracted.out, kShown + "\thttp://a.example/x\tabout " + kShown + "\n");
}

TEST_F(TerminalOutput, CatalogueListingAndTheResponseHeader) {
  ProcessResult listed = Cli({"catalogue", "list", home.File("orvine-engines.dat")});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("[Name " + kRawShown + "]\nURL=http://beta.example/?[2J\n"),
            std::string::npos)
      << listed.out;
  // A tab in a pattern is the pattern's own.
  EXPECT_NE(listed.out.find("FORMAT=<b>\t" + kRawShown + "</b>\n"), std::string::npos);
  EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);

  HttpTestServer server;
  server.Route("/p", Reply(200, "body", {"X-Evil: " + kRaw}));
  ProcessResult fetched = Cli({"fetch", server.Url("/p")});
  EXPECT_EQ(fetched.status, 0) << fetched.err;
  EXPECT_NE(fetched.err.find("\r\nX-Evil: " + kRawShown + "\r\n"), std::string::npos)
      << fetched.err;
  EXPECT_EQ(fetched.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(fetched.out, "body");  // the body itself is the user's to redirect
}

}  // namespace
}  // namespace orvine::test
