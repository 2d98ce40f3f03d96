#include "core/extract.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace orvine {
namespace {

// Each capture ends at the literal behind it: the address at the closing quotation mark and
// bracket, the title at "</a>", the preview at "</li>".
constexpr std::string_view kItemFormat = R"(<li><a href="__URL__">__TITLE__</a>__PREVIEW__</li>)";
// Has a directory and a query so that the kinds of link differ: "x.html" resolves to /find/x.html,
// "/y" to the root of the host, and the query is dropped in both.
constexpr std::string_view kPageAddress = "http://search.example/find/results?q=cats";

// A copy of the texts a format can fill, needed because the entry they come from is used again for
// the next hit. The defaulted comparison lets whole vectors of hits be compared.
struct Hit {
  std::string title;
  std::string url;
  std::string description;
  bool operator==(const Hit&) const = default;
};

// GoogleTest prints a failed comparison through this; without it a hit would show up as raw bytes.
std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << "{" << h.title << " | " << h.url << " | " << h.description << "}";
}

SearchEngine MakeEngine(std::string_view format) {
  SearchEngine engine;
  engine.name = "Example";
  engine.format = std::string(format);
  return engine;
}

// The address of the page is the base against which relative links are resolved.
EngineRequest PageRequest() {
  EngineRequest request;
  request.address = std::string(kPageAddress);
  return request;
}

// Every hit of the page, the way the search and `orvine-cli extract` apply
// the format: again and again until it fails.
std::vector<Hit> AllHits(std::string_view page, std::string_view format) {
  SearchEngine engine = MakeEngine(format);
  EngineRequest request = PageRequest();
  ResultEntry entry = CreateResultEntry();
  std::vector<Hit> hits;
  std::size_t position = 0;
  while (ExtractHit(page, position, engine, entry, request)) {
    EXPECT_EQ(entry.engine(), "Example");
    hits.push_back(
        {std::string(entry.title()), std::string(entry.url()), std::string(entry.description())});
    if (hits.size() > 100) break;
  }
  return hits;
}

TEST(ExtractHit, ItemsOfAListInPageOrder) {
  const std::string page =
      R"(<html><ul><LI><A HREF="x.html">One</A>first<br>line</li><li><a href="/y">Two</a>second</li></ul>)";
  SearchEngine engine = MakeEngine(kItemFormat);
  EngineRequest request = PageRequest();
  ResultEntry entry = CreateResultEntry();
  std::size_t position = 0;

  ASSERT_TRUE(ExtractHit(page, position, engine, entry, request));
  EXPECT_EQ(entry.url(), "http://search.example/find/x.html");
  EXPECT_EQ(entry.title(), "One");
  EXPECT_EQ(entry.description(), "firstline");  // the tag goes without a blank in its place
  // The last suffix is not consumed: the position stands in front of it.
  EXPECT_EQ(page.compare(position, 5, "</li>"), 0);
  EXPECT_EQ(page.find("</li>"), position);

  ASSERT_TRUE(ExtractHit(page, position, engine, entry, request));
  EXPECT_EQ(entry.url(), "http://search.example/y");
  EXPECT_EQ(entry.title(), "Two");
  EXPECT_EQ(entry.description(), "second");
  EXPECT_FALSE(ExtractHit(page, position, engine, entry, request));
}

TEST(ExtractHit, ExamplesOfThePatternLanguage) {
  struct Case {
    const char* what;
    std::string_view format;
    std::string_view page;
    std::vector<Hit> hits;
  };
  const std::array cases = {
      Case{"references decoded in the title",
           kItemFormat,
           R"(<li><a href="x">One &amp; two</a>text</li>)",
           {{"One & two", "http://search.example/find/x", "text"}}},
      Case{"an item that lacks the prefix is skipped for the next occurrence",
           kItemFormat,
           R"(<li><a href=x>One</a>text</li><li><a href="z">Zed</a>zz</li>)",
           {{"Zed", "http://search.example/find/z", "zz"}}},
      Case{"a missing last suffix leaves the description empty",
           kItemFormat,
           R"(<li><a href="x">One</a>)",
           {{"One", "http://search.example/find/x", ""}}},
      Case{"a name that is not one of the three is matched and ignored",
           R"(<li><a href="__URL__">__TITLE2__</a>__PREVIEW__</li>)",
           R"(<li><a href="x">One</a>text</li>)",
           {{"", "http://search.example/find/x", "text"}}},
      Case{"names compare ignoring letter case; a repeated name keeps its last value",
           R"(<b>__title__</b><i>__Title__</i><a href="__url__">)",
           R"(<b>first</b><i>second</i><a href="/p">)",
           {{"second", "http://search.example/p", ""}}},
      Case{"an address in single quotation marks is unquoted before it is resolved",
           R"(<a href=__URL__>__TITLE__</a>)",
           R"(<a href='x.html'>One</a>)",
           {{"One", "http://search.example/find/x.html", ""}}},
      Case{"an address in double quotation marks too, and its references are decoded",
           R"(<a href=__URL__>__TITLE__</a>)",
           R"(<a href="/s?a=1&amp;b=2">One</a>)",
           {{"One", "http://search.example/s?a=1&b=2", ""}}},
      Case{"a decoded apostrophe is no fragment; a colon in a relative path is no scheme",
           R"(<a href="__URL__">__TITLE__</a>)",
           R"(<a href="/wiki/Apple&#39;s:_T2?x=&#x27;a&#39;&amp;y=1#s">Apple&#39;s T2</a>)",
           {{"Apple's T2", "http://search.example/wiki/Apple's:_T2?x='a'&y=1#s", ""}}},
      Case{"the address is unquoted before it is decoded: decoded quotation marks stay",
           R"(<a href=__URL__>__TITLE__</a>)",
           R"(<a href=&quot;x&quot;>One</a>)",
           {{"One", "http://search.example/find/\"x\"", ""}}},
      Case{"tags go before references are decoded: what the page shows stays",
           R"(<p>__TITLE__</p>)",
           R"(<p>&lt;b&gt;bold<i>face</i> &nbsp;</p>)",
           {{"<b>boldface", "", ""}}},
      Case{"captured texts are trimmed",
           R"(<p>__TITLE__|__PREVIEW__</p>)",
           "<p> \t spaced\x0b |  also \n</p>",
           {{"spaced", "", "also"}}},
      Case{"a pattern without any capture gives nothing",
           R"(<li><a href="x">)",
           R"(<li><a href="x">One</a>text</li>)",
           {}},
      Case{"an empty format gives nothing", "", R"(<li><a href="x">One</a>text</li>)", {}},
      Case{"a page without the first prefix gives nothing", kItemFormat, "<p>nothing here</p>", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllHits(c.page, c.format), c.hits) << c.what;
  }
}

// A browser shows a run of white space in the page's text as one blank, so
// titles and descriptions do too; the runs come from the markup's
// indentation and from the tags between words.
TEST(ExtractHit, RunsOfWhiteSpaceInTitleAndDescriptionBecomeOneBlank) {
  struct Case {
    const char* what;
    std::string_view page;
    std::string_view title;
    std::string_view description;
  };
  // Folding has to come after decoding and tag removal, because both can bring blanks together:
  // "one <b> </b> two" has three in a row once the tags are gone. The expected text with no-break
  // spaces is written as two literals, since a hex escape would take the "b" behind it as one more
  // digit.
  const std::array cases = {
      Case{"indentation after a date (as real descriptions have it)",
           "<p>T|October 13, 2021 -             Experience AMOLED</p>", "T",
           "October 13, 2021 - Experience AMOLED"},
      Case{"TAB, CR, LF and FF mixed with blanks", "<p>a \t\r\n\f b|c\t\td</p>", "a b", "c d"},
      Case{"a run made by removing a tag between two blanks", "<p>one <b> </b> two|x</p>",
           "one two", "x"},
      Case{"runs at both ends are trimmed away", "<p>\n\t  inner   \r\n|   </p>", "inner", ""},
      Case{"decoded blanks and line breaks fold like typed ones", "<p>a&#32;&#32; &#10;b|x</p>",
           "a b", "x"},
      Case{"VT is no HTML white space: kept inside, trimmed at the ends",
           "<p>a\x0b\x0b b|\x0bx\x0b</p>", "a\x0b\x0b b", "x"},
      Case{"no-break spaces are kept, as a browser keeps them",
           "<p>a&#160;&#160;b|c \xc2\xa0 d</p>",
           "a\xc2\xa0\xc2\xa0"
           "b",
           "c \xc2\xa0 d"},
      Case{"one blank stays one blank; text without runs is untouched", "<p>a b c|abc</p>", "a b c",
           "abc"},
  };
  for (const Case& c : cases) {
    // Expects a vector of exactly one hit, so a second match on the same page would fail too. The
    // format has no address capture, hence the empty url.
    EXPECT_EQ(AllHits(c.page, "<p>__TITLE__|__PREVIEW__</p>"),
              std::vector<Hit>({{std::string(c.title), "", std::string(c.description)}}))
        << c.what;
  }
}

TEST(ExtractHit, ACaptureEndingThePatternRunsToTheNextHit) {
  const std::string page =
      R"(<li><a href="a">A</a>first <b>one</b><li><a href="b">B</a>second one</ul>)";
  // Nothing stands behind the preview, so the next occurrence of the leading literal ends it. That
  // literal is not consumed, or the second item would lose its own beginning and B would not be
  // found.
  std::vector<Hit> hits = AllHits(page, R"(<li><a href="__URL__">__TITLE__</a>__PREVIEW__)");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], (Hit{"A", "http://search.example/find/a", "first one"}));
  // On the last hit there is no next occurrence of the leading literal.
  EXPECT_EQ(hits[1], (Hit{"B", "http://search.example/find/b", ""}));
}

TEST(ExtractHit, APatternWithoutCapturesLeavesThePosition) {
  SearchEngine engine = MakeEngine("no captures here");
  EngineRequest request = PageRequest();
  ResultEntry entry = CreateResultEntry();
  std::size_t position = 3;
  EXPECT_FALSE(
      ExtractHit("no captures here, twice: no captures here", position, engine, entry, request));
  EXPECT_EQ(position, 3u);
}

TEST(ExtractHit, APatternThatMatchesWithoutMovingOnEnds) {
  // Beginning with a capture and ending with a suffix that is not consumed:
  // after the first hit the position stands on "</a>" and the same empty hit
  // would come back for ever.
  std::vector<Hit> hits = AllHits("One</a>Two</a>", "__TITLE__</a>");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, "One");
  // With no literal before, between or behind the two captures, nothing marks where a value ends,
  // and there is no hit.
  EXPECT_TRUE(AllHits("abc", "__TITLE____URL__").empty());
}

TEST(ExtractHit, AnAddressLongerThanTheFieldIsCut) {
  // The value limit keeps a link within 996 characters, but the long host of
  // the page in front of it makes the resolved address longer than the field.
  SearchEngine engine = MakeEngine(R"(<a href="__URL__">__TITLE__</a>)");
  EngineRequest request;
  request.address = "http://" + std::string(400, 'h') + ".example/page";
  ResultEntry entry = CreateResultEntry();
  std::size_t position = 0;
  const std::string page = "<a href=\"/" + std::string(990, 'r') + "\">T</a>";
  ASSERT_TRUE(ExtractHit(page, position, engine, entry, request));
  EXPECT_EQ(entry.url().size(), ResultEntry::kTextCapacity);
  EXPECT_EQ(entry.url().rfind("http://hhhh", 0), 0u);
  EXPECT_EQ(entry.title(), "T");
}

struct CaptureCase {
  const char* what;
  std::string pattern;
  std::string page;
  int result;
  // Compared only when the result is 1; what a failed call leaves in the value is not pinned.
  std::string value;
};

TEST(NextCapture, LimitsOfPrefixNameSuffixAndValue) {
  // The lengths sit on the limits, and most rows add one character to cross them. A prefix, name
  // or value that is too long makes the capture fail, while a suffix that is too long is only cut.
  const std::string p198(198, 'p');
  const std::string n96(96, 'N');
  const std::string v996(996, 'v');
  const std::string s199(199, 's');
  // In the last row 0xC9 and 0xE9 are the capital and small form of one Latin-1 letter. Folding
  // them would match the first and give "val" in place of "got".
  const std::vector<CaptureCase> cases = {
      {"prefix of 198 characters", p198 + "__X__|", p198 + "val|", 1, "val"},
      {"prefix of 199 characters", p198 + "p__X__|", p198 + "pval|", 0, ""},
      {"name of 96 characters", "<__" + n96 + "__|", "<val|", 1, "val"},
      {"name of 97 characters", "<__" + n96 + "N__|", "<val|", 0, ""},
      {"value of 996 characters", "<__X__|", "<" + v996 + "|", 1, v996},
      {"value of 997 characters", "<__X__|", "<" + v996 + "v|", 0, ""},
      {"suffix of 199 characters", "<__X__" + s199, "<val" + s199, 1, "val"},
      // A longer suffix is cut: only its first 199 characters must follow.
      {"suffix of 200 characters", "<__X__" + s199 + "t", "<val" + s199 + "u", 1, "val"},
      {"an unclosed name", "<__X", "<val", 0, ""},
      {"letter case is ignored", "<A HREF=__X__>", "<a href=val>", 1, "val"},
      {"bytes above 127 compare exactly", "\xe9__X__|", "\xc9val|\xe9got|", 1, "got"},
  };
  for (const CaptureCase& c : cases) {
    // Both positions start anew for each row, because a call can move them.
    std::size_t position = 0;
    std::size_t patternPosition = 0;
    std::string name;
    std::string value;
    int r = NextCapture(c.page, position, c.pattern, patternPosition, name, value, false);
    EXPECT_EQ(r, c.result) << c.what;
    if (r == 1) {
      EXPECT_EQ(value, c.value) << c.what;
    }
  }
}

TEST(NextCapture, SuffixesBetweenCapturesAreConsumedTheLastIsNot) {
  const std::string pattern = "[__A__|__B__]";
  const std::string page = "x[one|two]y";
  std::size_t position = 0;
  std::size_t patternPosition = 0;
  std::string name;
  std::string value;
  ASSERT_TRUE(NextCapture(page, position, pattern, patternPosition, name, value, false));
  EXPECT_EQ(name, "A");
  EXPECT_EQ(value, "one");
  EXPECT_EQ(position, page.find("two"));  // behind the consumed "|"
  EXPECT_EQ(pattern.compare(patternPosition, 2, "__"), 0);

  ASSERT_TRUE(NextCapture(page, position, pattern, patternPosition, name, value, false));
  EXPECT_EQ(name, "B");
  EXPECT_EQ(value, "two");
  EXPECT_EQ(position, page.find(']'));  // in front of the last suffix
  EXPECT_EQ(patternPosition, pattern.size());
  EXPECT_FALSE(NextCapture(page, position, pattern, patternPosition, name, value, false));
}

TEST(NextCapture, AFailedCaptureLeavesThePositionBehindThePrefix) {
  std::string name;
  std::string value;
  std::size_t patternPosition = 0;
  std::size_t position = 0;
  // Suffix missing: behind the prefix.
  EXPECT_FALSE(NextCapture("ab<x", position, "<__X__>", patternPosition, name, value, false));
  EXPECT_EQ(position, 3u);
  // Prefix missing: where it was.
  patternPosition = 0;
  position = 1;
  EXPECT_FALSE(NextCapture("abc", position, "<__X__>", patternPosition, name, value, false));
  EXPECT_EQ(position, 1u);
  // Value too long: behind the prefix.
  patternPosition = 0;
  position = 0;
  const std::string longPage = "<" + std::string(997, 'v') + ">";
  EXPECT_FALSE(NextCapture(longPage, position, "<__X__>", patternPosition, name, value, false));
  EXPECT_EQ(position, 1u);
}

TEST(NextCapture, AngleBracketsAreRefusedOnlyInVariableMode) {
  for (bool variableMode : {false, true}) {
    std::size_t position = 0;
    std::size_t patternPosition = 0;
    std::string name;
    std::string value;
    int r = NextCapture("v=\"a<b\"", position, "v=\"__V__\"", patternPosition, name, value,
                        variableMode);
    EXPECT_EQ(r, variableMode ? 0 : 1);
    if (variableMode) {
      // Behind the 3 characters of the prefix, so a search that goes on from here does not meet
      // the refused candidate again.
      EXPECT_EQ(position, 3u);
    }
  }
}

// The patterns are appended in the order given, so At(0) belongs to the first. The format is only
// filled in for completeness; these tests do not extract hits.
SearchEngine EngineWithVariables(std::vector<std::string> patterns) {
  SearchEngine engine = MakeEngine(kItemFormat);
  for (std::string& p : patterns) {
    auto variable = std::make_unique<PageVariable>();
    variable->pattern = std::move(p);
    engine.variables.Append(std::move(variable));
  }
  return engine;
}

TEST(CaptureVariables, ARefusedCandidateGivesWayToALaterOne) {
  SearchEngine engine = EngineWithVariables({R"(<input name=sid value="__SID__">)"});
  const std::string page =
      R"(<form><input name=sid value="a<b"> ... <input name=sid value="123"></form>)";
  CapturedVariables values;
  EXPECT_TRUE(CaptureVariables(page, engine, values));
  ASSERT_EQ(values.size(), 1u);
  ASSERT_TRUE(values[0].has_value());
  EXPECT_EQ(*values[0], "123");
}

TEST(CaptureVariables, FoundValuesStayUntilReleased) {
  SearchEngine engine = EngineWithVariables({"sid=__SID__&", "page=__PAGE__&"});
  CapturedVariables values;
  EXPECT_FALSE(CaptureVariables("?sid='s1'&x", engine, values));  // PAGE is missing
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(*values[0], "s1");  // unquoted
  EXPECT_FALSE(values[1].has_value());

  // A later piece of the same page: SID is not searched again.
  EXPECT_TRUE(CaptureVariables("sid=other&page=2&", engine, values));
  EXPECT_EQ(*values[0], "s1");
  EXPECT_EQ(*values[1], "2");

  ResetVariables(engine, values);
  ASSERT_EQ(values.size(), 2u);
  for (const auto& v : values) EXPECT_FALSE(v.has_value());
  EXPECT_TRUE(CaptureVariables("sid=3&page=4&", engine, values));
  ReleaseVariables(values);
  for (const auto& v : values) EXPECT_FALSE(v.has_value());
  // The engine itself keeps only its patterns: a second reading of the same
  // engine starts from nothing.
  CapturedVariables other;
  EXPECT_FALSE(CaptureVariables("sid=5&", engine, other));
  EXPECT_EQ(*other[0], "5");
  // No variables at all: nothing is missing.
  SearchEngine none = EngineWithVariables({});
  EXPECT_TRUE(CaptureVariables("anything", none, other));
}

// A page variable is searched the way the page reader searches it: from a
// place, on behind each prefix whose capture fails, until a value is
// captured, the prefix is nowhere behind, or (before the page's end) a
// suffix search runs out of text. What it answers, and where a search that
// found nothing goes on in the next pass.
struct VariableSearch {
  bool captured = false;
  std::string value;
  std::size_t from = 0;
  bool operator==(const VariableSearch&) const = default;
};

VariableSearch SearchVariable(std::string_view page, std::size_t from, std::string_view pattern,
                              bool final, ScanMemo* memo = nullptr) {
  std::string name, value;
  CaptureTrace trace;
  for (;;) {
    std::size_t position = from;
    std::size_t patternPosition = 0;
    if (NextCapture(page, position, pattern, patternPosition, name, value, true, &trace, memo))
      return {true, value, 0};
    if (trace.failure == CaptureFailure::kNoPrefix) {
      const std::size_t tail = trace.literal.empty() ? 0 : trace.literal.size() - 1;
      return {false, "", std::max(from, page.size() - std::min(tail, page.size()))};
    }
    if (trace.failure == CaptureFailure::kNoSuffix && trace.ranOut && !final)
      return {false, "", trace.prefixAt};
    if (position <= from || trace.failure == CaptureFailure::kPattern ||
        trace.failure == CaptureFailure::kNoCapture)
      return {false, "", page.size()};
    from = position;
  }
}

// Passing over the prefixes that cannot reach a suffix changes nothing of
// the search: prefixes everywhere, suffixes just within and just beyond a
// value's reach of them, values refused for their angle brackets, the end
// of the text near, prefixes that overlap themselves.
TEST(SkipHopelessPrefixes, TheSearchFromThereHasTheSameOutcome) {
  const std::string_view patterns[] = {
      "href=\"__N__\"><i class=\"nx\"",
      "HREF=\"__N__\">",
      "aa__N__b",
      "=__N__&amp;",
      "__N__\">",
      "href=\"__N__",
  };
  const std::string_view tokens[] = {
      "href=\"", "HrEf=\"", "\"><i class=\"nx\"", "\"><I CLASS=\"NX\"", "<", ">", "aa", "b", "=",
      "&amp;",   "\">"};
  // Placed by hand: a value of a capture's greatest length and one byte
  // more, a text that ends a value's reach behind its prefix and one byte
  // sooner, an overlapping prefix whose second occurrence reaches.
  const std::size_t r = kMaxCaptureValueLength;
  std::vector<std::pair<std::string, std::string_view>> placed;
  for (std::size_t d = r - 2; d <= r + 2; ++d) {
    placed.push_back({"xhref=\"x" + std::string(d - 1, 'y') + "\"><i class=\"nx\"x", patterns[0]});
    placed.push_back(
        {"href=\"" + std::string(d, 'y') + "href=\"" + std::string(d, 'z') + "\">", patterns[1]});
    placed.push_back({"href=\"" + std::string(d + 10, 'y'), patterns[0]});
  }
  placed.push_back({"aaa" + std::string(r, 'x') + "b", patterns[2]});
  placed.push_back({"xaaa" + std::string(r - 1, 'x') + "b", patterns[2]});
  for (const auto& [page, pattern] : placed) {
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
      for (bool final : {false, true}) {
        const VariableSearch plain = SearchVariable(page, from, pattern, final);
        ASSERT_EQ(SearchVariable(page, SkipHopelessPrefixes(page, from, pattern), pattern, final),
                  plain)
            << "page of " << page.size() << " bytes, " << pattern << " from " << from;
        ScanMemo memo;
        const std::size_t skipped = SkipHopelessPrefixes(page, from, pattern, &memo);
        ASSERT_EQ(SearchVariable(page, skipped, pattern, final, &memo), plain)
            << "with a memo: page of " << page.size() << " bytes, " << pattern << " from " << from;
      }
    }
  }

  std::mt19937 random(5);
  int captured = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    const std::size_t size = random() % 5000;
    while (page.size() < size) {
      if (random() % 3 == 0)
        page += tokens[random() % std::size(tokens)];
      else
        // Filler runs of up to about a value's reach.
        page.append(random() % (random() % 4 == 0 ? 1100 : 60), 'x');
    }
    const std::string_view pattern = patterns[round % std::size(patterns)];
    const std::size_t from = random() % (page.size() + 2);
    const bool final = random() % 2 == 0;
    const std::size_t skipped = SkipHopelessPrefixes(page, from, pattern);
    ASSERT_GE(skipped, from);
    const VariableSearch plain = SearchVariable(page, from, pattern, final);
    ASSERT_EQ(SearchVariable(page, skipped, pattern, final), plain)
        << "round " << round << " from " << from << " skipped to " << skipped;
    // A memo the skip filled answers the search as the page would.
    ScanMemo memo;
    ASSERT_EQ(SearchVariable(page, SkipHopelessPrefixes(page, from, pattern, &memo), pattern, final,
                             &memo),
              plain)
        << "round " << round << " with a memo";
    captured += plain.captured ? 1 : 0;
  }
  // Both outcomes occur often enough to tell.
  EXPECT_GT(captured, 300);
  EXPECT_LT(captured, 2700);
}

TEST(StripTagWhitespace, RemovesLineBreaksNextToTags) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A run of CR, LF, TAB and FF goes when it follows a ">" or comes before a "<"; the brackets
  // need not form a real tag. Blanks and VT stay and end the run. In ">\n \n<" each line break
  // touches a bracket, so only the blank is left. Text without brackets is not changed.
  const std::array cases = {
      Case{">\n \n<", "> <"},
      Case{"> \n<", "> <"},
      Case{"<a>\r\n\t\fx", "<a>x"},
      Case{"x\r\n\t\f<a>", "x<a>"},
      Case{"a\nb", "a\nb"},
      Case{"a\x0b\n<", "a\x0b<"},  // VT stays, like blanks
      Case{"\n\n<p>\n\n", "<p>"},
      Case{"<p>\n>\n<", "<p>><"},
      Case{"", ""},
      Case{"\n\n", "\n\n"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    StripTagWhitespace(text);
    EXPECT_EQ(text, c.out) << "input size " << c.in.size();
  }
  // The raw form answers the new length and leaves the rest of the buffer.
  char buffer[] = "<a>\nb\n<c>";
  // The 9 leaves out the closing zero of the literal. Two line breaks go, so 7 characters remain,
  // and the caller has to read the buffer by that length.
  EXPECT_EQ(StripTagWhitespace(buffer, 9), 7u);
  EXPECT_EQ(std::string(buffer, 7), "<a>b<c>");
}

// Random texts against the plain definition: a run of LF, CR, TAB and FF
// goes when a ">" stands right in front of it or a "<" right behind it. The
// long texts take the word-at-a-time path, with runs at every offset.
TEST(StripTagWhitespace, AgreesWithThePlainRule) {
  auto plain = [](const std::string& in) {
    auto tagSpace = [](char c) { return c == '\n' || c == '\r' || c == '\t' || c == '\f'; };
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
      if (!tagSpace(in[i])) {
        out += in[i++];
        continue;
      }
      std::size_t end = i;
      while (end < in.size() && tagSpace(in[end])) ++end;
      const bool afterTag = i > 0 && in[i - 1] == '>';
      const bool beforeTag = end < in.size() && in[end] == '<';
      if (!afterTag && !beforeTag) out.append(in, i, end - i);
      i = end;
    }
    return out;
  };
  const char alphabet[] = {'<', '>', '\n', '\r', '\t', '\f', ' ', 'a', '\x0b', '\0', '\x8d', 'z'};
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = random() % (round < 2000 ? 40 : 400);
    // Mostly plain letters, so that long stretches without any run occur.
    const unsigned spread = 1 + random() % 40;
    std::string in;
    for (std::size_t k = 0; k < length; ++k)
      in += random() % spread == 0 ? alphabet[random() % sizeof alphabet] : 'x';
    std::string text = in;
    StripTagWhitespace(text);
    ASSERT_EQ(text, plain(in)) << "round " << round;
    // The same pass into a copy, over whatever the copy's buffer held.
    std::string copy(in.size(), '>');
    copy.resize(StripTagWhitespaceTo(in.data(), in.size(), copy.data()));
    ASSERT_EQ(copy, text) << "round " << round;
  }
  // Pages as indented markup is sent: a line break or a short run every few
  // dozen bytes, runs of every length placed anywhere in the 32-byte blocks
  // the copy takes, and across their ends.
  const std::string_view pieces[] = {"<a>",
                                     "</p>",
                                     "\n",
                                     "\r\n",
                                     "\n\t\t",
                                     "\t",
                                     " ",
                                     "x",
                                     "<",
                                     ">",
                                     "\f",
                                     "\x0b",
                                     "xxxxxxxxxxxxxxxxxxxxxxxx"};
  for (int round = 0; round < 2000; ++round) {
    std::string in;
    const std::size_t length = random() % 1500;
    while (in.size() < length) in += pieces[random() % std::size(pieces)];
    std::string copy(in.size(), '<');
    copy.resize(StripTagWhitespaceTo(in.data(), in.size(), copy.data()));
    ASSERT_EQ(copy, plain(in)) << "indented round " << round;
  }
}

TEST(StripTagsAndUnquote, Examples) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A tag that is not closed takes the rest of the text with it, so "a<b" gives "a". A "<" as the
  // very last character goes too, while a lone ">" stays.
  for (const Case& c :
       std::array{Case{"a<b>c</b>d", "acd"}, Case{"a<b", "a"}, Case{"x>y", "x>y"},
                  Case{"plain", "plain"}, Case{"a<!-- c -->b<?x?>c<!DOCTYPE html>d", "abcd"},
                  // "<" that a browser shows: not in front of a letter, "/", "!" or "?".
                  Case{"<>", "<>"}, Case{"while p < 0.5 do", "while p < 0.5 do"},
                  Case{"token <\" 1204. <b>x</b>", "token <\" 1204. x"},
                  Case{"1<2 and 3>2<i>!</i>", "1<2 and 3>2!"}, Case{"a <", "a "}}) {
    // Starts with old text to show that the output is replaced and not added to.
    std::string out = "stale";
    EXPECT_EQ(StripTags(out, c.in), c.out.size()) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
  // One pair goes when the first and last character are the same quotation mark. A lone mark is
  // both at once and leaves an empty text; two different marks are kept.
  for (const Case& c :
       std::array{Case{"\"x\"", "x"}, Case{"'x'", "x"}, Case{"'x\"", "'x\""}, Case{"\"", ""},
                  Case{"'", ""}, Case{"\"\"", ""}, Case{"x", "x"}, Case{"", ""}}) {
    std::string text = c.in;
    Unquote(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
}  // namespace orvine

namespace orvine {
namespace {

// What a page shows literally stays in the hit, and a field too long for
// the hit is cut at its capacity, never lost.
TEST(ExtractHit, TextAsThePageShowsItAndCutToItsField) {
  std::string accents;
  for (int i = 0; i < 1500; ++i) accents += "\xC3\xA9";  // é, two bytes each
  std::string longLink = "/" + std::string(2500, 'p');
  struct Case {
    const char* what;
    std::string page;
    std::string title;
    std::string url;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"references decoded after the tags are gone",
       R"(<li><a href="/v">std::vector&lt;int&gt;</a><b>a</b> &lt;anonymous&gt;</li>)",
       "std::vector<int>", "http://search.example/v", "a <anonymous>"},
      {"a title longer than a value reaches is cut on a character boundary",
       "<li><a href=\"/t\"><b>" + accents + "</b></a>d</li>",
       accents.substr(0, ResultEntry::kTextCapacity - 1), "http://search.example/t", "d"},
      {"a long description is cut too",
       "<li><a href=\"/d\">T</a>" + std::string(3000, 'd') + "</li>", "T",
       "http://search.example/d", std::string(ResultEntry::kTextCapacity, 'd')},
      {"a long link is kept, cut to its field", "<li><a href=\"" + longLink + "\">L</a>d</li>", "L",
       ("http://search.example" + longLink).substr(0, ResultEntry::kTextCapacity), "d"},
      {"a link with a scheme but no slashes stays as it is",
       R"(<li><a href="mailto:x">Mail</a>d</li>)", "Mail", "mailto:x", "d"},
  };
  for (const Case& c : cases) {
    const std::vector<Hit> hits = AllHits(c.page, kItemFormat);
    ASSERT_EQ(hits.size(), 1u) << c.what;
    EXPECT_EQ(hits[0], (Hit{c.title, c.url, c.description})) << c.what;
  }
}

TEST(ExtractHit, ALongFieldNeverRunsIntoTheNextHit) {
  // The first item's description has no end of its own within a value's
  // old reach; the next item begins before its "</li>" comes.
  const std::string page =
      "<li><a href=\"/1\">One</a>" + std::string(1200, 'a') + "<li><a href=\"/2\">Two</a>b</li>";
  const std::vector<Hit> hits = AllHits(page, kItemFormat);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], (Hit{"One", "http://search.example/1", ""}));
  EXPECT_EQ(hits[1], (Hit{"Two", "http://search.example/2", "b"}));
}

TEST(ExtractHit, AJsonPageIsReadAsJsonStrings) {
  SearchEngine engine = MakeEngine(R"("title":"__TITLE__","url":"__URL__","text":"__PREVIEW__")");
  engine.pageKind = kPageJson;
  const std::string page =
      R"({"results":[{"title":"\u003cb\u003eGo\u003c/b\u003e \"lang\" &amp; more","url":"https:\/\/go.dev\/doc\/?a=1\u0026b=2",)"
      R"("text":"caf\u00e9 \ud83d\ude00 line\nnext"}]})";
  EngineRequest request = PageRequest();
  ResultEntry entry = CreateResultEntry();
  std::size_t position = 0;
  ASSERT_TRUE(ExtractHit(page, position, engine, entry, request));
  EXPECT_EQ(entry.title(), "Go \"lang\" &amp; more");  // no HTML references on a JSON page
  EXPECT_EQ(entry.url(), "https://go.dev/doc/?a=1&b=2");
  EXPECT_EQ(entry.description(), "caf\xC3\xA9 \xF0\x9F\x98\x80 line next");
}

}  // namespace
}  // namespace orvine

namespace orvine {
namespace {

// REQUIRE: a place lacking a required capture is no hit, and the page goes
// on behind it. CONFINE: no capture runs into the next hit.
TEST(ExtractHit, RequiredAndConfinedCaptures) {
  const std::string page =
      R"(<li><a href="/eof">EOF</a></li><li><a href="/1">One</a><p>first</p></li>)"
      R"(<li><a href="/2">Two</a><p>second</p></li>)";
  constexpr std::string_view format =
      R"(<li><a href="__URL__">__TITLE__</a>__A__<p>__PREVIEW__</p>)";
  struct Case {
    const char* required;
    std::uint8_t confine;
    std::vector<Hit> hits;
  };
  const std::vector<Case> cases = {
      // Neither: the first place borrows the next one's description and
      // swallows that hit.
      {"",
       0,
       {{"EOF", "http://search.example/eof", "first"},
        {"Two", "http://search.example/2", "second"}}},
      // Confined: the first place keeps what is its own.
      {"",
       1,
       {{"EOF", "http://search.example/eof", ""},
        {"One", "http://search.example/1", "first"},
        {"Two", "http://search.example/2", "second"}}},
      // Confined and the description required: the first place is no hit.
      {"PREVIEW",
       1,
       {{"One", "http://search.example/1", "first"}, {"Two", "http://search.example/2", "second"}}},
  };
  for (const Case& c : cases) {
    SearchEngine engine = MakeEngine(format);
    engine.required = c.required;
    engine.confine = c.confine;
    EngineRequest request = PageRequest();
    ResultEntry entry = CreateResultEntry();
    std::vector<Hit> hits;
    std::size_t position = 0;
    for (int guard = 0; guard < 10; ++guard) {
      HitAttempt attempt;
      const std::size_t before = position;
      if (ExtractHit(page, position, engine, entry, request, &attempt)) {
        hits.push_back({std::string(entry.title()), std::string(entry.url()),
                        std::string(entry.description())});
      } else if (attempt.leadAt == std::string_view::npos || position <= before) {
        break;
      }
    }
    EXPECT_EQ(hits, c.hits) << "required '" << c.required << "' confine " << int(c.confine);
  }
}

}  // namespace
}  // namespace orvine

namespace orvine {
namespace {

// On a JSON page a value ends at the first quotation mark that is not
// escaped: a title holding "\"" is read whole.
TEST(ExtractHit, AJsonValueEndsAtItsUnescapedQuote) {
  // The value's end is a lone quotation mark; the title holds two escaped
  // ones and ends in an escaped backslash (whose mark is not escaped).
  SearchEngine engine = MakeEngine(R"("u":"__URL__","t":"__TITLE__")");
  engine.pageKind = kPageJson;
  const std::string page = R"([{"u":"https:\/\/a.example\/","t":"say \"hi\" \\"}])";
  EngineRequest request = PageRequest();
  ResultEntry entry = CreateResultEntry();
  std::size_t position = 0;
  ASSERT_TRUE(ExtractHit(page, position, engine, entry, request));
  EXPECT_EQ(entry.url(), "https://a.example/");
  EXPECT_EQ(entry.title(), R"(say "hi" \)");
  // Read as HTML, the same pattern stops at the first mark.
  engine.pageKind = kPageHtml;
  position = 0;
  ASSERT_TRUE(ExtractHit(page, position, engine, entry, request));
  EXPECT_EQ(entry.title(), R"(say \)");
}

}  // namespace
}  // namespace orvine

namespace orvine {
namespace {

// SKIPLINK: an ad in the markup of the hits (its link is the engine's ad
// redirect, letter case aside) is no hit, and the hits behind it still are.
TEST(ExtractHit, ASkippedLinkIsNoHit) {
  SearchEngine engine = MakeEngine(kItemFormat);
  engine.skipLinks = {"https://duckduckgo.com/y.js"};
  engine.unwraps = {"param uddg"};
  const std::string page =
      R"(<li><a href="https://DuckDuckGo.com/y.js?ad_domain=shop.example&amp;u3=x">Ad</a>buy</li>)"
      R"(<li><a href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fgo.dev%2F">Go</a>lang</li>)"
      R"(<li><a href="//duckduckgo.com/y.js?ad=2">Ad 2</a>more</li>)";
  EngineRequest request;
  request.address = "https://lite.duckduckgo.com/lite/";
  ResultEntry entry = CreateResultEntry();
  std::vector<Hit> hits;
  std::size_t position = 0;
  for (int guard = 0; guard < 10; ++guard) {
    HitAttempt attempt;
    const std::size_t before = position;
    if (ExtractHit(page, position, engine, entry, request, &attempt)) {
      hits.push_back(
          {std::string(entry.title()), std::string(entry.url()), std::string(entry.description())});
    } else {
      if (attempt.leadAt == std::string_view::npos || position <= before) break;
      EXPECT_EQ(attempt.failure, CaptureFailure::kSkippedLink);
    }
  }
  EXPECT_EQ(hits, (std::vector<Hit>{{"Go", "https://go.dev/", "lang"}}));
}

}  // namespace
}  // namespace orvine
