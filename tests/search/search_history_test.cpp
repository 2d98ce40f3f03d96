// Searches kept in the history as a front end keeps them: Begin after
// the search is made, End once it has ended, against loopback engines.
#include "search/search_history.h"

#include <filesystem>
#include <string>
#include <vector>

#include "search_fixture.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// Runs real searches against a loopback server, keeps each one in a history file in a temporary
// directory, then reads it back to check what was stored. KeptSearch joins the two halves: Begin
// sees the run before its first step, and End gets the same run through Run(), since the fixture
// holds the ended search until the next one. Tests that need an older and a newer search call
// KeptSearch again on the same history after replacing the server's route. They then compare the
// two with DiffSearches or ask PreviousUrls what was already known.
class SearchHistoryTest : public SearchTest {
 protected:
  // Returns the preparation's status if the search could not start, in which case neither Begin
  // nor End is called; otherwise the status of End. So kDone means that the search ran and was
  // also stored.
  Status KeptSearch(SearchHistory& history, bool keep = true) {
    const Status r = Search(SearchMode::kNormal, [&](SearchRun& run) { history.Begin(run); });
    if (r != kDone) return r;
    return history.End(Run(), keep);
  }

  TempDir dir;
  // The "orvine" subdirectory is not created here, so a test can tell from its absence that the
  // history was never opened. The initializer uses dir, which therefore has to be declared first.
  std::string path = dir.File("orvine/history.sqlite");
};

TEST_F(SearchHistoryTest, KeepsEachSearchWithOnlyItsOwnHitsAndEngineEndings) {
  HttpTestServer server;
  server.Route("/a", Reply(200, HitsPage("A", 0, 3)));
  server.Route("/b", Reply(404, "no"));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  AddEngine("Beta", server.Url("/b?q=__QUERY__"));
  // Merging keeps the Gamma entry added below in the project during the search. The mode and the
  // include words are set so that the read-back has values of its own to find; "*A*" lets all
  // three hits through, as their titles are "A 0" to "A 2".
  project->merge = 1;
  project->queryMode = 1;
  project->includeWords = "*A*";
  // An entry from before the search (a merged project): not this search's.
  ResultEntry old = CreateResultEntry();
  old.SetUrl("http://old.example/");
  old.SetEngine("Gamma");
  project->results.Append(CopyResultEntry(old));

  SearchHistory history(path);
  ASSERT_EQ(KeptSearch(history), kDone) << history.store().problemText();
  HistorySearch stored;
  ASSERT_EQ(history.store().ReadSearch(history.lastId(), stored), kDone);
  EXPECT_EQ(stored.query, "cats");
  EXPECT_EQ(stored.queryMode, 1);
  EXPECT_EQ(stored.merge, 1);
  EXPECT_EQ(stored.includeWords, "*A*");
  EXPECT_FALSE(stored.stopped);
  EXPECT_LE(stored.startedAt, stored.endedAt);
  ASSERT_EQ(stored.engines.size(), 2u);
  EXPECT_EQ(stored.engines[0], (HistoryEngine{"Alpha", "done", 1, 3}));
  EXPECT_EQ(stored.engines[1].ending, "status 404");
  // The project now holds four entries, but Gamma's was there before Begin and is left out. Beta
  // brought no hit and is still listed above, with its ending.
  ASSERT_EQ(stored.hits.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Arrival counts within the search, not within the project: the old entry has index 0 there,
    // so hit 0 has index 1 but arrival 0.
    EXPECT_EQ(stored.hits[i].arrival, i);
    EXPECT_EQ(stored.hits[i].url, server.Url("/hit/A/" + std::to_string(i)));
    EXPECT_EQ(stored.hits[i].engines, (std::vector<HistoryHitEngine>{{"Alpha", i}}));
  }
  EXPECT_TRUE(history.TakeWarning().empty());
}

TEST_F(SearchHistoryTest, AMergedSearchKeepsTheEntriesItsEnginesFoundAgain) {
  HttpTestServer server;
  server.Route("/a", Reply(200, HitsPage("A", 0, 2)));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  // With the fixture's default of keeping duplicates, the second search would append all its hits
  // and leave 2 + 3 = 5 entries. Removing them by address credits the stored entries instead,
  // which leaves 3.
  project->duplicateMode = kRemoveDuplicateUrl;
  SearchHistory history(path);
  ASSERT_EQ(KeptSearch(history), kDone);
  const std::int64_t first = history.lastId();
  // Merged into the project that holds hits 0 and 1: Alpha finds both
  // again, below a new hit 2 at the top.
  project->merge = 1;
  std::string page = HitsPage("A", 0, 2);
  // Inserted before the first item, so hit 2 takes position 0 and hits 0 and 1 slide to positions
  // 1 and 2.
  page.insert(page.find("<li>"), "<li><a href=\"/hit/A/2\">A 2</a><p>about A 2</p></li>\n");
  server.Route("/a", Reply(200, page));
  ASSERT_EQ(KeptSearch(history), kDone);
  ASSERT_EQ(project->results.Count(), 3);
  HistorySearch older, merged;
  ASSERT_EQ(history.store().ReadSearch(first, older), kDone);
  ASSERT_EQ(history.store().ReadSearch(history.lastId(), merged), kDone);
  ASSERT_EQ(merged.hits.size(), 3u);
  EXPECT_EQ(merged.hits[0].url, server.Url("/hit/A/2"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(merged.hits[i + 1].url, server.Url("/hit/A/" + std::to_string(i)));
    // The position is the one in this search's page, not the one stored with the entry earlier:
    // hit 0 was at 0 and is now at 1.
    EXPECT_EQ(merged.hits[i + 1].engines, (std::vector<HistoryHitEngine>{{"Alpha", i + 1}}));
  }
  const HistoryDiff diff = DiffSearches(older, merged);
  ASSERT_EQ(diff.engines.size(), 1u);
  EXPECT_TRUE(diff.engines[0].went.empty()) << "found again, not gone";
  EXPECT_EQ(diff.engines[0].came.size(), 1u);
}

TEST_F(SearchHistoryTest, ARepeatedQueryKnowsWhatIsNewAndWhatChanged) {
  HttpTestServer server;
  server.Route("/a", Reply(200, HitsPage("A", 0, 3)));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  SearchHistory history(path);
  ASSERT_EQ(KeptSearch(history), kDone);
  const std::int64_t first = history.lastId();
  std::unordered_set<std::string> urls;
  std::int64_t previous = 0;
  // The only search kept so far is the current one, so there is no earlier one to compare with.
  EXPECT_EQ(history.PreviousUrls(urls, previous), kRefused) << "nothing is new in a first search";

  // The engine's answer changes: hit 0 goes, 1 and 2 move up, 3 comes.
  server.Route("/a", Reply(200, HitsPage("A", 1, 3)));
  ASSERT_EQ(KeptSearch(history), kDone);
  ASSERT_EQ(history.PreviousUrls(urls, previous), kDone);
  EXPECT_EQ(previous, first);
  // These are hits 0, 1 and 2 of the first search. The current search's own hit 3 must not be
  // among them, or it could never count as new.
  EXPECT_EQ(urls.size(), 3u);
  EXPECT_FALSE(urls.count(server.Url("/hit/A/3")));

  HistorySearch older, newer;
  ASSERT_EQ(history.store().ReadSearch(first, older), kDone);
  ASSERT_EQ(history.store().ReadSearch(history.lastId(), newer), kDone);
  const HistoryDiff diff = DiffSearches(older, newer);
  ASSERT_EQ(diff.engines.size(), 1u);
  const HistoryEngineChanges& alpha = diff.engines[0];
  ASSERT_EQ(alpha.came.size(), 1u);
  EXPECT_EQ(alpha.came[0].url, server.Url("/hit/A/3"));
  ASSERT_EQ(alpha.went.size(), 1u);
  EXPECT_EQ(alpha.went[0].url, server.Url("/hit/A/0"));
  ASSERT_EQ(alpha.moved.size(), 2u);
  // Hit 1 went from position 1 to 0; the other move is hit 2, from 2 to 1.
  EXPECT_EQ(alpha.moved[0].oldPosition, 1);
  EXPECT_EQ(alpha.moved[0].newPosition, 0);
}

TEST_F(SearchHistoryTest, AnEngineTheSearchBeforeDidNotHearBringsBackNothingNew) {
  HttpTestServer server;
  server.Route("/a", Reply(200, HitsPage("A", 0, 2)));
  server.Route("/g", Reply(200, HitsPage("G", 0, 2)));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  AddEngine("Gamma", server.Url("/g?q=__QUERY__"));
  SearchHistory history(path);
  ASSERT_EQ(KeptSearch(history), kDone);
  // Gamma is turned away once, then answers as before and one hit more.
  server.Route("/g", Reply(429, "slow down"));
  ASSERT_EQ(KeptSearch(history), kDone);
  const std::int64_t refused = history.lastId();
  server.Route("/g", Reply(200, HitsPage("G", 0, 3)));
  ASSERT_EQ(KeptSearch(history), kDone);
  std::unordered_set<std::string> urls;
  std::int64_t previous = 0;
  ASSERT_EQ(history.PreviousUrls(urls, previous), kDone);
  // The search before is still the one Gamma refused, even though the addresses below also come
  // from the one before that. Without reaching further back, G/0 and G/1 would look new merely
  // because of one 429.
  EXPECT_EQ(previous, refused);
  EXPECT_TRUE(urls.count(server.Url("/hit/A/0")) && urls.count(server.Url("/hit/A/1")));
  EXPECT_TRUE(urls.count(server.Url("/hit/G/0")) && urls.count(server.Url("/hit/G/1")))
      << "found before the search that did not hear Gamma";
  EXPECT_FALSE(urls.count(server.Url("/hit/G/2"))) << "new indeed";
}

TEST_F(SearchHistoryTest, ThePreviousHitsAreKnownByTheirAddressKeys) {
  // What the New marks compare: the page of a tracker-laden link last time
  // is the same page without it now.
  HttpTestServer server;
  server.Route("/a", Reply(200,
                           "<ul><li><a href=\"/hit/x?utm_source=feed#top\">X</a>"
                           "<p>about x</p></li></ul>"));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  SearchHistory history(path);
  ASSERT_EQ(KeptSearch(history), kDone);
  ASSERT_EQ(KeptSearch(history), kDone);
  std::unordered_set<std::string> keys;
  std::int64_t previous = 0;
  ASSERT_EQ(history.PreviousUrls(keys, previous), kDone);
  EXPECT_EQ(keys.size(), 1u);
  // The set holds keys, not the addresses as found: the query parameter and the fragment are gone,
  // so a lookup has to go through DuplicateUrlKey too.
  EXPECT_TRUE(keys.count(DuplicateUrlKey(server.Url("/hit/x"))));
}

TEST_F(SearchHistoryTest, AStoppedSearchIsKeptAsStopped) {
  HttpTestServer server;
  server.Route("/a", Reply(200, HitsPage("A", 0, 5)));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  // Set before the search because Search() copies it into the run. Indexes start at 0, so the stop
  // comes with the second accepted hit, while the engine's page still has more.
  onHit = [this](const ResultEntry&, int index) {
    if (index == 1) StopSearch(Run());
  };
  SearchHistory history(path);
  ASSERT_EQ(KeptSearch(history), kDone);
  HistorySearch stored;
  ASSERT_EQ(history.store().ReadSearch(history.lastId(), stored), kDone);
  EXPECT_TRUE(stored.stopped);
  EXPECT_EQ(stored.engines[0].ending, "stopped");
  // Compared with the project rather than with a fixed number: what matters is that the history
  // and the results agree on what was accepted.
  EXPECT_EQ(stored.hits.size(), static_cast<std::size_t>(project->results.Count()));
}

TEST_F(SearchHistoryTest, APrivateSearchLeavesNoTrace) {
  HttpTestServer server;
  server.Route("/a", Reply(200, HitsPage("A", 0, 2)));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  SearchHistory history(path);
  // Begin is still called for a private search; it is End that learns of keep being false and
  // refuses. The search itself is unaffected and leaves its two results.
  EXPECT_EQ(KeptSearch(history, false), kRefused);
  EXPECT_EQ(project->results.Count(), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "orvine")) << "not even opened";
}

TEST_F(SearchHistoryTest, AnUnusableHistoryTellsOnceAndTheSearchGoesOn) {
  HttpTestServer server;
  server.Route("/a", Reply(200, HitsPage("A", 0, 2)));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  std::filesystem::create_directories(dir.path() / "orvine");
  // The directory has to be made by hand before this write. 4096 '#' bytes do not start with
  // SQLite's header, so SQLite rejects the file as not a database.
  WriteFileBytes(path, std::string(4096, '#'));
  SearchHistory history(path);
  EXPECT_EQ(KeptSearch(history), kFailed);
  EXPECT_EQ(project->results.Count(), 2);
  EXPECT_EQ(history.TakeWarning(),
            "History is not being kept: the history file is damaged (journal mode: file is not a "
            "database).");
  // The second search fails to be kept just as the first did, but adds no second warning.
  EXPECT_EQ(KeptSearch(history), kFailed);
  EXPECT_EQ(project->results.Count(), 2);
  EXPECT_EQ(history.TakeWarning(), "") << "told once";
  EXPECT_EQ(ReadFileBytes(path), std::string(4096, '#')) << "the file is left as it was";
}

TEST_F(SearchHistoryTest, AHitFoundByTwoEnginesIsKeptWithBoth) {
  HttpTestServer server;
  server.Route("/a", Reply(200, HitsPage("A", 0, 1)));
  // The same page as Alpha's, tag "A" included, so that both engines link to the same address;
  // with a tag of its own, Beta would bring a different hit.
  server.Route("/b", Reply(200, HitsPage("A", 0, 1)));
  AddEngine("Alpha", server.Url("/a?q=__QUERY__"));
  AddEngine("Beta", server.Url("/b?q=__QUERY__"));
  project->duplicateMode = kRemoveDuplicateUrl;
  SearchHistory history(path);
  ASSERT_EQ(KeptSearch(history), kDone);
  HistorySearch stored;
  ASSERT_EQ(history.store().ReadSearch(history.lastId(), stored), kDone);
  ASSERT_EQ(stored.hits.size(), 1u);
  const std::vector<HistoryHitEngine>& by = stored.hits[0].engines;
  ASSERT_EQ(by.size(), 2u);
  // The one that delivered it knows its place, and so does the other, that
  // is credited with it: both ranked it first.
  EXPECT_EQ(by[0].position, 0);
  EXPECT_EQ(by[1].position, 0);
  // Either engine may answer first, so the test does not expect a fixed order, only that the two
  // names differ.
  EXPECT_NE(by[0].engine, by[1].engine);
}

}  // namespace
}  // namespace orvine::test
