// Pages longer than one 10000-byte piece, received live and replayed from
// a stored file: every hit is found exactly once, whole, wherever the piece
// boundaries fall.
#include <string>
#include <vector>

#include "search/harvest.h"
#include "search/stored_pages.h"
#include "search_fixture.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

class HarvestTest : public SearchTest, public ::testing::WithParamInterface<SearchMode> {
 protected:
  // Serves page to a live engine or stores it as the engine's first page,
  // then searches.
  void SearchPage(const std::string& page) {
    if (GetParam() == SearchMode::kReplay) {
      std::filesystem::create_directories(home.path() / "search");
      WriteFileBytes(home.path() / "search" / "pg1.htm", page);
      AddEngine("Pg", "http://127.0.0.1/search?q=__QUERY__", "", {}, 0, "pg");
    } else {
      server.Route("/search", Reply(200, page).SplitAt({3000, 9000, 14000, 21000}, 5));
      AddEngine("Pg", server.Url("/search?q=__QUERY__"));
    }
    preferences.maxHitsPerEngine = 1000;
    preferences.maxHitsTotal = 1000;
    ASSERT_EQ(Search(GetParam()), 1);
  }

  TempDir home;
  ProgramHome programHome{home.path().string()};
  HttpTestServer server;
};

std::string OneHit(int i, int descriptionLength = 20) {
  std::string n = std::to_string(i);
  return "<li><a href=\"/hit/" + n + "\">Hit " + n + "</a><p>" +
         std::string(static_cast<std::size_t>(descriptionLength), 'd') + "</p></li>";
}

TEST_P(HarvestTest, HitStraddlingThePieceBoundaryIsFoundOnceAndWhole) {
  // The first piece ends at byte 9999; the second hit starts 40 bytes
  // before that, far behind the first half.
  std::string page = OneHit(0);
  page += std::string(9959 - page.size(), 'x');
  page += OneHit(1, 300);
  page += std::string(5000, 'y');
  page += OneHit(2);
  SearchPage(page);

  ASSERT_EQ(hits.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(hits[i].title, "Hit " + std::to_string(i));
    EXPECT_EQ(hits[i].url, "http://127.0.0.1" +
                               std::string(GetParam() == SearchMode::kReplay
                                               ? ""
                                               : ":" + std::to_string(server.port())) +
                               "/hit/" + std::to_string(i));
  }
  EXPECT_EQ(hits[1].description, std::string(300, 'd'));
}

TEST_P(HarvestTest, DensePageOfManyPiecesGivesEveryHitOnceInOrder) {
  std::string page = "<html>\n<ul>\n";
  for (int i = 0; i < 400; ++i) page += OneHit(i, i % 97) + "\n";
  page += "</ul>\n</html>\n";
  ASSERT_GT(page.size(), 3u * kPageBufferCapacity);
  SearchPage(page);

  ASSERT_EQ(hits.size(), 400u);
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(hits[i].title, "Hit " + std::to_string(i));
    EXPECT_EQ(hits[i].description, std::string(static_cast<std::size_t>(i % 97), 'd'));
    EXPECT_EQ(hits[i].position, i);
  }
}

TEST_P(HarvestTest, NextPageVariableBehindTheLastHitIsFoundInTheFinalPass) {
  std::string page =
      OneHit(0) + std::string(12000, 'z') + "<input type=\"hidden\" name=\"s\" value=\"two\">";
  if (GetParam() == SearchMode::kReplay) {
    std::filesystem::create_directories(home.path() / "search");
    WriteFileBytes(home.path() / "search" / "pg1.htm", page);
    AddEngine("Pg", "http://127.0.0.1/search?q=__QUERY__", "/next?s=__S__",
              {"<input type=\"hidden\" name=\"s\" value=\"__S__\">"}, 0, "pg");
  } else {
    server.Route("/search", Reply(200, page));
    server.Route("/next", Reply(200, OneHit(1)));
    AddEngine("Pg", server.Url("/search?q=__QUERY__"), "/next?s=__S__",
              {"<input type=\"hidden\" name=\"s\" value=\"__S__\">"});
  }
  ASSERT_EQ(Search(GetParam()), 1);
  if (GetParam() == SearchMode::kReplay) {
    // Only the stored first page is replayed.
    EXPECT_EQ(hits.size(), 1u);
  } else {
    ASSERT_EQ(server.RequestCount(), 2);
    EXPECT_EQ(server.Requests()[1].target, "/next?s=two");
    EXPECT_EQ(hits.size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(LiveAndReplayed, HarvestTest,
                         ::testing::Values(SearchMode::kNormal, SearchMode::kReplay),
                         [](const auto& info) {
                           return info.param == SearchMode::kNormal ? "Live" : "Replayed";
                         });

}  // namespace
}  // namespace orvine::test
