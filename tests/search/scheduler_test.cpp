// The normal search against real loopback engines.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "search/scheduler.h"
#include "search_fixture.h"
#include "support/http_test_server.h"
#include "support/tick_override.h"

namespace orvine::test {
namespace {

using SchedulerTest = SearchTest;

// The next-page marker the paging engines carry on their pages.
constexpr char kNextVariable[] = "<input type=\"hidden\" name=\"s\" value=\"__S__\">";
std::string NextMarker(std::string_view value) {
  return "<input type=\"hidden\" name=\"s\" value=\"" + std::string(value) + "\">";
}

TEST_F(SchedulerTest, FourthEngineStartsOnlyWhenASlotIsFreeAndDisabledEnginesTakeNone) {
  std::array<HttpTestServer, 5> servers;
  const std::array<std::string, 5> names = {"A", "B", "C", "D", "Off"};
  for (int i = 0; i < 5; ++i) {
    ScriptedResponse page = Reply(200, HitsPage(names[i], 0, 3));
    if (i < 3) page.DelayedBy(300);
    servers[i].Route("/search", page);
    AddEngine(names[i], servers[i].Url("/search?q=__QUERY__"));
  }
  engines.At(4)->enabled = 0;
  // Disabled engines sit between enabled ones without taking a turn.
  std::swap(engines[3], engines[4]);

  int hitsWhenDStarted = -1;
  SetPump([&] {
    if (hitsWhenDStarted < 0 && servers[3].RequestCount() > 0)
      hitsWhenDStarted = static_cast<int>(hits.size());
  });
  ASSERT_EQ(Search(), kDone);

  // D's request went out only after one of the first three had delivered
  // its page and finished.
  EXPECT_GE(hitsWhenDStarted, 3);
  EXPECT_EQ(servers[4].RequestCount(), 0);
  EXPECT_EQ(hits.size(), 12u);
  EXPECT_EQ(project->results.Count(), 12);
  EXPECT_EQ(Run().accounts.size(), 4u);
  for (std::string_view name : {"A", "B", "C", "D"}) {
    EXPECT_EQ(Ending(name), "done") << name;
    EXPECT_EQ(Account(name)->pages, 1) << name;
    EXPECT_EQ(Account(name)->hits, 3) << name;
  }
  EXPECT_EQ(Account("Off"), nullptr);
  EXPECT_TRUE(modified);
  // Every hit was handed over with its index in the list and its engine's
  // position.
  for (const SeenHit& hit : hits) {
    EXPECT_EQ(project->results.At(hit.index)->url(), hit.url);
  }
  std::vector<SeenHit> d = HitsOf("D");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[2].position, 2);
  EXPECT_EQ(d[2].title, "D 2");
  EXPECT_EQ(d[2].description, "about D 2");
  EXPECT_EQ(d[2].url, servers[3].Url("/hit/D/2"));
}

// Max Concurrent Connections bounds the engines asked at once: never more
// are at work, and with room for all of them all are.
TEST_F(SchedulerTest, MaxConcurrentConnectionsBoundsTheEnginesAtWork) {
  const struct {
    int16_t setting;
    int most;
  } cases[] = {{1, 1}, {2, 2}, {5, 5}, {0, 1}, {40, 6}};
  for (const auto& c : cases) {
    std::array<HttpTestServer, 6> servers;
    engines.Clear();
    for (int i = 0; i < 6; ++i) {
      servers[i].Route("/search",
                       Reply(200, HitsPage("E" + std::to_string(i), 0, 1)).DelayedBy(150));
      AddEngine("E" + std::to_string(i), servers[i].Url("/search?q=__QUERY__"));
    }
    preferences.maxConnections = c.setting;
    int most = 0;
    SetPump([&] {
      const int atWork =
          static_cast<int>(std::count_if(Run().accounts.begin(), Run().accounts.end(),
                                         [](const EngineAccount& a) { return a.inFlight; }));
      most = std::max(most, atWork);
    });
    ASSERT_EQ(Search(), kDone);
    EXPECT_EQ(most, c.most) << c.setting;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Ending("E" + std::to_string(i)), "done") << i;
  }
}

TEST_F(SchedulerTest, PagesArriveInPiecesAndNextPagesComeFromPageVariables) {
  struct Case {
    int escape;
    std::string value;   // as it stands on the page
    std::string target;  // the next page's request target
  };
  const std::vector<Case> cases = {
      {0, "p2", "/results?s=p2&q=x"},
      {1, "a&amp;b c", "/results?s=a%26b+c&q=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escape);
    hits.clear();
    engines.Clear();
    HttpTestServer server;
    std::string first = HitsPage("P", 0, 6, NextMarker(c.value));
    server.Route("/search",
                 Reply(200, first).SplitAt({30, 100, 250, 251, 400, first.size() + 60}, 20));
    server.Route("/results", Reply(200, HitsPage("P", 6, 4)).SplitAt({50, 120}, 15));
    AddEngine("P", server.Url("/search?q=__QUERY__"), "/results?s=__S__&q=x", {kNextVariable},
              c.escape);
    ASSERT_EQ(Search(), kDone);

    std::vector<CapturedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/search?q=cats");
    EXPECT_EQ(requests[1].target, c.target);
    // The referring page is the engine's own address.
    EXPECT_EQ(requests[1].Header("Referer"), "http://127.0.0.1/");
    ASSERT_EQ(hits.size(), 10u);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(hits[i].title, "P " + std::to_string(i));
      EXPECT_EQ(hits[i].position, i);
    }
    EXPECT_EQ(Account("P")->pages, 2);
    EXPECT_EQ(Ending("P"), "no next page");
  }
}

// Every request of a search says what the preferences say the program is (a
// current desktop browser when they say nothing) and carries the engine's
// own HEADER lines, which may replace that; the engine's redirect-wrapped
// links come back as their destinations.
TEST_F(SchedulerTest, RequestsCarryTheUserAgentAndTheEnginesHeaderLines) {
  HttpTestServer server;
  const std::string page =
      "<ul><li><a href=\"/l/?uddg=https%3A%2F%2Fgo.dev%2F&amp;rut=1\">Go</a><p>d</p></li></ul>";
  server.Route("/plain", Reply(200, page));
  server.Route("/own", Reply(200, page));
  SearchEngine& plain = AddEngine("Plain", server.Url("/plain?q=__QUERY__"));
  plain.unwraps = {"param uddg"};
  SearchEngine& own = AddEngine("Own", server.Url("/own?q=__QUERY__"));
  own.headers = {"Accept-Language: de-DE", "User-Agent: Engine Agent/3", "Cookie: region=de"};
  ASSERT_EQ(Search(), kDone);
  std::vector<CapturedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const CapturedRequest& request : requests) {
    SCOPED_TRACE(request.target);
    if (request.target.rfind("/plain", 0) == 0) {
      EXPECT_EQ(request.Header("User-Agent"), std::string(kUserAgent));
      EXPECT_EQ(request.Header("Accept-Language"), "");
    } else {
      EXPECT_EQ(request.Header("User-Agent"), "Engine Agent/3");
      EXPECT_EQ(request.Header("Accept-Language"), "de-DE");
      EXPECT_EQ(request.Header("Cookie"), "region=de");
    }
  }
  ASSERT_EQ(HitsOf("Plain").size(), 1u);
  EXPECT_EQ(HitsOf("Plain")[0].url, "https://go.dev/");
  EXPECT_NE(HitsOf("Own")[0].url.find("/l/?uddg="), std::string::npos);

  // The user's choice in the preferences, for an engine without its own.
  engines.Clear();
  hits.clear();
  HttpTestServer second;
  second.Route("/plain", Reply(200, page));
  AddEngine("Plain", second.Url("/plain?q=__QUERY__"));
  preferences.userAgent = "MyAgent/1.0";
  ASSERT_EQ(Search(), kDone);
  ASSERT_EQ(second.Requests().size(), 1u);
  EXPECT_EQ(second.Requests()[0].Header("User-Agent"), "MyAgent/1.0");
}

TEST_F(SchedulerTest, RedirectedFirstPageResolvesLinksAndNextPageAgainstTheNewAddress) {
  HttpTestServer server;
  server.Route("/search", Redirect(302, server.Url("/deep/list?x=1")));
  std::string page =
      "<ul><li><a href=\"item1\">One</a><p>first</p></li></ul>" + NextMarker("page2.html");
  server.Route("/deep/list", Reply(200, page));
  server.Route("/deep/page2.html",
               Reply(200, "<ul><li><a href=\"item2\">Two</a><p>second</p></li></ul>"));
  AddEngine("R", server.Url("/search?q=__QUERY__"), "__S__", {kNextVariable});
  ASSERT_EQ(Search(), kDone);

  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].url, server.Url("/deep/item1"));
  EXPECT_EQ(hits[1].url, server.Url("/deep/item2"));
  std::vector<CapturedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].target, "/deep/page2.html");
}

TEST_F(SchedulerTest, FailingEnginesFreeTheirSlotsAndSayWhy) {
  HttpTestServer missing, good;
  missing.Route("/search", Reply(404, HitsPage("M", 0, 3)));
  // Closes in the middle of the header: no page, whatever its status line says.
  missing.Route("/cut", RawReply("HTTP/1.0 200 OK\r\nContent-Ty"));
  good.Route("/search", Reply(200, HitsPage("G", 0, 4)));
  AddEngine("Missing", missing.Url("/search?q=__QUERY__"));
  AddEngine("Cut", missing.Url("/cut?q=__QUERY__"));
  AddEngine("Nowhere", "http://no-such-engine.invalid/search?q=__QUERY__");
  AddEngine("Closed",
            "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/search?q=__QUERY__");
  AddEngine("Good", good.Url("/search?q=__QUERY__"));
  ASSERT_EQ(Search(), kDone);

  EXPECT_EQ(Ending("Missing"), "status 404");
  EXPECT_EQ(Ending("Cut"), NetFailureText(NetFailure::kPeerClosed));
  EXPECT_EQ(Account("Cut")->pages, 0);
  EXPECT_EQ(Ending("Nowhere"), "cannot resolve");
  EXPECT_EQ(Ending("Closed"), "cannot connect");
  EXPECT_EQ(Ending("Good"), "done");
  EXPECT_EQ(Account("Missing")->pages, 0);
  EXPECT_EQ(hits.size(), 4u);
  EXPECT_EQ(HitsOf("Good").size(), 4u);
}

TEST_F(SchedulerTest, StopEndsASlowEngineAndKeepsWhatWasFound) {
  HttpTestServer slow, quick;
  slow.Route("/search", Silent());
  quick.Route("/search", Reply(200, HitsPage("Q", 0, 3)));
  AddEngine("Slow", slow.Url("/search?q=__QUERY__"));
  AddEngine("Quick", quick.Url("/search?q=__QUERY__"));
  AddEngine("Later", quick.Url("/search?q=__QUERY__"));
  engines.At(2)->enabled = 1;
  // Keep "Later" waiting for a slot: only two may run before Stop.
  AddEngine("Filler", slow.Url("/search?q=__QUERY__"));
  std::swap(engines[2], engines[3]);

  SetPump([&] {
    if (HitsOf("Quick").size() == 3 && Run().running) StopSearch(Run());
  });
  ASSERT_EQ(Search(), kDone);

  EXPECT_EQ(Run().running, 0);
  EXPECT_TRUE(IsNetStopped());
  EXPECT_EQ(Ending("Slow"), "stopped");
  EXPECT_EQ(Ending("Filler"), "stopped");
  EXPECT_EQ(Ending("Quick"), "done");
  // Quick's slot frees in the same pass as its last hit, so "Later" may take
  // it before the pump that presses Stop runs; either way it adds nothing.
  EXPECT_TRUE(Ending("Later") == "not started" || Ending("Later") == "stopped") << Ending("Later");
  EXPECT_EQ(HitsOf("Later").size(), 0u);
  EXPECT_EQ(project->results.Count(), 3);
}

TEST_F(SchedulerTest, StopWhileNamesAreBeingLookedUpLeavesNothingBusy) {
  HttpTestServer server;
  server.Route("/search", Reply(200, HitsPage("L", 0, 3)));
  for (std::string_view name : {"L1", "L2", "L3", "L4"})
    AddEngine(std::string(name),
              "http://localhost:" + std::to_string(server.port()) + "/search?q=__QUERY__");
  int passes = 0;
  SetPump([&] {
    if (++passes == 4) StopSearch(Run());
  });
  ASSERT_EQ(Search(), kDone);

  EXPECT_TRUE(hits.empty());
  for (const EngineAccount& account : Run().accounts) {
    std::string ending = EngineEndingText(account);
    EXPECT_TRUE(ending == "stopped" || ending == "not started") << account.name << ": " << ending;
  }
  for (int i = 0; i < LookupEntry::kCount; ++i)
    EXPECT_EQ(LookupTableEntry(i).state, LookupEntry::kFree) << i;
}

TEST_F(SchedulerTest, HitsPerEngineLimitStopsOnlyThatEngineAndRequestsNoFurtherPage) {
  HttpTestServer many, few;
  many.Route("/search", Reply(200, HitsPage("M", 0, 8, NextMarker("2"))));
  many.Route("/more", Reply(200, HitsPage("M", 8, 8, NextMarker("3"))));
  few.Route("/search", Reply(200, HitsPage("F", 0, 5)));
  AddEngine("Many", many.Url("/search?q=__QUERY__"), "/more?s=__S__", {kNextVariable});
  AddEngine("Few", few.Url("/search?q=__QUERY__"));
  preferences.maxHitsPerEngine = 10;
  ASSERT_EQ(Search(), kDone);

  EXPECT_EQ(HitsOf("Many").size(), 10u);
  EXPECT_EQ(HitsOf("Few").size(), 5u);
  EXPECT_EQ(many.RequestCount(), 2);
  EXPECT_EQ(Ending("Many"), "limit");
  EXPECT_EQ(Ending("Few"), "done");
  EXPECT_FALSE(IsNetStopped());
}

// The total limit ends the search, not the network: the engines in flight
// drop their pages at once and end with "limit", the one still waiting never
// asks, and the network is there for whatever comes next.
TEST_F(SchedulerTest, TotalLimitEndsEveryEngineButNotTheNetwork) {
  std::array<HttpTestServer, 4> servers;
  // T0 delivers its hits in a first full piece and then keeps its page
  // open; T1 answers later and reaches the limit; T2 never answers; T3
  // waits for a free slot that never comes. A search that waited for T0 or
  // T2 would end only at the time-out, and they with "timed out".
  servers[0].Route(
      "/search",
      ReplyWithoutLength(200, HitsPage("T0", 0, 10) + std::string(12000, 'x')).HoldOpen());
  servers[1].Route("/search", Reply(200, HitsPage("T1", 0, 10)).DelayedBy(100));
  servers[2].Route("/search", Silent());
  servers[3].Route("/search", Reply(200, HitsPage("T3", 0, 10)));
  for (int i = 0; i < 4; ++i)
    AddEngine("T" + std::to_string(i), servers[i].Url("/search?q=__QUERY__"));
  preferences.maxHitsTotal = 12;
  ASSERT_EQ(Search(), kDone);

  EXPECT_EQ(project->results.Count(), 12);
  EXPECT_EQ(hits.size(), 12u);
  EXPECT_EQ(HitsOf("T0").size(), 10u);
  EXPECT_EQ(HitsOf("T1").size(), 2u);
  EXPECT_TRUE(Run().limitReached);
  EXPECT_EQ(Run().running, 1);  // ended by the limit, not stopped
  for (std::string_view name : {"T0", "T1", "T2", "T3"}) {
    EXPECT_EQ(Ending(name), "limit") << name;
    EXPECT_FALSE(Account(name)->inFlight) << name;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(servers[i].RequestCount(), 1) << i;
  EXPECT_EQ(servers[3].RequestCount(), 0);

  // The next transfer goes out as if nothing had happened.
  HttpRequest after;
  after.url = servers[3].Url("/search?q=after");
  std::string header;
  NetConnection connection;
  ASSERT_EQ(HttpRequestBlocking(connection, after, header, kPageBufferCapacity, nullptr), kDone);
  CloseSocket(connection.socket);
  EXPECT_EQ(HttpStatusCode(header), 200);
  EXPECT_EQ(servers[3].RequestCount(), 1);
}

// The limit falls on the tenth hit, the last of the first page. Engines
// rate-limit clients that ask for pages nobody will see, so the moment an
// engine reaches its limit its server sees no further request, and the
// moment the total is reached no engine starts.
struct LimitCase {
  const char* name;
  bool total;     // the total limit, else the per-engine one
  bool nextPage;  // the page offers a next page
};

class LimitOnLastHitTest : public SearchTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitOnLastHitTest, RequestsNothingMore) {
  const LimitCase& c = GetParam();
  HttpTestServer first, slow, later;
  first.Route("/search", Reply(200, HitsPage("A", 0, 10, c.nextPage ? NextMarker("2") : "")));
  first.Route("/more", Reply(200, HitsPage("A", 10, 10)));
  // Two engines in flight that answer after the limit, and one that waits
  // for a free slot.
  slow.Route("/search", Reply(200, HitsPage("S", 0, 3)).DelayedBy(c.total ? 3000 : 300));
  later.Route("/search", Reply(200, HitsPage("L", 0, 3)));
  AddEngine("A", first.Url("/search?q=__QUERY__"), "/more?s=__S__", {kNextVariable});
  AddEngine("S1", slow.Url("/search?q=__QUERY__"));
  AddEngine("S2", slow.Url("/search?q=__QUERY__"));
  AddEngine("L", later.Url("/search?q=__QUERY__"));
  if (c.total)
    preferences.maxHitsTotal = 10;
  else
    preferences.maxHitsPerEngine = 10;
  ASSERT_EQ(Search(), kDone);

  EXPECT_EQ(HitsOf("A").size(), 10u);
  EXPECT_EQ(first.RequestCount(), 1);
  EXPECT_EQ(Ending("A"), "limit");
  if (c.total) {
    EXPECT_TRUE(Run().limitReached);
    EXPECT_EQ(later.RequestCount(), 0);
    EXPECT_EQ(project->results.Count(), 10);
    for (std::string_view name : {"S1", "S2", "L"}) EXPECT_EQ(Ending(name), "limit") << name;
  } else {
    // Only that engine stops.
    EXPECT_FALSE(IsNetStopped());
    EXPECT_EQ(HitsOf("S1").size(), 3u);
    EXPECT_EQ(HitsOf("L").size(), 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, LimitOnLastHitTest,
                         ::testing::Values(LimitCase{"PerEngineOnAPageWithANextPage", false, true},
                                           LimitCase{"TotalOnAPageWithANextPage", true, true},
                                           // Its slot frees at once, yet no engine may take it.
                                           LimitCase{"TotalOnALastPage", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedulerTest, TheTotalLimitReachedByMergedEntriesStartsNoEngine) {
  HttpTestServer server;
  server.Route("/search", Reply(200, HitsPage("M", 0, 3)));
  AddEngine("M", server.Url("/search?q=__QUERY__"));
  project->merge = 1;
  for (int i = 0; i < 5; ++i) {
    std::unique_ptr<ResultEntry> kept = std::make_unique<ResultEntry>(CreateResultEntry());
    kept->SetUrl("http://kept.example/" + std::to_string(i));
    project->results.Append(std::move(kept));
  }
  preferences.maxHitsTotal = 5;
  ASSERT_EQ(Search(), kDone);
  EXPECT_EQ(server.RequestCount(), 0);
  EXPECT_EQ(project->results.Count(), 5);
  EXPECT_EQ(Ending("M"), "limit");
}

TEST_F(SchedulerTest, SilentEngineTimesOutOnTheTickClock) {
  HttpTestServer server;
  server.Route("/search", Silent());
  AddEngine("Mute", server.Url("/search?q=__QUERY__"));
  preferences.timeoutSeconds = 5;
  ManualTickClock clock;
  SetPump([&] {
    if (server.RequestCount() > 0) clock.Advance(700);
  });
  ASSERT_EQ(Search(), kDone);
  EXPECT_EQ(Ending("Mute"), "timed out");
  EXPECT_TRUE(hits.empty());
}

// A body that never ends and holds no hit: the silence time-out never
// trips, so the whole-transfer deadline ends the engine; Stop ends it at
// once. The tick clock moves a second with every piece that arrives.
TEST_F(SchedulerTest, AnEndlessBodyEndsAtTheDeadlineOrByStop) {
  struct Case {
    int stopAfter;  // pieces; 0: never pressed
    std::string ending;
  };
  const std::vector<Case> cases = {
      {0, "too slow"},
      {5, "stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    engines.Clear();
    HttpTestServer server;
    server.Route("/search",
                 ReplyWithoutLength(200, "<html><body>\n").ThenEndlessly(std::string(8192, 'x')));
    AddEngine("Endless", server.Url("/search?q=__QUERY__"));
    preferences.timeoutSeconds = 3;
    ManualTickClock clock;
    // Far more pieces than a minute of them: a search that got this far would
    // never have ended by itself.
    constexpr int kNever = 20000;
    int pieces = 0;
    onProgress = [&](NetProgress& progress) {
      if (progress.status != kNetReceiving || progress.received == 0) return;
      clock.Advance(1000);
      ++pieces;
      if ((pieces == c.stopAfter || pieces == kNever) && Run().running) StopSearch(Run());
    };
    ASSERT_EQ(Search(), kDone);
    EXPECT_LT(pieces, kNever);
    EXPECT_EQ(Ending("Endless"), c.ending);
    EXPECT_EQ(Account("Endless")->pages, 1);
    EXPECT_TRUE(hits.empty());
    if (c.stopAfter > 0) {
      EXPECT_EQ(pieces, c.stopAfter);
    }
  }
}

// With no descriptor left, socket() fails at every step of the slot. Stop
// and the time-out must end it like any other slot, and say why. Each case
// runs in a child process whose descriptor limit is lowered; a search that
// never ends is ended by the alarm and fails the case.
TEST_F(SchedulerTest, ASocketThatCannotBeCreatedEndsByStopAndByTheTimeOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool byStop : {true, false}) {
    SCOPED_TRACE(byStop ? "Stop" : "time-out");
    auto searchWithoutDescriptors = [&] {
      ::alarm(10);
      // The connection would fail at once if a socket could be had.
      AddEngine("NoSocket",
                "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/s?q=__QUERY__");
      ManualTickClock clock;
      int passes = 0;
      if (byStop) {
        SetPump([&] {
          if (++passes == 50) StopSearch(Run());
        });
      } else {
        preferences.timeoutSeconds = 5;
        SetPump([&] { clock.Advance(700); });
      }
      // The sanitizers check a virtual call's object type through a pipe the
      // first time they meet that type, and without descriptors take every
      // object for a bad one: a first search with descriptors lets them meet
      // the observer's calls. How that search ends is beside the point.
      (void)Search();
      passes = 0;
      const int lowest = ::open("/dev/null", O_RDONLY);
      ::close(lowest);
      // Only the soft limit is lowered, so it can be raised again before the
      // child exits: the sanitizers' runtime needs descriptors of its own to
      // check memory, and reports false errors without them.
      rlimit saved{};
      ::getrlimit(RLIMIT_NOFILE, &saved);
      const rlimit limit{static_cast<rlim_t>(lowest), saved.rlim_max};
      ::setrlimit(RLIMIT_NOFILE, &limit);
      (void)Search();  // the engine's ending, printed below, is what is checked
      ::setrlimit(RLIMIT_NOFILE, &saved);
      std::fprintf(stderr, "ending: %s\n", Ending("NoSocket").c_str());
      std::exit(0);
    };
    EXPECT_EXIT(searchWithoutDescriptors(), ::testing::ExitedWithCode(0),
                "ending: cannot create a socket");
  }
}

TEST_F(SchedulerTest, RequestThatDoesNotFitIsNotSent) {
  HttpTestServer server;
  server.Route("/search", Reply(200, HitsPage("X", 0, 2)));
  // A long query makes the composed parameters long.
  project->query.clear();
  for (int i = 0; project->query.size() + 4 < SearchProject::kQueryCapacity; ++i)
    project->query += "w" + std::to_string(i % 10) + " ";
  const std::string path = "/" + std::string(900, 'p');
  struct Case {
    std::string action;
    std::size_t least, most;  // length of address "?" parameters
  };
  const std::vector<Case> cases = {
      // Beyond the 2048-byte GET address.
      {server.Url(path + "?q=__QUERY__&pad=" + std::string(1000, 'x')), 2048, 100000},
      // Within it, but not within the 2000 bytes of the requested address.
      {server.Url(path + "?q=__QUERY__&pad=" + std::string(700, 'x')), 2000, 2047},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.least);
    hits.clear();
    engines.Clear();
    EngineRequest request;
    AddEngine("Long", c.action);
    std::string query = project->query;
    ComposeRequest(request, query, 0, *engines.At(0));
    std::size_t length = request.address.size() + 1 + request.parameters.size();
    ASSERT_GE(length, c.least);
    ASSERT_LE(length, c.most);
    AddEngine("Short", server.Url("/search?q=__QUERY__"));
    int before = server.RequestCount();
    ASSERT_EQ(Search(), kDone);

    EXPECT_EQ(Ending("Long"), "address too long");
    EXPECT_EQ(Ending("Short"), "done");
    EXPECT_EQ(server.RequestCount(), before + 1);
    EXPECT_EQ(hits.size(), 0u + HitsOf("Short").size());
  }
}

TEST_F(SchedulerTest, PostEngineSendsItsParametersAsTheBody) {
  HttpTestServer server;
  server.Route("/find", Reply(200, HitsPage("Po", 0, 2)));
  AddEngine("Post", "post://" + server.HostPort() + "/find?q=__QUERY__&n=__HITS__");
  ASSERT_EQ(Search(), kDone);
  std::vector<CapturedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "q=cats&n=10");
  EXPECT_EQ(hits.size(), 2u);
}

// An engine that found nothing because its page turned the query away has
// that in its account; the page's start is watched across its pieces. A page
// that only echoes the query's words, an honest empty page and a page with
// hits that speaks of CAPTCHAs are not marked.
TEST_F(SchedulerTest, AnEngineWhosePageTurnsTheQueryAwayIsMarked) {
  project->query = "recaptcha";
  HttpTestServer blocked, echo, empty, good;
  blocked.Route("/search", Reply(200, "<html><body>" + std::string(15000, ' ') +
                                          "<p>Our systems have detected unusual traffic</p>"
                                          "<div class=\"g-captcha\"></div></body></html>"));
  echo.Route("/search", Reply(200,
                              "<title>recaptcha - Search</title><input value=\"recaptcha\">"
                              "<p>No results for recaptcha.</p>"));
  empty.Route("/search", Reply(200, "<p>No results.</p>"));
  good.Route("/search", Reply(200, HitsPage("G", 0, 2, "<p>How a captcha works</p>")));
  AddEngine("Blocked", blocked.Url("/search?q=__QUERY__"));
  AddEngine("Echo", echo.Url("/search?q=__QUERY__"));
  AddEngine("Empty", empty.Url("/search?q=__QUERY__"));
  AddEngine("Good", good.Url("/search?q=__QUERY__"));
  ASSERT_EQ(Search(), kDone);
  EXPECT_TRUE(Account("Blocked")->blocked);
  EXPECT_FALSE(Account("Echo")->blocked);
  EXPECT_FALSE(Account("Empty")->blocked);
  EXPECT_FALSE(Account("Good")->blocked);
  EXPECT_EQ(Account("Good")->hits, 2);
}

}  // namespace
}  // namespace orvine::test

namespace orvine::test {

// Two pages whose "next" links point at each other: once the first page's
// request comes round again, the engine ends instead of paging in a circle.
TEST_F(SchedulerTest, NextPageLeadingBackToAFetchedPageEndsTheEngine) {
  HttpTestServer server;
  server.Route("/search", Reply(200, HitsPage("C", 0, 3, NextMarker("a"))));
  server.SetHandler([](const CapturedRequest& request) {
    bool onA = request.target == "/results?s=a&q=x";
    return Reply(200, HitsPage("C", 0, 3, NextMarker(onA ? "b" : "a")));
  });
  project->duplicateMode = kRemoveDuplicateUrl;
  AddEngine("C", server.Url("/search?q=__QUERY__"), "/results?s=__S__&q=x", {kNextVariable});
  ASSERT_EQ(Search(), kDone);

  std::vector<CapturedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].target, "/results?s=a&q=x");
  EXPECT_EQ(requests[2].target, "/results?s=b&q=x");
  EXPECT_EQ(hits.size(), 3u);
  EXPECT_EQ(Ending("C"), "no next page");
}

}  // namespace orvine::test

namespace orvine::test {
namespace {

// A page that shows results in a markup the engine's pattern does not read.
std::string RecordsPage(int count) {
  std::string page = "<html><body><ol>";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    page += "<li class=\"new-hit\"><h3><a href=\"https://site" + n + ".example/\">Site " + n +
            "</a></h3><p>What site " + n + " offers, in a few words.</p></li>";
  }
  return page + "</ol></body></html>";
}

// An engine that found nothing on a page of result records its pattern no
// longer reads ends "markup changed?", and the search keeps that page for
// a repair; an honest empty page, a block page and a page whose records the
// pattern reads are not marked.
TEST_F(SchedulerTest, AnEngineWhosePageShowsRecordsItCannotReadIsMarked) {
  HttpTestServer changed, empty, blocked, good;
  changed.Route("/search", Reply(200, std::string(12000, ' ') + RecordsPage(5)));
  empty.Route("/search", Reply(200, "<p>No results.</p>"));
  blocked.Route("/search",
                Reply(200, "<p>Our systems have detected unusual traffic</p>" + RecordsPage(4)));
  good.Route("/search", Reply(200, HitsPage("G", 0, 4)));
  AddEngine("Changed", changed.Url("/search?q=__QUERY__"));
  AddEngine("Empty", empty.Url("/search?q=__QUERY__"));
  AddEngine("Blocked", blocked.Url("/search?q=__QUERY__"));
  AddEngine("Good", good.Url("/search?q=__QUERY__"));
  ASSERT_EQ(Search(), kDone);
  const EngineAccount* account = Account("Changed");
  EXPECT_TRUE(MarkupChanged(*account));
  EXPECT_NE(account->keptPage.find("new-hit"), std::string::npos);
  EXPECT_NE(account->keptPage.find("Site 5"), std::string::npos);
  EXPECT_EQ(account->keptPageAddress, changed.Url("/search?q=cats"));
  EXPECT_FALSE(MarkupChanged(*Account("Empty")));
  EXPECT_FALSE(MarkupChanged(*Account("Blocked")));
  EXPECT_TRUE(Account("Blocked")->blocked);
  EXPECT_FALSE(MarkupChanged(*Account("Good")));
  EXPECT_TRUE(Account("Good")->keptPage.empty());
}

}  // namespace
}  // namespace orvine::test
