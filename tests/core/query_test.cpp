#include "core/query.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "net/url.h"

namespace orvine {
namespace {

struct ComposeCase {
  int mode;
  const char* query;
  const char* composed;
  const char* encoded;  // nullptr: not checked
};

TEST(Query, ComposeInEveryMode) {
  const std::array<ComposeCase, 16> cases{{
      {kQueryAllWords, "cats dogs", "+cats +dogs", "%2Bcats+%2Bdogs"},
      {kQueryAllWords, "cats", "cats", "cats"},
      // The comma after a blank gives an empty word.
      {kQueryAllWords, "cats ,dogs", "+cats + +dogs", nullptr},
      {kQueryAllWords, "\"new york\" hotels", "+new york +hotels", nullptr},
      {kQueryAllWords, "e-mail", "+e +mail", nullptr},
      {kQueryAllWords, "", "", ""},
      {kQueryAnyWord, "cats, dogs", "cats dogs", "cats+dogs"},
      {kQueryAnyWord, "e-mail", "e mail", nullptr},
      {kQueryPhrase, "cats dogs", "\"cats dogs\"", "%22cats+dogs%22"},
      {kQueryPhrase, " cats ", "\" cats \"", nullptr},  // a phrase is not trimmed
      {kQueryBoolean, "cats AND dogs", "cats +dogs", nullptr},
      {kQueryBoolean, "cats and not dogs", "cats -dogs", nullptr},
      // Words with no operator between them keep their blank.
      {kQueryBoolean, "cats dogs", "cats dogs", nullptr},
      {kQueryBoolean, "windows 95 OR linux", "windows 95 linux", nullptr},
      {kQueryBoolean, "(cats OR dogs) AND mice", "cats dogs +mice", nullptr},
      {kQueryBoolean, "e-mail", "e -mail", nullptr},
  }};
  SearchEngine engine;  // empty operators
  for (const ComposeCase& c : cases) {
    std::string query = c.query;
    const std::string composed = ComposeQuery(query, c.mode, engine);
    EXPECT_EQ(composed, c.composed) << "mode " << c.mode << " query '" << c.query << "'";
    if (c.encoded) {
      EXPECT_EQ(UrlEncode(composed), c.encoded) << c.query;
    }
  }
}

TEST(Query, ComposeTrimsTheProjectQueryOnlyInWordModes) {
  SearchEngine engine;
  // The first string holds the mode as a single digit, the second what is left of the query. Modes
  // 0 and 1 strip the blanks from the caller's string; modes 2 and 3 leave it as it was.
  const std::array<std::array<const char*, 2>, 4> cases{
      {{"0", "cats"}, {"1", "cats"}, {"2", "  cats "}, {"3", "  cats "}}};
  for (const auto& c : cases) {
    std::string query = "  cats ";
    ComposeQuery(query, c[0][0] - '0', engine);
    EXPECT_EQ(query, c[1]) << "mode " << c[0];
  }
}

TEST(Query, ComposeBooleanWithEngineOperators) {
  SearchEngine engine;
  // The words stand in the order AND, OR, NOT, open, close. The blank at the very front is lost,
  // so AND composes as "+" and "(cats dogs)+mice" has no blank before it, while NOT keeps its own
  // in " -". The raw string needs its x delimiter because the text itself holds a parenthesis
  // followed by a quote.
  engine.operators = NormaliseTokenList(R"x(" +" " " " -" "(" ")")x");
  ASSERT_EQ(engine.operators, "+@ @ -@(@)");
  const std::array<std::array<const char*, 2>, 4> cases{{
      {"(cats OR dogs) AND mice", "(cats dogs)+mice"},
      {"cats AND NOT dogs", "cats -dogs"},
      {"\"new york\" OR paris", "\"new york\" paris"},
      // Operator words are known by their text, quoted or not.
      {"a \"and\" b", "a+b"},
  }};
  for (const auto& c : cases) EXPECT_EQ(ComposeBoolean(c[0], engine), c[1]) << c[0];

  // Operator words are inserted exactly as given, with no blanks added around them.
  engine.operators = "AND@OR@NOT";  // no group words: the parentheses vanish
  EXPECT_EQ(ComposeBoolean("(a OR b) NOT c", engine), "aORbNOTc");
}

// An engine whose AND is a blank gets the words next to each other, in the
// all-words mode and for an AND of the Boolean mode; an engine whose AND is
// something else, or none (as every catalogue written before stores a blank
// AND), gets "+word" as before. Terms with no operator between them keep
// their blank, and a quoted phrase stays one.
TEST(Query, ABlankAndAndTermsWithoutAnOperator) {
  struct Case {
    const char* operators;  // the OPERATORS value of the definition
    int mode;
    const char* query;
    const char* composed;
  };
  const std::array<Case, 24> cases{{
      {R"x(" " " OR " " -" " (" ")")x", kQueryAllWords, "pizza box", "pizza box"},
      // A "+" or "-" within or after a word is part of the word; one at a
      // word's start is no exclusion or operator in this mode.
      {R"x(" " " OR " " -" " (" ")")x", kQueryAllWords, "C++ tutorial", "C++ tutorial"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryAllWords, "x-ray machine", "x-ray machine"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryAllWords, "C++", "C++"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryAllWords, "cats -dogs +mice", "cats dogs mice"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryAllWords, "cats , dogs; - mice", "cats dogs mice"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryAllWords, "\"new york\" hotels", "new york hotels"},
      // The Boolean mode keeps its operators: "+" is AND, "-" is NOT.
      {R"x(" " " OR " " -" " (" ")")x", kQueryBoolean, "e-mail", "e -mail"},
      {R"x(" +" " " " -")x", kQueryAllWords, "C++ tutorial", "+C + +tutorial"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryAllWords, "pizza", "pizza"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryBoolean, "pizza AND box", "pizza box"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryBoolean, "linux kernel AND NOT windows",
       "linux kernel -windows"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryBoolean, "New York", "New York"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryBoolean, "\"New York\" hotels",
       "\"New York\" hotels"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryBoolean, "(a OR b) c", " (a OR b) c"},
      {R"x(" " " OR " " -" " (" ")")x", kQueryBoolean, "(a OR b)c", " (a OR b)c"},
      {R"x(" +" " " " -")x", kQueryAllWords, "pizza box", "+pizza +box"},
      {R"x(" +" " " " -")x", kQueryBoolean, "pizza AND box", "pizza+box"},
      {R"x(" +" " " " -")x", kQueryBoolean, "linux kernel AND NOT windows",
       "linux kernel -windows"},
      {"", kQueryAllWords, "pizza box", "+pizza +box"},
      {"", kQueryBoolean, "pizza AND box", "pizza +box"},
      {"", kQueryBoolean, "New York", "New York"},
      {"", kQueryBoolean, "New \"York City\" NOT nj", "New \"York City\" -nj"},
      // What a catalogue written before holds for " " " OR ": no AND.
      {"@ OR @ -@ (@)", kQueryAllWords, "pizza box", "+pizza +box"},
  }};
  for (const Case& c : cases) {
    SearchEngine engine;
    engine.operators = std::string_view(c.operators).find('@') != std::string_view::npos
                           ? std::string(c.operators)
                           : NormaliseTokenList(c.operators);
    std::string query = c.query;
    EXPECT_EQ(ComposeQuery(query, c.mode, engine), c.composed)
        << c.operators << " mode " << c.mode << " '" << c.query << "'";
  }
  SearchEngine blank;
  blank.operators = NormaliseTokenList(R"x(" " " OR ")x");
  EXPECT_EQ(blank.operators, " @ OR");
  EXPECT_TRUE(HasBlankAnd(blank));
}

// The room is checked for each piece by itself, so a short piece can still go in after a longer
// one was refused. In the any-word case "aaaa" and two blanks make 6 characters, and "cc" fills
// the 8 exactly.
TEST(Query, ComposedPiecesThatDoNotFitAreLeftOutWhole) {
  SearchEngine engine;
  std::string query = "aaaa bbbb cc";
  // capacity 10: at most 8 characters; " +" fits after "aaaa", "bbbb" does not.
  EXPECT_EQ(ComposeAllWords(query, 10), "+aaaa +");
  query = "aaaa bbbb cc";
  EXPECT_EQ(ComposeAnyWord(query, 10), "aaaa  cc");  // the blank after bbbb still fits

  // The limit here is 1022 characters: the opening mark and 1021 letters fill it. One letter more
  // and the phrase is refused as a whole, which leaves room for the closing mark, so only the two
  // marks remain.
  const std::string fits(1021, 'p');
  EXPECT_EQ(ComposePhrase(fits), "\"" + fits);  // the closing mark no longer fits
  EXPECT_EQ(ComposePhrase(fits + "p"), "\"\"");
}

TEST(Query, NextBooleanToken) {
  // AND followed by NOT is one kTokenNot whose text is the first word, "AND", even if that word is
  // quoted. The "and" before the quoted "AND" stays a plain kTokenAnd. Asking again at the end is
  // allowed and gives kTokenEnd with an empty token each time.
  const std::string query = "cats AND NOT (dogs or \"big mice\")-x +y and \"AND\" NOT";
  const std::vector<std::pair<int, std::string>> expected{
      {kTokenWord, "cats"}, {kTokenNot, "AND"}, {kTokenOpen, "("},
      {kTokenWord, "dogs"}, {kTokenOr, "or"},   {kTokenPhrase, "big mice"},
      {kTokenClose, ")"},   {kTokenNot, "-"},   {kTokenWord, "x"},
      {kTokenAnd, "+"},     {kTokenWord, "y"},  {kTokenAnd, "and"},
      {kTokenNot, "AND"},   {kTokenEnd, ""},    {kTokenEnd, ""},
  };
  // The position is the only state between calls: each call starts where the one before stopped.
  std::size_t position = 0;
  std::string token;
  for (const auto& [code, text] : expected) {
    EXPECT_EQ(NextBooleanToken(query, position, token), code) << "at " << text;
    EXPECT_EQ(token, text);
  }
}

TEST(Query, BooleanTokensAtTheirCapacity) {
  std::size_t position = 0;
  std::string token;
  // A long word goes on as the next word, so composing it loses nothing.
  const std::string word(300, 'w');
  // The 300 letters must come out in exactly two tokens, which holds only for a
  // kBooleanTokenCapacity from 150 to 299. A change outside that range needs another length here.
  EXPECT_EQ(NextBooleanToken(word, position, token), kTokenWord);
  EXPECT_EQ(token.size(), kBooleanTokenCapacity);
  EXPECT_EQ(NextBooleanToken(word, position, token), kTokenWord);
  EXPECT_EQ(token.size(), 300 - kBooleanTokenCapacity);
  SearchEngine engine;
  EXPECT_EQ(ComposeBoolean(word, engine), word);

  // A long phrase is cut, and scanning goes on behind its closing mark.
  const std::string phrase = "\"" + std::string(300, 'p') + "\" next";
  // The position belongs to one string, so it goes back to 0 whenever a new one is read.
  position = 0;
  EXPECT_EQ(NextBooleanToken(phrase, position, token), kTokenPhrase);
  EXPECT_EQ(token, std::string(kBooleanTokenCapacity, 'p'));
  EXPECT_EQ(NextBooleanToken(phrase, position, token), kTokenWord);
  EXPECT_EQ(token, "next");

  position = 0;
  EXPECT_EQ(NextBooleanToken("\"open", position, token), kTokenPhrase);  // unclosed
  EXPECT_EQ(token, "open");
}

// Letters, digits, "." and "@" stay, a blank becomes "+", and the other bytes tried become "%"
// with two uppercase digits, even "-" and "_". The byte 0x01 keeps its leading zero as %01.
TEST(Query, UrlEncode) {
  const std::array<std::array<const char*, 2>, 5> cases{{
      {"a b", "a+b"},
      {".@09AZaz", ".@09AZaz"},
      {"-_*+\"", "%2D%5F%2A%2B%22"},
      {"\xE9\x01/&=", "%E9%01%2F%26%3D"},
      {"", ""},
  }};
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c[0]), c[1]) << c[0];
}

TEST(Query, SplitAction) {
  struct Case {
    const char* action;
    bool isPost;
    const char* address;
    const char* parameters;
  };
  const std::array<Case, 9> cases{{
      {"post://h/cgi?q=1#frag", true, "http://h/cgi", "q=1"},
      {"PoSt://h?x", true, "http://h", "x"},
      {"posts://h/x?y", true, "https://h/x", "y"},
      {"post?x", false, "post", "x"},    // fewer than 6 characters before the "?"
      {"posta?x", false, "posta", "x"},  // still fewer than 6
      {"http://h/p", false, "http://h/p", ""},
      {"http://h/p?", false, "http://h/p", ""},
      {"http://h/p?a#b?c", false, "http://h/p", "a"},
      {"", false, "", ""},
  }};
  for (const Case& c : cases) {
    // Both start with old text to show that they are overwritten even when the result is empty.
    std::string address = "old", parameters = "old";
    EXPECT_EQ(SplitAction(c.action, address, parameters), c.isPost) << c.action;
    EXPECT_EQ(address, c.address) << c.action;
    EXPECT_EQ(parameters, c.parameters) << c.action;
  }

  std::string address, parameters;
  // The address would have 9 + 1100 characters and the parameters 2100. Both are cut without an
  // error, to one less than their capacity.
  SplitAction("http://h/" + std::string(1100, 'a') + "?" + std::string(2100, 'b'), address,
              parameters);
  EXPECT_EQ(address.size(), EngineRequest::kAddressCapacity - 1);
  EXPECT_EQ(parameters.size(), EngineRequest::kParametersCapacity - 1);
}

TEST(Query, ComposeRequestFillsTheParameterTemplate) {
  struct Case {
    const char* action;
    int mode;
    bool isPost;
    const char* address;
    const char* parameters;
  };
  const std::array<Case, 5> cases{{
      {"http://h/s?q=__QUERY__&n=__HITS__&x=__OTHER__", kQueryAllWords, false, "http://h/s",
       "q=%2Bcats+%2Bdogs&n=10&x="},
      {"post://h/find?Q=__query__&N=__Hits__", kQueryAnyWord, true, "http://h/find",
       "Q=cats+dogs&N=10"},
      // Not a marker: the name holds a blank, so the text stays as it is.
      {"http://h/?a=__a b__&q=__QUERY__", kQueryPhrase, false, "http://h/",
       "a=__a b__&q=%22+cats+dogs+%22"},
      {"http://h/search", kQueryAllWords, false, "http://h/search", ""},
      {"http://h/?q=__QUERY__#frag", kQueryBoolean, false, "http://h/", "q=cats+dogs"},
  }};
  SearchEngine engine;
  for (const Case& c : cases) {
    engine.action = c.action;
    EngineRequest request;
    request.parameters = "stale";
    std::string query = " cats dogs ";
    ComposeRequest(request, query, c.mode, engine);
    EXPECT_EQ(request.isPost, c.isPost) << c.action;
    EXPECT_EQ(request.address, c.address) << c.action;
    EXPECT_EQ(request.parameters, c.parameters) << c.action;
  }
}

// Every "%" is followed by two hexadecimal digits.
bool EscapesAreWhole(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Both digits have to exist: in "a%2" the sign is at 1 and 1 + 2 reaches the size 3, so the
    // escape is broken.
    if (i + 2 >= text.size()) return false;
    // The cast is needed because isxdigit is undefined for negative values, which a plain char can
    // hold.
    if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
  }
  return true;
}

TEST(Query, EncodedQueryBeyondItsCapacityIsCutBetweenEscapes) {
  SearchEngine engine;
  engine.action = "http://h/?q=__QUERY__&n=__HITS__";
  // "a" and 600 bytes that all need an escape: the phrase encodes to 1806
  // characters, and the 1023rd character falls inside an escape.
  std::string query = "a" + std::string(600, '\xE9');
  EngineRequest request;
  ComposeRequest(request, query, kQueryPhrase, engine);
  const std::string full = UrlEncode(ComposePhrase(query));
  // The opening mark as %22 and the "a" take 4 characters, and 339 escapes take 1017 more, which
  // makes 1021. The next escape would end at 1024, past the 1023 allowed, so it is dropped whole.
  const std::string expectedQuery = full.substr(0, 1021);
  EXPECT_EQ(request.parameters, "q=" + expectedQuery + "&n=10");
  EXPECT_TRUE(EscapesAreWhole(request.parameters));

  // Three such queries overflow the parameters: cut at 2023 characters, again
  // never inside an escape.
  engine.action = "http://h/?a=__QUERY__&b=__QUERY__&c=__QUERY__";
  // Two queries with their names already need 2 + 1021 + 3 + 1021 = 2047 characters, so the cut
  // falls inside the second one. The request is used again, and its old parameters must be
  // replaced.
  ComposeRequest(request, query, kQueryPhrase, engine);
  EXPECT_LE(request.parameters.size(), EngineRequest::kParametersCapacity - 1);
  // A broken escape at the end is at most "%" and one digit, so cutting back to a whole one costs
  // no more than two characters.
  EXPECT_GE(request.parameters.size(), EngineRequest::kParametersCapacity - 3);
  EXPECT_TRUE(EscapesAreWhole(request.parameters));
  EXPECT_EQ(request.parameters.substr(0, 2 + 1021 + 3), "a=" + expectedQuery + "&b=");
}

// An engine and what a page gave of its variables.
struct PagedEngine {
  SearchEngine engine;
  CapturedVariables values;

  void AddVariable(std::string pattern, std::optional<std::string> value = std::nullopt) {
    auto variable = std::make_unique<PageVariable>();
    variable->pattern = std::move(pattern);
    engine.variables.Append(std::move(variable));
    values.push_back(std::move(value));
  }
  Status ComposeNext(EngineRequest& request) const {
    return ComposeNextPageRequest(request, engine, values);
  }
};

TEST(Query, FindPageVariableByItsFirstMarker) {
  PagedEngine paged;
  paged.AddVariable("<input name=sid value=\"__SID__\">");
  paged.AddVariable("<a b=__x y__>__Page__ __other__");
  const SearchEngine& engine = paged.engine;
  EXPECT_EQ(FindPageVariable(engine, "__sid__"), 0);
  EXPECT_EQ(FindPageVariable(engine, "__PAGE__"), 1);
  EXPECT_EQ(FindPageVariable(engine, "__other__"), -1);  // not the first marker
  EXPECT_EQ(FindPageVariable(engine, "__SID"), -1);
}

TEST(Query, ComposeNextPageRequest) {
  struct Case {
    const char* more;
    std::uint8_t escape;
    Status result;
    bool isPost;
    const char* address;
    const char* parameters;
  };
  const std::array<Case, 6> cases{{
      {"/cgi/find?sid=__SID__&page=2", 1, kDone, false, "http://h.example/cgi/find",
       "sid=a%26b+c&page=2"},
      // Without escaping the value still comes out of the page's HTML.
      {"/cgi/find?sid=__SID__&page=2", 0, kDone, false, "http://h.example/cgi/find",
       "sid=a&b c&page=2"},
      // No variable for the marker: still a request, without the value.
      {"next?x=__MISSING__&p=2", 1, kFailed, false, "http://h.example/cgi/next", "x=&p=2"},
      // A variable that was not captured on this page adds nothing.
      {"?s=__SID__&n=__NONE__", 1, kDone, false, "http://h.example/cgi/find", "s=a%26b+c&n="},
      {"post://other.example/more?y=1", 1, kDone, true, "http://other.example/more", "y=1"},
      {"", 1, kDone, false, "http://h.example/cgi/find", ""},
  }};
  for (const Case& c : cases) {
    PagedEngine paged;
    paged.AddVariable("value=\"__SID__\"", "a&amp;b c");
    paged.AddVariable("n=__NONE__;");
    SearchEngine& engine = paged.engine;
    engine.more = c.more;
    engine.escapeVariables = c.escape;
    EngineRequest request;
    request.address = "http://h.example/cgi/find";
    request.parameters = "q=old";
    request.isPost = true;
    EXPECT_EQ(paged.ComposeNext(request), c.result) << c.more;
    EXPECT_EQ(request.isPost, c.isPost) << c.more;
    EXPECT_EQ(request.address, c.address) << c.more;
    EXPECT_EQ(request.parameters, c.parameters) << c.more;
  }
}

TEST(Query, NextPageValueWithAReferencedPlus) {
  // Some engines write the query of their next-page link as "a&#43;b".
  for (std::uint8_t escape : {1, 0}) {
    PagedEngine paged;
    paged.AddVariable("name=\"q\" value=\"__Q__\"", "cats&#43;dogs&#39;");
    SearchEngine& engine = paged.engine;
    engine.more = "/search?q=__Q__&p=2";
    engine.escapeVariables = escape;
    EngineRequest request;
    request.address = "http://h.example/search?q=old";
    EXPECT_EQ(paged.ComposeNext(request), kDone);
    EXPECT_EQ(request.address, "http://h.example/search");
    EXPECT_EQ(request.parameters, escape ? "q=cats%2Bdogs%27&p=2" : "q=cats+dogs'&p=2");
  }
}

TEST(Query, NextPageTextBeyondItsCapacityIsCutBetweenEscapes) {
  PagedEngine paged;
  paged.AddVariable("v=__V__;", std::string(1000, '/'));  // each byte becomes %2F
  SearchEngine& engine = paged.engine;
  engine.more = "?v=__V__";
  engine.escapeVariables = 1;
  EngineRequest request;
  request.address = "http://h/p";
  EXPECT_EQ(paged.ComposeNext(request), kDone);
  EXPECT_EQ(request.address, "http://h/p");
  // The URL model keeps 1499 characters of a query.
  EXPECT_EQ(request.parameters.size(), UrlParts::kQueryCapacity);
  EXPECT_EQ(request.parameters.substr(0, 5), "v=%2F");
}

struct MatchCase {
  int mode;
  const char* query;
  const char* text;
  bool expected;
};

TEST(Query, MatchInEveryMode) {
  // An empty query differs by mode: all words and phrase accept any text, since nothing is
  // lacking, while any word and boolean accept none. The blanks around a phrase do not count here,
  // although ComposePhrase keeps them. With "x OR y AND z" the text "x" fails because the AND
  // applies to the result so far; with the usual precedence it would match.
  const std::array<MatchCase, 30> cases{{
      {kQueryAllWords, "cats dogs", "Dogs and Cats", true},
      {kQueryAllWords, "cats dogs", "Cats only", false},
      {kQueryAllWords, "", "anything", true},
      {kQueryAllWords, "e-mail", "mail to e", true},
      {kQueryAllWords, "caf\xE9", "CAF\xC9", false},  // only a-z fold
      {kQueryAllWords, "caf\xE9", "CAF\xE9", true},
      {kQueryAnyWord, "cats dogs", "Dogs and Cats", true},
      {kQueryAnyWord, "cats dogs", "Cats only", true},
      {kQueryAnyWord, "cats dogs", "birds", false},
      {kQueryAnyWord, "", "anything", false},
      {kQueryPhrase, " cats dogs ", "BIG CATS DOGS", true},
      {kQueryPhrase, "cats dogs", "dogs cats", false},
      {kQueryPhrase, "", "anything", true},
      // An operator where a term belongs is searched for as a word.
      {kQueryBoolean, "NOT cats", "cats", false},
      {kQueryBoolean, "NOT cats", "do NOT", true},
      // Two words without an operator: only the first counts.
      {kQueryBoolean, "cats dogs", "cats", true},
      // Left to right, no precedence: (x OR y) AND z.
      {kQueryBoolean, "x OR y AND z", "x", false},
      {kQueryBoolean, "x OR y AND z", "y z", true},
      {kQueryBoolean, "cats AND NOT dogs", "cats", true},
      {kQueryBoolean, "cats AND NOT dogs", "cats, dogs", false},
      {kQueryBoolean, "cats -dogs", "cats, dogs", false},
      {kQueryBoolean, "cats +dogs", "cats, dogs", true},
      {kQueryBoolean, "x AND (y OR z)", "x z", true},
      {kQueryBoolean, "x AND (y OR z)", "y z", false},
      {kQueryBoolean, "a AND", "a", true},    // trailing operator
      {kQueryBoolean, "(a OR b", "b", true},  // missing close group
      {kQueryBoolean, "\"big cat\" OR dog", "a BIG CAT", true},
      {kQueryBoolean, "\"big cat\" OR dog", "big", false},
      {kQueryBoolean, "", "anything", false},
      {9, "cats dogs", "dogs cats", true},  // an unknown mode matches as all words
  }};
  for (const MatchCase& c : cases) {
    std::string query = c.query;
    EXPECT_EQ(MatchQuery(c.text, query, c.mode), c.expected)
        << "mode " << c.mode << " query '" << c.query << "' text '" << c.text << "'";
  }
}

TEST(Query, DeeplyNestedGroupsDoNotExhaustTheStack) {
  // A matcher that called itself once for each "(" would need 200000 nested calls. Only ten groups
  // are closed, so the rest must end with the query, as in "(a OR b" above.
  const std::string query = std::string(200000, '(') + "needle" + std::string(10, ')');
  EXPECT_TRUE(MatchBoolean("a needle here", query));
  // The opposite answer shows that the result of the innermost term really passes through all the
  // levels.
  EXPECT_FALSE(MatchBoolean("nothing", query));
}

}  // namespace
}  // namespace orvine
