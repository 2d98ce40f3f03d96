// What a front end's start command relies on: preparing the project, merge
// with duplicate detection over the kept entries, and finishing; the stored
// page names and the busy animation's walk.
#include <string>
#include <vector>

#include "search/stored_pages.h"
#include "search_fixture.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

using SessionTest = SearchTest;

void AddResult(SearchProject& project, const std::string& title, const std::string& url) {
  ResultEntry entry = CreateResultEntry();
  entry.SetTitle(title);
  entry.SetUrl(url);
  entry.SetEngine("Old");
  project.results.Append(CopyResultEntry(entry));
}

TEST_F(SessionTest, MergeKeepsTheOldEntriesAndCountsThemAsSeen) {
  HttpTestServer server;
  const std::string page =
      "<li><a href=\"/kept\">New title</a><p>x</p></li>"
      "<li><a href=\"/fresh\">Fresh</a><p>y</p></li>";
  server.Route("/search", Reply(200, page));
  struct Case {
    int merge;
    std::vector<std::string> urls;  // the results after the search, in order
  };
  const std::vector<Case> cases = {
      {1, {server.Url("/old"), server.Url("/kept"), server.Url("/fresh")}},
      {0, {server.Url("/kept"), server.Url("/fresh")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.merge);
    project = CreateProject();
    project->query = "cats";
    project->duplicateMode = kRemoveDuplicateUrl;
    project->merge = static_cast<std::uint8_t>(c.merge);
    AddResult(*project, "Old", server.Url("/old"));
    AddResult(*project, "Kept", server.Url("/kept"));
    engines.Clear();
    hits.clear();
    AddEngine("E", server.Url("/search?q=__QUERY__"));
    ASSERT_EQ(Search(), kDone);

    std::vector<std::string> urls;
    for (const auto& entry : project->results) urls.emplace_back(entry->url());
    EXPECT_EQ(urls, c.urls);
    // The new hits came with their indexes in the list.
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.back().index, project->results.Count() - 1);
    EXPECT_EQ(Run().duplicates.byUrl, nullptr);  // detection ended
  }
}

// What a search counts per engine is its own: a second search of the same
// catalogue (merged, so the first one's entries stay) numbers from 0 again
// and counts only its own hits against the per-engine limit.
TEST_F(SessionTest, EverySearchCountsAndNumbersEachEngineAfresh) {
  HttpTestServer server;
  server.Route("/search", Reply(200, HitsPage("E", 0, 3)));
  AddEngine("E", server.Url("/search?q=__QUERY__"));
  project->merge = 1;
  preferences.maxHitsPerEngine = 4;
  for (int search = 0; search < 2; ++search) {
    SCOPED_TRACE(search);
    hits.clear();
    ASSERT_EQ(Search(), kDone);
    ASSERT_EQ(hits.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(hits[i].position, i);
    EXPECT_EQ(Account("E")->hits, 3);
    EXPECT_EQ(Ending("E"), "done");
  }
  EXPECT_EQ(project->results.Count(), 6);
}

TEST_F(SessionTest, EmptyQueryChangesNothing) {
  AddResult(*project, "Old", "http://old.example/");
  project->query = "";
  AddEngine("E", "http://127.0.0.1:1/search?q=__QUERY__");
  SetNetStop(true);
  EXPECT_EQ(Search(), kRefused);
  EXPECT_FALSE(IsNetStopped());
  EXPECT_EQ(project->results.Count(), 1);
  EXPECT_EQ(preferences.recentQueries.Count(), 0);
  EXPECT_FALSE(modified);
  EXPECT_EQ(Run().running, 0);
}

TEST_F(SessionTest, PrepareRecordsTheQueryAndStartsDetection) {
  preferences.recentQueries.Add("dogs");
  AddResult(*project, "Old", "http://old.example/");
  project->merge = 1;
  project->duplicateMode = kRemoveDuplicateUrl;
  ASSERT_EQ(PrepareSearch(*project, preferences, &modified), kDone);
  orvine::Search search(*project, engines, preferences);
  EXPECT_EQ(search.run().running, 1);
  EXPECT_TRUE(modified);
  ASSERT_EQ(preferences.recentQueries.Count(), 2);
  EXPECT_EQ(*preferences.recentQueries.At(0), "cats");
  ResultEntry again = CreateResultEntry();
  again.SetUrl("http://old.example/");
  EXPECT_TRUE(IsDuplicate(search.duplicates(), again, kRemoveDuplicateUrl));
  // No engine to ask: the first step ends it, and its detection with it.
  EXPECT_TRUE(search.Step());
  EXPECT_FALSE(IsDuplicate(search.duplicates(), again, kRemoveDuplicateUrl));
}

TEST(StoredPagesTest, PathsLieInTheSearchDirectoryOfTheProgramDirectory) {
  TempDir home;
  ProgramHome programHome(home.path().string());
  SearchEngine engine;
  engine.file = "ab";
  std::string path;
  ASSERT_EQ(StoredPagePath(path, engine, 0), kDone);
  EXPECT_EQ(path, home.File("search/ab0.htm"));
  ASSERT_EQ(StoredPagePath(path, engine, 12), kDone);
  EXPECT_EQ(path, home.File("search/ab12.htm"));
  ASSERT_EQ(StoredPageDirectory(path), kDone);
  EXPECT_EQ(path, home.File("search"));
}

TEST(StoredPagesTest, PathThatWouldBeCutIsNotUsed) {
  // A program directory of 249 characters leaves no room for "/search" in
  // capture mode's 256 and none for a long stem in 260.
  std::string deep = "/" + std::string(248, 'd');
  ProgramHome programHome(deep);
  std::string path = "x";
  EXPECT_EQ(StoredPageDirectory(path, kStoredDirectoryCaptureCapacity), kFailed);
  EXPECT_EQ(path, "");
  ASSERT_EQ(StoredPageDirectory(path, kStoredPathCapacity), kDone);
  SearchEngine engine;
  engine.file = "toolong";
  EXPECT_EQ(StoredPagePath(path, engine, 1), kFailed);
  engine.file = "a";
  EXPECT_EQ(StoredPagePath(path, engine, 1), kDone);
}

}  // namespace
}  // namespace orvine::test
