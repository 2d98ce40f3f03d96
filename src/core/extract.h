// Reading hits and next-page values out of a result page with nothing but
// the engine's patterns. A pattern is a piece of the page's own text in which
// the places of the values are replaced by captures, "__NAME__":
//
//   <li><a href="__URL__">__TITLE__</a>__PREVIEW__</li>
//
// Patterns are matched as text, letter case ignored (a-z only). For every
// capture the literal in front of it is its prefix (only for the first one:
// later captures start where the previous one left off) and the literal
// behind it, up to the next "__" or the end of the pattern, is its suffix;
// the value is the page text between them. A suffix between two captures is
// consumed; the suffix behind the last capture is not, so the next hit's
// search starts in front of it. An empty suffix stands for the pattern's
// leading literal: the value runs up to where the next hit begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/engine.h"
#include "core/query.h"
#include "core/result_list.h"
#include "net/url.h"

namespace orvine {

// Limits of one capture, in characters.
inline constexpr std::size_t kMaxCapturePrefixLength = 198;  // longer: no match from here on
inline constexpr std::size_t kMaxCaptureNameLength = 96;     // longer: no match from here on
inline constexpr std::size_t kMaxCaptureSuffixLength = 199;  // longer is cut there
inline constexpr std::size_t kMaxCaptureValueLength = 996;   // longer: the capture fails
// A hit's own fields (TITLE, URL, PREVIEW) reach farther, so a long title
// or link is cut to its field instead of being lost; such a long value must
// not run into the next hit (hold the pattern's leading literal). Page
// variables and skip captures keep the shorter reach.
inline constexpr std::size_t kMaxFieldValueLength = 4000;
// What an empty suffix becomes when the leading literal is too long to serve.
inline constexpr std::string_view kLongLiteralSuffix = "<";
// Character references of a title or description are decoded, after the
// tags are removed, into this many characters.
inline constexpr int kCaptureDecodeCapacity = 5000;
// The same for an address (a value is shorter than this even where a
// reference stands for more bytes than it takes).
inline constexpr int kCaptureUrlDecodeCapacity = 2000;
// The marker around capture names.
inline constexpr std::string_view kCaptureMarker = "__";

// Capture names of an engine's format; other names are matched and ignored.
inline constexpr std::string_view kCaptureTitle = "TITLE";
inline constexpr std::string_view kCaptureUrl = "URL";
inline constexpr std::string_view kCapturePreview = "PREVIEW";

// Why a capture did not match.
enum class CaptureFailure : int {
  kNone = 0,
  kNoCapture,     // the pattern has no further capture
  kPattern,       // the pattern cannot match: a literal or a name too long, an unclosed marker
  kNoPrefix,      // the literal in front of it is not on the rest of the page
  kNoSuffix,      // the literal behind it does not follow within the longest value
  kRefusedValue,  // variable mode: the value holds "<" or ">"
  kRequired,      // a capture the engine requires (REQUIRE) did not match
  kNextHit,       // confined: the value runs into the next hit
  kSkippedLink,   // the hit's link is one the engine names as no hit (SKIPLINK)
};

// What one capture search came to, when the caller wants to know.
struct CaptureTrace {
  CaptureFailure failure = CaptureFailure::kNone;
  std::string_view name;     // the capture's name as written (a view into the pattern)
  std::string_view literal;  // the literal that was not found (prefix or suffix)
  std::size_t prefixAt = std::string_view::npos;  // where the prefix was found
  std::size_t failedAt = 0;                       // where on the page the failing search began
  // The failing search reached the end of the page text it was given: on a
  // longer text (a page read in pieces) it might still match.
  bool ranOut = false;
};

// What earlier searches of one page text have ruled out, so that a search
// of the same literal from a place inside a stretch already searched starts
// behind it: for each literal, a stretch [from, to) of the page where it
// begins nowhere, and whether it begins at `to`. The answers are those of a
// search from the place itself, only cheaper. A memo holds views into the
// patterns and belongs to one page text: Reset it when either changes.
struct ScanMemo {
  struct Entry {
    std::string_view literal;
    std::size_t from = 0;
    std::size_t to = 0;
    bool foundAtTo = false;
  };
  static constexpr std::size_t kEntries = 8;
  Entry entries[kEntries];
  std::size_t used = 0;
  std::size_t next = 0;  // the entry a new literal replaces, in turn
  // The address the hits' links were last resolved against, split once for
  // all the hits of its page (ExtractHit splits again when it changes).
  UrlBase base;
  void Reset() {
    used = 0;
    next = 0;
  }
  // The first `dropped` bytes of the page text were removed and the rest
  // moved to the front, unchanged: what was ruled out behind them still
  // holds, at places that many bytes nearer. (Bytes appended behind the
  // text change nothing either: every stretch only speaks of places whose
  // whole literal lay within the text searched.)
  void Drop(std::size_t dropped) {
    for (std::size_t i = 0; i < used; ++i) {
      Entry& e = entries[i];
      if (e.to < dropped || (e.to == dropped && !e.foundAtTo)) {
        e.literal = {};  // nothing left of it; an empty literal is never looked up
        continue;
      }
      e.from = e.from > dropped ? e.from - dropped : 0;
      e.to -= dropped;
    }
  }
};

// The first occurrence (ignoring letter case) of needle in page that begins
// at or behind from and ends at or before end, or npos; memo may be null.
std::size_t FindFoldedIn(std::string_view page, std::size_t from, std::size_t end,
                         std::string_view needle, ScanMemo* memo);

// The next capture of pattern from patternPosition, searched in page from
// position. true with its name (as written) and value; false when the
// pattern has no further capture or it does not match. position moves behind the prefix
// once the prefix is found, and on success to the start of the suffix (or
// behind a consumed suffix). In variableMode a value holding "<" or ">" is
// refused (false, position behind the prefix). trace, when given, says where the
// prefix was found and why the capture failed. confine: a value holding the
// pattern's leading literal (where the next hit begins) fails, position
// behind the prefix. jsonStrings: a suffix that begins with a quotation mark
// is not taken where that mark is escaped (a JSON page's "\"" is text).
[[nodiscard]] bool NextCapture(std::string_view page, std::size_t& position,
                               std::string_view pattern, std::size_t& patternPosition,
                               std::string& name, std::string& value, bool variableMode,
                               CaptureTrace* trace = nullptr, ScanMemo* memo = nullptr,
                               bool confine = false, bool jsonStrings = false);

// Where a page variable's search (NextCapture in variable mode, from
// `from`, going on behind each prefix whose capture fails) can begin
// instead, with the same outcome: behind every prefix that is too far in
// front of the next occurrence of its suffix to reach it (or, when the
// suffix is nowhere behind, too far from the end of the page to run out
// of text). The suffix is looked for once (ScanFolded), so a prefix that
// is everywhere on the page (Bing's 'href="') is not searched through the
// whole of it; the search then begins at the next prefix. Answers from
// itself for a pattern where that does not hold (no prefix or suffix, a
// prefix that can overlap itself). memo, when given, is the one the search
// goes on with: what these scans ruled out is kept in it.
std::size_t SkipHopelessPrefixes(std::string_view page, std::size_t from, std::string_view pattern,
                                 ScanMemo* memo = nullptr);

// One attempt at a hit, as ExtractHit describes it when asked.
struct HitAttempt {
  // Where the format's leading literal was found (the place of the hit);
  // npos when it was not, and then there is no further hit on the page.
  std::size_t leadAt = std::string_view::npos;
  int captures = 0;  // captures that matched
  // The first capture that failed (none when every one matched): its name,
  // why, the literal that was not found, where its search began, and whether
  // that search reached the end of the page text.
  CaptureFailure failure = CaptureFailure::kNone;
  std::string failedCapture;
  std::string literal;
  std::size_t failedAt = 0;
  bool ranOut = false;
};

// The next hit of the page from position, by the engine's format: entry's
// title, url and description are filled from the TITLE, URL and PREVIEW
// captures (references decoded and tags removed from title and description;
// the url unquoted and resolved against request.address), engine = the
// engine's name, found = now. true when at least one capture matched (later
// captures may have failed: their fields stay empty), false when none did
// or when the hit would leave position where it was (the same hit again and
// again). position is advanced as the captures leave it.
// A place where a capture named in engine.required did not match gives no
// hit either (false, with attempt->failure kRequired when the captures
// themselves went through).
// attempt, when given, receives where the hit's place was and which capture
// failed: after a false with attempt->leadAt set, position lies behind that
// place, and the page may go on with further hits there.
// Titles and descriptions lose their tags before their character references
// are decoded, so what a page shows literally ("vector&lt;int&gt;") stays;
// on a JSON page (engine.pageKind) the values are JSON string contents and
// their escapes are decoded instead. A link is read out of the engine's
// redirect wrapper (UNWRAP, core/unwrap.h) before it is resolved. Every
// field is cut to its capacity on a character boundary.
[[nodiscard]] bool ExtractHit(std::string_view page, std::size_t& position,
                              const SearchEngine& engine, ResultEntry& entry,
                              const EngineRequest& request, HitAttempt* attempt = nullptr,
                              ScanMemo* memo = nullptr);
// The same with one of the engine's patterns (EngineFormats) in place of
// its first.
[[nodiscard]] bool ExtractHitWith(std::string_view format, std::string_view page,
                                  std::size_t& position, const SearchEngine& engine,
                                  ResultEntry& entry, const EngineRequest& request,
                                  HitAttempt* attempt = nullptr, ScanMemo* memo = nullptr);

// A title or description as a hit shows it: tags removed, then character
// references (or, for kPageJson, JSON escapes first and then the tags)
// decoded, white space folded, trimmed, cut to ResultEntry::kTextCapacity.
void CleanCapturedText(std::string& out, std::string_view value, std::uint8_t pageKind);

// Searches every page variable of the engine that has no value in values
// yet, from the start of page; a found value is unquoted and kept in values
// (one entry per variable; values grows to that when shorter). true when
// every variable has a value after the call.
[[nodiscard]] bool CaptureVariables(std::string_view page, const SearchEngine& engine,
                                    CapturedVariables& values);
// One entry per variable of the engine, none found. When a page's answer begins.
void ResetVariables(const SearchEngine& engine, CapturedVariables& values);
// Every value released, none found. When a page is finished.
void ReleaseVariables(CapturedVariables& values);

// Removes LF, CR, TAB and FF that follow a ">" or precede a "<" (blanks and
// VT stay), in place; answers the new length. Nothing is written behind it.
std::size_t StripTagWhitespace(char* text, std::size_t length);
void StripTagWhitespace(std::string& text);
// The same rule on text copied to out (room for length bytes, apart from
// text): the cleaned text is written there in the same pass; answers its
// length. Bytes of out behind it may be overwritten.
std::size_t StripTagWhitespaceTo(const char* text, std::size_t length, char* out);

// out = text without every run from "<" to the next ">" (an unclosed "<"
// drops the rest); answers the length written.
std::size_t StripTags(std::string& out, std::string_view text);
std::string StripTags(std::string_view text);

// Removes a pair of equal quotation marks (" or ') around text; a text that
// is a single quotation mark becomes empty.
void Unquote(std::string& text);

}  // namespace orvine
