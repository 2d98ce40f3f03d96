// The scan memo lets a search start behind what an earlier search of the
// same page already ruled out. It must never change an answer: every search
// with the memo finds what the same search without it finds, and a page read
// hit by hit with one memo (as the page reader does, the lead looked for
// first) gives the same hits, places and failures as one read without it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "core/engine.h"
#include "core/extract.h"
#include "data_pages.h"

namespace orvine {
namespace {

constexpr std::size_t npos = std::string_view::npos;

TEST(ScanMemo, EverySearchFindsWhatTheSearchWithoutTheMemoFinds) {
  // Few letters in both cases, so needles occur often, overlap themselves
  // and lie across the ends of the windows searched.
  const std::vector<std::string> needles = {"ab", "aBa", "</a>", "b", "aab", "bA</", "x"};
  std::mt19937 random(19);
  for (int round = 0; round < 400; ++round) {
    const std::size_t size = random() % 3000;
    std::string page(size, ' ');
    const char alphabet[] = "abAB</>";
    for (char& c : page) c = alphabet[random() % 7];
    if (round % 5 == 0)
      for (std::size_t i = 0; i < page.size(); ++i)
        if (random() % 50 != 0) page[i] = 'a';
    ScanMemo memo;
    std::size_t from = 0;
    for (int query = 0; query < 300; ++query) {
      const std::string& needle = needles[random() % needles.size()];
      // Mostly onward from the last place, as a page is read; now and then
      // back or far ahead, and windows of every length.
      if (random() % 8 == 0)
        from = random() % (size + 2);
      else
        from = std::min(size + 1, from + random() % 40);
      const std::size_t end = random() % 3 == 0 ? size : from + random() % 1200;
      const std::size_t expected = FindFoldedIn(page, from, end, needle, nullptr);
      ASSERT_EQ(FindFoldedIn(page, from, end, needle, &memo), expected)
          << "round " << round << " query " << query << " from " << from << " end " << end
          << " needle " << needle;
      if (expected != npos) {
        const std::size_t plain =
            static_cast<std::size_t>(FindTextIgnoreCase(page.substr(from), needle, false)) + from;
        ASSERT_EQ(expected, plain);
      }
    }
  }
}

// As the page reader keeps it between passes: now and then the front of
// the text is dropped (Drop) and new text appended behind; the searches
// still find what searches without the memo find.
TEST(ScanMemo, HoldsAfterTheFrontIsDroppedAndTextAppended) {
  const std::vector<std::string> needles = {"ab", "aBa", "</a>", "b", "aab", "bA</", "x"};
  const char alphabet[] = "abAB</>";
  std::mt19937 random(23);
  for (int round = 0; round < 300; ++round) {
    std::string page;
    ScanMemo memo;
    std::size_t from = 0;
    for (int query = 0; query < 300; ++query) {
      if (query % 20 == 0) {
        const std::size_t dropped = page.empty() ? 0 : random() % (page.size() + 1);
        page.erase(0, dropped);
        memo.Drop(dropped);
        from = from > dropped ? from - dropped : 0;
        for (std::size_t k = random() % 400; k > 0; --k) page += alphabet[random() % 7];
      }
      const std::size_t size = page.size();
      const std::string& needle = needles[random() % needles.size()];
      if (random() % 8 == 0)
        from = random() % (size + 2);
      else
        from = std::min(size + 1, from + random() % 40);
      const std::size_t end = random() % 3 == 0 ? size : from + random() % 300;
      ASSERT_EQ(FindFoldedIn(page, from, end, needle, &memo),
                FindFoldedIn(page, from, end, needle, nullptr))
          << "round " << round << " query " << query << " from " << from << " end " << end
          << " needle " << needle;
    }
  }
}

std::vector<std::string> Formats() {
  std::vector<std::string> formats;
  for (const std::string& path : {std::string(ORVINE_SOURCE_DIR) + "/data/engines.txt",
                                  std::string(ORVINE_TEST_DATA_DIR) + "/extract/engines.txt"}) {
    EngineList engines(kEngineListCapacity, kEngineListGrowth);
    EXPECT_EQ(ReadEngineDefinitions(engines, path), kDone) << path;
    for (const auto& engine : engines) formats.push_back(engine->format);
  }
  formats.push_back(
      R"(<a class="hit" href="__URL__">__TITLE__</a></h2>__GAP__<p class="snippet">__PREVIEW__</p>)");
  return formats;
}

std::vector<std::pair<std::string, std::string>> Pages() {
  std::vector<std::pair<std::string, std::string>> pages = test::DataPages();
  // Hits that never close, now and then one that does, in other letter case.
  std::string hard;
  for (int i = 0; hard.size() < 40000; ++i) {
    hard += "<a class=\"hit\" href=\"/u/" + std::to_string(i) + "\">a title without its end ";
    if (i % 37 == 0) hard += "</A></H2> gap <P CLASS=\"snippet\">text</p>";
  }
  pages.emplace_back("never closing", hard);
  pages.emplace_back("only <", std::string(20000, '<'));
  return pages;
}

TEST(ScanMemo, EveryPageReadsTheSameWithTheMemo) {
  const auto pages = Pages();
  const auto formats = Formats();
  ASSERT_GT(pages.size(), 10u);
  constexpr const char* kAddress = "http://search.example/find?q=x";
  EngineRequest request;
  for (const auto& [name, page] : pages) {
    for (const std::string& format : formats) {
      SCOPED_TRACE(name + " / " + format);
      SearchEngine engine;
      engine.name = "E";
      engine.format = format;
      const std::size_t marker = format.find(kCaptureMarker);
      const std::string_view lead =
          marker == npos ? std::string_view() : std::string_view(format).substr(0, marker);
      ScanMemo memo;
      ResultEntry withEntry = CreateResultEntry(), withoutEntry = CreateResultEntry();
      std::size_t with = 0, without = 0;
      for (int hits = 0; hits < 100000; ++hits) {
        // The memo keeps the split base address: a page of another address
        // must not resolve against the one before.
        request.address = hits % 3 == 2 ? "https://other.example/a/b/c?d" : kAddress;
        // The page reader looks for the lead before each hit.
        if (!lead.empty()) FindFoldedIn(page, with, page.size(), lead, &memo);
        const std::size_t start = with;
        HitAttempt a, b;
        const int r = ExtractHit(page, with, engine, withEntry, request, &a, &memo);
        ASSERT_EQ(r, ExtractHit(page, without, engine, withoutEntry, request, &b)) << hits;
        ASSERT_EQ(with, without) << hits;
        ASSERT_EQ(a.leadAt, b.leadAt) << hits;
        ASSERT_EQ(a.captures, b.captures) << hits;
        ASSERT_EQ(a.failure, b.failure) << hits;
        ASSERT_EQ(a.failedCapture, b.failedCapture) << hits;
        ASSERT_EQ(a.literal, b.literal) << hits;
        ASSERT_EQ(a.failedAt, b.failedAt) << hits;
        ASSERT_EQ(a.ranOut, b.ranOut) << hits;
        ASSERT_EQ(withEntry.title(), withoutEntry.title()) << hits;
        ASSERT_EQ(withEntry.url(), withoutEntry.url()) << hits;
        ASSERT_EQ(withEntry.description(), withoutEntry.description()) << hits;
        // Both go on behind a failed place, as the page reader does.
        if (r == 0 && (a.leadAt == npos || with <= start)) break;
      }
    }
  }
}

}  // namespace
}  // namespace orvine
