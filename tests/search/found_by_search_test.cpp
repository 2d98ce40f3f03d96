// A search of eight loopback engines whose hits overlap: each page is listed
// once with every engine that found it, and the relevance order puts the
// pages most engines agree on first.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "search_fixture.h"
#include "store/project_file.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

using FoundBySearchTest = SearchTest;

constexpr int kEngines = 8;

std::string EngineName(int i) {
  return "E" + std::to_string(i);
}

// Engine i writes the shared pages in its own way: the same page over
// https, with a tracking parameter and a fragment and an upper-case host,
// or with the default port.
std::string PageAddress(int engine, int page) {
  const std::string p = "/p" + std::to_string(page);
  switch (engine % 4) {
    case 0:
      return "http://pages.example" + p;
    case 1:
      return "https://pages.example" + p;
    case 2:
      return "http://PAGES.example" + p + "?utm_source=e" + std::to_string(engine) + "#top";
    default:
      return "http://pages.example:80" + p;
  }
}

// Engine i: a page of its own first, then the shared pages 0 .. 7 - i, so
// page k is found by 8 - k engines, each ranking it (k + 2)th.
std::string ResultPage(int engine) {
  std::string page = "<html><body><ul>\n";
  auto add = [&](const std::string& url, const std::string& title) {
    page += "<li><a href=\"" + url + "\">" + title + "</a><p>about " + title + "</p></li>\n";
  };
  add("http://solo.example/" + EngineName(engine), "Solo " + EngineName(engine));
  for (int k = 0; k <= kEngines - 1 - engine; ++k)
    add(PageAddress(engine, k), "Page " + std::to_string(k) + " by " + EngineName(engine));
  return page + "</ul></body></html>\n";
}

TEST_F(FoundBySearchTest, OverlappingEnginesListEachPageOnceAndRelevanceRanksAgreementFirst) {
  project->duplicateMode = kRemoveDuplicateTitleOrUrl;
  std::array<HttpTestServer, kEngines> servers;
  for (int i = 0; i < kEngines; ++i) {
    servers[i].Route("/search", Reply(200, ResultPage(i)));
    AddEngine(EngineName(i), servers[i].Url("/search?q=__QUERY__"));
  }
  std::vector<int> credited;
  onCredit = [&](const ResultEntry&, int index) { credited.push_back(index); };
  ASSERT_EQ(Search(), kDone);

  // Eight pages of their own and the eight shared pages, each once.
  ASSERT_EQ(project->results.Count(), 16);
  EXPECT_EQ(hits.size(), 16u);
  // Every engine found page 0: seven credits for it, 28 in all.
  EXPECT_EQ(credited.size(), 28u);
  for (int k = 0; k < kEngines; ++k) {
    const std::string path = "/p" + std::to_string(k);
    std::vector<const ResultEntry*> found;
    for (const auto& entry : project->results)
      if (DuplicateUrlKey(entry->url()) == "http://pages.example" + path)
        found.push_back(entry.get());
    ASSERT_EQ(found.size(), 1u) << path;
    const ResultEntry& hit = *found[0];
    std::set<std::string> expected;
    for (int i = 0; i <= kEngines - 1 - k; ++i) expected.insert(EngineName(i));
    const std::vector<std::string> names = hit.foundBy();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << path;
    EXPECT_EQ(FoundCount(hit), kEngines - k);
    EXPECT_EQ(hit.engine(), FoundByText(hit.foundBy()));
    // Found over https by engine 1 whenever it found the page at all.
    EXPECT_EQ(hit.url(), k <= 6 ? "https://pages.example" + path : "http://pages.example" + path);
  }

  ASSERT_EQ(SortResults(*project, kSortByRelevance), kDone);
  std::vector<std::string> order;
  for (const auto& entry : project->results)
    order.emplace_back(entry->title().substr(0, entry->title().find(" by ")));
  // Page k weighs (8 - k) / (k + 2); page 3 and the pages of one engine
  // weigh 1, and the count puts page 3 first.
  const std::vector<std::string> head = {"Page 0", "Page 1", "Page 2", "Page 3"};
  const std::vector<std::string> tail = {"Page 4", "Page 5", "Page 6", "Page 7"};
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4), head);
  EXPECT_EQ(std::vector<std::string>(order.end() - 4, order.end()), tail);
  for (int i = 4; i < 12; ++i) EXPECT_EQ(order[i].substr(0, 5), "Solo ") << i;
}

// A hit from three engines, saved; the saved project merged into a search
// of a fourth engine that finds the same page: it stays one hit, now of four.
TEST_F(FoundBySearchTest, AMergedSavedHitIsCreditedByTheNextSearch) {
  project->duplicateMode = kRemoveDuplicateUrl;
  std::array<HttpTestServer, 4> servers;
  for (int i = 0; i < 4; ++i) {
    servers[i].Route("/search", Reply(200, ResultPage(i)));
    AddEngine(EngineName(i), servers[i].Url("/search?q=__QUERY__"));
  }
  engines.At(3)->enabled = 0;
  ASSERT_EQ(Search(), kDone);
  TempDir dir;
  ASSERT_EQ(WriteProject(dir.File("p.orv"), *project), kDone);

  project = CreateProject();
  ASSERT_EQ(ReadProject(dir.File("p.orv"), *project), kDone);
  project->merge = 1;
  for (int i = 0; i < 4; ++i) engines.At(i)->enabled = i == 3 ? 1 : 0;
  hits.clear();
  ASSERT_EQ(Search(), kDone);
  // Engine 3 found its own page and pages 0 to 4; only its own is new.
  EXPECT_EQ(hits.size(), 1u);
  const ResultEntry* page0 = nullptr;
  for (const auto& entry : project->results)
    if (DuplicateUrlKey(entry->url()) == "http://pages.example/p0") page0 = entry.get();
  ASSERT_NE(page0, nullptr);
  EXPECT_EQ(FoundCount(*page0), 4);
  EXPECT_EQ(page0->foundBy().back(), "E3");
  EXPECT_EQ(page0->engine(), FoundByText(page0->foundBy()));
  EXPECT_EQ(RelevanceUnits(*page0), 2000);  // four engines, each ranking it second
}

}  // namespace
}  // namespace orvine::test
