// The page decoder over arbitrary bytes: a page comes from outside, and so
// does the charset its answer names. The first byte picks a declared
// encoding and where the page is cut into two pieces; whatever the cut, the
// text is the same and it is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/page_encoding.h"

namespace {

constexpr std::string_view kContentTypes[] = {"",
                                              "text/html; charset=utf-8",
                                              "text/html; charset=gbk",
                                              "text/html; charset=shift_jis",
                                              "text/html; charset=windows-1251",
                                              "text/html; charset=iso-8859-1",
                                              "text/html; charset=iso-2022-jp",
                                              "text/html; charset=utf-16"};

std::string Decode(std::string_view page, std::string_view contentType, std::size_t cut,
                   std::size_t room) {
  orvine::PageDecoder decoder;
  decoder.Start(contentType);
  std::string out;
  std::string portion(room, '\0');
  auto drain = [&] {
    while (std::size_t n = decoder.Take(portion.data(), room)) out.append(portion, 0, n);
  };
  decoder.Put(page.substr(0, cut));
  drain();
  decoder.Put(page.substr(cut));
  drain();
  decoder.Finish();
  drain();
  if (decoder.Pending() != 0) std::abort();
  return out;
}

// Strict UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80                   ? 1
                    : (c >= 0xC2 && c <= 0xDF) ? 2
                    : (c >= 0xE0 && c <= 0xEF) ? 3
                    : (c >= 0xF0 && c <= 0xF4) ? 4
                                               : 0;
    if (n == 0 || i + n > text.size()) return false;
    std::uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view contentType = kContentTypes[data[0] % std::size(kContentTypes)];
  const std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = page.empty() ? 0 : (data[0] * 131u) % (page.size() + 1);
  const std::string whole = orvine::DecodePage(page, contentType);
  if (!IsUtf8(whole)) std::abort();
  if (Decode(page, contentType, cut, 4 + data[0] % 61) != whole) std::abort();
  return 0;
}
