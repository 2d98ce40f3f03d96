/*
 * Checks how a text of engine definitions turns into SearchEngine records, building up from the
 * smallest step to the largest. The first tests call the line classifier, the line reader and the
 * token list functions directly, with tables of inputs and expected outputs. Later ones send whole
 * texts through Parse, which fills a fresh EngineList, and look at the result with Only, Patterns
 * and ExpectAllTextsEmpty. The last group reads from files and from an open stream. The tests
 * depend on no order among themselves, since each builds its own list.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/engine.h"
#include "support/temp_dir.h"

namespace orvine {
namespace {

using namespace std::string_literals;

// The list is handed back by value and holds the engines, so a test keeps it in a local variable
// for as long as it uses a reference that Only or At gave out.
EngineList Parse(std::string_view text) {
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(engines, text);
  return engines;
}

// The one engine a text defines.
const SearchEngine& Only(const EngineList& engines) {
  // Being static, this empty engine outlives the call, so the returned reference stays valid when
  // the count is wrong. EXPECT_EQ below does not stop the test, and the caller then compares
  // against empty fields instead of reading an entry that is not there.
  static const SearchEngine kNone;
  EXPECT_EQ(engines.Count(), 1);
  return engines.Count() == 1 ? *engines.At(0) : kNone;
}

// Copies the patterns in list order, so that one comparison with a vector checks their number,
// texts and order together.
std::vector<std::string> Patterns(const SearchEngine& engine) {
  std::vector<std::string> out;
  for (const auto& variable : engine.variables) out.push_back(variable->pattern);
  return out;
}

// The name is left out because sections with a name are checked here too. The alternate formats,
// unwraps, headers, skip links, page kind, required captures and confine flag are not looked at
// either; a test that depends on them has to check them itself.
void ExpectAllTextsEmpty(const SearchEngine& e) {
  EXPECT_EQ(e.url, "");
  EXPECT_EQ(e.file, "");
  EXPECT_EQ(e.action, "");
  EXPECT_EQ(e.more, "");
  EXPECT_EQ(e.format, "");
  EXPECT_EQ(e.operators, "");
  EXPECT_EQ(e.closeness, "");
  EXPECT_EQ(e.escapeVariables, 0);
  EXPECT_EQ(e.variables.Count(), 0);
}

// --- line classification ---------------------------------------------------

struct ClassifyCase {
  std::string line;
  int kind;
  // The text left of the first equals sign for a key line, the name for a section or a block
  // start, and empty for the other kinds.
  std::string key;
  std::string value;
};

// Text in front of an equals sign makes a key line even when it looks like a section or a block:
// "[x=y]" gives the key "[x" and the value "y]". A leading semicolon still wins over the equals
// sign. Outer white space goes before the line is judged, but blanks beside the equals sign stay,
// so "URL =x" has the key "URL " with its blank.
TEST(EngineDefinition, ClassifiesLines) {
  const std::vector<ClassifyCase> cases = {
      {"url=x", kDefinitionKey, "url", "x"},
      {"URL =x", kDefinitionKey, "URL ", "x"},
      {"URL= x", kDefinitionKey, "URL", " x"},
      {"ACTION=a=b", kDefinitionKey, "ACTION", "a=b"},
      {" \t URL=x \r", kDefinitionKey, "URL", "x"},
      {"KEY=", kDefinitionKey, "KEY", ""},
      {"[x=y]", kDefinitionKey, "[x", "y]"},
      {"#begin a=b", kDefinitionKey, "#begin a", "b"},
      {"=x", kDefinitionOther, "", ""},
      {"=a=b", kDefinitionOther, "", ""},
      {"; URL=x", kDefinitionComment, "", ""},
      {";", kDefinitionComment, "", ""},
      {"", kDefinitionBlank, "", ""},
      {" \t\r\n\v\f", kDefinitionBlank, "", ""},
      {"[Example Engine]", kDefinitionSection, "Example Engine", ""},
      {"  [ padded ]  ", kDefinitionSection, " padded ", ""},
      {"[]", kDefinitionSection, "", ""},
      {"[", kDefinitionOther, "", ""},
      {"[open", kDefinitionOther, "", ""},
      {"#BEGIN block1", kDefinitionBlockStart, "block1", ""},
      {"#Begin\t\tname rest", kDefinitionBlockStart, "name", ""},
      {"#begin", kDefinitionOther, "", ""},
      {"#begin   ", kDefinitionOther, "", ""},
      {"#beginning x", kDefinitionOther, "", ""},
      {"#end", kDefinitionBlockEnd, "", ""},
      {"#END block1", kDefinitionBlockEnd, "", ""},
      {"#endx", kDefinitionOther, "", ""},
      {"just words", kDefinitionOther, "", ""},
  };
  for (const ClassifyCase& c : cases) {
    // A copy, because the classifier trims the string it is given, while the case keeps its line
    // for the failure message.
    std::string line = c.line;
    // Both outputs start with old text, so the empty strings expected for comments, blanks and the
    // like prove that the call clears them and does not leave the previous line's name behind.
    std::string key = "stale";
    std::string value = "stale";
    EXPECT_EQ(
        ClassifyDefinitionLine(line, key, kDefinitionKeyCapacity, value, kDefinitionValueCapacity),
        c.kind)
        << "line '" << c.line << "'";
    EXPECT_EQ(key, c.key) << "line '" << c.line << "'";
    EXPECT_EQ(value, c.value) << "line '" << c.line << "'";
  }
}

TEST(EngineDefinition, ClassifyTrimsTheLineInPlace) {
  std::string line = " \t[Name]\r";
  std::string key, value;
  ClassifyDefinitionLine(line, key, kDefinitionKeyCapacity, value, kDefinitionValueCapacity);
  EXPECT_EQ(line, "[Name]");
}

TEST(EngineDefinition, ClassifyCutsNamesAndValuesAtTheirCapacities) {
  std::string key, value;
  std::string line = std::string(150, 'k') + "=" + std::string(40, 'v');
  // The kind is still found although both sides are too long: the 150 characters of the key are
  // cut to 100 and the 40 of the value to 30.
  EXPECT_EQ(ClassifyDefinitionLine(line, key, 100, value, 30), kDefinitionKey);
  EXPECT_EQ(key, std::string(100, 'k'));
  EXPECT_EQ(value, std::string(30, 'v'));

  line = "[" + std::string(150, 'n') + "]";
  EXPECT_EQ(ClassifyDefinitionLine(line, key, 100, value, 1024), kDefinitionSection);
  EXPECT_EQ(key, std::string(100, 'n'));

  // A block name ends two characters below the capacity, 98 for 100, whereas the key and the
  // section name above fill it to the last character.
  line = "#begin " + std::string(120, 'b');
  EXPECT_EQ(ClassifyDefinitionLine(line, key, 100, value, 1024), kDefinitionBlockStart);
  EXPECT_EQ(key, std::string(98, 'b'));
}

// --- line reading ------------------------------------------------------------

TEST(EngineDefinition, ReadsLinesLikeATextModeLineRead) {
  const std::string longLine(1500, 'x');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A piece holds at most 1023 characters, so 1500 give 1023 and 477. A line end at the very end
  // of the text adds no further empty line. The last text is built with its length, 8, because a
  // plain literal would stop at the NUL byte; the bytes from there to the line end are dropped and
  // reading goes on with "ef".
  const std::vector<Case> cases = {
      {"", {}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},  // a lone CR belongs to the line
      {"a\r\r\n", {"a\r"}},  // only the last CR pairs with the LF
      {"\n\n", {"", ""}},
      {longLine + "\n", {std::string(1023, 'x'), std::string(477, 'x')}},
      {longLine + "\r\n", {std::string(1023, 'x'), std::string(477, 'x')}},
      // The line end of a line of exactly 1023 characters is read as an
      // empty line of its own; a CR LF pair counts as one character.
      {std::string(1023, 'y') + "\nz", {std::string(1023, 'y'), "", "z"}},
      {std::string(1022, 'y') + "\r\nz", {std::string(1022, 'y'), "z"}},
      {std::string("ab\0cd\nef", 8), {"ab", "ef"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    // The reader moves this position forward on each call, so it has to start at 0 and be kept
    // between calls. An empty line still counts as a line; the loop ends when the text is used up.
    std::size_t position = 0;
    std::string line;
    while (ReadDefinitionLine(c.text, position, line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << "text of " << c.text.size() << " bytes";
  }
}

// --- token lists -------------------------------------------------------------

TEST(EngineDefinition, NormalisesTokenLists) {
  // These serve the last case: 100 a, a blank, 100 b and a blank take 202 of the 255 characters
  // seen, which leaves 53 c. Adding them would make 201 + 1 + 53 = 255 characters, more than 252,
  // so they are left out, and the "d" lies beyond what is seen.
  const std::string a100(100, 'a'), b100(100, 'b');
  // Quotation marks of either kind keep the white space inside a token, and a doubled mark stands
  // for one. An empty quoted token keeps its place, which gives "@x". The joined text is trimmed
  // at its two ends, so " AND " and " OR ", both quoted, become "AND @ OR": the inner blanks stay,
  // the outer ones go.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AND OR NOT", "AND@OR@NOT"},
      {"\"AND\"", "AND"},
      {"\" AND \" \" OR \"", "AND @ OR"},
      {"\" +\" \" \" \" -\" \"(\" \")\"", "+@ @ -@(@)"},
      {"  AND \t\t OR\r\n NOT  ", "AND@OR@NOT"},
      {"'it''s' x", "it's@x"},
      {"\"a\tb\" c", "a\tb@c"},
      {"\"\" x", "@x"},
      {"", ""},
      {"   ", ""},
      {"+ OR -", "+@OR@-"},
      // A token that would make the text longer than 252 characters is left
      // out; a later, shorter one still fits.
      {std::string(200, 'a') + " " + std::string(52, 'c') + " d", std::string(200, 'a') + "@d"},
      {std::string(252, 'z'), std::string(252, 'z')},
      {std::string(253, 'z'), ""},
      {std::string(251, 'z') + " y", std::string(251, 'z')},
      {std::string(250, 'z') + " y", std::string(250, 'z') + "@y"},
      // The tokenizer sees only the first 255 characters of the value.
      {a100 + " " + b100 + " " + std::string(60, 'c') + " d", a100 + "@" + b100},
  };
  for (const auto& [value, normalised] : cases) {
    EXPECT_EQ(NormaliseTokenList(value), normalised) << "value '" << value << "'";
  }
}

// Fields count from 0. A negative index, one past the end and a field that is really empty all
// give an empty string, so a caller cannot tell them apart. A field is cut at 28 characters, as
// the 40 w show.
TEST(EngineDefinition, ReadsFieldsOfANormalisedList) {
  struct Case {
    std::string list;
    int index;
    std::string field;
  };
  const std::vector<Case> cases = {
      {"AND@OR@NOT@(@)", 0, "AND"},
      {"AND@OR@NOT@(@)", 2, "NOT"},
      {"AND@OR@NOT@(@)", 4, ")"},
      {"AND@OR@NOT@(@)", 5, ""},
      {"AND", 0, "AND"},
      {"AND", 1, ""},
      {"", 0, ""},
      {"@b", 0, ""},
      {"@b", 1, "b"},
      {"a@@c", 1, ""},
      {"a@@c", 2, "c"},
      {"a", -1, ""},
      {std::string(40, 'w') + "@x", 0, std::string(28, 'w')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TokenListField(c.list, c.index), c.field) << c.list << " field " << c.index;
  }
}

// --- whole definitions ---------------------------------------------------------

TEST(EngineDefinition, ReadsTheExampleSection) {
  EngineList engines = Parse(
      "[Example Engine]\n"
      "ACTION=post://HOST/cgi/find?q=__QUERY__&n=__HITS__\n"
      "FORMAT=<a href=\"__URL__\">__TITLE__</a><br>__PREVIEW__<p>\n"
      "VA=<input name=sid value=\"__SID__\">\n"
      "MORE=/cgi/find?sid=__SID__&page=2\n"
      "VAESCAPE=1\n"
      "OPERATORS=\" +\" \" \" \" -\" \"(\" \")\"\n"
      "URL=http://host/\n"
      "FILE=example\n"
      "CLOSENESS=NEAR ADJ\n");
  const SearchEngine& e = Only(engines);
  EXPECT_EQ(e.name, "Example Engine");
  EXPECT_EQ(e.url, "http://host/");
  EXPECT_EQ(e.file, "example");
  EXPECT_EQ(e.action, "post://HOST/cgi/find?q=__QUERY__&n=__HITS__");
  EXPECT_EQ(e.more, "/cgi/find?sid=__SID__&page=2");
  EXPECT_EQ(e.escapeVariables, 1);
  EXPECT_EQ(Patterns(e), std::vector<std::string>{"<input name=sid value=\"__SID__\">"});
  EXPECT_EQ(e.format, "<a href=\"__URL__\">__TITLE__</a><br>__PREVIEW__<p>");
  // Field 1 is a single blank and field 2 a blank with a minus sign. The plus sign has lost its
  // quoted blank, because it stood at the start of the joined text.
  EXPECT_EQ(e.operators, "+@ @ -@(@)");
  EXPECT_EQ(e.closeness, "NEAR@ADJ");
  EXPECT_EQ(e.enabled, 0);
}

// Letter case does not matter in a key, but every other character does: "Url=x" sets the address,
// while "URL =x" and "URLS=x" match no key and are passed over. Block lines without their partner
// neither open nor close the section.
TEST(EngineDefinition, KeyLinesInsideASection) {
  struct Case {
    std::string line;
    std::string url;
    std::string action;
  };
  const std::vector<Case> cases = {
      {"url=x", "x", ""},   {"Url=x", "x", ""},        {"URL =x", "", ""}, {" URL=x ", "x", ""},
      {"URL= x", " x", ""}, {"ACTION=a=b", "", "a=b"}, {"=x", "", ""},     {"[x=y]", "", ""},
      {"; URL=x", "", ""},  {"#BEGIN block1", "", ""}, {"#begin", "", ""}, {"#end", "", ""},
      {"URLS=x", "", ""},   {"URL=x\r", "x", ""},
  };
  for (const Case& c : cases) {
    EngineList engines = Parse("[E]\n" + c.line + "\n");
    const SearchEngine& e = Only(engines);
    EXPECT_EQ(e.name, "E") << c.line;
    EXPECT_EQ(e.url, c.url) << c.line;
    EXPECT_EQ(e.action, c.action) << c.line;
  }
}

// Reading stops at the first character that does not belong to the number, so "1e5" gives 1 and "-
// 1" gives 0. Just one byte is kept: 257 is 256 + 1 and gives 1, -1 gives 255, and 256 gives 0,
// the same as a value with no number in it.
TEST(EngineDefinition, ReadsVaescapeAsTheLowByteOfADecimalNumber) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"1", 1},   {"2", 2},  {"-1", 255}, {"abc", 0}, {"256", 0}, {"257", 1},
      {" 7x", 7}, {"+3", 3}, {"", 0},     {"0", 0},   {"1e5", 1}, {"- 1", 0},
  };
  for (const auto& [value, expected] : cases) {
    EngineList engines = Parse("[E]\nVAESCAPE=" + value + "\n");
    const SearchEngine& e = Only(engines);
    EXPECT_EQ(e.escapeVariables, expected) << "VAESCAPE=" << value;
  }
}

// The keys for today's engines: every FORMAT line is kept, in order;
// UNWRAP and HEADER lines add up; PAGE, REQUIRE and CONFINE take the last.
TEST(EngineDefinition, TheKeysOfTodaysEngines) {
  EngineList engines = Parse(
      "[Today]\n"
      "FORMAT=<a href=\"__URL__\">__TITLE__</a>\n"
      "FORMAT=<li>__TITLE__ <a href=\"__URL__\"\n"
      "format=\"title\":\"__TITLE__\"\n"
      "UNWRAP=param uddg\n"
      "unwrap=base64url u a1\n"
      "HEADER=Accept-Language: en\n"
      "HEADER=Referer: https://x.example/\n"
      "PAGE=JSON\n"
      "REQUIRE=TITLE PREVIEW\n"
      "CONFINE=1\n"
      "SKIPLINK=https://ads.example/\n"
      "skiplink=//y.example/\n"
      "[Plain]\n"
      "FORMAT=x\n"
      "PAGE=html\n"
      "CONFINE=0\n");
  // An assertion that stops the test, since both entries are dereferenced below.
  ASSERT_EQ(engines.Count(), 2);
  const SearchEngine& today = *engines.At(0);
  EXPECT_EQ(today.format, "<a href=\"__URL__\">__TITLE__</a>");
  EXPECT_EQ(today.alternateFormats, (std::vector<std::string>{"<li>__TITLE__ <a href=\"__URL__\"",
                                                              "\"title\":\"__TITLE__\""}));
  // The first FORMAT line and the two alternates together, in one list.
  EXPECT_EQ(EngineFormats(today).size(), 3u);
  EXPECT_EQ(today.unwraps, (std::vector<std::string>{"param uddg", "base64url u a1"}));
  EXPECT_EQ(today.headers,
            (std::vector<std::string>{"Accept-Language: en", "Referer: https://x.example/"}));
  EXPECT_EQ(today.pageKind, kPageJson);
  EXPECT_EQ(today.required, "TITLE PREVIEW");
  EXPECT_EQ(today.confine, 1);
  EXPECT_EQ(today.skipLinks, (std::vector<std::string>{"https://ads.example/", "//y.example/"}));
  const SearchEngine& plain = *engines.At(1);
  // The alternates of the section before do not carry over to this engine.
  EXPECT_TRUE(plain.alternateFormats.empty());
  EXPECT_EQ(EngineFormats(plain), (std::vector<std::string_view>{"x"}));
  EXPECT_EQ(plain.pageKind, kPageHtml);
  EXPECT_EQ(plain.confine, 0);
}

TEST(EngineDefinition, SectionsRepeatsAndStrayLines) {
  // Lines in front of [A] belong to no engine. [A] is followed at once by [B] and so stays empty.
  // The block lines do not shield what is between them, so "two" joins the patterns. "[]" opens an
  // engine with an empty name, and "[C]" counts although no line end follows it.
  EngineList engines = Parse(
      "URL=before\n"
      "VA=before\n"
      "garbage line\n"
      "[A]\n"
      "[B]\n"
      "VA=one\n"
      "FORMAT=first\n"
      "; FORMAT=comment\n"
      "#begin block\n"
      "VA=two\n"
      "#end\n"
      "FORMAT=second\n"
      "URL=u1\n"
      "url=u2\n"
      "OPERATORS=a\n"
      "OPERATORS=b c\n"
      "UNKNOWN=x\n"
      "VA=three\n"
      "[]\n"
      "[C]");
  ASSERT_EQ(engines.Count(), 4);
  EXPECT_EQ(engines.At(0)->name, "A");
  ExpectAllTextsEmpty(*engines.At(0));
  const SearchEngine& b = *engines.At(1);
  EXPECT_EQ(b.name, "B");
  EXPECT_EQ(Patterns(b), (std::vector<std::string>{"one", "two", "three"}));
  // Every FORMAT line is kept: the first is the engine's pattern, the
  // others are tried after it.
  EXPECT_EQ(b.format, "first");
  EXPECT_EQ(b.alternateFormats, (std::vector<std::string>{"second"}));
  EXPECT_EQ(b.url, "u2");
  // A repeated OPERATORS line replaces the earlier list, as the second URL line does, where VA
  // lines add up.
  EXPECT_EQ(b.operators, "b@c");
  EXPECT_EQ(engines.At(2)->name, "");
  ExpectAllTextsEmpty(*engines.At(2));
  EXPECT_EQ(engines.At(3)->name, "C");
  ExpectAllTextsEmpty(*engines.At(3));
}

TEST(EngineDefinition, KeyLinesBeforeTheFirstSectionChangeNothing) {
  EXPECT_EQ(Parse("URL=x\nFORMAT=y\nVA=z\n").Count(), 0);
  // The early lines are not held back for the section that follows, either.
  EngineList engines = Parse("URL=x\nFORMAT=y\n[E]\n");
  const SearchEngine& e = Only(engines);
  ExpectAllTextsEmpty(e);
}

TEST(EngineDefinition, ALongLineIsReadAsTwoLines) {
  // The first 1023 characters fill FORMAT; the remaining 477 are a key line
  // of their own.
  const std::string head = "FORMAT=" + std::string(1023 - 7, 'f');
  const std::string tail = "URL=" + std::string(477 - 4, 'u');
  // The cut has to fall exactly between the two parts. With one more character in the first part,
  // the second piece would begin with "fURL=" and set no address.
  ASSERT_EQ((head + tail).size(), 1500u);
  for (const char* eol : {"\n", "\r\n"}) {
    // The FILE line shows that reading is back in step behind the long line, with either kind of
    // line end.
    EngineList engines = Parse(std::string("[E]") + eol + head + tail + eol + "FILE=f" + eol);
    const SearchEngine& e = Only(engines);
    EXPECT_EQ(e.format, std::string(1016, 'f'));
    EXPECT_EQ(e.url, std::string(473, 'u'));
    EXPECT_EQ(e.file, "f");
  }
}

TEST(EngineDefinition, CrLfTextsReadLikeLfTexts) {
  const std::string lf = "[A]\nURL=x\nVA=v1\nVA=v2\nOPERATORS=\"AND\" OR\n\n[B]\nFORMAT=f\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EngineList a = Parse(lf);
  EngineList b = Parse(crlf);
  ASSERT_EQ(a.Count(), 2);
  ASSERT_EQ(b.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(a.At(i)->name, b.At(i)->name);
    EXPECT_EQ(a.At(i)->url, b.At(i)->url);
    EXPECT_EQ(a.At(i)->format, b.At(i)->format);
    EXPECT_EQ(a.At(i)->operators, b.At(i)->operators);
    EXPECT_EQ(Patterns(*a.At(i)), Patterns(*b.At(i)));
  }
  // Fixed values as well, because two lists that were wrong in the same way would pass the
  // comparison above.
  EXPECT_EQ(b.At(0)->url, "x");
  EXPECT_EQ(b.At(0)->operators, "AND@OR");
}

TEST(EngineDefinition, AByteOrderMarkInFrontOfTheTextIsSkipped) {
  // Saved by an editor that marks UTF-8; also as CR LF text.
  for (std::string_view text : {"\xEF\xBB\xBF[First]\nURL=a\n[Second]\nURL=b\n",
                                "\xEF\xBB\xBF[First]\r\nURL=a\r\n[Second]\r\nURL=b\r\n"}) {
    EngineList engines = Parse(text);
    // If the mark were left in place, the first line would not begin with a bracket, its section
    // would be missed and the count would be 1.
    ASSERT_EQ(engines.Count(), 2);
    EXPECT_EQ(engines.At(0)->name, "First");
    EXPECT_EQ(engines.At(0)->url, "a");
  }
  // Only at the very start: further on the bytes are part of a line.
  EngineList later = Parse("[A]\n\xEF\xBB\xBF[B]\n");
  ASSERT_EQ(later.Count(), 1);
}

TEST(EngineDefinition, ValuesKeepTheirBytes) {
  // The s suffix keeps the literal's full length. Without it the text would end at the NUL byte in
  // the FILE line and the MORE line would not be there to read.
  EngineList engines = Parse("[N\xe9me]\nURL=a\rb\nFILE=ab\0cd\nMORE=\t x \t\n"s);
  const SearchEngine& e = Only(engines);
  EXPECT_EQ(e.name, "N\xe9me");
  EXPECT_EQ(e.url, "a\rb");
  EXPECT_EQ(e.file, "ab");    // lines end at a NUL byte, as zero-terminated texts do
  EXPECT_EQ(e.more, "\t x");  // only the line is trimmed, not the value on its own
}

TEST(EngineDefinition, AFullListTakesNoMoreEngines) {
  std::string text;
  // Two sections above the limit, so a list that let in even one too many would show in the count.
  for (int i = 0; i < kMaxRecordCount + 2; ++i) text += "[e]\n";
  EngineList engines = Parse(text);
  EXPECT_EQ(engines.Count(), kMaxRecordCount);
}

TEST(EngineDefinition, CreateEngineStartsEmpty) {
  // Ownership comes back in a unique_ptr, which is the form that the Append calls below take.
  std::unique_ptr<SearchEngine> e = CreateEngine();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "");
  ExpectAllTextsEmpty(*e);
  EXPECT_EQ(e->enabled, 0);
  EXPECT_EQ(e->variables.Capacity(), kPageVariableListCapacity);
  EXPECT_EQ(e->variables.GrowBy(), kPageVariableListGrowth);
}

// --- reading files -------------------------------------------------------------

TEST(EngineDefinition, ReadsAFileAndAppends) {
  test::TempDir dir;
  const std::string path = dir.File("engines.txt");
  test::WriteFileBytes(path, "[One]\r\nURL=1\r\n[Two]\r\n");
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  // An entry from before the read shows that new engines go behind what the list holds and that
  // nothing is cleared.
  engines.Append(CreateEngine());
  engines.At(0)->name = "already there";
  EXPECT_EQ(ReadEngineDefinitions(engines, path), kDone);
  ASSERT_EQ(engines.Count(), 3);
  EXPECT_EQ(engines.At(0)->name, "already there");
  EXPECT_EQ(engines.At(1)->name, "One");
  EXPECT_EQ(engines.At(1)->url, "1");
  EXPECT_EQ(engines.At(2)->name, "Two");
}

TEST(EngineDefinition, AFileThatCannotBeReadLeavesTheListUnchanged) {
  test::TempDir dir;
  struct Case {
    std::string path;
    int error;
  };
  // The two paths fail in different ways: the first does not exist, while Linux lets a directory
  // be opened for reading and refuses the read itself.
  const std::vector<Case> cases = {
      {dir.File("missing.txt"), ENOENT},
      {dir.path().string(), EISDIR},
  };
  for (const Case& c : cases) {
    EngineList engines(kEngineListCapacity, kEngineListGrowth);
    engines.Append(CreateEngine());
    // Successful calls do not reset errno, so an old value could otherwise pass for the error of
    // this call.
    errno = 0;
    EXPECT_EQ(ReadEngineDefinitions(engines, c.path), kFailed) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_EQ(engines.Count(), 1) << c.path;
  }
}

TEST(EngineDefinition, ParsesAnOpenStream) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("; comment\n[S]\nACTION=http://s/?q=__QUERY__\n", file);
  // The position stands at the end after writing, and C requires a repositioning before a stream
  // changes from writing to reading.
  std::rewind(file);
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(engines, file);
  // The stream still belongs to the caller here, so the parser must leave it open.
  std::fclose(file);
  EXPECT_EQ(Only(engines).action, "http://s/?q=__QUERY__");
}

}  // namespace
}  // namespace orvine
