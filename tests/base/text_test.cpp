#include "base/text.h"

#include "base/html_entities.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orvine {
namespace {

using namespace std::string_view_literals;

TEST(Text, WhiteSpaceIsExactlySixCharacters) {
  std::string white;
  for (int c = 0; c < 256; ++c)
    if (IsWhiteSpace(static_cast<char>(c))) white.push_back(static_cast<char>(c));
  EXPECT_EQ(white, "\t\n\v\f\r ");
  EXPECT_FALSE(IsWhiteSpace('\xa0'));
  EXPECT_FALSE(IsWhiteSpace('\0'));
}

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsIgnoreCase("Hello World", "hELLO wORLD"));
  EXPECT_FALSE(EqualsIgnoreCase("\xe9", "\xc9"));
  EXPECT_FALSE(EqualsIgnoreCase("[", "{"));  // 0x5b and 0x7b differ by 32 too
  EXPECT_FALSE(EqualsIgnoreCase("ab", "abc"));
  EXPECT_EQ(CompareIgnoreCase("abc", "ABD"), -1);
  EXPECT_EQ(CompareIgnoreCase("ABC", "abc"), 0);
  EXPECT_EQ(CompareIgnoreCase("\xe9", "z"), 1);
  EXPECT_EQ(UpperCaseAscii("a\xe9z["), "A\xe9Z[");
}

TEST(Text, ReadDecimalInteger) {
  struct Case {
    std::string_view text;
    long value;
  };
  static constexpr std::array kCases{
      Case{"42", 42},
      Case{"  \t-17x", -17},
      Case{"+8", 8},
      Case{"", 0},
      Case{"abc", 0},
      Case{"- 5", 0},
      Case{"12 34", 12},
      Case{"0x1f", 0},
      Case{"99999999999999999999999", 9223372036854775807L},
  };
  for (const Case& c : kCases) EXPECT_EQ(ReadDecimalInteger(c.text), c.value) << c.text;
}

TEST(Text, CopyMaxAndCopyBounded) {
  struct Case {
    std::string_view text;
    int bound;
    std::string_view max, bounded;
  };
  static constexpr std::array kCases{
      Case{"hello", 10, "hello", "hello"},
      Case{"hello", 5, "hello", "hell"},
      Case{"hello", 3, "hel", "he"},
      Case{"hello", 1, "h", ""},
      Case{"hello", 0, "", ""},
      Case{"hello", -4, "", ""},
      Case{"", 5, "", ""},
  };
  for (const Case& c : kCases) {
    std::string out = "old";
    EXPECT_EQ(CopyMax(out, c.text, c.bound), static_cast<int>(c.max.size()));
    EXPECT_EQ(out, c.max);
    out = "old";
    EXPECT_EQ(CopyBounded(out, c.text, c.bound), static_cast<int>(c.bounded.size()));
    EXPECT_EQ(out, c.bounded);
  }
}

TEST(Text, AppendBoundedKeepsOnePlaceFree) {
  struct Case {
    std::string_view start, text;
    int capacity, result;
    std::string_view after;
  };
  static constexpr std::array kCases{
      Case{"abc", "12345", 10, 1, "abc12345"},  // total 8 = capacity - 2
      Case{"abc", "123456", 10, 0, "abc"},      // total 9 refused whole
      Case{"", "", 2, 1, ""},
      Case{"", "x", 2, 0, ""},
      Case{"", "", 1, 0, ""},
      Case{"abc", "", 5, 1, "abc"},
      Case{"abcd", "", 5, 0, "abcd"},
  };
  for (const Case& c : kCases) {
    std::string out(c.start);
    EXPECT_EQ(AppendBounded(out, c.text, c.capacity), c.result) << c.start << "+" << c.text;
    EXPECT_EQ(out, c.after);
  }
}

TEST(Text, DeleteCharsAndCompareBytes) {
  char buffer[] = "abcdef";
  EXPECT_EQ(DeleteChars(buffer, 1, 2, 6), 4);
  EXPECT_EQ(std::string_view(buffer, 4), "adef");
  EXPECT_EQ(DeleteChars(buffer, 4, 1, 4), -1);
  EXPECT_EQ(DeleteChars(buffer, 2, 10, 4), 2);
  EXPECT_EQ(std::string_view(buffer, 2), "ad");

  std::string s = "hello";
  EXPECT_EQ(DeleteChars(s, 0, 1), 4);
  EXPECT_EQ(s, "ello");
  EXPECT_EQ(DeleteChars(s, 4, 1), -1);
  EXPECT_EQ(s, "ello");

  EXPECT_EQ(CompareBytes("abc", "abd", 3), -1);
  EXPECT_EQ(CompareBytes("abd", "abc", 3), 1);
  EXPECT_EQ(CompareBytes("abc", "abd", 2), 0);
  EXPECT_EQ(CompareBytes("\xff", "\x01", 1), 1);  // unsigned
  EXPECT_EQ(CompareBytes("x", "y", 0), 0);
}

TEST(Text, Trimming) {
  struct Case {
    std::string_view text, both, end;
  };
  static constexpr std::array kCases{
      Case{"   ", "", ""},    Case{"x", "x", "x"},
      Case{" x ", "x", " x"}, Case{"\t\r\n\v\fa b\f\v", "a b", "\t\r\n\v\fa b"},
      Case{"", "", ""},       Case{"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Trim(c.text), c.both);
    EXPECT_EQ(TrimEnd(c.text), c.end);
    std::string inPlace(c.text);
    Trim(inPlace);
    EXPECT_EQ(inPlace, c.both);
    inPlace = std::string(c.text);
    TrimEnd(inPlace);
    EXPECT_EQ(inPlace, c.end);
  }
}

TEST(Text, IndexOfCharAndFindExact) {
  EXPECT_EQ(IndexOfChar("abcabc", 'c'), 2);
  EXPECT_EQ(IndexOfChar("abc", 'z'), -1);
  EXPECT_EQ(IndexOfChar("abc", '\0'), -1);
  EXPECT_EQ(FindExact("abcabc", "ca"), 2);
  EXPECT_EQ(FindExact("abc", ""), -1);
  EXPECT_EQ(FindExact("abc", "ABC"), -1);
  EXPECT_EQ(FindExact("ab", "abc"), -1);
}

TEST(Text, LengthBoundedSearches) {
  struct Case {
    std::string_view hay, needle;
    int bytes, bytesEnd, folded, foldedEnd;
  };
  static constexpr std::array kCases{
      Case{"hello world", "world", 6, 11, 6, 11},
      Case{"hello WORLD", "world", -1, 0, 6, 11},
      Case{"hello", "", 0, 0, 0, 0},
      Case{"", "", 0, 0, 0, 0},
      Case{"", "a", -1, 0, -1, -1},
      Case{"aaab", "aab", 1, 4, 1, 4},  // restart one byte after a failed start
      Case{"AaAaB", "aab", -1, 0, 2, 5},
      Case{"xx\xe9", "\xc9", -1, 0, -1, -1},
      Case{"[{", "{", 1, 2, 1, 2},  // not a letter: no folding
      Case{"a\0b<A"sv, "<a", -1, 0, 3, 5},
      Case{"ab", "abc", -1, 0, -1, -1},
      Case{"tAbLe<table", "<TABLE", -1, 0, 5, 11},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.hay) + " / " + std::string(c.needle));
    EXPECT_EQ(FindBytes(c.hay, c.needle), c.bytes);
    EXPECT_EQ(FindBytes(c.hay.data(), static_cast<int>(c.hay.size()), c.needle.data(),
                        static_cast<int>(c.needle.size())),
              c.bytes);
    EXPECT_EQ(FindBytesEnd(c.hay, c.needle), c.bytesEnd);
    EXPECT_EQ(FindTextIgnoreCase(c.hay, c.needle, false), c.folded);
    EXPECT_EQ(FindTextEndIgnoreCase(c.hay, c.needle, false), c.foldedEnd);
    EXPECT_EQ(FindTextIgnoreCase(c.hay, c.needle, true), c.bytes);
  }
  // Only the given length is looked at.
  const char text[] = "abcdef";
  EXPECT_EQ(FindBytes(text, 4, "de", 2), -1);
  EXPECT_EQ(FindBytes(text, 5, "de", 2), 3);
  EXPECT_EQ(FindTextIgnoreCase(text, 4, "DE", 2, false), -1);
}

// The first occurrence by looking at every place in turn: what the fast
// searches must agree with.
int PlainFind(std::string_view hay, std::string_view needle, bool fold) {
  if (needle.empty()) return 0;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() &&
           (fold ? FoldCase(hay[i + k]) == FoldCase(needle[k]) : hay[i + k] == needle[k]))
      ++k;
    if (k == needle.size()) return static_cast<int>(i);
  }
  return -1;
}

int Scanned(std::string_view hay, std::string_view needle) {
  const std::size_t at = ScanFolded(hay, needle);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The fast searches must find the same first occurrence as the plain scan.
TEST(Text, SearchesAgreeWithThePlainScan) {
  std::mt19937 random(11);
  const std::string_view alphabet = "aAbB<>\xe1\xc1";
  for (int round = 0; round < 4000; ++round) {
    std::string hay, needle;
    int hayLength = static_cast<int>(random() % 40);
    int needleLength = static_cast<int>(random() % 4);
    for (int i = 0; i < hayLength; ++i) hay.push_back(alphabet[random() % alphabet.size()]);
    for (int i = 0; i < needleLength; ++i) needle.push_back(alphabet[random() % alphabet.size()]);
    ASSERT_EQ(FindBytes(hay, needle), PlainFind(hay, needle, false)) << hay << " / " << needle;
    ASSERT_EQ(FindTextIgnoreCase(hay, needle, false), PlainFind(hay, needle, true))
        << hay << " / " << needle;
    ASSERT_EQ(Scanned(hay, needle), PlainFind(hay, needle, true)) << hay << " / " << needle;
  }
}

// The searches look for a needle's rarest byte first and take long pages in
// windows: needles whose rare byte lies anywhere in them, matches placed
// across window edges and at the very ends, letters whose one case form is
// absent, must all give the first occurrence of the plain scan.
TEST(Text, SearchesAgreeWithThePlainScanOnLongPages) {
  std::mt19937 random(29);
  const std::string_view alphabets[] = {"<<<<<a >", "eeeeEt<>\"= ", "zq<a", "ab", "<"};
  for (int round = 0; round < 300; ++round) {
    const std::string_view alphabet = alphabets[round % 5];
    std::string hay(1 + random() % 12000, ' ');
    for (char& c : hay) c = alphabet[random() % alphabet.size()];
    // A needle cut from the page with its letters' case changed, or made
    // up; some planted at a window edge (4096 apart) or at the end.
    std::string needle;
    const std::size_t length = 1 + random() % 12;
    if (random() % 2) {
      std::size_t at = random() % hay.size();
      needle = hay.substr(at, length);
    } else {
      for (std::size_t i = 0; i < length; ++i) needle.push_back("zqQ<a\"xX"[random() % 8]);
      if (random() % 2 && needle.size() <= hay.size()) {
        std::size_t at =
            random() % 3 == 0
                ? hay.size() - needle.size()
                : std::min<std::size_t>(4096 * (1 + random() % 2) - random() % needle.size(),
                                        hay.size() - needle.size());
        hay.replace(at, needle.size(), needle);
      }
    }
    for (char& c : needle)
      if (IsAsciiLetter(c) && random() % 2) c = static_cast<char>(c ^ 0x20);
    ASSERT_EQ(FindBytes(hay, needle), PlainFind(hay, needle, false)) << "round " << round;
    ASSERT_EQ(FindTextIgnoreCase(hay, needle, false), PlainFind(hay, needle, true))
        << "round " << round << " needle " << needle;
    ASSERT_EQ(Scanned(hay, needle), PlainFind(hay, needle, true))
        << "round " << round << " needle " << needle;
  }
}

// The folded scan passes over stretches without a candidate several blocks
// at a time: a near miss (the needle's bytes but one) in front of the match,
// each at every place of the first 300 bytes of a 400-byte page, must neither
// hide the match nor be taken for it.
TEST(Text, FoldedScanFindsTheMatchBehindANearMissAtEveryPlace) {
  const std::string needle = "<div class=\"sw_next\"";
  std::string nearMiss = needle;
  nearMiss[8] = 'x';
  for (std::size_t miss = 0; miss < 300; miss += 7) {
    for (std::size_t at = 0; at + needle.size() <= 400; ++at) {
      std::string hay(400, 'a');
      if (miss + nearMiss.size() <= at) hay.replace(miss, nearMiss.size(), nearMiss);
      hay.replace(at, needle.size(), needle);
      ASSERT_EQ(Scanned(hay, needle), PlainFind(hay, needle, true)) << miss << " " << at;
      ASSERT_EQ(Scanned(hay.substr(0, at + needle.size() - 1), needle), -1) << miss << " " << at;
    }
  }
}

std::vector<std::string> Split(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> tokens;
  Tokenizer tokenizer(text);
  std::optional<std::string_view> t = tokenizer.Next(delimiters);
  while (t) {
    tokens.emplace_back(*t);
    t = tokenizer.Next(delimiters);
  }
  return tokens;
}

TEST(Text, TokenizerRules) {
  struct Case {
    std::string_view text, delimiters;
    std::vector<std::string> tokens;
  };
  const std::vector<Case> cases{
      {"a,,b", ",", {"a", "", "b"}},
      {"'it''s' b", " ", {"it's", "b"}},
      {"3com", ",;+- ", {"3", "com"}},
      {"95,x", ",;+- ", {"95", "x"}},
      {"a, b", ",", {"a", "b"}},  // white space after a delimiter is skipped
      {"a, ", ",", {"a", ""}},    // only white space left: one empty word
      {"a,", ",", {"a"}},
      {"'q',x", ",", {"q", "", "x"}},  // quoted token, then a non-white delimiter
      {"'q' x", " ", {"q", "x"}},
      {"\"a b\" c", " ", {"a b", "c"}},
      {"'open", " ", {"open"}},  // unclosed quote runs to the end
      {"'a\"b'", " ", {"a\"b"}},
      {"12 34", " ", {"12", "34"}},
      {"12", ",", {"12"}},
      {"x y", ",", {"x y"}},  // blanks inside a word
      {"", ",", {}},
      {"   ", ",", {""}},
      {"a+b-c", "+-", {"a", "b", "c"}},
      {"+a", "+", {"", "a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.delimiters), c.tokens) << c.text;
}

TEST(Text, TokenizerCopiesAtMost255Characters) {
  std::string word(300, 'w');
  auto tokens = Split(word, " ");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].size(), 255u);

  // The cut is on the text, so a token behind character 255 never appears.
  std::string two = std::string(250, 'a') + " bcdefghij";
  tokens = Split(two, " ");
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[1], "bcde");

  std::string quoted = "'" + std::string(260, 'q') + "'";
  tokens = Split(quoted, " ");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].size(), 254u);
}

TEST(Text, TokenizerInstancesAreIndependent) {
  Tokenizer outer("a b");
  EXPECT_EQ(outer.Next(" "), "a");
  EXPECT_EQ(MatchesAnyPattern("x", "y x"), 1);  // uses a tokenizer of its own
  Tokenizer inner("p q");
  EXPECT_EQ(inner.Next(" "), "p");
  EXPECT_EQ(outer.Next(" "), "b");
  EXPECT_EQ(outer.Next(" "), std::nullopt);
  EXPECT_EQ(inner.Next(" "), "q");
  EXPECT_EQ(inner.Next(" "), std::nullopt);
  EXPECT_EQ(inner.Next(" "), std::nullopt);
}

struct Piece {
  int kind;
  std::string text;
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> Pieces(std::string_view tmpl, int capacity) {
  std::vector<Piece> pieces;
  int position = 0;
  std::string piece;
  for (int kind; (kind = NextTemplateToken(tmpl, position, piece, capacity)) != kTemplateEnd;) {
    pieces.push_back({kind, piece});
    if (pieces.size() > tmpl.size() + 1) break;  // no progress: fail below
  }
  return pieces;
}

TEST(Text, NextTemplateTokenSplitsMarkersAndLiterals) {
  constexpr int L = kTemplateLiteral, M = kTemplateMarker;
  struct Case {
    std::string_view tmpl;
    int capacity;
    std::vector<Piece> pieces;
  };
  const std::vector<Case> cases{
      {"q=__QUERY__&n=__HITS__", 100, {{L, "q="}, {M, "__QUERY__"}, {L, "&n="}, {M, "__HITS__"}}},
      // A pair around "b c" is text: the piece up to the name's length, then
      // the split goes on inside it.
      {"a__b c__d", 100, {{L, "a"}, {L, "__b"}, {L, " c"}, {L, "__d"}}},
      {"__-__X__", 100, {{L, "_"}, {L, "_-"}, {M, "__X__"}}},
      {"__x", 100, {{L, "__x"}}},    // unclosed marker is text
      {"____", 100, {{M, "____"}}},  // empty name counts as letters and digits
      {"x__A1__", 100, {{L, "x"}, {M, "__A1__"}}},
      {"q=__QUERY__", 5, {{L, "q="}, {M, "__QU"}, {L, "ERY"}, {L, "__"}}},
      {"abcdef", 3, {{L, "ab"}, {L, "cd"}, {L, "ef"}}},
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    std::vector<Piece> got = Pieces(c.tmpl, c.capacity);
    EXPECT_EQ(got.size(), c.pieces.size()) << c.tmpl;
    EXPECT_TRUE(got == c.pieces) << c.tmpl;
    std::string joined;
    for (const Piece& p : got) joined += p.text;
    EXPECT_EQ(joined, c.tmpl);
  }
  // A capacity without room for one character ends at once instead of looping.
  int position = 0;
  std::string piece;
  EXPECT_EQ(NextTemplateToken("abc", position, piece, 1), kTemplateEnd);
  EXPECT_EQ(position, 0);
}

TEST(Text, WildcardMatch) {
  struct Case {
    std::string_view text, pattern;
    int match;
  };
  static constexpr std::array kCases{
      Case{"cat", "?at", 1},
      Case{"CAT", "?at", 1},
      Case{"at", "?at", 0},
      Case{"notes.txt", "*.txt", 1},
      Case{"notes.TXT", "*.txt", 0},  // the run after '*' keeps its case
      Case{"ab", "a**b", 0},
      Case{"axb", "a*?b", 0},
      Case{"", "", 0},
      Case{"x", "", 0},
      Case{"Linux", "linux", 1},
      Case{"linux box", "linux", 0},
      Case{"my linux box", "*linux*", 1},
      Case{"my Linux box", "*linux*", 0},
      Case{"abab", "*ab", 0},  // the first ab is taken, no backtracking
      Case{"ab", "*ab", 1},
      Case{"anything", "*", 1},
      Case{"", "*", 1},
      Case{"", "?", 0},
      Case{"abc", "a*", 1},
      Case{"abcXd", "a*c?d", 1},
      Case{"a.b.c", "*.c", 1},
      Case{"a.c.c", "*.c", 0},
      Case{"a.c.c", "*.c*", 1},
      Case{"xay", "*a?", 1},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(Text, MatchesAnyPattern) {
  struct Case {
    std::string_view text, list;
    int match;
  };
  static constexpr std::array kCases{
      Case{"www.example.com", "*.org *.com", 1},
      Case{"www.example.net", "*.org *.com", 0},
      Case{"two words", "'two words' x", 1},
      Case{"x", "", 0},
      Case{"x", "   ", 0},
      Case{"X", "y x", 1},
  };
  for (const Case& c : kCases) EXPECT_EQ(MatchesAnyPattern(c.text, c.list), c.match) << c.text;
}

TEST(Text, DecodeEntities) {
  struct Case {
    std::string_view text;
    int capacity;
    std::string_view decoded;
  };
  static constexpr std::array kCases{
      Case{"a &amp; b", 100, "a & b"},
      Case{"&quot;x&quot;", 100, "\"x\""},
      Case{"&#32;", 100, " "},
      Case{"&#9;&#10;&#13;", 100, "\t\n\r"},
      Case{"&# 32;&#+32;", 100, "  "},  // decimal read like a decimal integer
      Case{"&lt;b&gt;", 100, "<b>"},
      Case{"&nbsp;x", 100, " x"},  // a plain blank, as it always was
      // Numeric references, decimal and hexadecimal, give that code point.
      Case{"&#65;&#x41;&#X41;&#x0041;", 100, "AAAA"},
      Case{"Apple&#39;s T2 chip", 100, "Apple's T2 chip"},
      Case{"&#x27;&#X27;", 100, "''"},
      Case{"&#233;&#xE9;", 100, "\u00e9\u00e9"},
      Case{"&#1580;&#1605;&#1604;&#1577;", 100, "\u062c\u0645\u0644\u0629"},
      Case{"&#x1F600;", 100, "\U0001F600"},
      Case{"&#00000032;&#000000032;", 100, "  "},  // leading zeros do not count
      // Windows-1252 for 128..159; its five holes keep their code.
      Case{"&#150;&#128;&#153;&#x9F;", 100, "\u2013\u20ac\u2122\u0178"},
      Case{"&#129;&#157;", 100, "\u0081\u009d"},
      // What can be no character becomes U+FFFD.
      Case{"&#0;&#xD800;&#xDFFF;&#x110000;&#99999999999999999999;", 100,
           "\ufffd\ufffd\ufffd\ufffd\ufffd"},
      Case{"&#x10FFFF;", 100, "\U0010FFFF"},
      // Named references: HTML's whole table, exact case.
      Case{"caf&eacute;", 100, "caf\u00e9"},
      Case{"&rsquo;&ndash;&hellip;&apos;&copy;", 100, "\u2019\u2013\u2026'\u00a9"},
      Case{"&Eacute;&eacute;&AMP;", 100, "\u00c9\u00e9&"},
      Case{"&NotEqualTilde;", 100, "\u2242\u0338"},              // two code points
      Case{"&CounterClockwiseContourIntegral;", 100, "\u2233"},  // the longest name
      // Unknown and unterminated references stay as they are.
      Case{"&Eacutex;&eAcute;&abcdefghij;z", 100, "&Eacutex;&eAcute;&abcdefghij;z"},
      Case{"AT&T", 100, "AT&T"},
      Case{"a &", 100, "a &"},
      Case{"& b", 100, "& b"},
      Case{"x&;", 100, "x&;"},
      Case{"&abc", 100, "&abc"},
      Case{"&amp", 100, "&amp"},
      Case{"&#;&#x;&#12a;&#-5;&# ;", 100, "&#;&#x;&#12a;&#-5;&# ;"},
      Case{"&#65", 100, "&#65"},
      Case{"&a b;", 100, "&a b;"},
      Case{"&&amp;", 100, "&&"},  // the second "&" may begin a reference
      Case{"&&&", 100, "&&&"},
      Case{"?a=1&b=2&amp;c=3", 100, "?a=1&b=2&c=3"},
      // Capacity: what does not fit is dropped; "&" plus its follower needs
      // one more free place; a character is never split.
      Case{"abcdef", 3, "abc"},
      Case{"ab&amp;cd", 3, "ab&"},
      Case{"AT&T", 4, "AT"},
      Case{"AT&T", 5, "AT&T"},
      Case{"A&Tbc", 3, "Abc"},  // the dropped pair leaves room for later text
      Case{"x", 0, ""},
      Case{"ab&eacute;", 3, "ab"},
      Case{"ab&eacute;", 4, "ab\u00e9"},
      Case{"ab&eacute;c", 3, "abc"},  // like the dropped pair above
      Case{"a\u20acb", 3, "ab"},      // plain text is cut at characters too
      Case{"a\u20ac", 4, "a\u20ac"},
      Case{"\u00e9\u00e9", 3, "\u00e9"},
      Case{"&NotEqualTilde;", 4, ""},  // both characters or none
      Case{"&#x1F600;x", 4, "\U0001F600"},
      Case{"A&\u00e9", 4, "A"},  // the pair is "&" and a whole character
      Case{"A&\u00e9", 5, "A&\u00e9"},
  };
  for (const Case& c : kCases) {
    std::string out = "old";
    EXPECT_EQ(DecodeEntities(out, c.capacity, c.text), static_cast<int>(c.decoded.size()))
        << c.text;
    EXPECT_EQ(out, c.decoded) << c.text << " / " << c.capacity;
  }
}

TEST(Text, DecodeEntitiesKeepsBytesThatAreNoUtf8) {
  // Texts of old project files may be in a single-byte code page.
  std::string out;
  EXPECT_EQ(DecodeEntities(out, 100, "caf\xe9 &amp; \xff\x80"), 9);
  EXPECT_EQ(out, "caf\xe9 & \xff\x80");
  EXPECT_EQ(DecodeEntities(out, 4, "caf\xe9x"), 4);
  EXPECT_EQ(out, "caf\xe9");
}

TEST(Text, NamedReferenceTable) {
  // Sorted, so that the binary search finds every name.
  const auto table = NamedReferences();
  ASSERT_GT(table.size(), 2000u);
  for (std::size_t i = 1; i < table.size(); ++i) ASSERT_LT(table[i - 1].name, table[i].name);
  for (const NamedReference& e : table) EXPECT_EQ(FindNamedReference(e.name), e.utf8) << e.name;
  EXPECT_EQ(FindNamedReference("eacute"), "\u00e9");
  EXPECT_EQ(FindNamedReference("nbsp"), "\u00a0");
  EXPECT_EQ(FindNamedReference("Eacutex"), "");
  EXPECT_EQ(FindNamedReference(""), "");
}

TEST(Text, Utf8CutLength) {
  struct Case {
    std::string_view text;
    std::size_t max;
    std::size_t cut;
  };
  static constexpr std::array kCases{
      Case{"abc", 5, 3},
      Case{"abc", 2, 2},
      Case{"a\u00e9", 2, 1},
      Case{"a\u20ac", 3, 1},
      Case{"a\u20ac", 4, 4},
      Case{"\U0001F600", 3, 0},
      Case{"a\xe9"
           "b",
           2, 2},  // no sequence: single bytes
      Case{"a\x80\x80\x80\x80", 3, 3},
  };
  for (const Case& c : kCases) EXPECT_EQ(Utf8CutLength(c.text, c.max), c.cut) << c.text;
}

TEST(Text, JsonStringEscapes) {
  struct Case {
    std::string_view text;
    std::string_view decoded;
  };
  const std::array<Case, 14> cases{{
      {R"(plain)", "plain"},
      {R"(say \"hi\")", "say \"hi\""},
      {R"(back\\slash)", "back\\slash"},
      {R"(https:\/\/a.example\/p)", "https://a.example/p"},
      {R"(a\nb\tc\rd\be\ff)", "a\nb\tc\rd\be\ff"},
      {R"(caf\u00e9)", "caf\xC3\xA9"},
      {R"(\u20AC)", "\xE2\x82\xAC"},
      {R"(\u003cb\u003e)", "<b>"},
      // A surrogate pair is one code point; alone, a half is U+FFFD.
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\ud83dx)", "\xEF\xBF\xBDx"},
      {R"(\ude00)", "\xEF\xBF\xBD"},
      {R"(\u0000)", "\xEF\xBF\xBD"},
      // What JSON does not know stays as written.
      {R"(\x41 \u12 \)", R"(\x41 \u12 \)"},
      {R"(\ud83d\u0041)",
       "\xEF\xBF\xBD"
       "A"},
  }};
  for (const Case& c : cases) EXPECT_EQ(DecodeJsonString(c.text), c.decoded) << c.text;
}

TEST(Text, PercentDecode) {
  EXPECT_EQ(PercentDecode("https%3A%2F%2Fa.example%2fp%3Fq%3D1"), "https://a.example/p?q=1");
  EXPECT_EQ(PercentDecode("a+b%20c"), "a+b c");
  EXPECT_EQ(PercentDecode("100% %4 %zz %4"), "100% %4 %zz %4");
}

TEST(Text, ClampIndex) {
  struct Case {
    int index, count, how, step, result, changed;
  };
  static constexpr std::array kCases{
      Case{5, 0, 2, 0, 0, 1},    Case{0, 0, 2, 0, 0, 0},   Case{3, -1, 1, 0, 0, 1},
      Case{3, 10, 0, 0, 0, 1},   Case{3, 10, 1, 0, 9, 1},  Case{9, 10, 1, 0, 9, 0},
      Case{3, 10, 2, 2, 5, 1},   Case{3, 10, 2, 20, 9, 1}, Case{3, 10, 2, -20, 0, 1},
      Case{12, 10, 2, 0, 9, 1},  Case{-4, 10, 2, 1, 1, 1}, Case{4, 10, 2, 0, 4, 0},
      Case{12, 10, 2, -1, 8, 1}, Case{5, 10, 7, 1, 6, 1},
  };
  for (const Case& c : kCases) {
    int index = c.index;
    EXPECT_EQ(ClampIndex(index, c.count, c.how, c.step), c.changed)
        << c.index << " " << c.count << " " << c.how << " " << c.step;
    EXPECT_EQ(index, c.result);
  }
}

// The engine rests and the engine record both read their lines with these,
// so a field a writer made with TabField comes back whole.
TEST(Text, TabFieldsSplitAtEveryTabAndAWrittenFieldHoldsNone) {
  struct Case {
    std::string_view line;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases{
      {"", {""}},           {"a", {"a"}},
      {"a\tb", {"a", "b"}}, {"a\t\tb\t", {"a", "", "b", ""}},
      {"\t", {"", ""}},     {"a b\tc\r", {"a b", "c\r"}},  // only tabs split
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTabs(c.line), c.fields) << c.line;
  const std::string field = TabField("one\ttwo\nthree\rfour");
  EXPECT_EQ(field, "one two three four");
  EXPECT_EQ(SplitTabs(field + "\t" + field), (std::vector<std::string>{field, field}));
}

}  // namespace
}  // namespace orvine
