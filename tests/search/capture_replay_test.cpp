// Capture stores what the engines send; replay harvests the stored first
// pages without the network.
#include <filesystem>
#include <string>
#include <vector>

#include "search/capture_replay.h"
#include "search/stored_pages.h"
#include "search_fixture.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

namespace fs = std::filesystem;

// The engine is given this pattern for its page variable. What stands at __S__ on a page replaces
// __S__ in the engine's next-page address, so a page holding NextMarker("2") leads from
// "/more?s=__S__" to "/more?s=2".
constexpr char kNextVariable[] = "<input type=\"hidden\" name=\"s\" value=\"__S__\">";
// The line breaks around the tag put newlines next to markup into the pages, which is what the
// byte comparison of stored files relies on to notice any cleaning.
std::string NextMarker(std::string_view value) {
  return "\n<input type=\"hidden\" name=\"s\" value=\"" + std::string(value) + "\">\n";
}

class CaptureReplayTest : public SearchTest {
 protected:
  fs::path Stored(const std::string& name) const { return home.path() / "search" / name; }

  // Must stay declared before programHome: members are built in order and programHome is given
  // this directory's path, then destroyed in reverse, so the directory outlives it.
  TempDir home;
  ProgramHome programHome{home.path().string()};
};

TEST_F(CaptureReplayTest, CaptureStoresHomePageAndEveryResultPageAsReceived) {
  HttpTestServer server;
  server.Route("/", Reply(200, "<html>home\r\n</html>"));
  // Raw bytes, line breaks next to tags included: the files hold the body
  // before it is cleaned.
  const std::vector<std::string> pages = {HitsPage("C", 0, 3, NextMarker("2")),
                                          HitsPage("C", 3, 3, NextMarker("3")),
                                          HitsPage("C", 6, 2)};
  server.Route("/search", Reply(200, pages[0]).SplitAt({100}, 10));
  server.SetHandler([&](const CapturedRequest& request) {
    if (request.target == "/more?s=2") return Reply(200, pages[1]);
    if (request.target == "/more?s=3") return Reply(200, pages[2]);
    return Reply(404, "");
  });
  SearchEngine& engine = AddEngine("Cap", server.Url("/search?q=__QUERY__"), "/more?s=__S__",
                                   {kNextVariable}, 0, "ab");
  engine.url = server.Url("/");
  ASSERT_FALSE(fs::exists(home.path() / "search"));
  ASSERT_EQ(Search(SearchMode::kCapture), kDone);

  EXPECT_EQ(ReadFileBytes(Stored("ab0.htm")), "<html>home\r\n</html>");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ReadFileBytes(Stored("ab" + std::to_string(i + 1) + ".htm")), pages[i]) << i;
  EXPECT_FALSE(fs::exists(Stored("ab4.htm")));
  ASSERT_EQ(hits.size(), 8u);
  EXPECT_EQ(hits[7].title, "C 7");
  EXPECT_EQ(hits[7].position, 7);
  EXPECT_EQ(Account("Cap")->pages, 3);
  EXPECT_EQ(Ending("Cap"), "no next page");
  // The home page went out with the engine's address as referring page.
  std::vector<CapturedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].target, "/");
  EXPECT_EQ(requests[0].Header("Referer"), server.Url("/"));
}

TEST_F(CaptureReplayTest, CaptureOfARefusedPageStoresOnlyTheHomePage) {
  HttpTestServer server;
  server.Route("/", Reply(200, "home"));
  server.Route("/search", Reply(503, HitsPage("N", 0, 3)));
  SearchEngine& engine = AddEngine("No", server.Url("/search?q=__QUERY__"), "", {}, 0, "no");
  engine.url = server.Url("/");
  ASSERT_EQ(Search(SearchMode::kCapture), kDone);
  EXPECT_EQ(ReadFileBytes(Stored("no0.htm")), "home");
  EXPECT_FALSE(fs::exists(Stored("no1.htm")));
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(Ending("No"), "status 503");
}

// An engine that turns the search away with a CAPTCHA page under 403 is
// told as blocked whether the search captures or not.
TEST_F(CaptureReplayTest, CaptureTellsA403BlockPageAsASearchDoes) {
  HttpTestServer server;
  server.Route("/", Reply(200, "home"));
  server.Route("/search", Reply(403, "<p>Please solve this CAPTCHA to continue.</p>"));
  SearchEngine& engine = AddEngine("Wall", server.Url("/search?q=__QUERY__"), "", {}, 0, "wa");
  engine.url = server.Url("/");
  for (SearchMode mode : {SearchMode::kNormal, SearchMode::kCapture}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ASSERT_EQ(Search(mode), kDone);
    ASSERT_NE(Account("Wall"), nullptr);
    EXPECT_TRUE(Account("Wall")->blocked);
    EXPECT_EQ(Ending("Wall"), "status 403");
  }
  EXPECT_EQ(ReadFileBytes(Stored("wa0.htm")), "home");
  EXPECT_FALSE(fs::exists(Stored("wa1.htm")));
}

// A result page that did not come to its end is not kept as if whole: a
// replay finds no page for that engine, as when none was stored. A complete
// page beside it stays, with its charset.
TEST_F(CaptureReplayTest, ACapturedPageCutOffIsNotKeptAsWhole) {
  HttpTestServer server;
  const std::string page = HitsPage("P", 0, 6);
  const std::string charset = "Content-Type: text/html; charset=utf-8";
  // Stopped: the first half of the page comes, then a long pause.
  ScriptedResponse slow = Reply(200, page, {charset});
  slow.SplitAt({slow.Bytes().size() - page.size() / 2}, 5000);
  server.Route("/stopped", slow);
  // Cut: the server closes before the announced length.
  server.Route("/cut", RawReply("HTTP/1.0 200 OK\r\n" + charset + "\r\nContent-Length: " +
                                std::to_string(page.size() * 2) + "\r\n\r\n" + page));
  server.Route("/whole", Reply(200, page, {charset}));
  server.Route("/", Reply(404, ""));  // no home pages in the way
  const char* const engineRoutes[][3] = {
      {"Whole", "/whole", "wh"}, {"Cut", "/cut", "cu"}, {"Stopped", "/stopped", "st"}};
  for (const auto& e : engineRoutes) {
    SearchEngine& engine =
        AddEngine(e[0], server.Url(std::string(e[1]) + "?q=__QUERY__"), "", {}, 0, e[2]);
    engine.url = server.Url("/");
  }
  // Stop once the stopped engine's page has begun to arrive (the engines
  // are captured one after the other).
  bool begun = false;
  onProgress = [&](NetProgress& progress) {
    const EngineAccount* stopped = Account("Stopped");
    if (progress.status == kNetReceiving && progress.received > 0 && stopped != nullptr &&
        stopped->started)
      begun = true;
  };
  SetPump([&] {
    if (begun) StopSearch(Run());
  });
  ASSERT_EQ(Search(SearchMode::kCapture), kDone);
  SetPump({});
  onProgress = {};
  ASSERT_TRUE(begun);
  EXPECT_EQ(ReadFileBytes(Stored("wh1.htm")), page);
  EXPECT_TRUE(fs::exists(Stored("wh1.htm.charset")));
  for (const char* name : {"cu1.htm", "cu1.htm.charset", "st1.htm", "st1.htm.charset"})
    EXPECT_FALSE(fs::exists(Stored(name))) << name;

  hits.clear();
  ASSERT_EQ(Search(SearchMode::kReplay), kDone);
  EXPECT_EQ(Ending("Whole"), "done");
  EXPECT_EQ(HitsOf("Whole").size(), 6u);
  EXPECT_EQ(Ending("Cut"), "no stored page");
  EXPECT_EQ(Ending("Stopped"), "no stored page");
}

// A search that goes while a page is on its way (its window closed) leaves
// no cut page behind either.
TEST_F(CaptureReplayTest, ACaptureDestroyedMidPageLeavesNoCutPage) {
  HttpTestServer server;
  const std::string page = HitsPage("D", 0, 6);
  ScriptedResponse slow = Reply(200, page, {"Content-Type: text/html; charset=utf-8"});
  slow.SplitAt({slow.Bytes().size() - page.size() / 2}, 5000);
  server.Route("/search", slow);
  server.Route("/", Reply(404, ""));
  SearchEngine& engine = AddEngine("Gone", server.Url("/search?q=__QUERY__"), "", {}, 0, "dg");
  engine.url = server.Url("/");
  ASSERT_EQ(PrepareSearch(*project, preferences, &modified), kDone);
  auto search =
      std::make_unique<orvine::Search>(*project, engines, preferences, SearchMode::kCapture);
  bool begun = false;
  search->SetProgressCallback([&](NetProgress& progress) {
    if (progress.status == kNetReceiving && progress.received > 0) begun = true;
  });
  // A few steps past the first piece, so that it is in the file.
  for (int after = 0; after < 5 && !search->Step();) {
    if (begun) ++after;
    SearchWait wait = search->Wait();
    if (wait.timeoutMs > 0)
      ::poll(wait.fds.data(), wait.fds.size(), std::min(wait.timeoutMs, kNetIdleWaitMs));
  }
  ASSERT_TRUE(begun);
  ASSERT_TRUE(fs::exists(Stored("dg1.htm")));
  search.reset();
  EXPECT_FALSE(fs::exists(Stored("dg1.htm")));
  EXPECT_FALSE(fs::exists(Stored("dg1.htm.charset")));
}

// The stored pages have predictable names: a link planted at one by someone
// who can write the folder is not followed, and the file it points at stays
// as it was.
TEST_F(CaptureReplayTest, CaptureDoesNotWriteThroughALinkAtAStoredPageName) {
  HttpTestServer server;
  server.Route("/", Reply(200, "home"));
  server.Route("/search",
               Reply(200, HitsPage("L", 0, 2), {"Content-Type: text/html; charset=gbk"}));
  SearchEngine& engine = AddEngine("Link", server.Url("/search?q=__QUERY__"), "", {}, 0, "ln");
  engine.url = server.Url("/");
  fs::create_directories(home.path() / "search");
  TempDir elsewhere;
  const std::string victim = elsewhere.File("precious");
  WriteFileBytes(victim, "precious");
  for (const char* name : {"ln0.htm", "ln1.htm", "ln1.htm.charset"})
    fs::create_symlink(victim, Stored(name));
  ASSERT_EQ(Search(SearchMode::kCapture), kDone);
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  for (const char* name : {"ln0.htm", "ln1.htm", "ln1.htm.charset"})
    EXPECT_TRUE(fs::is_symlink(Stored(name))) << name;
  EXPECT_EQ(Ending("Link"), "cannot create the file");
}

TEST_F(CaptureReplayTest, ReplayReadsOnlyTheFirstStoredPage) {
  fs::create_directories(home.path() / "search");
  WriteFileBytes(Stored("ab1.htm"), HitsPage("R", 0, 4, NextMarker("2")));
  WriteFileBytes(Stored("ab2.htm"), HitsPage("R", 4, 4));
  WriteFileBytes(Stored("ab0.htm"), HitsPage("Home", 0, 4));
  AddEngine("Rep", "http://replay.example/find?q=__QUERY__", "/more?s=__S__", {kNextVariable}, 0,
            "ab");
  AddEngine("Gone", "http://replay.example/find?q=__QUERY__", "", {}, 0, "gone");
  ASSERT_EQ(Search(SearchMode::kReplay), kDone);

  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[3].title, "R 3");
  // Links resolve against the composed address.
  EXPECT_EQ(hits[0].url, "http://replay.example/hit/R/0");
  EXPECT_EQ(Ending("Rep"), "done");
  EXPECT_EQ(Ending("Gone"), "no stored page");
  EXPECT_TRUE(HitsOf("Gone").empty());
}

TEST_F(CaptureReplayTest, ReplayKeepsToTheLimitsButReadsTheWholePage) {
  fs::create_directories(home.path() / "search");
  WriteFileBytes(Stored("a1.htm"), HitsPage("A", 0, 6));
  WriteFileBytes(Stored("b1.htm"), HitsPage("B", 0, 6));
  AddEngine("A", "http://replay.example/?q=__QUERY__", "", {}, 0, "a");
  AddEngine("B", "http://replay.example/?q=__QUERY__", "", {}, 0, "b");
  preferences.maxHitsPerEngine = 4;
  preferences.maxHitsTotal = 7;
  ASSERT_EQ(Search(SearchMode::kReplay), kDone);
  EXPECT_EQ(HitsOf("A").size(), 4u);
  EXPECT_EQ(HitsOf("B").size(), 3u);
  EXPECT_EQ(Ending("A"), "limit");
  EXPECT_EQ(Ending("B"), "limit");
}

// A capture that stops reading a page at a limit keeps what it read: the
// page is no less whole than the search took it, and replays the same.
TEST_F(CaptureReplayTest, APageReadToALimitIsKeptAndReplaysTheSame) {
  HttpTestServer server;
  const std::string page = HitsPage("L", 0, 400);
  ScriptedResponse slow = Reply(200, page);
  slow.SplitAt({slow.Bytes().size() - page.size() / 2}, 3000);
  server.Route("/search", slow);
  server.Route("/", Reply(404, ""));
  SearchEngine& engine = AddEngine("Lim", server.Url("/search?q=__QUERY__"), "", {}, 0, "li");
  engine.url = server.Url("/");
  preferences.maxHitsPerEngine = 4;
  ASSERT_EQ(Search(SearchMode::kCapture), kDone);
  EXPECT_EQ(HitsOf("Lim").size(), 4u);
  ASSERT_TRUE(fs::exists(Stored("li1.htm")));
  EXPECT_LT(ReadFileBytes(Stored("li1.htm")).size(), page.size()) << "the rest was never asked";
  hits.clear();
  ASSERT_EQ(Search(SearchMode::kReplay), kDone);
  EXPECT_EQ(HitsOf("Lim").size(), 4u);
  EXPECT_EQ(Ending("Lim"), "limit");
}

TEST_F(CaptureReplayTest, StemsThatWouldLeaveTheSearchDirectoryAreNotUsed) {
  fs::create_directories(home.path() / "search" / "sub");
  // What the stems would reach if they were used.
  WriteFileBytes(home.path() / "evil1.htm", HitsPage("Evil", 0, 2));
  WriteFileBytes(home.path() / "search" / "sub" / "x1.htm", HitsPage("Sub", 0, 2));
  for (std::string stem : {"../evil", "sub/x", ".."}) {
    SCOPED_TRACE(stem);
    std::string path = "unchanged";
    SearchEngine probe;
    probe.file = stem;
    EXPECT_EQ(StoredPagePath(path, probe, 1), kFailed);
    EXPECT_EQ(path, "");
  }
  AddEngine("Up", "http://replay.example/?q=__QUERY__", "", {}, 0, "../evil");
  AddEngine("Down", "http://replay.example/?q=__QUERY__", "", {}, 0, "sub/x");
  ASSERT_EQ(Search(SearchMode::kReplay), kDone);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(Ending("Up"), "no stored page");

  // Capture writes nothing for them either, not even the home page.
  HttpTestServer server;
  server.Route("/", Reply(200, "home"));
  server.Route("/search", Reply(200, HitsPage("Cap", 0, 2)));
  for (auto& engine : engines) {
    engine->url = server.Url("/");
    engine->action = server.Url("/search?q=__QUERY__");
  }
  fs::remove(home.path() / "evil1.htm");
  fs::remove(home.path() / "search" / "sub" / "x1.htm");
  hits.clear();
  ASSERT_EQ(Search(SearchMode::kCapture), kDone);
  EXPECT_FALSE(fs::exists(home.path() / "evil0.htm"));
  EXPECT_FALSE(fs::exists(home.path() / "evil1.htm"));
  EXPECT_FALSE(fs::exists(home.path() / "search" / "sub" / "x0.htm"));
  EXPECT_FALSE(fs::exists(home.path() / "search" / "sub" / "x1.htm"));
  EXPECT_EQ(Ending("Up"), "cannot create the file");
  EXPECT_TRUE(hits.empty());
}

TEST_F(CaptureReplayTest, ReplaySkipsAnEngineWhoseAddressDoesNotFit) {
  fs::create_directories(home.path() / "search");
  WriteFileBytes(Stored("w1.htm"), HitsPage("W", 0, 2));
  WriteFileBytes(Stored("n1.htm"), HitsPage("N", 0, 2));
  AddEngine("Wide", "http://replay.example/" + std::string(480, 'p') + "?q=__QUERY__", "", {}, 0,
            "w");
  AddEngine("Narrow", "http://replay.example/" + std::string(470, 'p') + "?q=__QUERY__", "", {}, 0,
            "n");
  ASSERT_EQ(Search(SearchMode::kReplay), kDone);
  EXPECT_EQ(Ending("Wide"), "address too long");
  EXPECT_TRUE(HitsOf("Wide").empty());
  EXPECT_EQ(HitsOf("Narrow").size(), 2u);
}

}  // namespace
}  // namespace orvine::test
