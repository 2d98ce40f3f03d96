#include "core/extract.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"
#include "core/unwrap.h"
#include "net/url.h"

namespace orvine {

namespace {

// Position of the next marker in pattern from `from`, or npos.
std::size_t FindMarker(std::string_view pattern, std::size_t from) {
  if (from > pattern.size()) return std::string_view::npos;
  return pattern.find(kCaptureMarker, from);
}

// Offset of needle in text ignoring letter case, or npos.
std::size_t FindFolded(std::string_view text, std::string_view needle) {
  int r = FindTextIgnoreCase(text, needle, false);
  return r < 0 ? std::string_view::npos : static_cast<std::size_t>(r);
}

// The literal in front of the first marker. Without any marker the pattern
// has no capture at all, so what this gives then is never used.
std::string_view LeadingLiteral(std::string_view pattern) {
  std::size_t marker = FindMarker(pattern, 0);
  return marker == std::string_view::npos ? pattern : pattern.substr(0, marker);
}

// Cuts at a character boundary, so a field never ends in half a character.
void CutTo(std::string& text, std::size_t length) {
  if (text.size() > length) text.resize(Utf8CutLength(text, length));
}

// HTML's white space: what a browser shows as one blank when it stands in a
// run. VT is not among it, and neither is the no-break space U+00A0, which a
// browser keeps as it is.
constexpr bool IsHtmlWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Each run of HTML white space becomes one blank, in place: the indentation
// of a page's markup does not belong to the text a browser shows.
void FoldWhiteSpace(std::string& text) {
  std::size_t to = 0;
  bool inRun = false;
  for (const char c : text) {
    if (IsHtmlWhiteSpace(c)) {
      if (!inRun) text[to++] = ' ';
      inRun = true;
    } else {
      text[to++] = c;
      inRun = false;
    }
  }
  text.resize(to);
}

// Title and description: tags removed, then references decoded (a "&lt;"
// the page shows is no tag), white space folded (after the tags, which
// often stand between two runs), trimmed. A JSON page's value is first
// read as the JSON string it is; its markup, if any, goes after that.
// `decoded` is the caller's scratch buffer, kept across hits.
void CleanText(std::string& out, std::string_view value, std::string& decoded,
               std::uint8_t pageKind) {
  if (pageKind == kPageJson) {
    StripTags(out, DecodeJsonString(value));
  } else {
    StripTags(decoded, value);
    DecodeEntities(out, kCaptureDecodeCapacity, decoded);
  }
  FoldWhiteSpace(out);
  Trim(out);
  CutTo(out, ResultEntry::kTextCapacity);
}

bool IsFieldCapture(std::string_view name) {
  return EqualsIgnoreCase(name, kCaptureTitle) || EqualsIgnoreCase(name, kCaptureUrl) ||
         EqualsIgnoreCase(name, kCapturePreview);
}

}  // namespace

namespace {

// The first occurrence of needle that begins in [from, end - needle's
// length], by find(start) (the first from start, or npos), remembering in
// memo the stretch it ruled out so that a later search of the same literal
// from inside that stretch starts behind it.
template <typename Find>
std::size_t FindWithMemo(std::size_t from, std::size_t end, std::string_view needle, ScanMemo* memo,
                         const Find& find) {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t n = needle.size();
  if (memo == nullptr || n == 0) return find(from);
  ScanMemo::Entry* entry = nullptr;
  for (std::size_t i = 0; i < memo->used; ++i) {
    if (memo->entries[i].literal == needle) {
      entry = &memo->entries[i];
      break;
    }
  }
  std::size_t start = from;
  std::size_t known = from;  // where the stretch ruled out begins
  if (entry != nullptr && entry->from <= from && from <= entry->to) {
    // Nothing begins in [from, to): the first occurrence from here is the
    // one at `to`, if it is there, or one behind the stretch.
    if (entry->foundAtTo) return entry->to <= end && end - entry->to >= n ? entry->to : npos;
    start = entry->to;
    known = entry->from;
  }
  const std::size_t at = find(start);
  if (entry == nullptr) {
    const std::size_t slot = memo->next;
    entry = &memo->entries[slot];
    memo->next = (slot + 1) % ScanMemo::kEntries;
    memo->used = std::max(memo->used, slot + 1);
  }
  entry->literal = needle;
  entry->from = known;
  if (at != npos) {
    entry->to = at;
    entry->foundAtTo = true;
  } else {
    // Every start that leaves room for the needle before end was tried.
    entry->to = std::max(start, end >= n ? end - n + 1 : 0);
    entry->foundAtTo = false;
  }
  return at;
}

}  // namespace

std::size_t FindFoldedIn(std::string_view page, std::size_t from, std::size_t end,
                         std::string_view needle, ScanMemo* memo) {
  constexpr std::size_t npos = std::string_view::npos;
  end = std::min(end, page.size());
  if (from > end) return npos;
  const std::size_t n = needle.size();
  return FindWithMemo(from, end, needle, memo, [&](std::size_t start) {
    if (start > end || end - start < n) return npos;
    const std::size_t at = FindFolded(page.substr(start, end - start), needle);
    return at == npos ? npos : start + at;
  });
}

bool NextCapture(std::string_view page, std::size_t& position, std::string_view pattern,
                 std::size_t& patternPosition, std::string& name, std::string& value,
                 bool variableMode, CaptureTrace* trace, ScanMemo* memo, bool confine,
                 bool jsonStrings) {
  constexpr std::size_t kMarkerLength = kCaptureMarker.size();
  constexpr std::size_t npos = std::string_view::npos;
  CaptureTrace local;
  CaptureTrace& t = trace != nullptr ? *trace : local;
  t = CaptureTrace{};
  auto fail = [&](CaptureFailure why) {
    t.failure = why;
    return 0;
  };

  // The prefix: the literal up to the capture's opening marker.
  const std::size_t open = FindMarker(pattern, patternPosition);
  if (open == npos) return fail(CaptureFailure::kNoCapture);
  const std::string_view prefix = pattern.substr(patternPosition, open - patternPosition);
  if (prefix.size() > kMaxCapturePrefixLength) return fail(CaptureFailure::kPattern);
  patternPosition = open;

  // The name, between the two markers.
  const std::size_t nameStart = open + kMarkerLength;
  const std::size_t close = FindMarker(pattern, nameStart);
  if (close == npos || close - nameStart > kMaxCaptureNameLength)
    return fail(CaptureFailure::kPattern);
  const std::string_view captureName = pattern.substr(nameStart, close - nameStart);
  t.name = captureName;
  patternPosition = close + kMarkerLength;

  // The suffix: the literal up to the next marker or the end of the pattern.
  // Only one that ends at a marker (a capture follows) is consumed; the
  // pattern position stays on that marker, so the next capture's prefix is
  // what is left of the literal (nothing, unless the suffix was cut).
  const std::size_t next = FindMarker(pattern, patternPosition);
  const bool consumed = next != npos;
  const std::size_t literalEnd = consumed ? next : pattern.size();
  std::string_view suffix = pattern.substr(
      patternPosition, std::min(literalEnd - patternPosition, kMaxCaptureSuffixLength));
  patternPosition += suffix.size();
  bool consumeSuffix = consumed;
  if (suffix.empty()) {
    std::string_view leading = LeadingLiteral(pattern);
    suffix = leading.size() > kMaxCapturePrefixLength ? kLongLiteralSuffix : leading;
    consumeSuffix = false;
  }

  // On the page: the prefix from the position, then the suffix within the
  // longest value that may stand between them (a farther suffix fails the
  // capture all the same, so the search need not look beyond).
  t.failedAt = position;
  if (position > page.size()) {
    t.literal = prefix;
    t.ranOut = true;
    return fail(CaptureFailure::kNoPrefix);
  }
  const std::size_t prefixFound = FindFoldedIn(page, position, page.size(), prefix, memo);
  if (prefixFound == npos) {
    t.literal = prefix;
    t.ranOut = true;
    return fail(CaptureFailure::kNoPrefix);
  }
  t.prefixAt = prefixFound;
  position = prefixFound + prefix.size();

  const std::string_view rest = page.substr(position);
  const bool field = !variableMode && IsFieldCapture(captureName);
  const std::size_t reach = field ? kMaxFieldValueLength : kMaxCaptureValueLength;
  const std::size_t window = reach + suffix.size();
  const std::size_t windowEnd = position + std::min(window, rest.size());
  std::size_t suffixFound = FindFoldedIn(page, position, windowEnd, suffix, memo);
  // In a JSON string a quotation mark behind an odd run of backslashes is
  // part of the text: the value's end is the next unescaped one.
  while (jsonStrings && suffixFound != npos && !suffix.empty() && suffix.front() == '"') {
    std::size_t backslashes = 0;
    while (suffixFound - backslashes > position && page[suffixFound - backslashes - 1] == '\\')
      ++backslashes;
    if (backslashes % 2 == 0) break;
    suffixFound = FindFoldedIn(page, suffixFound + 1, windowEnd, suffix, memo);
  }
  if (suffixFound == npos) {
    t.literal = suffix;
    t.failedAt = position;
    t.ranOut = rest.size() < window;
    return fail(CaptureFailure::kNoSuffix);
  }
  const std::size_t suffixAt = suffixFound - position;
  const std::string_view captured = rest.substr(0, suffixAt);
  if (captured.size() > kMaxCaptureValueLength || (confine && !variableMode)) {
    // Only a hit's own field reaches this far, and not into the next hit;
    // an engine that confines its hits asks the same of every capture.
    const std::string_view leading = LeadingLiteral(pattern);
    if (!leading.empty() && FindFolded(captured, leading) != npos) {
      t.literal = suffix;
      t.failedAt = position;
      return fail(captured.size() > kMaxCaptureValueLength ? CaptureFailure::kNoSuffix
                                                           : CaptureFailure::kNextHit);
    }
  }
  if (variableMode && captured.find_first_of("<>") != npos) {
    t.failedAt = position;
    return fail(CaptureFailure::kRefusedValue);
  }

  position += suffixAt + (consumeSuffix ? suffix.size() : 0);
  name.assign(captureName);
  value.assign(captured);
  return 1;
}

namespace {
// FindFoldedIn to the end of the page, by ScanFolded, keeping what it rules
// out in the same memo (both give the first occurrence).
std::size_t ScanFoldedIn(std::string_view page, std::size_t from, std::string_view needle,
                         ScanMemo* memo) {
  constexpr std::size_t npos = std::string_view::npos;
  if (from > page.size()) return npos;
  return FindWithMemo(from, page.size(), needle, memo, [&](std::size_t start) {
    if (start > page.size()) return npos;
    const std::size_t at = ScanFolded(page.substr(start), needle);
    return at == npos ? npos : start + at;
  });
}
}  // namespace

std::size_t SkipHopelessPrefixes(std::string_view page, std::size_t from, std::string_view pattern,
                                 ScanMemo* memo) {
  constexpr std::size_t kMarkerLength = kCaptureMarker.size();
  constexpr std::size_t npos = std::string_view::npos;
  // The prefix and suffix as NextCapture takes them from the first capture.
  const std::size_t open = FindMarker(pattern, 0);
  if (open == npos || open == 0 || open > kMaxCapturePrefixLength) return from;
  const std::size_t close = FindMarker(pattern, open + kMarkerLength);
  if (close == npos || close - open - kMarkerLength > kMaxCaptureNameLength) return from;
  const std::size_t suffixStart = close + kMarkerLength;
  const std::size_t literalEnd = std::min(FindMarker(pattern, suffixStart), pattern.size());
  const std::string_view prefix = pattern.substr(0, open);
  const std::string_view suffix =
      pattern.substr(suffixStart, std::min(literalEnd - suffixStart, kMaxCaptureSuffixLength));
  if (suffix.empty()) return from;
  // Occurrences of a prefix that overlaps itself ("aa") may hide one
  // another from a search that goes on behind each: only one that cannot
  // has every occurrence visited.
  for (std::size_t k = 1; k < prefix.size(); ++k)
    if (EqualsIgnoreCase(prefix.substr(0, k), prefix.substr(prefix.size() - k))) return from;
  if (from > page.size() || page.size() - from < prefix.size()) return from;
  // A prefix at p reaches a suffix that begins at or before
  // p + prefix + kMaxCaptureValueLength; its search runs out of text when
  // p + prefix + kMaxCaptureValueLength + suffix passes the end. A prefix in
  // front of both fails without ending the search, whatever lies between.
  const std::size_t found = ScanFoldedIn(page, from + prefix.size(), suffix, memo);
  if (found == npos && page.size() < suffix.size()) return from;
  const std::size_t bound = found != npos ? found : page.size() - suffix.size() + 1;
  const std::size_t reach = prefix.size() + kMaxCaptureValueLength;
  const std::size_t start = bound > reach ? std::max(from, bound - reach) : from;
  // The search begins at the first prefix from there; with none, where it
  // finds none at once.
  const std::size_t next = ScanFoldedIn(page, start, prefix, memo);
  return next != npos ? next : page.size() - prefix.size() + 1;
}

void CleanCapturedText(std::string& out, std::string_view value, std::uint8_t pageKind) {
  std::string decoded;
  CleanText(out, value, decoded, pageKind);
}

bool ExtractHit(std::string_view page, std::size_t& position, const SearchEngine& engine,
                ResultEntry& entry, const EngineRequest& request, HitAttempt* attempt,
                ScanMemo* memo) {
  return ExtractHitWith(engine.format, page, position, engine, entry, request, attempt, memo);
}

namespace {
// The texts of the hit being read, kept from hit to hit: a page has
// thousands of hits, and their values fit in what the earlier ones left
// allocated. The entry takes them in one block at the end.
struct HitTexts {
  std::string title;
  std::string url;
  std::string description;
};

bool ExtractInto(std::string_view format, std::string_view page, std::size_t& position,
                 const SearchEngine& engine, HitTexts& entry, const EngineRequest& request,
                 HitAttempt* attempt, ScanMemo* memo) {
  entry.title.clear();
  entry.url.clear();
  entry.description.clear();

  const std::size_t start = position;
  std::size_t patternPosition = 0;
  // Scratch kept from hit to hit: a page has thousands of hits, and their
  // values fit in what the earlier ones left allocated.
  thread_local std::string name;
  thread_local std::string value;
  thread_local std::string decoded;
  int result = 0;
  CaptureTrace trace;
  std::vector<std::string> matchedNames;
  if (attempt != nullptr) *attempt = HitAttempt{};
  for (;;) {
    if (!NextCapture(page, position, format, patternPosition, name, value, false, &trace, memo,
                     engine.confine != 0, engine.pageKind == kPageJson)) {
      if (attempt != nullptr && trace.failure != CaptureFailure::kNoCapture) {
        attempt->failure = trace.failure;
        attempt->failedCapture.assign(trace.name);
        attempt->literal.assign(trace.literal);
        attempt->failedAt = trace.failedAt;
        attempt->ranOut = trace.ranOut;
      }
      if (attempt != nullptr && result == 0) attempt->leadAt = trace.prefixAt;
      break;
    }
    if (attempt != nullptr) {
      if (result == 0) attempt->leadAt = trace.prefixAt;
      ++attempt->captures;
    }
    result = 1;
    if (!engine.required.empty()) matchedNames.push_back(name);
    if (EqualsIgnoreCase(name, kCaptureTitle)) {
      CleanText(entry.title, value, decoded, engine.pageKind);
    } else if (EqualsIgnoreCase(name, kCapturePreview)) {
      CleanText(entry.description, value, decoded, engine.pageKind);
    } else if (EqualsIgnoreCase(name, kCaptureUrl)) {
      if (engine.pageKind == kPageJson) {
        // A JSON string: "\/" and "\u0026" are what a link holds there.
        value = DecodeJsonString(value);
        Unquote(value);
      } else {
        // An address is an attribute value: "&amp;" in it is a "&".
        Unquote(value);
        if (value.find('&') != std::string::npos) {
          DecodeEntities(
              decoded,
              static_cast<int>(std::max<std::size_t>(kCaptureUrlDecodeCapacity, value.size() + 1)),
              value);
          value.swap(decoded);
        }
      }
      // The engine's redirect, read back to where it leads, before the
      // link is resolved and compared with the hits of other engines.
      if (!engine.unwraps.empty()) value = UnwrapLink(value, engine.unwraps);
      if (memo != nullptr) {
        if (memo->base.text() != request.address) memo->base.Assign(request.address);
        entry.url = memo->base.Resolve(value);
      } else {
        entry.url = ResolveUrl(value, request.address);
      }
      Trim(entry.url);
      CutTo(entry.url, ResultEntry::kTextCapacity);
    }
  }
  Trim(entry.title);
  Trim(entry.url);
  Trim(entry.description);
  if (result == 1 && !engine.required.empty()) {
    // Every name the engine requires must have matched: a place lacking one
    // is no hit, and the page goes on behind it.
    Tokenizer names(engine.required);
    while (std::optional<std::string_view> required = names.Next(" \t")) {
      if (required->empty()) continue;
      bool matched = false;
      for (const std::string& seen : matchedNames)
        if (EqualsIgnoreCase(seen, *required)) matched = true;
      if (matched) continue;
      if (attempt != nullptr) {
        if (attempt->failure == CaptureFailure::kNone) {
          attempt->failure = CaptureFailure::kRequired;
          attempt->failedCapture.assign(*required);
          attempt->literal.clear();
          attempt->failedAt = position;
        }
      }
      return 0;
    }
  }
  if (result == 1 && !entry.url.empty()) {
    for (const std::string& skip : engine.skipLinks) {
      if (skip.empty() || entry.url.size() < skip.size() ||
          !EqualsIgnoreCase(std::string_view(entry.url).substr(0, skip.size()), skip))
        continue;
      // An ad in the markup of a hit: no hit, and the page goes on.
      if (attempt != nullptr && attempt->failure == CaptureFailure::kNone) {
        attempt->failure = CaptureFailure::kSkippedLink;
        attempt->failedCapture.assign(kCaptureUrl);
        attempt->literal = skip;
        attempt->failedAt = position;
      }
      return 0;
    }
  }
  // A pattern that matches without moving on (one that begins with a capture
  // whose value is empty here) would give this same hit for ever.
  if (result == 1 && position == start) return 0;
  return result;
}
}  // namespace

bool ExtractHitWith(std::string_view format, std::string_view page, std::size_t& position,
                    const SearchEngine& engine, ResultEntry& entry, const EngineRequest& request,
                    HitAttempt* attempt, ScanMemo* memo) {
  thread_local HitTexts texts;
  const bool hit = ExtractInto(format, page, position, engine, texts, request, attempt, memo);
  entry.SetTexts(texts.title, texts.url,
                 std::string_view(engine.name).substr(0, ResultEntry::kTextCapacity),
                 texts.description);
  entry.found = CurrentFoundDate();
  entry.reserved = 0;
  return hit;
}

bool CaptureVariables(std::string_view page, const SearchEngine& engine,
                      CapturedVariables& values) {
  if (values.size() < static_cast<std::size_t>(engine.variables.Count()))
    values.resize(static_cast<std::size_t>(engine.variables.Count()));
  int result = 1;
  std::string name;
  std::string value;
  std::size_t i = 0;
  for (const auto& variable : engine.variables) {
    std::optional<std::string>& captured = values[i++];
    if (captured) continue;
    std::size_t position = 0;
    bool found = false;
    for (;;) {
      std::size_t patternPosition = 0;
      const std::size_t before = position;
      if (NextCapture(page, position, variable->pattern, patternPosition, name, value, true)) {
        found = true;
        break;
      }
      if (position == before) break;
    }
    if (found) {
      Unquote(value);
      captured = value;
    } else {
      result = 0;
    }
  }
  return result;
}

void ResetVariables(const SearchEngine& engine, CapturedVariables& values) {
  values.assign(static_cast<std::size_t>(engine.variables.Count()), std::nullopt);
}

void ReleaseVariables(CapturedVariables& values) {
  for (std::optional<std::string>& value : values) value.reset();
}

namespace {
constexpr bool IsTagSpace(char c) {
  return c == '\n' || c == '\r' || c == '\t' || c == '\f';
}

// How many bytes from text[i] on are not below 14 (LF, CR, TAB and FF all
// are, and in page text such bytes are nearly always one of them), up to
// the first that is or to length. They are moved to out[o] on as they are
// read, a block at a time. In place (out == text, o <= i: each block is read
// before it is written) a whole block is stored only where that overwrites
// nothing still to be read; into a copy every block is stored whole, since
// what it puts behind the clean bytes is written again or lies behind the
// end.
template <bool kInPlace>
inline std::size_t CopyUpToLowByte(const char* text, char* out, std::size_t o, std::size_t i,
                                   std::size_t length) {
  const std::size_t from = i;
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  const __m128i limit = _mm_set1_epi8(13);
  if constexpr (!kInPlace) {
    // Two blocks a step: most pages run for dozens of bytes between line
    // breaks, and a stretch without any takes half the steps.
    while (i + 2 * kBlock <= length) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + kBlock));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + kBlock), b);
      const unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, limit), a))) |
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, limit), b)))
              << kBlock;
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask)) - from;
      i += 2 * kBlock;
      o += 2 * kBlock;
    }
  }
  while (i + kBlock <= length) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, limit), block);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(low));
    if (mask == 0 || !kInPlace) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), block);
    if (mask == 0) {
      i += kBlock;
      o += kBlock;
      continue;
    }
    const std::size_t clean = static_cast<std::size_t>(__builtin_ctz(mask));
    if (kInPlace) {
      // The bytes behind the clean ones are read again: the store keeps what
      // stands there (the first `clean` lanes from the block, the rest as
      // they are).
      alignas(16) static constexpr unsigned char kLanes[2 * kBlock] = {
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
      const __m128i first =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes + kBlock - clean));
      const __m128i there = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + o));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                       _mm_or_si128(_mm_and_si128(first, block), _mm_andnot_si128(first, there)));
    }
    return i + clean - from;
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  while (i + 8 <= length) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    if (((word - kOnes * 14) & ~word & (kOnes * 0x80)) != 0) break;
    std::memcpy(out + o, &word, sizeof word);
    i += 8;
    o += 8;
  }
#endif
  while (i < length && static_cast<unsigned char>(text[i]) >= 14) out[o++] = text[i++];
  return i - from;
}

#if defined(__SSE2__)
// Into a copy, 32 bytes of text[i..] that hold a line break: stored at
// out[o..] with the runs that go left out, all at once, when every run in
// them is whole there (none reaches across the block's ends) and nothing
// else below 14 stands among them. Answers the bytes written, or -1 when
// the block is not such a block (then nothing of what follows out[o] counts).
// It needs a byte in front of the block and 32 behind it.
inline std::ptrdiff_t StripBlock(const char* text, std::size_t i, char* out, std::size_t o,
                                 unsigned low) {
  auto bits = [](__m128i a, __m128i b) {
    return static_cast<unsigned>(_mm_movemask_epi8(a)) | static_cast<unsigned>(_mm_movemask_epi8(b))
                                                             << 16;
  };
  auto load = [text](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
  };
  auto tagSpace = [](__m128i v) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\f'))));
  };
  const __m128i a = load(i);
  const __m128i b = load(i + 16);
  const unsigned runs = bits(tagSpace(a), tagSpace(b));
  if (runs != low || ((runs & 1u) != 0 && IsTagSpace(text[i - 1])) ||
      ((runs >> 31) != 0 && IsTagSpace(text[i + 32])))
    return -1;
  // Bit k: the byte in front of byte k is ">", the one behind it "<".
  const unsigned afterTag = bits(_mm_cmpeq_epi8(load(i - 1), _mm_set1_epi8('>')),
                                 _mm_cmpeq_epi8(load(i + 15), _mm_set1_epi8('>')));
  const unsigned beforeTag = bits(_mm_cmpeq_epi8(load(i + 1), _mm_set1_epi8('<')),
                                  _mm_cmpeq_epi8(load(i + 17), _mm_set1_epi8('<')));
  const unsigned starts = runs & ~(runs << 1);
  const unsigned ends = runs & ~(runs >> 1);
  // A run goes whole when its first byte follows a ">" or its last byte
  // precedes a "<": the mark spreads through the run.
  unsigned gone = (starts & afterTag) | (ends & beforeTag);
  for (unsigned wider = gone; (wider = gone | ((gone << 1) & runs) | ((gone >> 1) & runs)) != gone;)
    gone = wider;
  // What stays is stored piece by piece from the text: every piece behind
  // a removed run is stored 32 bytes long and the next one writes over its
  // excess.
  std::uint64_t left = gone;
  std::size_t removed = 0;
  while (left != 0) {
    const std::size_t from = static_cast<std::size_t>(__builtin_ctzll(left));
    const std::size_t to = from + static_cast<std::size_t>(__builtin_ctzll(~(left >> from)));
    removed += to - from;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + to - removed), load(i + to));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + to - removed + 16), load(i + to + 16));
    left &= ~std::uint64_t{0} << to;
  }
  return static_cast<std::ptrdiff_t>(32 - removed);
}
#endif

template <bool kInPlace>
std::size_t StripTagWhitespaceInto(const char* text, std::size_t length, char* out) {
  // A run of these characters goes when a ">" stands in front of it or a
  // "<" behind it; the characters around a run are never removed, so one
  // forward pass that looks at both ends of each run is the whole rule.
  // The pass writes as it reads: in place, behind the first run removed,
  // every byte is moved up as it is read, so no stretch is moved a second
  // time; into a copy, the copy is that same pass.
  std::size_t o = 0;
  std::size_t i = 0;
  while (i < length) {
#if defined(__SSE2__)
    if constexpr (!kInPlace) {
      // Blocks of 32 bytes with line breaks in them, where the page has a
      // break every few dozen bytes, are cleaned without a step per run.
      const __m128i limit = _mm_set1_epi8(13);
      while (i > 0 && i + 64 <= length) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 16), b);
        const unsigned low =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, limit), a))) |
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, limit), b)))
                << 16;
        if (low == 0) {
          i += 32;
          o += 32;
          continue;
        }
        const std::ptrdiff_t written = StripBlock(text, i, out, o, low);
        if (written < 0) break;
        i += 32;
        o += static_cast<std::size_t>(written);
      }
    }
#endif
    const std::size_t clean = CopyUpToLowByte<kInPlace>(text, out, o, i, length);
    o += clean;
    i += clean;
    if (i == length) break;
    if (!IsTagSpace(text[i])) {
      out[o++] = text[i++];  // below 14 but none of the four (VT, NUL...)
      continue;
    }
    std::size_t runEnd = i;
    while (runEnd < length && IsTagSpace(text[runEnd])) ++runEnd;
    const bool afterTag = o > 0 && out[o - 1] == '>';
    const bool beforeTag = runEnd < length && text[runEnd] == '<';
    if (!afterTag && !beforeTag) {
      while (i < runEnd) out[o++] = text[i++];
    }
    i = runEnd;
  }
  return o;
}
}  // namespace

std::size_t StripTagWhitespace(char* text, std::size_t length) {
  return StripTagWhitespaceInto<true>(text, length, text);
}

std::size_t StripTagWhitespaceTo(const char* text, std::size_t length, char* out) {
  return StripTagWhitespaceInto<false>(text, length, out);
}

void StripTagWhitespace(std::string& text) {
  text.resize(StripTagWhitespace(text.data(), text.size()));
}

namespace {
// As a browser reads it: "<" begins a tag (or a comment, a declaration) only
// in front of a letter, "/", "!" or "?"; "a < b" and a decoded "&lt;3" are text.
bool OpensTag(std::string_view text, std::size_t open) {
  if (open + 1 >= text.size()) return true;  // an unclosed "<" drops the rest
  const char c = text[open + 1];
  return IsAsciiLetter(c) || c == '/' || c == '!' || c == '?';
}
}  // namespace

std::size_t StripTags(std::string& out, std::string_view text) {
  out.clear();
  std::size_t i = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t open = text.find('<', from);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    if (!OpensTag(text, open)) {
      from = open + 1;
      continue;
    }
    out.append(text.substr(i, open - i));
    std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) return out.size();
    i = from = close + 1;
  }
  return out.size();
}

std::string StripTags(std::string_view text) {
  std::string out;
  StripTags(out, text);
  return out;
}

void Unquote(std::string& text) {
  if (text.empty()) return;
  const char first = text.front();
  if (first != '"' && first != '\'') return;
  if (text.size() == 1) {
    text.clear();
  } else if (text.back() == first) {
    text.erase(text.size() - 1, 1);
    text.erase(0, 1);
  }
}

}  // namespace orvine
