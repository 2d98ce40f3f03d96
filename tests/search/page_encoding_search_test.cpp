// Result pages in other encodings than UTF-8, received live, captured and
// replayed: the hits come out in UTF-8, whole, also where a character is cut
// by the end of a 10000-byte piece.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "search_fixture.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

namespace fs = std::filesystem;

std::string ReadData(const std::string& name) {
  return ReadFileBytes(fs::path(ORVINE_TEST_DATA_DIR) / "encoding" / name);
}

struct Expected {
  std::string title, description, url;
};

// The page's hits as a browser shows them: title, description, address,
// tab-separated, one hit a line.
std::vector<Expected> ExpectedHits(const std::string& name) {
  std::vector<Expected> out;
  std::istringstream lines(ReadData(name));
  std::string line;
  while (std::getline(lines, line)) {
    Expected e;
    std::istringstream fields(line);
    std::getline(fields, e.title, '\t');
    std::getline(fields, e.description, '\t');
    std::getline(fields, e.url, '\t');
    out.push_back(e);
  }
  return out;
}

// The page with ASCII filler inserted in front of its list, so that byte
// `at` (counted from 0) is the first byte of the first two-byte character of
// the first title: a piece that ends at `at + 1` cuts that character.
std::string WithCharacterAt(const std::string& page, std::size_t at) {
  const std::size_t list = page.find("<ul>");
  std::size_t first = page.find("\">", list) + 2;
  const std::string filler = "<!--" + std::string(at - first - 7, '-') + "-->";
  return page.substr(0, list) + filler + page.substr(list);
}

class PageEncodingSearchTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    preferences.maxHitsPerEngine = 100;
    preferences.maxHitsTotal = 100;
  }
  void ExpectHits(const std::vector<Expected>& expected) {
    ASSERT_EQ(hits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(hits[i].title, expected[i].title) << i;
      EXPECT_EQ(hits[i].description, expected[i].description) << i;
      // The page links to paths of the engine's own server.
      const std::string path = expected[i].url.substr(expected[i].url.find("/", 8));
      EXPECT_EQ(hits[i].url.substr(hits[i].url.find("/", 8)), path) << i;
    }
  }
  fs::path Stored(const std::string& name) const { return home.path() / "search" / name; }
  // The same hits searched live, captured (the stored page is the bytes as
  // received, `page`) and replayed from the stored page; the engine's
  // address is left pointing nowhere for the replay.
  void ExpectSameHitsLiveCapturedAndReplayed(SearchEngine& engine, const std::string& page,
                                             const std::vector<Expected>& expected) {
    ASSERT_EQ(Search(SearchMode::kNormal), kDone);
    ExpectHits(expected);
    hits.clear();
    ASSERT_EQ(Search(SearchMode::kCapture), kDone);
    ExpectHits(expected);
    EXPECT_EQ(ReadFileBytes(Stored("zh1.htm")), page);
    hits.clear();
    engine.action = "http://127.0.0.1/search?q=__QUERY__";
    ASSERT_EQ(Search(SearchMode::kReplay), kDone);
    ExpectHits(expected);
  }

  TempDir home;
  ProgramHome programHome{home.path().string()};
  HttpTestServer server;
};

TEST_F(PageEncodingSearchTest, GbkPageDeclaredInItsHeadLiveCapturedAndReplayed) {
  // The first piece a search reads is 9999 bytes: it ends after the first
  // byte of a character.
  const std::string page = WithCharacterAt(ReadData("wiki_zh_gbk.htm"), kPageBufferCapacity - 2);
  ASSERT_GE(static_cast<unsigned char>(page[kPageBufferCapacity - 2]), 0x81);
  const std::vector<Expected> expected = ExpectedHits("wiki_zh_gbk.txt");
  ScriptedResponse reply = Reply(200, page, {"Content-Type: text/html"});
  const std::size_t header = reply.Bytes().size() - page.size();
  server.Route("/search", reply.SplitAt({header + 1000, header + kPageBufferCapacity - 1,
                                         header + kPageBufferCapacity + 1},
                                        5));
  server.Route("/", Reply(200, "home"));
  SearchEngine& engine = AddEngine("Zh", server.Url("/search?q=__QUERY__"), "", {}, 0, "zh");
  engine.url = server.Url("/");

  // What is stored is what came, in its own encoding.
  ExpectSameHitsLiveCapturedAndReplayed(engine, page, expected);
}

// A page that names its encoding only in the response header: the stored
// page keeps the bytes as received, and the charset goes beside it, so the
// replay reads the page as the live search did.
TEST_F(PageEncodingSearchTest, AGbkPageNamedOnlyByItsHeaderReplaysAsItWasReceived) {
  std::string page = ReadData("wiki_zh_gbk.htm");
  const std::string meta =
      R"(<meta http-equiv="Content-Type" content="text/html; charset=gb2312">)";
  ASSERT_NE(page.find(meta), std::string::npos);
  page.erase(page.find(meta), meta.size());
  const std::vector<Expected> expected = ExpectedHits("wiki_zh_gbk.txt");
  server.Route("/search", Reply(200, page, {"Content-Type: text/html; charset=GBK"}));
  server.Route("/", Reply(200, "home"));
  SearchEngine& engine = AddEngine("Zh", server.Url("/search?q=__QUERY__"), "", {}, 0, "zh");
  engine.url = server.Url("/");

  const std::string live = engine.action;
  ExpectSameHitsLiveCapturedAndReplayed(engine, page, expected);
  EXPECT_EQ(ReadFileBytes(Stored("zh1.htm.charset")), "GBK\n");

  // Without its companion the page is read as its bytes say: not as GBK.
  fs::remove(Stored("zh1.htm.charset"));
  hits.clear();
  ASSERT_EQ(Search(SearchMode::kReplay), kDone);
  ASSERT_EQ(hits.size(), expected.size());
  EXPECT_NE(hits[0].title, expected[0].title);

  // A later capture whose answer names no charset leaves no companion of
  // the earlier one behind to misread its page.
  WriteFileBytes(Stored("zh1.htm.charset"), "GBK\n");
  server.Route("/search", Reply(200, "<ul><li>plain</li></ul>", {"Content-Type: text/html"}));
  engine.action = live;
  hits.clear();
  ASSERT_EQ(Search(SearchMode::kCapture), kDone);
  EXPECT_FALSE(fs::exists(Stored("zh1.htm.charset")));
}

TEST_F(PageEncodingSearchTest, Windows1251PageNamedByTheResponseHeader) {
  // Every character grows from one byte to two: the text of one piece takes
  // more than one pass.
  std::string page = ReadData("ru_cp1251.htm");
  std::vector<Expected> expected = ExpectedHits("ru_cp1251.txt");
  std::vector<Expected> all;
  std::string list;
  const std::size_t from = page.find("<li>");
  const std::size_t to = page.rfind("</li>") + 5;
  for (int i = 0; i < 16; ++i) {
    list += page.substr(from, to - from) + "\n";
    all.insert(all.end(), expected.begin(), expected.end());
  }
  page = page.substr(0, from) + list + page.substr(to);
  ASSERT_GT(page.size(), 10000u);
  server.Route("/search", Reply(200, page, {"Content-Type: text/html; charset=windows-1251"})
                              .SplitAt({333, 5000, 9001}, 5));
  AddEngine("Ru", server.Url("/search?q=__QUERY__"));
  ASSERT_EQ(Search(SearchMode::kNormal), kDone);
  ExpectHits(all);
}

}  // namespace
}  // namespace orvine::test
