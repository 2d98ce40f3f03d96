// Engines that rest after turning the search away: not asked again until the
// rest is over, unless asked anyway; a proper page ends the rest.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "search_fixture.h"
#include "support/http_test_server.h"

namespace orvine::test {
namespace {

using RestSearchTest = SearchTest;

const std::string kBlockPage =
    "<html><body><p>Our systems have detected unusual traffic from your computer.</p>"
    "<div class=\"g-recaptcha\"></div></body></html>";

TEST_F(RestSearchTest, ABlockedOrRefusingEngineIsNotAskedUntilItsRestEnds) {
  HttpTestServer blocked, refusing, good;
  blocked.Route("/search", Reply(200, kBlockPage));
  refusing.Route("/search", Reply(429, "slow down"));
  good.Route("/search", Reply(200, HitsPage("G", 0, 2)));
  AddEngine("Blocked", blocked.Url("/search?q=__QUERY__"));
  AddEngine("Refusing", refusing.Url("/search?q=__QUERY__"));
  AddEngine("Good", good.Url("/search?q=__QUERY__"));
  RestBook book;
  rests = &book;

  const std::int64_t before = std::time(nullptr);
  ASSERT_EQ(Search(), kDone);
  ASSERT_NE(FindRest(book, "Blocked"), nullptr);
  EXPECT_EQ(FindRest(book, "Blocked")->reason, RestReason::kBlocked);
  EXPECT_GE(FindRest(book, "Blocked")->until, before + kBlockRestSeconds);
  ASSERT_NE(FindRest(book, "Refusing"), nullptr);
  EXPECT_EQ(FindRest(book, "Refusing")->reason, RestReason::kTooManyRequests);
  EXPECT_LE(FindRest(book, "Refusing")->until,
            std::time(nullptr) + kFirstTooManyRequestsRestSeconds);
  EXPECT_EQ(FindRest(book, "Good"), nullptr);

  // The next search leaves both alone and says why.
  ASSERT_EQ(Search(), kDone);
  EXPECT_EQ(blocked.RequestCount(), 1);
  EXPECT_EQ(refusing.RequestCount(), 1);
  EXPECT_EQ(good.RequestCount(), 2);
  EXPECT_EQ(Ending("Blocked"), RestingText(*FindRest(book, "Blocked")));
  EXPECT_EQ(Ending("Blocked").rfind("resting until ", 0), 0u);
  EXPECT_NE(Ending("Blocked").find(" (blocked)"), std::string::npos);
  EXPECT_NE(Ending("Refusing").find(" (status 429)"), std::string::npos);
  EXPECT_EQ(FindRest(book, "Refusing")->repeats, 0);  // not asked, so no repeat

  // Asked anyway, the blocked engine now answers properly: its rest ends.
  blocked.Route("/search", Reply(200, HitsPage("B", 0, 1)));
  askAnyway = {"blocked"};
  ASSERT_EQ(Search(), kDone);
  EXPECT_EQ(blocked.RequestCount(), 2);
  EXPECT_EQ(refusing.RequestCount(), 1);
  EXPECT_EQ(FindRest(book, "Blocked"), nullptr);
  EXPECT_EQ(Account("Blocked")->hits, 1);

  // A rest that is over lets the engine be asked; a second 429 doubles it.
  book.rests[0].until = std::time(nullptr) - 1;
  askAnyway.clear();
  ASSERT_EQ(Search(), kDone);
  EXPECT_EQ(refusing.RequestCount(), 2);
  ASSERT_NE(FindRest(book, "Refusing"), nullptr);
  EXPECT_EQ(FindRest(book, "Refusing")->repeats, 1);
  EXPECT_GE(FindRest(book, "Refusing")->until - FindRest(book, "Refusing")->since,
            2 * kFirstTooManyRequestsRestSeconds);
}

// A 403 is a block only when its body says so; the body is read, bounded,
// whether or not its length is announced. Other refusals rest nothing.
TEST_F(RestSearchTest, A403RestsAsABlockOnlyWhenItsBodyIsABlockPage) {
  const std::string padding(100 * 1024, ' ');
  struct Case {
    const char* name;
    int status;
    ScriptedResponse reply;
    bool rests;
  };
  const Case cases[] = {
      {"Captcha", 403, Reply(403, kBlockPage), true},
      {"Unannounced", 403, ReplyWithoutLength(403, kBlockPage), true},
      // A body without end is read only so far.
      {"Endless", 403, ReplyWithoutLength(403, kBlockPage).ThenEndlessly(padding), true},
      // The guess reads the first part only; the phrase sits beyond it.
      {"FarDown", 403, Reply(403, "<html>" + padding + kBlockPage), false},
      {"Plain", 403, Reply(403, "<html><body>Forbidden</body></html>"), false},
      {"Empty", 403, Reply(403, ""), false},
      {"NotFound", 404, Reply(404, kBlockPage), false},
  };
  std::vector<std::unique_ptr<HttpTestServer>> servers;
  for (const Case& c : cases) {
    servers.push_back(std::make_unique<HttpTestServer>());
    servers.back()->Route("/search", c.reply);
    AddEngine(c.name, servers.back()->Url("/search?q=__QUERY__"));
  }
  RestBook book;
  rests = &book;
  const std::int64_t before = std::time(nullptr);
  ASSERT_EQ(Search(), kDone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Account(c.name), nullptr);
    EXPECT_EQ(Account(c.name)->ending, EngineEnding::kStatus);
    if (c.rests) {
      ASSERT_NE(FindRest(book, c.name), nullptr);
      EXPECT_EQ(FindRest(book, c.name)->reason, RestReason::kBlocked);
      EXPECT_GE(FindRest(book, c.name)->until, before + kBlockRestSeconds);
    } else {
      EXPECT_EQ(FindRest(book, c.name), nullptr);
      EXPECT_EQ(Ending(c.name), "status " + std::to_string(c.status));
    }
  }

  // The next search asks only the engines that do not rest, and says why.
  ASSERT_EQ(Search(), kDone);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(servers[i]->RequestCount(), cases[i].rests ? 1 : 2);
    if (cases[i].rests) EXPECT_NE(Ending(cases[i].name).find(" (blocked)"), std::string::npos);
  }
}

TEST_F(RestSearchTest, EveryEngineAskedAddsTheSearchToTheRecord) {
  HttpTestServer good, missing;
  good.Route("/search", Reply(200, HitsPage("G", 0, 3)).DelayedBy(30));
  missing.Route("/search", Reply(404, "no"));
  AddEngine("Good", good.Url("/search?q=__QUERY__"));
  AddEngine("Missing", missing.Url("/search?q=__QUERY__"));
  AddEngine("Off", good.Url("/search?q=__QUERY__")).enabled = 0;
  EngineRecordBook record;
  engineRecord = &record;
  ASSERT_EQ(Search(), kDone);
  ASSERT_EQ(Search(), kDone);
  ASSERT_EQ(record.searches.size(), 4u);
  EngineStats g = StatsOf(record, "Good");
  EXPECT_EQ(g.searches, 2);
  EXPECT_EQ(g.answered, 2);
  EXPECT_EQ(g.medianHits, 3);
  EXPECT_GE(g.medianFirstPageMs, 30);
  EXPECT_TRUE(g.lastFailure.empty());
  EngineStats m = StatsOf(record, "Missing");
  EXPECT_EQ(m.answered, 0);
  EXPECT_EQ(m.lastFailure, "status 404");
  EXPECT_EQ(m.medianFirstPageMs, -1);
  EXPECT_EQ(StatsOf(record, "Off").searches, 0);
}

}  // namespace
}  // namespace orvine::test
