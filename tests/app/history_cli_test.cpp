// orvine-cli search keeping its searches, and orvine-cli history reading
// them back: against live loopback engines whose answers change between
// two searches of the same query.
#include <gtest/gtest.h>

#include <algorithm>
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

// Runs the command-line program as a child process against two loopback engines and checks what
// its history commands say about earlier searches. The fixture writes a catalogue of both engines
// into a temporary directory and hands that directory to each run as ORVINE_HOME, so the runs of
// one test share a history and different tests do not. A test changes an engine's answer by
// routing the same path again between two searches. Searches are numbered from 1 in the order they
// are kept, so adding or moving a kept search in a test shifts the IDs that later calls name.
constexpr char kFormat[] = "<li><a href=\"__URL__\">__TITLE__</a><p>__PREVIEW__</p></li>";

// Hits named by the words given, one per word, in that order.
std::string Page(const std::vector<std::string>& names) {
  std::string page = "<ul>\n";
  for (const std::string& n : names)
    page += "<li><a href=\"/" + n + "\">" + n + " page</a><p>all about " + n + "</p></li>\n";
  return page + "</ul>\n";
}

// Takes only lines ended by a newline: "b\na\nc" gives "a" and "b", and the unended "c" is
// dropped. Sorting lets two outputs be compared when only their order may differ.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  std::sort(lines.begin(), lines.end());
  return lines;
}

class HistoryCli : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Route("/alpha", Reply(200, Page({"gull", "tern", "puffin"})));
    server.Route("/beta", Reply(200, Page({"tern", "auk"})));
    EngineList engines = CreateEngineList();
    for (const char* name : {"Alpha", "Beta"}) {
      auto engine = CreateEngine();
      engine->name = name;
      engine->url = "http://127.0.0.1/";
      // The first letter of the name picks the route: "Alpha" asks /alpha, and a name with another
      // first letter would ask /beta.
      engine->action =
          server.Url(std::string("/") + (name[0] == 'A' ? "alpha" : "beta") + "?q=__QUERY__");
      engine->format = kFormat;
      engines.Append(std::move(engine));
    }
    // The catalogue has to be in place before the first run. A fatal failure here keeps the test
    // body from running at all.
    ASSERT_EQ(WriteCatalogue(engines, home.File("orvine-engines.dat"), 1), kDone);
  }
  // Takes the arguments by value because the program's path is inserted before them.
  ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ORVINE_CLI_PATH);
    return RunProcess(args, "", {"ORVINE_HOME=" + home.path().string()});
  }
  std::string Url(const std::string& name) { return server.Url("/" + name); }

  HttpTestServer server;
  TempDir home;
};

TEST_F(HistoryCli, TwoSearchesOfOneQueryShowWhatCameWentAndMoved) {
  // Titles and URLs kept apart from duplicates: every hit of both engines
  // stays.
  ProcessResult first = Cli({"search", "--duplicates", "0", "sea", "birds"});
  ASSERT_EQ(first.status, 0) << first.err;
  // Against the first answer gull goes from 1 to 2, tern from 2 to 1, puffin at 3 is gone and skua
  // is new at 3. Beta's answer stays as it was.
  server.Route("/alpha", Reply(200, Page({"tern", "gull", "skua"})));
  ProcessResult second = Cli({"search", "--duplicates", "0", "sea", "birds"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "Alpha\t1\t3\tdone\nBeta\t1\t2\tdone\n") << "nothing said about history";

  ProcessResult list = Cli({"history", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // Newest first: ID, date, mode, hits, engines, query.
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = list.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(list.out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 2u) << list.out;
  EXPECT_EQ(lines[0].substr(0, 2), "2\t");
  // Three hits of Alpha and two of Beta make 5, tern being counted for both, and the two words
  // typed are kept as one query.
  EXPECT_NE(lines[0].find("\tall\t5\tAlpha, Beta\tsea birds"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].substr(0, 2), "1\t");

  ProcessResult diff = Cli({"history", "diff", "1", "2"});
  ASSERT_EQ(diff.status, 0) << diff.err;
  // The columns are the change, engine, older position, newer position, address and title, with
  // "-" where a search lacks the hit. The moved hits stand in the order of their newer positions,
  // and unchanged Beta has no line.
  EXPECT_EQ(diff.out, "came\tAlpha\t-\t3\t" + Url("skua") + "\tskua page\n" +
                          "went\tAlpha\t3\t-\t" + Url("puffin") + "\tpuffin page\n" +
                          "moved\tAlpha\t2\t1\t" + Url("tern") + "\ttern page\n" +
                          "moved\tAlpha\t1\t2\t" + Url("gull") + "\tgull page\n");
  ProcessResult json = Cli({"history", "diff", "--json", "1", "2"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("{\"older\":1,\"newer\":2,\"engines\":[{\"engine\":\"Alpha\",\"came\":[{"
                          "\"url\":\"" +
                          Url("skua") + "\",\"title\":\"skua page\",\"position\":3}]"),
            std::string::npos)
      << json.out;
  // Unlike the text form, the JSON also lists an engine without changes, with three empty lists.
  EXPECT_NE(json.out.find("{\"engine\":\"Beta\",\"came\":[],\"went\":[],\"moved\":[]}"),
            std::string::npos)
      << json.out;

  // show prints what search printed.
  ProcessResult show = Cli({"history", "show", "1"});
  ASSERT_EQ(show.status, 0) << show.err;
  // Alpha answers differently by now, so equal output shows that the hits come from the kept
  // search and not from asking the engines again.
  EXPECT_EQ(show.out, first.out);
  EXPECT_EQ(show.err, first.err);
  ProcessResult showJson = Cli({"history", "show", "--json", "2"});
  // This search has to be private, or it would be kept as number 3 and upset the checks below.
  // Alpha still gives its second answer, so the hits are those of search 2.
  ProcessResult searchJson =
      Cli({"search", "--private", "--json", "--duplicates", "0", "sea birds"});
  // The engines run at once, so their hits may interleave otherwise in
  // another search: the same lines, in any order.
  EXPECT_EQ(SortedLines(showJson.out), SortedLines(searchJson.out));

  ProcessResult found = Cli({"history", "find", "skua"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("2\t"), std::string::npos);
  EXPECT_NE(found.out.find("\tsea birds\tskua page\t" + Url("skua") + "\tAlpha\n"),
            std::string::npos)
      << found.out;
  // The words are read as full-text query syntax, in which AND needs a term on both sides.
  ProcessResult bad = Cli({"history", "find", "tern", "AND"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("not valid full-text query syntax"), std::string::npos) << bad.err;
  // "BIRD" finds "sea birds", so the filter ignores case and matches part of a word.
  ProcessResult listed = Cli({"history", "list", "--query", "BIRD", "--json"});
  EXPECT_NE(listed.out.find("\"hits\":5,\"stopped\":false,\"engines\":[\"Alpha\",\"Beta\"],"
                            "\"query\":\"sea birds\"}"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(Cli({"history", "show", "3"}).status, 1) << "the private search was not kept";

  // Both searches were made moments ago, so the age limit spares them, and the clear without a
  // limit then removes 2.
  ProcessResult keep = Cli({"history", "clear", "--older-than", "1"});
  EXPECT_EQ(keep.out, "removed 0 searches\n");
  ProcessResult cleared = Cli({"history", "clear", "--json"});
  EXPECT_EQ(cleared.out, "{\"removed\":2}\n");
  EXPECT_EQ(Cli({"history", "find", "skua"}).out, "");
}

TEST_F(HistoryCli, AnEngineCreditedWithAnotherEnginesHitKeepsItsPlace) {
  // Both engines find tern; whichever delivers it, the other is credited,
  // and its place must still be compared between the searches.
  ASSERT_EQ(Cli({"search", "sea"}).status, 0);
  // Beta's tern drops from place 1 to 2 and its auk rises from 2 to 1.
  server.Route("/beta", Reply(200, Page({"auk", "tern"})));
  ASSERT_EQ(Cli({"search", "sea"}).status, 0);
  ProcessResult diff = Cli({"history", "diff", "1", "2"});
  ASSERT_EQ(diff.status, 0) << diff.err;
  EXPECT_NE(diff.out.find("moved\tBeta\t1\t2\t" + Url("tern") + "\ttern page\n"), std::string::npos)
      << diff.out;
  // The addresses and titles used here hold no question mark, so one in the output could only come
  // from the diff itself.
  EXPECT_EQ(diff.out.find('?'), std::string::npos) << diff.out;
  // Words as people type them: an address, a hyphenated word.
  ProcessResult found = Cli({"history", "find", Url("auk")});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("\tauk page\t" + Url("auk")), std::string::npos) << found.out;
}

TEST_F(HistoryCli, SwitchedOffOrPrivateNothingIsKept) {
  ProcessResult priv = Cli({"search", "--private", "birds"});
  ASSERT_EQ(priv.status, 0) << priv.err;
  EXPECT_FALSE(fs::exists(home.path() / "history.sqlite"));
  // The setting is made in one process and must still hold in the next, which runs the search.
  ASSERT_EQ(Cli({"history", "keep", "off"}).status, 0);
  ASSERT_EQ(Cli({"search", "birds"}).status, 0);
  EXPECT_FALSE(fs::exists(home.path() / "history.sqlite"));
  // Listing without a history file prints nothing.
  EXPECT_EQ(Cli({"history", "list"}).out, "");
  ASSERT_EQ(Cli({"history", "keep", "on"}).status, 0);
  ASSERT_EQ(Cli({"search", "birds"}).status, 0);
  EXPECT_TRUE(fs::exists(home.path() / "history.sqlite"));
}

TEST_F(HistoryCli, ADamagedHistoryNeverStopsTheSearch) {
  // These bytes lack the header that an SQLite database file begins with.
  WriteFileBytes(home.path() / "history.sqlite", std::string(5000, 'x'));
  ProcessResult r = Cli({"search", "birds"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(Url("puffin")), std::string::npos) << "the hits were printed";
  EXPECT_NE(r.err.find("search: History is not being kept: the history file is damaged"),
            std::string::npos)
      << r.err;
  ProcessResult list = Cli({"history", "list"});
  // The search can do without the history and exits with 0 after a warning, but the list has
  // nothing else to read and fails.
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.err.find("history list: the history file is damaged"), std::string::npos)
      << list.err;
}

}  // namespace
}  // namespace orvine::test
