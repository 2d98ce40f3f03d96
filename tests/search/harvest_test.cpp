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
  void SearchPage(const std::string& page, const std::string& format = std::string(kHitFormat)) {
    if (GetParam() == SearchMode::kReplay) {
      std::filesystem::create_directories(home.path() / "search");
      WriteFileBytes(home.path() / "search" / "pg1.htm", page);
      AddEngine("Pg", "http://127.0.0.1/search?q=__QUERY__", "", {}, 0, "pg").format = format;
    } else {
      server.Route("/search", Reply(200, page).SplitAt({3000, 9000, 14000, 21000}, 5));
      AddEngine("Pg", server.Url("/search?q=__QUERY__")).format = format;
    }
    preferences.maxHitsPerEngine = 1000;
    preferences.maxHitsTotal = 1000;
    ASSERT_EQ(Search(GetParam()), kDone);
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
  ASSERT_EQ(Search(GetParam()), kDone);
  if (GetParam() == SearchMode::kReplay) {
    // Only the stored first page is replayed.
    EXPECT_EQ(hits.size(), 1u);
  } else {
    ASSERT_EQ(server.RequestCount(), 2);
    EXPECT_EQ(server.Requests()[1].target, "/next?s=two");
    EXPECT_EQ(hits.size(), 2u);
  }
}

TEST_P(HarvestTest, APlaceWhoseCaptureFailsGivesNoHitAndThePageGoesOn) {
  // Items whose link is longer than any value may be: their URL capture
  // fails. One opens the page, two lie in its last piece, where the final
  // pass reads; the hits around them, in every piece, still count.
  auto longLink = [] {
    return "<li><a href=\"/" + std::string(4200, 'l') + "\">Long</a><p>x</p></li>\n";
  };
  std::string page = "<ul>\n" + longLink();
  int n = 0;
  for (; n < 300; ++n) page += OneHit(n) + "\n";
  page += longLink();
  for (int end = n + 10; n < end; ++n) page += OneHit(n) + "\n";
  page += longLink();
  for (int end = n + 10; n < end; ++n) page += OneHit(n) + "\n";
  ASSERT_GT(page.size(), 2u * kPageBufferCapacity);
  SearchPage(page);
  ASSERT_EQ(hits.size(), 320u);
  for (int i = 0; i < 320; ++i) EXPECT_EQ(hits[i].title, "Hit " + std::to_string(i));
}

TEST_P(HarvestTest, AHitWithoutAUrlIsNotTakenOneWithoutATitleIs) {
  // Title first: the second item matches only partly (its link never
  // ends within the longest value), the third has an empty title.
  const std::string format = "<h3>__TITLE__</h3><a href=\"__URL__\">";
  std::string page = "<h3>One</h3><a href=\"/1\">\n";
  page += "<h3>Two</h3><a href=\"" + std::string(1200, 'x') + "\n";
  page += "<h3></h3><a href=\"/3\">\n";
  page += "<h3>Four</h3><a href=\"/4\">\n";
  SearchPage(page, format);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].title, "One");
  EXPECT_EQ(hits[1].title, "");
  EXPECT_NE(hits[1].url.find("/3"), std::string::npos);
  EXPECT_EQ(hits[2].title, "Four");
  for (const SeenHit& hit : hits) EXPECT_FALSE(hit.url.empty());
  // Positions count only the hits taken.
  EXPECT_EQ(hits[2].position, 2);
  EXPECT_EQ(Account("Pg")->hits, 3);
}

INSTANTIATE_TEST_SUITE_P(LiveAndReplayed, HarvestTest,
                         ::testing::Values(SearchMode::kNormal, SearchMode::kReplay),
                         [](const auto& info) {
                           return info.param == SearchMode::kNormal ? "Live" : "Replayed";
                         });

// A hit that ends within the first bytes of a full buffer leaves almost all
// of it carried, and the converted text's next character (more bytes than
// the page had) may not fit in what is left: the reading must make room and
// go on, not leave the rest of the page unread.
TEST(PageReaderRoom, AFullBufferWithNoRoomForTheNextCharacterReadsOn) {
  struct Case {
    const char* what;
    const char* contentType;
    std::string filler;  // page bytes of one character of 3 UTF-8 bytes
  };
  const Case cases[] = {
      {"Windows-1252: one byte gives three", "text/html; charset=windows-1252", "\x80"},
      {"GBK: two bytes give three", "text/html; charset=GBK", "\xd6\xd0"},
      {"UTF-8: as many bytes as before, the buffer as full", "text/html; charset=utf-8",
       "\xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = CreateEngine();
    engine->name = "R";
    // The first hit ends in front of its "b", at byte 2 of the buffer.
    engine->format = "a__URL__b";
    std::string filler;
    while (filler.size() < 20000) filler += c.filler;
    const std::string page = "axb" + filler + "ayb" + filler + "azb";
    EngineRequest request;
    request.address = "http://h.example/s";
    UnfilteredPage read = ReadPageUnfiltered(page, *engine, request, false, c.contentType);
    std::vector<std::string> urls;
    for (const ResultEntry& hit : read.hits) urls.emplace_back(hit.url());
    EXPECT_EQ(urls, (std::vector<std::string>{"http://h.example/x", "http://h.example/y",
                                              "http://h.example/z"}));
  }
}

// The text of a page is cleaned on its way into the buffer when it passes
// through the decoder untouched, and cleaned where it lies when it was
// converted (a character cut by a piece, a page that is not UTF-8). Passes
// fill the buffer however the page was cut into pieces, so every cut must
// give the same hits at the same places: a line break next to a tag or a
// character split at any offset of the pieces included.
struct ReadPlaces {
  std::vector<std::string> hits;  // title, URL and description of each hit
  std::vector<std::size_t> offsets;
};

ReadPlaces ReadInPieces(const std::string& page, const SearchEngine& engine,
                        const std::vector<std::size_t>& cuts) {
  std::unique_ptr<SearchProject> project = CreateProject();
  project->duplicateMode = kKeepDuplicates;
  project->filterMode = kFilterNone;
  Preferences preferences;
  preferences.maxHitsPerEngine = 10000;
  preferences.maxHitsTotal = 10000;
  EngineList none(kEngineListCapacity, kEngineListGrowth);
  SearchRun run;
  run.running = true;
  run.project = project.get();
  run.engines = &none;
  run.preferences = &preferences;
  EngineTally tally;
  EngineRequest request;
  request.address = "http://h.example/s";
  std::vector<char> buffer(kPageBufferCapacity + kPageBufferSpare);
  ReadPlaces read;
  PageReader reader;
  reader.Start(buffer.data(), kPageBufferCapacity, engine, tally, request, run);
  reader.onPlace = [&read](const HitPlace& place) {
    read.offsets.push_back(place.offset);
    if (place.outcome == HitPlace::kHit)
      read.hits.push_back(std::string(place.entry.title()) + "|" + std::string(place.entry.url()) +
                          "|" + std::string(place.entry.description()));
  };
  // Each piece in a buffer of its own that is overwritten once it was read,
  // as a receive reuses its space.
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    cut = std::min(cut, page.size());
    std::string piece = page.substr(from, cut - from);
    reader.AddBytes(piece);
    piece.assign(piece.size(), '#');
    from = cut;
  }
  reader.AddBytes(page.substr(from));
  reader.Finish();
  return read;
}

TEST(PageReaderCleaning, EveryCutOfThePiecesGivesTheSameHitsAtTheSamePlaces) {
  auto engine = CreateEngine();
  engine->name = "C";
  // Matches only where the line breaks between the tags are gone.
  engine->format = "<li><a href=\"__URL__\">__TITLE__</a><p>__PREVIEW__</p></li>";
  std::string utf8 = "<html>\n<ul>\n";
  std::size_t count = 0;
  for (int i = 0; utf8.size() < 26000; ++i, ++count)
    utf8 += "<li>\r\n\t<a href=\"/h/" + std::to_string(i) + "\">T\xc3\xaftle \xe2\x82\xac" +
            std::to_string(i) + "</a>\n<p>d\xc3\xa9scription \xf0\x9f\x90\x88 " +
            std::string(static_cast<std::size_t>(i * 13 % 50), 'd') + "</p>\n\n</li>\n";
  utf8 += "</ul>\n</html>\n";
  // Not UTF-8 from the second hit on: read as Windows-1252 from there, so
  // the rest of the page is converted text.
  std::string mixed = utf8;
  mixed.insert(mixed.find("<li>", mixed.find("<li>") + 1) + 4, "\xe9");
  struct Case {
    const char* what;
    const std::string* page;
    std::size_t hits;
  };
  // The hit the stray byte spoils is no hit; every other one is read, so no
  // line break next to a tag stayed.
  const Case cases[] = {{"UTF-8", &utf8, count}, {"UTF-8, then Windows-1252", &mixed, count - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadPlaces whole = ReadInPieces(*c.page, *engine, {});
    ASSERT_EQ(whole.hits.size(), c.hits);
    EXPECT_EQ(whole.hits.front(),
              "T\xc3\xaftle \xe2\x82\xac"
              "0|http://h.example/h/0|d\xc3\xa9scription \xf0\x9f\x90\x88");
    // Cuts at every offset of the first hits (inside each multi-byte
    // character and line-break run), then in pieces of odd lengths.
    for (std::size_t first = 1; first < 400; ++first) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = first; at < c.page->size(); at += 1 + (at * 7919) % 4093)
        cuts.push_back(at);
      const ReadPlaces cut = ReadInPieces(*c.page, *engine, cuts);
      ASSERT_EQ(cut.hits, whole.hits) << "first cut " << first;
      ASSERT_EQ(cut.offsets, whole.offsets) << "first cut " << first;
    }
  }
}

// A next-page variable wherever it lies on a long page: also across the
// points where a pass stops mining (half the buffer) and where a piece ends.
// A page of 30000 bytes without hits is read in passes whose halves fall at
// 4999, 9998, 14997, ... and whose pieces end 5000 bytes behind them.
class NextPageVariableTest : public SearchTest {
 protected:
  static std::string PageWithVariableAt(std::size_t offset, std::size_t size = 30000) {
    std::string page(size, 'z');
    const std::string variable = "<input type=\"hidden\" name=\"s\" value=\"two\">";
    page.replace(offset, variable.size(), variable);
    return page;
  }
  static constexpr char kVariable[] = "<input type=\"hidden\" name=\"s\" value=\"__S__\">";
};

TEST_F(NextPageVariableTest, ASearchPagesOnWhereverTheVariableLies) {
  std::vector<std::size_t> offsets;
  for (std::size_t limit : {4999u, 9998u, 9999u, 14997u, 19996u, 24995u})
    for (std::size_t before : {41u, 39u, 30u, 20u, 10u, 1u, 0u}) offsets.push_back(limit - before);
  offsets.push_back(30000 - 42);  // the very end
  for (std::size_t offset : offsets) {
    SCOPED_TRACE("variable at " + std::to_string(offset));
    HttpTestServer server;
    server.Route("/search", Reply(200, PageWithVariableAt(offset)));
    server.Route("/next", Reply(200, HitsPage("N", 0, 1)));
    engines.Clear();
    hits.clear();
    AddEngine("V", server.Url("/search?q=__QUERY__"), "/next?s=__S__", {kVariable});
    ASSERT_EQ(Search(), kDone);
    ASSERT_EQ(server.RequestCount(), 2);
    EXPECT_EQ(server.Requests()[1].target, "/next?s=two");
    EXPECT_EQ(hits.size(), 1u);
  }
}

TEST_F(NextPageVariableTest, EveryOffsetOfAPageWithHitsKeepsTheNextPage) {
  // Hits move the points where passes stop; every 7th offset of a dense
  // page is tried through the reading a search uses.
  auto engine = CreateEngine();
  engine->name = "V";
  engine->format = std::string(kHitFormat);
  engine->more = "/next?s=__S__";
  auto variable = std::make_unique<PageVariable>();
  variable->pattern = kVariable;
  engine->variables.Append(std::move(variable));
  std::string hitsPage;
  for (int i = 0; hitsPage.size() < 30000; ++i)
    hitsPage += "<li><a href=\"/h/" + std::to_string(i) + "\">H</a><p>" +
                std::string(static_cast<std::size_t>(i * 37 % 300), 'd') + "</p></li>";
  int lost = 0;
  for (std::size_t offset = 0; offset < 30000; offset += 7) {
    // Between two hits, so that no hit is spoilt.
    std::size_t at = hitsPage.find("<li>", offset);
    if (at == std::string::npos) break;
    std::string page = hitsPage;
    page.insert(at, "<input type=\"hidden\" name=\"s\" value=\"two\">");
    EngineRequest request;
    request.address = "http://h.example/search";
    UnfilteredPage read = ReadPageUnfiltered(page, *engine, request);
    if (!read.nextPage || request.parameters != "s=two") ++lost;
  }
  EXPECT_EQ(lost, 0);
}

TEST_F(NextPageVariableTest, LinksBehindTheVariablesResolveAgainstThePageItself) {
  // The next page lies in another folder; composing its request must not
  // move the address the rest of this page resolves against.
  auto engine = CreateEngine();
  engine->format = std::string(kHitFormat);
  engine->more = "/other/folder/next?s=__S__";
  auto variable = std::make_unique<PageVariable>();
  variable->pattern = kVariable;
  engine->variables.Append(std::move(variable));
  const std::string page = "<input type=\"hidden\" name=\"s\" value=\"two\">" +
                           std::string(12000, 'z') +
                           "<li><a href=\"rel.html\">Relative</a><p>d</p></li>";
  EngineRequest request;
  request.address = "http://h.example/search/page";
  UnfilteredPage read = ReadPageUnfiltered(page, *engine, request);
  ASSERT_EQ(read.hits.size(), 1u);
  EXPECT_EQ(read.hits[0].url(), "http://h.example/search/rel.html");
  EXPECT_TRUE(read.nextPage);
  EXPECT_EQ(request.address, "http://h.example/other/folder/next");
}

}  // namespace
}  // namespace orvine::test
