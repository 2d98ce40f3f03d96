#include "base/text.h"

#include "base/html_entities.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVINE_SCAN_WIDE 1
#endif

namespace orvine {

namespace {

int ToInt(std::size_t n) {
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

std::string_view View(const char* data, int length) {
  if (data == nullptr || length <= 0) return {};
  return std::string_view(data, static_cast<std::size_t>(length));
}

bool EqualFolded(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// First occurrence of needle, byte for byte: the library's memmem, which
// runs in linear time whatever the page holds and finds the same first
// occurrence as the plain scan.
std::ptrdiff_t SearchExact(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return 0;
  if (needle.size() > hay.size()) return -1;
  const void* at = ::memmem(hay.data(), hay.size(), needle.data(), needle.size());
  return at == nullptr ? -1 : static_cast<const char*>(at) - hay.data();
}

// How common a byte is in result pages, roughly: markup and blanks most,
// then letters by their frequency in text, digits and punctuation, and
// everything else rare. A letter's figure stands for both of its cases.
struct ByteCommonness {
  unsigned char weight[256];
  constexpr ByteCommonness() : weight() {
    for (int c = 0; c < 256; ++c) weight[c] = 2;
    const char* const kLetters = "etaoinsrhldcumfpgwybvkxjqz";
    for (int i = 0; kLetters[i] != '\0'; ++i) {
      // Both cases must be looked for: a letter counts double.
      const unsigned char w = static_cast<unsigned char>(2 * (60 - 2 * i));
      weight[static_cast<unsigned char>(kLetters[i])] = w;
      weight[static_cast<unsigned char>(kLetters[i] - 32)] = w;
    }
    for (int c = '0'; c <= '9'; ++c) weight[c] = 30;
    const struct {
      char c;
      unsigned char w;
    } kMarks[] = {{' ', 200}, {'<', 160}, {'>', 160}, {'"', 140}, {'=', 100}, {'/', 100},
                  {'\n', 60}, {'.', 60},  {'-', 40},  {':', 30},  {',', 30},  {';', 20},
                  {'&', 20},  {'\'', 20}, {'_', 16},  {'#', 16},  {'%', 16},  {'?', 10},
                  {'\t', 10}, {'(', 8},   {')', 8}};
    for (const auto& m : kMarks) weight[static_cast<unsigned char>(m.c)] = m.w;
  }
};
constexpr ByteCommonness kCommonness;

// The offset of the needle's rarest byte by the table above: the byte the
// search looks for first.
std::size_t RareByteOffset(std::string_view needle) {
  std::size_t best = 0;
  unsigned char bestWeight = 255;
  for (std::size_t i = 0; i < needle.size(); ++i) {
    const unsigned char w = kCommonness.weight[static_cast<unsigned char>(needle[i])];
    if (w < bestWeight) {
      bestWeight = w;
      best = i;
    }
  }
  return best;
}

// First occurrence ignoring a-z/A-Z case. The candidates are the places of
// the needle's rarest byte (both case forms when it is a letter, the nearer
// memchr hit first), so a page full of the needle's first byte costs no
// more than one without it; candidates come in page order, so the first
// that matches whole is the first occurrence of the plain scan.
std::ptrdiff_t SearchFolded(std::string_view hay, std::string_view needle) {
  if (needle.empty()) return 0;
  if (needle.size() > hay.size()) return -1;
  const std::size_t anchor = RareByteOffset(needle);
  const char upper = FoldCase(needle[anchor]);
  const char lower = IsAsciiLetter(upper) ? static_cast<char>(upper + 32) : upper;
  const char* begin = hay.data();
  // The anchor byte of a start s lies at s + anchor; starts run from 0 to
  // the last one that leaves room for the whole needle.
  const char* from = begin + anchor;
  const char* last = begin + (hay.size() - needle.size()) + anchor;
  auto next = [&last](const char* at, char c) {
    return static_cast<const char*>(std::memchr(at, c, static_cast<std::size_t>(last - at) + 1));
  };
  const std::size_t size = needle.size();
  if (upper == lower) {
    for (const char* p = from; p <= last; ++p) {
      p = next(p, upper);
      if (p == nullptr) return -1;
      if (EqualFolded(p - anchor, needle.data(), size)) return p - anchor - begin;
    }
    return -1;
  }
  // A letter: the next hit of each case form, the nearer one first. The
  // page is taken in windows, so that a case form that is rare or absent is
  // not looked for to the end of the page at every call; within a window
  // every memchr scans fresh bytes only. The windows start small and grow:
  // a reader looking for the next hit calls again just behind the last one,
  // and an absent case form would otherwise be looked for through a whole
  // large window at every call.
  constexpr std::size_t kFirstWindow = 128;
  constexpr std::size_t kWindow = 4096;
  const std::size_t span = static_cast<std::size_t>(last - from) + 1;
  std::size_t window = kFirstWindow;
  for (std::size_t offset = 0; offset < span;
       offset += window, window = std::min(2 * window, kWindow)) {
    const char* windowLast = from + std::min(span - 1, offset + window - 1);
    auto within = [windowLast](const char* at, char c) -> const char* {
      if (at > windowLast) return nullptr;
      return static_cast<const char*>(
          std::memchr(at, c, static_cast<std::size_t>(windowLast - at) + 1));
    };
    const char* nextUpper = within(from + offset, upper);
    const char* nextLower = within(from + offset, lower);
    for (;;) {
      const char* hit;
      if (nextUpper == nullptr)
        hit = nextLower;
      else if (nextLower == nullptr)
        hit = nextUpper;
      else
        hit = std::min(nextUpper, nextLower);
      if (hit == nullptr) break;
      if (EqualFolded(hit - anchor, needle.data(), size)) return hit - anchor - begin;
      if (nextUpper == hit) nextUpper = within(hit + 1, upper);
      if (nextLower == hit) nextLower = within(hit + 1, lower);
    }
  }
  return -1;
}

}  // namespace

// --- characters -------------------------------------------------------------

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && EqualFolded(a.data(), b.data(), a.size());
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
    unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCase(c);
  return out;
}

long ReadDecimalInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsWhiteSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < text.size() && IsAsciiDigit(text[i]); ++i) {
    int digit = text[i] - '0';
    if (negative) {
      if (value < (LONG_MIN + digit) / 10) return LONG_MIN;
      value = value * 10 - digit;
    } else {
      if (value > (LONG_MAX - digit) / 10) return LONG_MAX;
      value = value * 10 + digit;
    }
  }
  return value;
}

// --- copying and appending --------------------------------------------------

int CopyMax(std::string& out, std::string_view text, int n) {
  std::size_t count = n <= 0 ? 0 : std::min(text.size(), static_cast<std::size_t>(n));
  out.assign(text.data(), count);
  return static_cast<int>(count);
}

int CopyBounded(std::string& out, std::string_view text, int capacity) {
  return CopyMax(out, text, capacity - 1);
}

bool AppendBounded(std::string& out, std::string_view text, int capacity) {
  long long total = static_cast<long long>(out.size()) + static_cast<long long>(text.size());
  if (total > static_cast<long long>(capacity) - 2) return false;
  out.append(text);
  return true;
}

int DeleteChars(char* buffer, int position, int n, int length) {
  if (position < 0 || position >= length) return -1;
  if (n <= 0) return length;
  int removed = std::min(n, length - position);
  std::memmove(buffer + position, buffer + position + removed,
               static_cast<std::size_t>(length - position - removed));
  return length - removed;
}

int DeleteChars(std::string& text, int position, int n) {
  int length = ToInt(text.size());
  if (position < 0 || position >= length) return -1;
  if (n > 0) text.erase(static_cast<std::size_t>(position), static_cast<std::size_t>(n));
  return ToInt(text.size());
}

int CompareBytes(const void* a, const void* b, std::size_t n) {
  if (n == 0) return 0;
  int r = std::memcmp(a, b, n);
  return r == 0 ? 0 : (r < 0 ? -1 : 1);
}

// --- trimming -----------------------------------------------------------------

std::string_view TrimEndView(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsWhiteSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view TrimView(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsWhiteSpace(text[start])) ++start;
  return TrimEndView(text.substr(start));
}

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}
std::string TrimEnd(std::string_view text) {
  return std::string(TrimEndView(text));
}

void Trim(std::string& text) {
  std::string_view v = TrimView(text);
  std::size_t start = static_cast<std::size_t>(v.data() - text.data());
  std::size_t size = v.size();
  text.erase(start + size);
  text.erase(0, start);
}

void TrimEnd(std::string& text) {
  text.erase(TrimEndView(text).size());
}

// --- searching ----------------------------------------------------------------

int IndexOfChar(std::string_view text, char c) {
  if (c == '\0') return -1;
  std::size_t i = text.find(c);
  return i == std::string_view::npos ? -1 : ToInt(i);
}

int FindExact(std::string_view text, std::string_view needle) {
  if (needle.empty()) return -1;
  return static_cast<int>(SearchExact(text, needle));
}

int FindBytes(const char* haystack, int haystackLength, const char* needle, int needleLength) {
  return FindBytes(View(haystack, haystackLength), View(needle, needleLength));
}

int FindBytes(std::string_view haystack, std::string_view needle) {
  return static_cast<int>(SearchExact(haystack, needle));
}

int FindBytesEnd(const char* haystack, int haystackLength, const char* needle, int needleLength) {
  return FindBytesEnd(View(haystack, haystackLength), View(needle, needleLength));
}

int FindBytesEnd(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return 0;
  std::ptrdiff_t r = SearchExact(haystack, needle);
  return r < 0 ? 0 : static_cast<int>(r + static_cast<std::ptrdiff_t>(needle.size()));
}

int FindTextIgnoreCase(const char* haystack, int haystackLength, const char* needle,
                       int needleLength, bool exactCase) {
  return FindTextIgnoreCase(View(haystack, haystackLength), View(needle, needleLength), exactCase);
}

int FindTextIgnoreCase(std::string_view haystack, std::string_view needle, bool exactCase) {
  return static_cast<int>(exactCase ? SearchExact(haystack, needle)
                                    : SearchFolded(haystack, needle));
}

#if defined(ORVINE_SCAN_WIDE)
namespace {
// ScanFolded's filter 32 starts at once, on a processor with AVX2: from
// start on while 32 starts and their bytes are there; answers the first
// occurrence, or npos with start where the scan stopped.
__attribute__((target("avx2"))) std::size_t ScanFoldedWide(std::string_view hay,
                                                           std::string_view needle,
                                                           std::size_t first, std::size_t second,
                                                           std::size_t& start) {
  const std::size_t n = needle.size();
  const std::size_t last = hay.size() - n;
  const char* data = hay.data();
  // As in ScanFolded: a letter is compared with 0x20 set.
  const char c1 = needle[first];
  const char c2 = needle[second];
  const __m256i firstBit = _mm256_set1_epi8(IsAsciiLetter(c1) ? 0x20 : 0);
  const __m256i secondBit = _mm256_set1_epi8(IsAsciiLetter(c2) ? 0x20 : 0);
  const __m256i firstByte = _mm256_set1_epi8(IsAsciiLetter(c1) ? static_cast<char>(c1 | 0x20) : c1);
  const __m256i secondByte =
      _mm256_set1_epi8(IsAsciiLetter(c2) ? static_cast<char>(c2 | 0x20) : c2);
  const std::size_t reach = std::max(first, second);
#define ORVINE_MATCHES(at)                                                                   \
  _mm256_and_si256(                                                                          \
      _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>( \
                                            data + (at) + first)),                           \
                                        firstBit),                                           \
                        firstByte),                                                          \
      _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>( \
                                            data + (at) + second)),                          \
                                        secondBit),                                          \
                        secondByte))
  for (;;) {
    // Two blocks a step while neither has a candidate: a needle that is not
    // on the page (a page variable the engine left out) costs one test per
    // 64 starts.
    while (start + 64 + reach <= hay.size() && start + 63 <= last &&
           _mm256_testz_si256(_mm256_or_si256(ORVINE_MATCHES(start), ORVINE_MATCHES(start + 32)),
                              _mm256_set1_epi8(-1)) != 0)
      start += 64;
    if (start + 32 + reach > hay.size() || start + 31 > last) break;
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(ORVINE_MATCHES(start)));
    while (mask != 0) {
      const std::size_t at = start + static_cast<std::size_t>(__builtin_ctz(mask));
      if (EqualFolded(data + at, needle.data(), n)) return at;
      mask &= mask - 1;
    }
    start += 32;
  }
#undef ORVINE_MATCHES
  return std::string_view::npos;
}
}  // namespace
#endif

std::size_t ScanFolded(std::string_view hay, std::string_view needle) {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t n = needle.size();
  if (n == 0) return 0;
  if (n > hay.size()) return npos;
  if (n == 1) {
    const std::ptrdiff_t at = SearchFolded(hay, needle);
    return at < 0 ? npos : static_cast<std::size_t>(at);
  }
  // The two rarest bytes of the needle by the table above, at two places.
  std::size_t first = RareByteOffset(needle);
  std::size_t second = first == 0 ? 1 : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == first) continue;
    if (kCommonness.weight[static_cast<unsigned char>(needle[i])] <
        kCommonness.weight[static_cast<unsigned char>(needle[second])])
      second = i;
  }
  const std::size_t last = hay.size() - n;  // the last start
  const char* data = hay.data();
  std::size_t start = 0;
#if defined(ORVINE_SCAN_WIDE)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    const std::size_t at = ScanFoldedWide(hay, needle, first, second, start);
    if (at != npos) return at;
  }
#endif
#if defined(__SSE2__)
  // A letter is compared with 0x20 set: its two cases, and nothing else,
  // give the same byte then.
  auto folded = [&needle](std::size_t at, __m128i& bit) {
    const char c = needle[at];
    const bool letter = IsAsciiLetter(c);
    bit = _mm_set1_epi8(letter ? 0x20 : 0);
    return _mm_set1_epi8(letter ? static_cast<char>(c | 0x20) : c);
  };
  __m128i firstBit, secondBit;
  const __m128i firstByte = folded(first, firstBit);
  const __m128i secondByte = folded(second, secondBit);
  const std::size_t reach = std::max(first, second);
  // Two blocks of starts a step.
  auto candidates = [&](std::size_t at) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + first));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + second));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstBit), firstByte),
                                        _mm_cmpeq_epi8(_mm_or_si128(b, secondBit), secondByte))));
  };
  while (start + 32 + reach <= hay.size() && start + 31 <= last) {
    unsigned mask = candidates(start) | candidates(start + 16) << 16;
    while (mask != 0) {
      const std::size_t at = start + static_cast<std::size_t>(__builtin_ctz(mask));
      if (EqualFolded(data + at, needle.data(), n)) return at;
      mask &= mask - 1;
    }
    start += 32;
  }
  while (start + 16 + reach <= hay.size() && start + 15 <= last) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + first));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start + second));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstBit), firstByte),
                                        _mm_cmpeq_epi8(_mm_or_si128(b, secondBit), secondByte))));
    while (mask != 0) {
      const std::size_t at = start + static_cast<std::size_t>(__builtin_ctz(mask));
      if (EqualFolded(data + at, needle.data(), n)) return at;
      mask &= mask - 1;
    }
    start += 16;
  }
#endif
  const char f = FoldCase(needle[first]);
  const char g = FoldCase(needle[second]);
  for (; start <= last; ++start) {
    if (FoldCase(data[start + first]) == f && FoldCase(data[start + second]) == g &&
        EqualFolded(data + start, needle.data(), n))
      return start;
  }
  return npos;
}

int FindTextEndIgnoreCase(const char* haystack, int haystackLength, const char* needle,
                          int needleLength, bool exactCase) {
  return FindTextEndIgnoreCase(View(haystack, haystackLength), View(needle, needleLength),
                               exactCase);
}

int FindTextEndIgnoreCase(std::string_view haystack, std::string_view needle, bool exactCase) {
  int r = FindTextIgnoreCase(haystack, needle, exactCase);
  return r < 0 ? -1 : r + static_cast<int>(needle.size());
}

// --- the word tokenizer ---------------------------------------------------------

void Tokenizer::Start(std::string_view text) {
  std::size_t end = std::min(text.find('\0'), text.size());
  text_.assign(text.data(), std::min(end, maxText_));
  position_ = 0;
}

std::optional<std::string_view> Tokenizer::Next(std::string_view delimiters) {
  // The terminator is never a delimiter, so it is never consumed.
  auto isDelimiter = [&](char c) {
    return c != '\0' && delimiters.find(c) != std::string_view::npos;
  };
  const std::size_t size = text_.size();
  if (position_ >= size) return std::nullopt;
  std::size_t p = position_;
  while (p < size && IsWhiteSpace(text_[p])) ++p;
  token_.clear();
  if (p < size && (text_[p] == '\'' || text_[p] == '"')) {
    const char quote = text_[p++];
    while (p < size) {
      if (text_[p] == quote) {
        if (p + 1 < size && text_[p + 1] == quote) {
          token_.push_back(quote);
          p += 2;
          continue;
        }
        ++p;  // the closing quote
        break;
      }
      token_.push_back(text_[p++]);
    }
  } else if (p < size && IsAsciiDigit(text_[p])) {
    while (p < size && IsAsciiDigit(text_[p])) token_.push_back(text_[p++]);
    if (p < size && isDelimiter(text_[p])) ++p;
  } else {
    while (p < size && !isDelimiter(text_[p])) token_.push_back(text_[p++]);
    if (p < size) ++p;  // the delimiter
  }
  if (token_.size() > maxText_) token_.resize(maxText_);
  position_ = p;
  return std::string_view(token_);
}

// --- templates ------------------------------------------------------------------

int NextTemplateToken(std::string_view tmpl, int& position, std::string& piece, int pieceCapacity,
                      std::string_view marker) {
  piece.clear();
  const int length = ToInt(tmpl.size());
  if (position < 0) position = 0;
  if (position >= length) return kTemplateEnd;
  // A piece must advance the position, or a caller's loop never ends.
  if (pieceCapacity < 2) return kTemplateEnd;
  const int limit = pieceCapacity - 1;
  const std::string_view rest = tmpl.substr(static_cast<std::size_t>(position));
  const int markerLength = ToInt(marker.size());
  int take;
  int kind = kTemplateLiteral;
  int r = marker.empty() ? -1 : FindBytes(rest, marker);
  if (r < 0) {
    take = length - position;
  } else if (r > 0) {
    take = r;
  } else {
    std::string_view afterMarker = rest.substr(marker.size());
    int k = FindBytes(afterMarker, marker);
    if (k < 0) {
      take = length - position;
    } else {
      std::string_view name = afterMarker.substr(0, static_cast<std::size_t>(k));
      if (std::all_of(name.begin(), name.end(), IsAsciiAlnum)) {
        take = k + 2 * markerLength;
        kind = kTemplateMarker;
      } else {
        take = k;
      }
    }
  }
  take = std::min(take, limit);
  piece.assign(rest.data(), static_cast<std::size_t>(take));
  position += take;
  return kind;
}

// --- patterns -------------------------------------------------------------------

bool WildcardMatch(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return false;
  std::size_t t = 0;
  std::size_t p = 0;
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (c == '?') {
      if (t >= text.size()) return false;
      ++t;
      ++p;
    } else if (c == '*') {
      ++p;
      if (p == pattern.size()) return true;
      if (pattern[p] == '*' || pattern[p] == '?') return false;
      std::size_t runEnd = pattern.find_first_of("*?", p);
      if (runEnd == std::string_view::npos) runEnd = pattern.size();
      std::string_view run = pattern.substr(p, runEnd - p);
      std::ptrdiff_t at = SearchExact(text.substr(t), run);
      if (at < 0) return false;
      t += static_cast<std::size_t>(at) + run.size();
      p = runEnd;
    } else {
      if (t >= text.size() || FoldCase(text[t]) != FoldCase(c)) return false;
      ++t;
      ++p;
    }
  }
  return t == text.size();
}

bool MatchesAnyPattern(std::string_view text, std::string_view patternList, std::size_t maxList) {
  // A tokenizer of its own: callers may be in the middle of a split.
  Tokenizer tokens(patternList, maxList);
  while (std::optional<std::string_view> pattern = tokens.Next(" ")) {
    if (WildcardMatch(text, *pattern)) return true;
  }
  return false;
}

// --- UTF-8 ----------------------------------------------------------------------

namespace {
constexpr bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Bytes of the character at text[i]: a whole UTF-8 sequence, or 1 for a
// byte that starts none (texts from old files may hold any bytes).
std::size_t CharacterLength(std::string_view text, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (length == 1 || i + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k)
    if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 1;
  return length;
}
}  // namespace

std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes) {
  if (maxBytes >= text.size()) return text.size();
  // Only a sequence that straddles the cut matters: find its lead byte.
  std::size_t lead = maxBytes;
  while (lead > 0 && maxBytes - lead < 3 && IsContinuation(static_cast<unsigned char>(text[lead])))
    --lead;
  if (lead < maxBytes && lead + CharacterLength(text, lead) > maxBytes) return lead;
  return maxBytes;
}

namespace {
// 0x80 to 0x9F of Windows-1252; the rest of its bytes are their own code.
constexpr char32_t kWindows1252C1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t Windows1252Character(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kWindows1252C1[byte - 0x80] : byte;
}

// --- HTML character references ------------------------------------------------

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

char32_t NumericReferenceCharacter(unsigned long code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return kReplacementCharacter;
  // HTML reads &#128; to &#159; as the Windows-1252 characters of those
  // bytes, as pages written in that code page meant them.
  if (code >= 0x80 && code <= 0x9F) return Windows1252Character(static_cast<unsigned char>(code));
  return static_cast<char32_t>(code);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A numeric reference "&#...;" starting at text[i] == '&': the character and
// the index behind the ';', or false when it is none. Decimal numbers are
// read as before hexadecimal ones were known (leading white space and a
// "+" allowed); a "-" makes it no reference. Digits beyond what a character
// can be only saturate.
bool ReadNumericReference(std::string_view text, std::size_t i, char32_t& character,
                          std::size_t& end) {
  constexpr unsigned long kSaturated = 0x110000;
  std::size_t j = i + 2;
  const std::size_t n = text.size();
  int base = 10;
  if (j < n && (text[j] == 'x' || text[j] == 'X')) {
    base = 16;
    ++j;
  } else {
    while (j < n && IsWhiteSpace(text[j])) ++j;
    if (j < n && text[j] == '+') ++j;
  }
  unsigned long value = 0;
  const std::size_t digits = j;
  for (; j < n; ++j) {
    const int d =
        base == 16 ? HexDigitValue(text[j]) : (IsAsciiDigit(text[j]) ? text[j] - '0' : -1);
    if (d < 0) break;
    value = std::min(kSaturated, value * static_cast<unsigned long>(base) + d);
  }
  if (j == digits || j >= n || text[j] != ';') return false;
  character = NumericReferenceCharacter(value);
  end = j + 1;
  return true;
}

// A named reference "&name;" starting at text[i] == '&': what it stands for
// and the index behind the ';', or false when it is none of HTML's names.
bool ReadNamedReference(std::string_view text, std::size_t i, std::string_view& result,
                        std::size_t& end) {
  const std::size_t n = text.size();
  const std::size_t limit = std::min(n, i + 1 + kLongestReferenceName);
  std::size_t j = i + 1;
  while (j < limit && IsAsciiAlnum(text[j])) ++j;
  if (j >= n || text[j] != ';') return false;
  const std::string_view name = text.substr(i + 1, j - (i + 1));
  // The references nearly every page uses are answered before the table is
  // searched. A no-break space has always been written as a plain blank
  // here: titles and descriptions are trimmed and searched at blanks.
  if (name == "amp") {
    result = "&";
  } else if (name == "quot") {
    result = "\"";
  } else if (name == "nbsp") {
    result = " ";
  } else if (name == "lt") {
    result = "<";
  } else if (name == "gt") {
    result = ">";
  } else {
    result = FindNamedReference(name);
  }
  if (result.empty()) return false;
  end = j + 1;
  return true;
}

}  // namespace

namespace {
// The four hexadecimal digits at text[at..at+4), or -1.
long JsonUnit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  long unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}
}  // namespace

std::string DecodeJsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    const char e = text[i + 1];
    const char* simple = nullptr;
    switch (e) {
      case '"':
        simple = "\"";
        break;
      case '\\':
        simple = "\\";
        break;
      case '/':
        simple = "/";
        break;
      case 'b':
        simple = "\b";
        break;
      case 'f':
        simple = "\f";
        break;
      case 'n':
        simple = "\n";
        break;
      case 'r':
        simple = "\r";
        break;
      case 't':
        simple = "\t";
        break;
      default:
        break;
    }
    if (simple != nullptr) {
      out.append(simple);
      i += 2;
      continue;
    }
    const long unit = e == 'u' ? JsonUnit(text, i + 2) : -1;
    if (unit < 0) {
      // Not an escape JSON knows: kept as written.
      out.push_back(c);
      ++i;
      continue;
    }
    i += 6;
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low =
          i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u' ? JsonUnit(text, i + 2) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
             (static_cast<char32_t>(low) - 0xDC00);
        i += 6;
      } else {
        cp = 0xFFFD;
      }
    } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit == 0) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

int DecodeEntities(std::string& out, int capacity, std::string_view text) {
  out.clear();
  const std::size_t room = capacity <= 0 ? 0 : static_cast<std::size_t>(capacity);
  out.reserve(std::min(room, text.size()));
  // Every character (a whole UTF-8 sequence, the result of a reference) is
  // written when it fits whole and dropped otherwise; later, smaller ones may
  // still fit.
  auto put = [&](std::string_view bytes) {
    if (out.size() + bytes.size() <= room) out.append(bytes);
  };
  // Plain text: copied in bulk, and only at the limit one character at a
  // time, so no sequence is ever split.
  auto putText = [&](std::size_t from, std::size_t to) {
    const std::string_view run = text.substr(from, to - from);
    const std::size_t fits = Utf8CutLength(run, room - std::min(room, out.size()));
    out.append(run.data(), fits);
    for (std::size_t k = fits; k < run.size() && out.size() < room;) {
      const std::size_t length = CharacterLength(run, k);
      put(run.substr(k, length));
      k += length;
    }
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  std::string character;
  while (i < n) {
    const char* amp = static_cast<const char*>(std::memchr(text.data() + i, '&', n - i));
    const std::size_t stop = amp == nullptr ? n : static_cast<std::size_t>(amp - text.data());
    if (stop > i) putText(i, stop);
    i = stop;
    if (i >= n) break;
    // text[i] == '&'
    const char next = i + 1 < n ? text[i + 1] : '\0';
    std::size_t end = 0;
    if (next == '#') {
      char32_t c = 0;
      if (ReadNumericReference(text, i, c, end)) {
        character.clear();
        AppendUtf8(character, c);
        put(character);
        i = end;
        continue;
      }
    } else if (IsAsciiLetter(next)) {
      std::string_view result;
      if (ReadNamedReference(text, i, result, end)) {
        put(result);
        i = end;
        continue;
      }
    }
    // No reference: the "&" stays. A final one, or one in front of another
    // "&" (which may begin a reference), goes alone; otherwise it goes with
    // the character after it, and only when a place is left behind them.
    if (i + 1 >= n || next == '&') {
      put("&");
      ++i;
      continue;
    }
    const std::size_t length = CharacterLength(text, i + 1);
    if (out.size() + 1 + length + 1 <= room) out.append(text.substr(i, 1 + length));
    i += 1 + length;
  }
  return ToInt(out.size());
}

// --- indexes ------------------------------------------------------------------

bool ClampIndex(int& index, int count, int how, int step) {
  const int old = index;
  if (count <= 0) {
    index = 0;
  } else {
    int value;
    if (how == 0) {
      value = 0;
    } else if (how == 1) {
      value = count - 1;
    } else {
      long long v = std::clamp(index, 0, count - 1);
      v += step;
      value = static_cast<int>(std::clamp<long long>(v, 0, count - 1));
    }
    index = std::clamp(value, 0, count - 1);
  }
  return index != old;
}

// --- tab-separated lines ----------------------------------------------------------

std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.emplace_back(
        line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::string TabField(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

}  // namespace orvine
