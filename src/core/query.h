// Query composition and matching: how the user's query becomes each engine's
// request (the four query modes, the Boolean translation with the engine's
// own operator words, %-encoding, the ACTION and MORE templates), and how a
// text is tested against a query in the same four modes.
//
// Capacities count the terminator of the stored form, as the text routines
// do: a composition capacity of 1024 holds at most 1022 characters (pieces
// are appended whole or not at all, one place short of the field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"
#include "core/engine.h"

namespace orvine {

// One byte in the project's search options; the values are stored.
enum QueryMode : std::uint8_t {
  kQueryAllWords = 0,  // every word, each with a leading "+"
  kQueryAnyWord = 1,   // the words separated by blanks
  kQueryPhrase = 2,    // the whole query in double quotation marks
  kQueryBoolean = 3,   // the expression, in the engine's operator words
};

// The composed request of one engine. For GET it is fetched as address "?"
// parameters (the "?" even when the parameters are empty); for POST the
// parameters are the body. The search writes the address of the page
// actually received back into `address`; the next page resolves against it.
struct EngineRequest {
  static constexpr std::size_t kAddressCapacity = 1024;     // 1023 characters
  static constexpr std::size_t kParametersCapacity = 2024;  // 2023 characters

  bool isPost = false;
  std::string address;     // scheme, host and path
  std::string parameters;  // without the "?"
};

// Capacity of a composed query (the search always passes it) and of the
// %-encoded query that goes into the parameters.
constexpr std::size_t kComposedQueryCapacity = 1024;
constexpr std::size_t kEncodedQueryCapacity = 1024;
// Most characters of one Boolean token (word or phrase text).
constexpr std::size_t kBooleanTokenCapacity = 255;
// Most characters of one operator word taken from an engine's `operators`.
constexpr std::size_t kOperatorFieldCapacity = 28;
// ACTION's parameter template as split off its address, and the template
// pieces of ACTION, of a page variable's marker and of MORE.
constexpr std::size_t kActionTemplateCapacity = 1024;
constexpr int kActionPieceCapacity = 1024;
constexpr int kVariableMarkerCapacity = 256;
constexpr int kMorePieceCapacity = 2048;
// The next-page text built from MORE before it is resolved, and the
// capacity a page variable's value is decoded into.
constexpr std::size_t kNextPageTextCapacity = 2025;
constexpr int kVariableDecodeCapacity = 2000;
// What __HITS__ expands to.
inline constexpr std::string_view kHitsPerPage = "10";
// The word delimiters of modes 0 and 1, and of the Boolean scanner.
inline constexpr std::string_view kQueryWordDelimiters = ",;+- ";
inline constexpr std::string_view kBooleanDelimiters = "()+- ";

// --- composition ------------------------------------------------------------
// ComposeBoolean puts a blank between two terms (words, phrases, groups) that
// have no operator between them: the engine's own implicit AND.

// The composers of modes 0 and 1 trim `query` in place first (the project
// keeps the trimmed query); ComposePhrase and ComposeBoolean leave it alone.
std::string ComposeAllWords(std::string& query, std::size_t capacity = kComposedQueryCapacity);
std::string ComposeAnyWord(std::string& query, std::size_t capacity = kComposedQueryCapacity);
std::string ComposePhrase(std::string_view query, std::size_t capacity = kComposedQueryCapacity);
std::string ComposeBoolean(std::string_view query, const SearchEngine& engine,
                           std::size_t capacity = kComposedQueryCapacity);
// Whether the engine's AND (field 0 of its operators) is a blank: such an
// engine ANDs words by itself, and the all-words mode sends it the words
// separated by blanks (as ComposeAnyWord writes them) instead of "+word".
bool HasBlankAnd(const SearchEngine& engine);
// Dispatches on mode; a mode byte outside 0..3 composes as all words.
std::string ComposeQuery(std::string& query, int mode, const SearchEngine& engine,
                         std::size_t capacity = kComposedQueryCapacity);

// Boolean token codes.
enum BooleanToken : int {
  kTokenEnd = 0,
  kTokenAnd = 1,     // AND, "+"
  kTokenOr = 2,      // OR
  kTokenNot = 3,     // NOT, "-", AND NOT
  kTokenOpen = 4,    // "("
  kTokenClose = 5,   // ")"
  kTokenPhrase = 6,  // "text"
  kTokenWord = 7,
};

// Scans the next Boolean token of query from position (advanced past it);
// token receives its text (at most kBooleanTokenCapacity characters: a longer
// word goes on as the next token, a longer phrase is cut). Operator words are
// known by their text alone, letter case ignored, also inside quotation marks.
int NextBooleanToken(std::string_view query, std::size_t& position, std::string& token);

// Blank becomes "+"; ".", "@", digits and ASCII letters stay; every other
// byte becomes "%XX" (upper-case hex).
std::string UrlEncode(std::string_view text);

// Splits an ACTION (or a resolved next-page address) at the first "?": the
// address (cut to addressCapacity - 1 characters, and a leading "post" of a
// 6-character-or-longer address turned into "http") and the parameters up
// to the first "#" (cut to parameterCapacity - 1). Answers isPost.
bool SplitAction(std::string_view text, std::string& address, std::string& parameters,
                 std::size_t addressCapacity = EngineRequest::kAddressCapacity,
                 std::size_t parameterCapacity = EngineRequest::kParametersCapacity);

// The first request of an engine: ACTION's address, and its parameter
// template with __QUERY__ replaced by the composed, encoded query and
// __HITS__ by "10" (other markers by nothing). Modes 0 and 1 trim `query` in
// place.
void ComposeRequest(EngineRequest& request, std::string& query, int mode,
                    const SearchEngine& engine);

// Index of the engine's page variable whose first marker (e.g. "__SID__")
// equals marker, letter case ignored; -1 when none.
int FindPageVariable(const SearchEngine& engine, std::string_view marker);

// Rebuilds request from the engine's MORE template and the values captured
// of its page variables (a variable without a value adds nothing), resolved
// against request.address. Answers kDone when every marker found its
// variable, else kFailed (the request is rebuilt in both cases).
[[nodiscard]] Status ComposeNextPageRequest(EngineRequest& request, const SearchEngine& engine,
                                            const CapturedVariables& values);

// --- matching ---------------------------------------------------------------
// Words occur in a text as substrings, letter case ignored for a-z only.

// The word modes read the query trimmed at both ends; the caller's text is
// left as it is (PassesFilter trims the project's query, which is where the
// program keeps the trimmed form).

// Every word occurs (no words: true).
bool MatchAllWords(std::string_view text, std::string_view query);
// At least one word occurs (no words: false).
bool MatchAnyWord(std::string_view text, std::string_view query);
// The whole trimmed query occurs (empty: true).
bool MatchPhrase(std::string_view text, std::string_view query);
// The Boolean expression holds, evaluated left to right without precedence;
// unbalanced groups and trailing operators are evaluated as far as they go.
bool MatchBoolean(std::string_view text, std::string_view query);
// Dispatches on mode; a mode byte outside 0..3 matches as all words.
bool MatchQuery(std::string_view text, std::string_view query, int mode);

}  // namespace orvine
