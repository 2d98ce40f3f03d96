// Search engines as the program knows them, and the engine definition text
// they are written in.
//
// The definition text is line oriented: "[Name]" starts an engine, "KEY=value"
// lines fill it ("URL", "FILE", "ACTION", "MORE", "FORMAT", "OPERATORS",
// "CLOSENESS", "VAESCAPE", and "VA" once per page variable), lines starting
// with ";" are comments, and "#begin NAME" / "#end" lines are skipped. The
// reader never stops on bad input; whatever does not fit is ignored.
//
// Keys for the engines of today, each added beside the old ones:
//   FORMAT   may be given several times: the patterns are tried in order on
//            each page, and the first that finds a hit reads that page;
//   UNWRAP   how the engine wraps its result links in a redirect of its own,
//            one way per line: "param NAME" (the destination is that query
//            parameter, %-decoded), "base64url NAME PREFIX" (that parameter
//            without PREFIX, base64url-decoded), "path NAME" (the path
//            segment "NAME=" up to the next "/", %-decoded);
//   HEADER   "Name: value", sent with every request to the engine (a
//            "User-Agent" or "Referer" line replaces the program's own);
//   PAGE     "json": the result pages are JSON documents, so captured values
//            are decoded as JSON strings instead of HTML character references;
//   REQUIRE  capture names, blank-separated: a place where one of them does
//            not match gives no hit (an engine's "EOF" pseudo-result lacks
//            the description every real hit has);
//   CONFINE  "1": no capture of a hit runs into the next one: a value that
//            holds the pattern's leading literal fails (a hit that lacks
//            the description keeps its title, and the next hit its own);
//   SKIPLINK a link beginning (letter case ignored) with this text, once
//            unwrapped and resolved, is no hit: the engine's own ad links
//            that stand in the same markup as its hits. One per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/containers.h"
#include "base/status.h"

namespace orvine {

// One value picked out of a result page for the next-page request.
struct PageVariable {
  // The "VA" line: a page pattern whose first "__NAME__" marker names the
  // variable and whose capture gives its value.
  std::string pattern;
};

using PageVariableList = RecordList<std::unique_ptr<PageVariable>>;
inline constexpr int kPageVariableListCapacity = 10;
inline constexpr int kPageVariableListGrowth = 5;

// What the reading of one result page has captured of an engine's page
// variables, one entry per "VA" line in order: a value once that variable was
// found on the page. Kept by the reading, never in the engine, so the
// catalogue is left as it is by a search.
using CapturedVariables = std::vector<std::optional<std::string>>;

// Everything known about one web search engine. Texts are never "absent"
// once an engine is complete: a key the definition did not give is empty.
struct SearchEngine {
  std::string name;    // section name; shown with every hit, keys the user's selection
  std::string url;     // "URL": the engine's own address, sent as the referring page
  std::string file;    // "FILE": file-name stem of stored result pages
  std::string action;  // "ACTION": request template ("post://" selects POST)
  std::string more;    // "MORE": next-page template with "__NAME__" variable markers
  std::uint8_t escapeVariables = 0;  // "VAESCAPE": decode and %-encode variable values
  PageVariableList variables{kPageVariableListCapacity, kPageVariableListGrowth};  // "VA" lines
  std::string format;     // "FORMAT": hit pattern with __TITLE__, __URL__, __PREVIEW__
  std::string operators;  // "OPERATORS", normalised: AND@OR@NOT@(@)
  std::string closeness;  // "CLOSENESS", normalised like operators; kept, never used
  // "FORMAT" lines after the first (which is `format`), tried in this order
  // on a page where the ones before them find no hit.
  std::vector<std::string> alternateFormats;
  std::vector<std::string> unwraps;    // "UNWRAP" lines, as written
  std::vector<std::string> headers;    // "HEADER" lines, "Name: value"
  std::uint8_t pageKind = 0;           // "PAGE": kPageHtml or kPageJson
  std::string required;                // "REQUIRE": capture names a hit must have
  std::uint8_t confine = 0;            // "CONFINE": captures stop at the next hit
  std::vector<std::string> skipLinks;  // "SKIPLINK": link beginnings that are no hits
  // The user's selection, neither read from a definition nor stored with it.
  std::uint8_t enabled = 0;  // takes part in searches
};

// What an engine's result pages are, for the decoding of captured values.
enum PageKind : std::uint8_t {
  kPageHtml = 0,  // character references decoded
  kPageJson = 1,  // JSON string escapes decoded
};
inline constexpr std::string_view kPageKindJson = "json";

// The engine's hit patterns in the order they are tried: `format`, then
// the alternate ones.
std::vector<std::string_view> EngineFormats(const SearchEngine& engine);

using EngineList = RecordList<std::unique_ptr<SearchEngine>>;
inline constexpr int kEngineListCapacity = 10;
inline constexpr int kEngineListGrowth = 5;

// --- the definition text ----------------------------------------------------

// Characters of one line; a longer line is cut here and its remainder is
// read as the next line (a CR LF pair ends a line and does not count).
inline constexpr std::size_t kDefinitionLineLength = 1023;
// What the engine reader (and the update-description reader) pass to
// ClassifyDefinitionLine: at most this many characters of a key or section
// name, and of a value.
inline constexpr int kDefinitionKeyCapacity = 100;
inline constexpr int kDefinitionValueCapacity = 1024;
// A UTF-8 byte-order mark in front of a definition text is skipped.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// A block name keeps two characters fewer than the key capacity.
inline constexpr int kBlockNameReserve = 2;

// The class codes of ClassifyDefinitionLine.
enum DefinitionLine : int {
  kDefinitionComment = 0,     // begins with ";"
  kDefinitionBlank = 1,       // empty after trimming
  kDefinitionKey = 2,         // "=" somewhere after the first character
  kDefinitionSection = 3,     // "[name]"
  kDefinitionOther = 4,       // anything else, ignored
  kDefinitionBlockStart = 5,  // "#begin NAME"
  kDefinitionBlockEnd = 6,    // "#end"
};

// Takes the next line of text from position, the way a text-mode line read
// of at most kDefinitionLineLength characters does: LF and CR LF end a line
// and are not part of it; a line is cut at its first NUL byte. false (and
// line empty) once position is at the end.
bool ReadDefinitionLine(std::string_view text, std::size_t& position, std::string& line);

// Trims line in place and classifies it. key and value are emptied, then
// filled for key lines (key in front of the first "=", at most keyCapacity
// characters; everything after it, at most valueCapacity characters),
// sections (the name between the brackets, at most keyCapacity, into key)
// and block starts (the second word, at most keyCapacity - 2, into key).
// Neither key nor value is trimmed on its own: "URL =x" has the key "URL ".
int ClassifyDefinitionLine(std::string& line, std::string& key, int keyCapacity, std::string& value,
                           int valueCapacity);

// The operator words of a definition value as stored: the value is trimmed,
// split at blanks, tabs, CR and LF with the program's tokenizer (quoted
// tokens keep their blanks), joined with "@" and trimmed again, except that
// a first token of blanks only (a blank AND) stays as one blank. The joined
// text keeps at most kTokenListLength characters; a token that would make it
// longer is left out.
inline constexpr std::size_t kTokenListLength = 252;
std::string NormaliseTokenList(std::string_view value);

// Field index (0-based) of a normalised list: the text between the index-th
// and the next "@", empty when there is no such field, at most
// kTokenListFieldLength characters.
inline constexpr std::size_t kTokenListFieldLength = 28;
std::string TokenListField(std::string_view list, int index);

// A new engine: empty texts and variable list, escapeVariables 0, disabled.
std::unique_ptr<SearchEngine> CreateEngine();

// Reads a whole definition text and appends its engines, in text order, to
// engines (a full list takes no more). Nothing in a text makes it fail.
void ParseEngineDefinitions(EngineList& engines, std::string_view text);
// The same, reading the open stream to its end.
void ParseEngineDefinitions(EngineList& engines, std::FILE* text);

// Opens path and parses it. kFailed, with errno telling why and engines
// unchanged, when the file cannot be opened (or is a directory) or reading
// it fails; otherwise kDone.
[[nodiscard]] Status ReadEngineDefinitions(EngineList& engines, const std::string& path);

}  // namespace orvine
