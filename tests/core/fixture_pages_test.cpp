// Every page under tests/data read with every engine we ship and every
// engine of the tests, by ExtractHit and by a plain matcher kept here: the
// captures as their rules define them, found with the plain scan (restart one
// byte after a failed attempt). The fast searches must find exactly the same
// places, so every hit (its captures, where it began and where the position
// ends) is the same as the plain matcher's; the values between those places
// are then the same text, cleaned by the same routines. Pages that make a
// matcher work hard (only "<", hits that never close, beginnings of the
// leading literal) are read too.
#include <gtest/gtest.h>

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

std::size_t PlainFind(std::string_view hay, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && FoldCase(hay[i + k]) == FoldCase(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return npos;
}

std::size_t PlainMarker(std::string_view pattern, std::size_t from) {
  std::size_t at = pattern.find(kCaptureMarker, std::min(from, pattern.size()));
  return from > pattern.size() ? npos : at;
}

struct PlainCapture {
  int result = 0;
  std::size_t prefixAt = npos;
  std::string name, value;
};

// One capture by its rules; position and patternPosition move as they say.
PlainCapture Capture(std::string_view page, std::size_t& position, std::string_view pattern,
                     std::size_t& patternPosition, bool variableMode) {
  PlainCapture c;
  const std::size_t open = PlainMarker(pattern, patternPosition);
  if (open == npos) return c;
  const std::string_view prefix = pattern.substr(patternPosition, open - patternPosition);
  if (prefix.size() > kMaxCapturePrefixLength) return c;
  patternPosition = open;
  const std::size_t close = PlainMarker(pattern, open + 2);
  if (close == npos || close - open - 2 > kMaxCaptureNameLength) return c;
  const std::string_view name = pattern.substr(open + 2, close - open - 2);
  patternPosition = close + 2;
  const std::size_t next = PlainMarker(pattern, patternPosition);
  const std::size_t literalEnd = next != npos ? next : pattern.size();
  std::string_view suffix = pattern.substr(
      patternPosition, std::min(literalEnd - patternPosition, kMaxCaptureSuffixLength));
  patternPosition += suffix.size();
  bool consume = next != npos;
  if (suffix.empty()) {
    const std::size_t first = PlainMarker(pattern, 0);
    const std::string_view leading = pattern.substr(0, first);
    suffix = leading.size() > kMaxCapturePrefixLength ? kLongLiteralSuffix : leading;
    consume = false;
  }
  if (position > page.size()) return c;
  const std::size_t prefixAt = PlainFind(page, prefix, position);
  if (prefixAt == npos) return c;
  c.prefixAt = prefixAt;
  position = prefixAt + prefix.size();
  const std::size_t suffixAt = PlainFind(page, suffix, position);
  // A hit's own fields reach farther, but a long one not into the next hit.
  const bool field = !variableMode && (EqualsIgnoreCase(name, kCaptureTitle) ||
                                       EqualsIgnoreCase(name, kCaptureUrl) ||
                                       EqualsIgnoreCase(name, kCapturePreview));
  const std::size_t reach = field ? kMaxFieldValueLength : kMaxCaptureValueLength;
  if (suffixAt == npos || suffixAt - position > reach) return c;
  const std::string_view value = page.substr(position, suffixAt - position);
  const std::string_view leading = pattern.substr(0, PlainMarker(pattern, 0));
  if (value.size() > kMaxCaptureValueLength && !leading.empty() &&
      PlainFind(value, leading, 0) != npos)
    return c;
  if (variableMode && value.find_first_of("<>") != npos) return c;
  position = suffixAt + (consume ? suffix.size() : 0);
  c.result = 1;
  c.name.assign(name);
  c.value.assign(value);
  return c;
}

struct PlainHit {
  int result = 0;
  std::size_t leadAt = npos;
  int captures = 0;
};

PlainHit Hit(std::string_view page, std::size_t& position, std::string_view format) {
  PlainHit hit;
  const std::size_t start = position;
  std::size_t patternPosition = 0;
  for (;;) {
    PlainCapture c = Capture(page, position, format, patternPosition, false);
    if (hit.captures == 0) hit.leadAt = c.prefixAt;
    if (c.result == 0) break;
    ++hit.captures;
    hit.result = 1;
  }
  if (hit.result == 1 && position == start) hit.result = 0;
  return hit;
}

struct Pattern {
  std::string label;
  std::string text;
  bool variable;
};

std::vector<Pattern> EnginePatterns() {
  std::vector<Pattern> patterns;
  for (const std::string& path : {std::string(ORVINE_SOURCE_DIR) + "/data/engines.txt",
                                  std::string(ORVINE_TEST_DATA_DIR) + "/extract/engines.txt"}) {
    EngineList engines(kEngineListCapacity, kEngineListGrowth);
    EXPECT_EQ(ReadEngineDefinitions(engines, path), kDone) << path;
    for (const auto& engine : engines) {
      patterns.push_back({engine->name + " format", engine->format, false});
      for (const std::string& format : engine->alternateFormats)
        patterns.push_back({engine->name + " format", format, false});
      for (const auto& variable : engine->variables)
        patterns.push_back({engine->name + " variable", variable->pattern, true});
    }
  }
  return patterns;
}

std::vector<std::pair<std::string, std::string>> Pages() {
  std::vector<std::pair<std::string, std::string>> pages = test::DataPages();
  return pages;
}

// Reads page with pattern both ways and says where they first part.
void ExpectSameReading(const std::string& pageName, std::string_view page, const Pattern& pattern) {
  SCOPED_TRACE(pageName + " / " + pattern.label);
  if (pattern.variable) {
    // As CaptureVariables searches a variable: again behind each refusal.
    std::size_t fast = 0, plain = 0;
    for (int round = 0; round < 100000; ++round) {
      std::size_t fastPattern = 0, plainPattern = 0;
      std::string name, value;
      const std::size_t before = fast;
      int r = NextCapture(page, fast, pattern.text, fastPattern, name, value, true);
      PlainCapture c = Capture(page, plain, pattern.text, plainPattern, true);
      ASSERT_EQ(r, c.result);
      ASSERT_EQ(fast, plain);
      ASSERT_EQ(fastPattern, plainPattern);
      if (r == 1) {
        EXPECT_EQ(value, c.value);
        return;
      }
      if (fast == before) return;
    }
    return;
  }
  SearchEngine engine;
  engine.name = "E";
  engine.format = pattern.text;
  EngineRequest request;
  request.address = "http://search.example/find?q=x";
  ResultEntry entry = CreateResultEntry();
  std::size_t fast = 0, plain = 0;
  for (int hits = 0; hits < 100000; ++hits) {
    HitAttempt attempt;
    int r = ExtractHit(page, fast, engine, entry, request, &attempt);
    PlainHit h = Hit(page, plain, pattern.text);
    ASSERT_EQ(r, h.result) << "hit " << hits;
    ASSERT_EQ(fast, plain) << "hit " << hits;
    ASSERT_EQ(attempt.captures, h.captures) << "hit " << hits;
    ASSERT_EQ(attempt.leadAt, h.leadAt) << "hit " << hits;
    if (r == 0) return;
  }
}

TEST(FixturePages, EveryPageReadsAsThePlainMatcherReadsIt) {
  const std::vector<Pattern> patterns = EnginePatterns();
  const auto pages = Pages();
  ASSERT_GT(pages.size(), 10u);
  ASSERT_GT(patterns.size(), 5u);
  for (const auto& [name, page] : pages)
    for (const Pattern& pattern : patterns) ExpectSameReading(name, page, pattern);
}

TEST(FixturePages, HardPagesReadAsThePlainMatcherReadsThem) {
  const std::string format =
      R"(<a class="hit" href="__URL__">__TITLE__</a></h2>__GAP__<p class="snippet">__PREVIEW__</p>)";
  const std::string lead = format.substr(0, format.find("__"));
  std::string neverClosing, partial;
  for (int i = 0; neverClosing.size() < 60000; ++i)
    neverClosing +=
        lead + "/u/" + std::to_string(i) + "\">a title without its end " + std::to_string(i) + " ";
  for (std::size_t n = 1; partial.size() < 60000; n = n % (lead.size() - 1) + 1)
    partial += lead.substr(0, n) + " x ";
  // A whole hit now and then, in a different letter case.
  std::string mixed = partial.substr(0, 30000) +
                      "<A CLASS=\"HIT\" HREF=\"/x\">X</A></H2>gap<P CLASS=\"snippet\">y</p>" +
                      neverClosing.substr(0, 30000) +
                      R"(<a class="hit" href="/z">Z</a></h2><p class="snippet">z</p>)";
  const Pattern pattern{"hard", format, false};
  ExpectSameReading("only <", std::string(50000, '<'), pattern);
  ExpectSameReading("never closing", neverClosing, pattern);
  ExpectSameReading("partial leads", partial, pattern);
  ExpectSameReading("mixed", mixed, pattern);
}

}  // namespace
}  // namespace orvine
