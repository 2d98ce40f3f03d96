#include "core/page_encoding.h"

#include <iconv.h>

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
// Longer labels, or labels of other characters, name nothing we know.
constexpr std::size_t kMaxLabelLength = 40;

// Labels that pages use for an encoding, and what browsers read them as.
// Where a page declares a narrower code page than it is written in (Latin-1
// for Windows-1252, GB2312 for GBK), the wider one shows every character the
// narrower one would and the rest too.
struct Alias {
  std::string_view label;
  std::string_view encoding;
};
constexpr Alias kAliases[] = {
    {"utf-8", kUtf8},
    {"utf8", kUtf8},
    {"unicode-1-1-utf-8", kUtf8},
    {"x-unicode20utf8", kUtf8},
    {"us-ascii", kWindows1252},
    {"ascii", kWindows1252},
    {"ansi_x3.4-1968", kWindows1252},
    {"iso-8859-1", kWindows1252},
    {"iso8859-1", kWindows1252},
    {"iso88591", kWindows1252},
    {"iso_8859-1", kWindows1252},
    {"iso_8859-1:1987", kWindows1252},
    {"iso-ir-100", kWindows1252},
    {"latin1", kWindows1252},
    {"l1", kWindows1252},
    {"cp819", kWindows1252},
    {"ibm819", kWindows1252},
    {"csisolatin1", kWindows1252},
    {"windows-1252", kWindows1252},
    {"cp1252", kWindows1252},
    {"x-cp1252", kWindows1252},
    {"iso-8859-9", "WINDOWS-1254"},
    {"iso8859-9", "WINDOWS-1254"},
    {"iso88599", "WINDOWS-1254"},
    {"iso_8859-9", "WINDOWS-1254"},
    {"latin5", "WINDOWS-1254"},
    {"l5", "WINDOWS-1254"},
    {"tis-620", "CP874"},
    {"iso-8859-11", "CP874"},
    {"iso8859-11", "CP874"},
    {"windows-874", "CP874"},
    {"dos-874", "CP874"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"csgb2312", "GB18030"},
    {"iso-ir-58", "GB18030"},
    {"chinese", "GB18030"},
    {"gbk", "GB18030"},
    {"x-gbk", "GB18030"},
    {"cp936", "GB18030"},
    {"ms936", "GB18030"},
    {"windows-936", "GB18030"},
    {"gb18030", "GB18030"},
    {"shift_jis", "CP932"},
    {"shift-jis", "CP932"},
    {"sjis", "CP932"},
    {"x-sjis", "CP932"},
    {"ms_kanji", "CP932"},
    {"csshiftjis", "CP932"},
    {"windows-31j", "CP932"},
    {"ms932", "CP932"},
    {"cp932", "CP932"},
    {"euc-kr", "CP949"},
    {"cseuckr", "CP949"},
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601-1989", "CP949"},
    {"ksc5601", "CP949"},
    {"ksc_5601", "CP949"},
    {"csksc56011987", "CP949"},
    {"iso-ir-149", "CP949"},
    {"korean", "CP949"},
    {"windows-949", "CP949"},
    {"cp949", "CP949"},
    {"big5", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"cn-big5", "BIG5-HKSCS"},
    {"csbig5", "BIG5-HKSCS"},
    {"x-x-big5", "BIG5-HKSCS"},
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
int Utf8Sequence(std::string_view text, std::size_t i) {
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
  for (const Alias& alias : kAliases)
    if (alias.label == lower) return std::string(alias.encoding);
  // Any other encoding iconv can read, under the name the page gave.
  std::string name = UpperCaseAscii(trimmed);
  iconv_t probe = iconv_open("UTF-8", name.c_str());
  if (probe == kNoIconv) return {};
  iconv_close(probe);
  return name;
}

// --- PageDecoder -------------------------------------------------------------

PageDecoder::~PageDecoder() {
  CloseIconv();
}

void PageDecoder::Start(std::string_view contentType) {
  CloseIconv();
  mode_ = Mode::kUndecided;
  encoding_.clear();
  held_.clear();
  out_.clear();
  taken_ = 0;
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
  } else if (!encoding.empty() && OpenIconv(encoding)) {
    mode_ = Mode::kIconv;
  } else {
    mode_ = Mode::kUtf8Sniffing;
    encoding = kUtf8;
  }
  encoding_ = encoding;
}

void PageDecoder::Put(std::string_view bytes) {
  if (mode_ == Mode::kUndecided) {
    held_.append(bytes);
    if (held_.size() < kCharsetScanLength) return;
    Settle();
    bytes = {};
  }
  if (held_.empty()) {
    Convert(bytes, false);
  } else {
    std::string pending;
    pending.swap(held_);
    pending.append(bytes);
    Convert(pending, false);
  }
}

void PageDecoder::Finish() {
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
    out_.append(buffer, sizeof buffer - room);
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
    // A byte that is no character of the encoding.
    out_.append(kReplacement);
    ++in;
    --left;
  }
  return bytes.size() - left;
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
  const std::string_view pending = std::string_view(out_).substr(taken_);
  const std::size_t n = Utf8CutLength(pending, room);
  if (n > 0) std::memcpy(out, pending.data(), n);
  taken_ += n;
  if (taken_ == out_.size()) {
    out_.clear();
    taken_ = 0;
  } else if (taken_ > out_.size() / 2) {
    out_.erase(0, taken_);
    taken_ = 0;
  }
  return n;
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
