#include "core/page_encoding.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/text.h"

namespace orvine {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kWindows1252 = "WINDOWS-1252";
constexpr std::string_view kReplacementEncoding = "REPLACEMENT";
// Longer labels, or labels of other characters, name nothing we know.
constexpr std::size_t kMaxLabelLength = 40;

// The labels of the web's encodings (the WHATWG Encoding Standard) and the
// name iconv knows each encoding by. A label not here names no encoding, even
// when iconv could read it: a page in UTF-7 or UCS-4 is no web page, and such
// names are how a page tricks a reader into decoding it differently from a
// browser. Where the web reads a narrower code page as a wider one (Latin-1
// as Windows-1252, GB2312 as GB18030), the wider one is named.
struct Label {
  std::string_view label;
  std::string_view encoding;
};
constexpr std::string_view kIbm866 = "IBM866";
constexpr std::string_view kIso8859_2 = "ISO-8859-2";
constexpr std::string_view kIso8859_3 = "ISO-8859-3";
constexpr std::string_view kIso8859_4 = "ISO-8859-4";
constexpr std::string_view kIso8859_5 = "ISO-8859-5";
constexpr std::string_view kIso8859_6 = "ISO-8859-6";
constexpr std::string_view kIso8859_7 = "ISO-8859-7";
constexpr std::string_view kIso8859_8 = "ISO-8859-8";
constexpr std::string_view kIso8859_10 = "ISO-8859-10";
constexpr std::string_view kIso8859_15 = "ISO-8859-15";
constexpr std::string_view kKoi8R = "KOI8-R";
constexpr std::string_view kMacintosh = "MACINTOSH";
constexpr std::string_view kWindows874 = "CP874";
constexpr std::string_view kWindows1254 = "WINDOWS-1254";
constexpr std::string_view kMacCyrillic = "MAC-CYRILLIC";
constexpr std::string_view kGb18030 = "GB18030";
constexpr std::string_view kBig5 = "BIG5-HKSCS";
constexpr std::string_view kEucJp = "EUC-JP";
constexpr std::string_view kIso2022Jp = "ISO-2022-JP";
constexpr std::string_view kShiftJis = "CP932";
constexpr std::string_view kEucKr = "CP949";
constexpr std::string_view kUtf16Be = "UTF-16BE";
constexpr std::string_view kUtf16Le = "UTF-16LE";
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", kUtf8},
    {"unicode11utf8", kUtf8},
    {"unicode20utf8", kUtf8},
    {"utf-8", kUtf8},
    {"utf8", kUtf8},
    {"x-unicode20utf8", kUtf8},
    {"866", kIbm866},
    {"cp866", kIbm866},
    {"csibm866", kIbm866},
    {"ibm866", kIbm866},
    {"csisolatin2", kIso8859_2},
    {"iso-8859-2", kIso8859_2},
    {"iso-ir-101", kIso8859_2},
    {"iso8859-2", kIso8859_2},
    {"iso88592", kIso8859_2},
    {"iso_8859-2", kIso8859_2},
    {"iso_8859-2:1987", kIso8859_2},
    {"l2", kIso8859_2},
    {"latin2", kIso8859_2},
    {"csisolatin3", kIso8859_3},
    {"iso-8859-3", kIso8859_3},
    {"iso-ir-109", kIso8859_3},
    {"iso8859-3", kIso8859_3},
    {"iso88593", kIso8859_3},
    {"iso_8859-3", kIso8859_3},
    {"iso_8859-3:1988", kIso8859_3},
    {"l3", kIso8859_3},
    {"latin3", kIso8859_3},
    {"csisolatin4", kIso8859_4},
    {"iso-8859-4", kIso8859_4},
    {"iso-ir-110", kIso8859_4},
    {"iso8859-4", kIso8859_4},
    {"iso88594", kIso8859_4},
    {"iso_8859-4", kIso8859_4},
    {"iso_8859-4:1988", kIso8859_4},
    {"l4", kIso8859_4},
    {"latin4", kIso8859_4},
    {"csisolatincyrillic", kIso8859_5},
    {"cyrillic", kIso8859_5},
    {"iso-8859-5", kIso8859_5},
    {"iso-ir-144", kIso8859_5},
    {"iso8859-5", kIso8859_5},
    {"iso88595", kIso8859_5},
    {"iso_8859-5", kIso8859_5},
    {"iso_8859-5:1988", kIso8859_5},
    {"arabic", kIso8859_6},
    {"asmo-708", kIso8859_6},
    {"csiso88596e", kIso8859_6},
    {"csiso88596i", kIso8859_6},
    {"csisolatinarabic", kIso8859_6},
    {"ecma-114", kIso8859_6},
    {"iso-8859-6", kIso8859_6},
    {"iso-8859-6-e", kIso8859_6},
    {"iso-8859-6-i", kIso8859_6},
    {"iso-ir-127", kIso8859_6},
    {"iso8859-6", kIso8859_6},
    {"iso88596", kIso8859_6},
    {"iso_8859-6", kIso8859_6},
    {"iso_8859-6:1987", kIso8859_6},
    {"csisolatingreek", kIso8859_7},
    {"ecma-118", kIso8859_7},
    {"elot_928", kIso8859_7},
    {"greek", kIso8859_7},
    {"greek8", kIso8859_7},
    {"iso-8859-7", kIso8859_7},
    {"iso-ir-126", kIso8859_7},
    {"iso8859-7", kIso8859_7},
    {"iso88597", kIso8859_7},
    {"iso_8859-7", kIso8859_7},
    {"iso_8859-7:1987", kIso8859_7},
    {"sun_eu_greek", kIso8859_7},
    // Hebrew in visual and in logical order reads as the same characters.
    {"csiso88598e", kIso8859_8},
    {"csisolatinhebrew", kIso8859_8},
    {"hebrew", kIso8859_8},
    {"iso-8859-8", kIso8859_8},
    {"iso-8859-8-e", kIso8859_8},
    {"iso-ir-138", kIso8859_8},
    {"iso8859-8", kIso8859_8},
    {"iso88598", kIso8859_8},
    {"iso_8859-8", kIso8859_8},
    {"iso_8859-8:1988", kIso8859_8},
    {"visual", kIso8859_8},
    {"csiso88598i", kIso8859_8},
    {"iso-8859-8-i", kIso8859_8},
    {"logical", kIso8859_8},
    {"csisolatin6", kIso8859_10},
    {"iso-8859-10", kIso8859_10},
    {"iso-ir-157", kIso8859_10},
    {"iso8859-10", kIso8859_10},
    {"iso885910", kIso8859_10},
    {"l6", kIso8859_10},
    {"latin6", kIso8859_10},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso885914", "ISO-8859-14"},
    {"csisolatin9", kIso8859_15},
    {"iso-8859-15", kIso8859_15},
    {"iso8859-15", kIso8859_15},
    {"iso885915", kIso8859_15},
    {"iso_8859-15", kIso8859_15},
    {"l9", kIso8859_15},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", kKoi8R},
    {"koi", kKoi8R},
    {"koi8", kKoi8R},
    {"koi8-r", kKoi8R},
    {"koi8_r", kKoi8R},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"csmacintosh", kMacintosh},
    {"mac", kMacintosh},
    {"macintosh", kMacintosh},
    {"x-mac-roman", kMacintosh},
    {"dos-874", kWindows874},
    {"iso-8859-11", kWindows874},
    {"iso8859-11", kWindows874},
    {"iso885911", kWindows874},
    {"tis-620", kWindows874},
    {"windows-874", kWindows874},
    {"cp1250", "WINDOWS-1250"},
    {"windows-1250", "WINDOWS-1250"},
    {"x-cp1250", "WINDOWS-1250"},
    {"cp1251", "WINDOWS-1251"},
    {"windows-1251", "WINDOWS-1251"},
    {"x-cp1251", "WINDOWS-1251"},
    {"ansi_x3.4-1968", kWindows1252},
    {"ascii", kWindows1252},
    {"cp1252", kWindows1252},
    {"cp819", kWindows1252},
    {"csisolatin1", kWindows1252},
    {"ibm819", kWindows1252},
    {"iso-8859-1", kWindows1252},
    {"iso-ir-100", kWindows1252},
    {"iso8859-1", kWindows1252},
    {"iso88591", kWindows1252},
    {"iso_8859-1", kWindows1252},
    {"iso_8859-1:1987", kWindows1252},
    {"l1", kWindows1252},
    {"latin1", kWindows1252},
    {"us-ascii", kWindows1252},
    {"windows-1252", kWindows1252},
    {"x-cp1252", kWindows1252},
    // Bytes of a user's own font: no character set at all; read as the
    // code page of old pages, as browsers do for a page that declares it.
    {"x-user-defined", kWindows1252},
    {"cp1253", "WINDOWS-1253"},
    {"windows-1253", "WINDOWS-1253"},
    {"x-cp1253", "WINDOWS-1253"},
    {"cp1254", kWindows1254},
    {"csisolatin5", kWindows1254},
    {"iso-8859-9", kWindows1254},
    {"iso-ir-148", kWindows1254},
    {"iso8859-9", kWindows1254},
    {"iso88599", kWindows1254},
    {"iso_8859-9", kWindows1254},
    {"iso_8859-9:1989", kWindows1254},
    {"l5", kWindows1254},
    {"latin5", kWindows1254},
    {"windows-1254", kWindows1254},
    {"x-cp1254", kWindows1254},
    {"cp1255", "WINDOWS-1255"},
    {"windows-1255", "WINDOWS-1255"},
    {"x-cp1255", "WINDOWS-1255"},
    {"cp1256", "WINDOWS-1256"},
    {"windows-1256", "WINDOWS-1256"},
    {"x-cp1256", "WINDOWS-1256"},
    {"cp1257", "WINDOWS-1257"},
    {"windows-1257", "WINDOWS-1257"},
    {"x-cp1257", "WINDOWS-1257"},
    {"cp1258", "WINDOWS-1258"},
    {"windows-1258", "WINDOWS-1258"},
    {"x-cp1258", "WINDOWS-1258"},
    {"x-mac-cyrillic", kMacCyrillic},
    {"x-mac-ukrainian", kMacCyrillic},
    {"chinese", kGb18030},
    {"csgb2312", kGb18030},
    {"csiso58gb231280", kGb18030},
    {"gb2312", kGb18030},
    {"gb_2312", kGb18030},
    {"gb_2312-80", kGb18030},
    {"gbk", kGb18030},
    {"iso-ir-58", kGb18030},
    {"x-gbk", kGb18030},
    {"gb18030", kGb18030},
    {"big5", kBig5},
    {"big5-hkscs", kBig5},
    {"cn-big5", kBig5},
    {"csbig5", kBig5},
    {"x-x-big5", kBig5},
    {"cseucpkdfmtjapanese", kEucJp},
    {"euc-jp", kEucJp},
    {"x-euc-jp", kEucJp},
    {"csiso2022jp", kIso2022Jp},
    {"iso-2022-jp", kIso2022Jp},
    {"csshiftjis", kShiftJis},
    {"ms932", kShiftJis},
    {"ms_kanji", kShiftJis},
    {"shift-jis", kShiftJis},
    {"shift_jis", kShiftJis},
    {"sjis", kShiftJis},
    {"windows-31j", kShiftJis},
    {"x-sjis", kShiftJis},
    {"cseuckr", kEucKr},
    {"csksc56011987", kEucKr},
    {"euc-kr", kEucKr},
    {"iso-ir-149", kEucKr},
    {"korean", kEucKr},
    {"ks_c_5601-1987", kEucKr},
    {"ks_c_5601-1989", kEucKr},
    {"ksc5601", kEucKr},
    {"ksc_5601", kEucKr},
    {"windows-949", kEucKr},
    // Encodings whose escapes can hide markup from one reader and not from
    // another: such a page reads as a single U+FFFD.
    {"csiso2022kr", kReplacementEncoding},
    {"hz-gb-2312", kReplacementEncoding},
    {"iso-2022-cn", kReplacementEncoding},
    {"iso-2022-cn-ext", kReplacementEncoding},
    {"iso-2022-kr", kReplacementEncoding},
    {"replacement", kReplacementEncoding},
    {"unicodefffe", kUtf16Be},
    {"utf-16be", kUtf16Be},
    {"csunicode", kUtf16Le},
    {"iso-10646-ucs-2", kUtf16Le},
    {"ucs-2", kUtf16Le},
    {"unicode", kUtf16Le},
    {"unicodefeff", kUtf16Le},
    {"utf-16", kUtf16Le},
    {"utf-16le", kUtf16Le},
};

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsLabelCharacter(char c) {
  return IsAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
}

// The value behind the first "charset" that is followed by "=" in text:
// blanks around the "=" and quotation marks around the value allowed.
std::string CharsetValue(std::string_view text) {
  constexpr std::string_view kName = "charset";
  std::size_t from = 0;
  while (from < text.size()) {
    const int at = FindTextIgnoreCase(text.substr(from), kName, false);
    if (at < 0) break;
    std::size_t i = from + static_cast<std::size_t>(at) + kName.size();
    from = i;
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (i < text.size() && IsWhiteSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
    std::size_t end = i;
    while (end < text.size() && IsLabelCharacter(text[end])) ++end;
    if (end > i) return std::string(text.substr(i, end - i));
  }
  return {};
}

// > 0: a valid UTF-8 sequence of that many bytes at text[i]; 0: the start of
// one cut off by the end of text; < 0: minus the length of the bytes that
// begin no character (the longest start of a sequence, as browsers count).
inline int Utf8Sequence(std::string_view text, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    if (i + static_cast<std::size_t>(k) >= text.size()) return 0;
    const unsigned char b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if (b < low || b > high) return -k;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

bool AsciiOnly8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

iconv_t AsIconv(void* handle) {
  return static_cast<iconv_t>(handle);
}

// What iconv_open answers when it cannot convert.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

}  // namespace

std::string CharsetOfContentType(std::string_view contentType) {
  return CharsetValue(contentType);
}

std::string CharsetOfMeta(std::string_view head) {
  constexpr std::string_view kMeta = "<meta";
  std::size_t from = 0;
  while (from < head.size()) {
    const int at = FindTextIgnoreCase(head.substr(from), kMeta, false);
    if (at < 0) break;
    const std::size_t start = from + static_cast<std::size_t>(at) + kMeta.size();
    from = start;
    if (start < head.size() && !IsWhiteSpace(head[start]) && head[start] != '/') continue;
    const std::size_t end = std::min(head.find('>', start), head.size());
    std::string charset = CharsetValue(head.substr(start, end - start));
    if (!charset.empty()) return charset;
  }
  return {};
}

std::string EncodingForLabel(std::string_view label) {
  const std::string_view trimmed = TrimView(label);
  if (trimmed.empty() || trimmed.size() > kMaxLabelLength) return {};
  for (char c : trimmed)
    if (!IsLabelCharacter(c)) return {};
  const std::string lower = LowerAscii(trimmed);
  for (const Label& known : kLabels)
    if (known.label == lower) return std::string(known.encoding);
  return {};
}

// --- PageDecoder -------------------------------------------------------------

PageDecoder::~PageDecoder() {
  CloseIconv();
}

void PageDecoder::Start(std::string_view contentType) {
  CloseIconv();
  mode_ = Mode::kUndecided;
  unitSize_ = 1;
  encoding_.clear();
  held_.clear();
  out_.clear();
  taken_ = 0;
  direct_ = {};
  declared_ = EncodingForLabel(CharsetOfContentType(contentType));
  // With an encoding from the header there is nothing to wait for.
  if (!declared_.empty()) Settle();
}

void PageDecoder::Settle() {
  std::string encoding = declared_;
  if (encoding.empty()) {
    encoding = EncodingForLabel(CharsetOfMeta(
        std::string_view(held_).substr(0, std::min(held_.size(), kCharsetScanLength))));
    // A page that says in its own bytes that it is UTF-16 cannot be; browsers
    // take such a declaration for UTF-8.
    if (encoding.compare(0, 6, "UTF-16") == 0 || encoding.compare(0, 6, "UTF-32") == 0)
      encoding = kUtf8;
  }
  if (encoding == kUtf8) {
    mode_ = Mode::kUtf8;
  } else if (encoding == kWindows1252) {
    mode_ = Mode::kWindows1252;
  } else if (encoding == kReplacementEncoding) {
    mode_ = Mode::kReplacement;
  } else if (!encoding.empty() && OpenIconv(encoding)) {
    mode_ = Mode::kIconv;
    unitSize_ = encoding.compare(0, 6, "UTF-16") == 0 ? 2 : 1;
  } else {
    mode_ = Mode::kUtf8Sniffing;
    encoding = kUtf8;
  }
  encoding_ = encoding;
}

void PageDecoder::Put(std::string_view bytes) {
  Keep();
  if (mode_ == Mode::kUndecided) {
    if (held_.size() + bytes.size() < kCharsetScanLength) {
      held_.append(bytes);
      return;
    }
    if (held_.empty()) {
      // The declaration is looked for in a copy of the page's start only, so
      // that the piece itself can still pass through.
      held_.assign(bytes.substr(0, kCharsetScanLength));
      Settle();
      held_.clear();
    } else {
      held_.append(bytes);
      Settle();
      bytes = {};
    }
  }
  const auto readAsUtf8 = [this] { return mode_ == Mode::kUtf8 || mode_ == Mode::kUtf8Sniffing; };
  if (readAsUtf8() && !held_.empty() && !bytes.empty()) {
    // A character the last piece cut off: completed (or refused) by the
    // converter with the few bytes it lacks, so the rest can pass through.
    const std::size_t lacking = std::min(bytes.size(), std::size_t{3});
    std::string pending;
    pending.swap(held_);
    pending.append(bytes.substr(0, lacking));
    Convert(pending, false);
    bytes.remove_prefix(lacking);
  }
  if (readAsUtf8() && held_.empty() && PassThrough(bytes)) return;
  if (held_.empty()) {
    Convert(bytes, false);
  } else {
    std::string pending;
    pending.swap(held_);
    pending.append(bytes);
    Convert(pending, false);
  }
}

void PageDecoder::Keep() {
  if (direct_.empty()) return;
  out_.append(direct_);
  direct_ = {};
}

bool PageDecoder::PassThrough(std::string_view bytes) {
  // Valid UTF-8 goes out as it came: it is only looked at here, and copied
  // once, by Take, to where it is read. A character cut off at the end waits
  // for the next piece; anything else that is not UTF-8 is the converter's.
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Four blocks a step while no byte of them has its high bit set.
    while (i + 64 <= n) {
      const __m128i* at = reinterpret_cast<const __m128i*>(bytes.data() + i);
      const __m128i any =
          _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                       _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
    // Then straight to the first byte that has it.
    while (i + 16 <= n) {
      const unsigned high = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))));
      if (high != 0) {
        i += static_cast<std::size_t>(__builtin_ctz(high));
        break;
      }
      i += 16;
    }
#endif
    while (i + 8 <= n && AsciiOnly8(bytes.data() + i)) i += 8;
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i >= n) break;
    const int r = Utf8Sequence(bytes, i);
    if (r > 0) {
      i += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else {
      return false;
    }
  }
  direct_ = bytes.substr(0, i);
  held_.assign(bytes.substr(i));
  return true;
}

void PageDecoder::Finish() {
  Keep();
  if (mode_ == Mode::kUndecided) Settle();
  std::string pending;
  pending.swap(held_);
  Convert(pending, true);
  if (mode_ == Mode::kIconv) {
    // A stateful encoding may owe a last character.
    char buffer[32];
    char* out = buffer;
    std::size_t room = sizeof buffer;
    iconv(AsIconv(iconv_), nullptr, nullptr, &out, &room);
    const std::size_t before = out_.size();
    out_.append(buffer, sizeof buffer - room);
    RepairUtf8(before);
  }
}

void PageDecoder::Convert(std::string_view bytes, bool atEnd) {
  std::size_t used = 0;
  switch (mode_) {
    case Mode::kUtf8:
    case Mode::kUtf8Sniffing:
      used = ConvertUtf8(bytes, atEnd);
      break;
    case Mode::kWindows1252:
      used = ConvertWindows1252(bytes);
      break;
    case Mode::kIconv:
      used = ConvertIconv(bytes, atEnd);
      break;
    case Mode::kReplacement:
      // The whole page is one U+FFFD, however it arrives.
      if (!bytes.empty()) {
        out_.append(kReplacement);
        mode_ = Mode::kDiscard;
      }
      used = bytes.size();
      break;
    case Mode::kDiscard:
      used = bytes.size();
      break;
    case Mode::kUndecided:
      break;
  }
  // What is left is a character cut off by the end of this piece.
  held_.assign(bytes.substr(used));
}

std::size_t PageDecoder::ConvertUtf8(std::string_view bytes, bool atEnd) {
  const std::size_t n = bytes.size();
  std::size_t run = 0;  // start of the bytes that go out unchanged
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n && AsciiOnly8(bytes.data() + i)) i += 8;
    if (i >= n) break;
    const int r = Utf8Sequence(bytes, i);
    if (r > 0) {
      i += static_cast<std::size_t>(r);
      continue;
    }
    out_.append(bytes.substr(run, i - run));
    if (r == 0 && !atEnd) return i;
    if (mode_ == Mode::kUtf8Sniffing) {
      // Not UTF-8 after all. Everything before was (so it reads the same in
      // both); the rest is read as the code page of the web's old pages.
      mode_ = Mode::kWindows1252;
      encoding_ = kWindows1252;
      return i + ConvertWindows1252(bytes.substr(i));
    }
    out_.append(kReplacement);
    i += r == 0 ? n - i : static_cast<std::size_t>(-r);
    run = i;
  }
  out_.append(bytes.substr(run));
  return n;
}

std::size_t PageDecoder::ConvertWindows1252(std::string_view bytes) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) continue;
    out_.append(bytes.substr(run, i - run));
    AppendUtf8(out_, Windows1252Character(c));
    run = i + 1;
  }
  out_.append(bytes.substr(run));
  return bytes.size();
}

std::size_t PageDecoder::ConvertIconv(std::string_view bytes, bool atEnd) {
  char* in = const_cast<char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t before = out_.size();
    const std::size_t room = left * 4 + 16;
    out_.resize(before + room);
    char* out = out_.data() + before;
    std::size_t outLeft = room;
    const std::size_t r = iconv(AsIconv(iconv_), &in, &left, &out, &outLeft);
    const int error = errno;
    out_.resize(before + (room - outLeft));
    RepairUtf8(before);
    if (r != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    if (error == EINVAL) {
      // A character cut off by the end of the piece: the next piece brings
      // the rest, unless the page ends here.
      if (!atEnd) break;
      out_.append(kReplacement);
      left = 0;
      break;
    }
    // A unit that is no character of the encoding: the next one starts a
    // unit boundary further on (two bytes in UTF-16), so the rest of the page
    // stays aligned.
    out_.append(kReplacement);
    const std::size_t skip = std::min(unitSize_, left);
    in += skip;
    left -= skip;
  }
  return bytes.size() - left;
}

void PageDecoder::RepairUtf8(std::size_t from) {
  // iconv writes UTF-8, but what leaves the decoder must be valid whatever
  // a converter does with odd input: anything that is not becomes U+FFFD.
  const std::string_view written = std::string_view(out_).substr(from);
  std::size_t i = 0;
  while (i < written.size()) {
    while (i + 8 <= written.size() && AsciiOnly8(written.data() + i)) i += 8;
    if (i >= written.size()) break;
    const int r = Utf8Sequence(written, i);
    if (r <= 0) break;
    i += static_cast<std::size_t>(r);
  }
  if (i >= written.size()) return;
  std::string repaired(written.substr(0, i));
  while (i < written.size()) {
    const int r = Utf8Sequence(written, i);
    if (r > 0) {
      repaired.append(written.substr(i, static_cast<std::size_t>(r)));
      i += static_cast<std::size_t>(r);
    } else {
      repaired.append(kReplacement);
      i += r == 0 ? written.size() - i : static_cast<std::size_t>(-r);
    }
  }
  out_.replace(from, std::string::npos, repaired);
}

bool PageDecoder::OpenIconv(const std::string& encoding) {
  CloseIconv();
  iconv_t handle = iconv_open("UTF-8", encoding.c_str());
  if (handle == kNoIconv) return false;
  iconv_ = handle;
  return true;
}

void PageDecoder::CloseIconv() {
  if (iconv_ != nullptr) iconv_close(AsIconv(iconv_));
  iconv_ = nullptr;
}

std::size_t PageDecoder::Take(char* out, std::size_t room) {
  std::size_t n = 0;
  if (taken_ < out_.size()) {
    const std::string_view pending = std::string_view(out_).substr(taken_);
    n = Utf8CutLength(pending, room);
    if (n > 0) std::memcpy(out, pending.data(), n);
    taken_ += n;
    if (taken_ == out_.size()) {
      out_.clear();
      taken_ = 0;
    } else {
      if (taken_ > out_.size() / 2) {
        out_.erase(0, taken_);
        taken_ = 0;
      }
      return n;  // the room is full, or the next character does not fit
    }
  }
  if (!direct_.empty() && n < room) {
    const std::size_t more = Utf8CutLength(direct_, room - n);
    if (more > 0) std::memcpy(out + n, direct_.data(), more);
    direct_.remove_prefix(more);
    n += more;
  }
  return n;
}

std::string_view PageDecoder::TakeDirect(std::size_t room) {
  if (taken_ < out_.size() || direct_.empty()) return {};
  const std::string_view text = direct_.substr(0, Utf8CutLength(direct_, room));
  direct_.remove_prefix(text.size());
  return text;
}

std::string DecodePage(std::string_view bytes, std::string_view contentType) {
  PageDecoder decoder;
  decoder.Start(contentType);
  decoder.Put(bytes);
  decoder.Finish();
  std::string page(decoder.Pending(), '\0');
  page.resize(decoder.Take(page.data(), page.size()));
  return page;
}

}  // namespace orvine
