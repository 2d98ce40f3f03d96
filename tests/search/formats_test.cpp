// An engine that serves two markups reads each page with the pattern that
// finds its hits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "search/harvest.h"
#include "search/search_run.h"

namespace orvine {
namespace {

constexpr const char* kDefinition =
    "[Two Markups]\n"
    "FORMAT=<div class=\"old\"><a href=\"__URL__\">__TITLE__</a>\n"
    "FORMAT=<article data-kind=\"web\"><h2>__TITLE__</h2><a href=\"__URL__\"\n";

std::string OldItem(int i) {
  return "<div class=\"old\"><a href=\"/o" + std::to_string(i) + "\">Old " + std::to_string(i) +
         "</a></div>\n";
}
std::string NewItem(int i) {
  return "<article data-kind=\"web\"><h2>New " + std::to_string(i) + "</h2><a href=\"/n" +
         std::to_string(i) + "\">x</a></article>\n";
}

std::vector<std::string> Titles(const std::string& page) {
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(engines, kDefinition);
  EXPECT_EQ(engines.At(0)->alternateFormats.size(), 1u);
  EngineRequest request;
  request.address = "http://two.example/s";
  const UnfilteredPage read = ReadPageUnfiltered(page, *engines.At(0), request);
  std::vector<std::string> titles;
  for (const ResultEntry& hit : read.hits) titles.emplace_back(hit.title());
  return titles;
}

TEST(Formats, EachPageIsReadWithThePatternThatFindsItsHits) {
  struct Case {
    const char* what;
    std::string page;
    std::vector<std::string> titles;
  };
  std::string manyNew = "<html>" + std::string(30000, ' ');  // the hits begin pieces later
  for (int i = 0; i < 400; ++i) manyNew += NewItem(i);
  std::vector<std::string> manyTitles;
  for (int i = 0; i < 400; ++i) manyTitles.push_back("New " + std::to_string(i));
  const std::vector<Case> cases = {
      {"the first markup", "<html>" + OldItem(1) + OldItem(2), {"Old 1", "Old 2"}},
      {"the second markup", "<html>" + NewItem(1) + NewItem(2), {"New 1", "New 2"}},
      // Tried in order: the first that finds a hit reads the whole page,
      // and the other one's blocks (a box the page also holds) are no hits.
      {"the first in order wins on a page where both find hits",
       "<html>" + OldItem(1) + NewItem(5) + OldItem(2),
       {"Old 1", "Old 2"}},
      {"a page read in many pieces", manyNew, manyTitles},
      {"neither markup", "<html><p>nothing</p>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Titles(c.page), c.titles) << c.what;
}

}  // namespace
}  // namespace orvine
