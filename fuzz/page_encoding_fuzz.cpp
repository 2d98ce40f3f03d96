// The page decoder over arbitrary bytes: a page comes from outside, and so
// does the charset its answer names. The input is one byte that picks where
// the page is cut and how its text is taken out, then the charset name up to
// the first newline (no newline: the answer names none), then the page.
// Whatever the cut, the text is the same, and it is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_encoding.h"

namespace {

// The decoder fed with the page cut at `cuts`, its text taken out in
// portions of at most `room` bytes after each piece.
std::string Decode(std::string_view page, std::string_view contentType,
                   const std::vector<std::size_t>& cuts, std::size_t room) {
  orvine::PageDecoder decoder;
  decoder.Start(contentType);
  std::string out;
  std::string portion(room, '\0');
  auto drain = [&] {
    while (std::size_t n = decoder.Take(portion.data(), room)) out.append(portion, 0, n);
  };
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    decoder.Put(page.substr(from, cut - from));
    drain();
    from = cut;
  }
  decoder.Put(page.substr(from));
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
  const unsigned pick = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string contentType;
  const std::size_t newline = rest.find('\n');
  if (newline != std::string_view::npos && newline <= 64) {
    contentType = "text/html; charset=" + std::string(rest.substr(0, newline));
    rest.remove_prefix(newline + 1);
  }
  const std::string_view page = rest;
  const std::string whole = orvine::DecodePage(page, contentType);
  if (!IsUtf8(whole)) std::abort();
  const std::size_t room = 4 + pick % 61;
  const std::size_t cut = page.empty() ? 0 : (pick * 131u) % (page.size() + 1);
  if (Decode(page, contentType, {cut}, room) != whole) std::abort();
  // Every cut at once: one byte a piece (short pages, to keep runs quick).
  if (page.size() <= 512) {
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < page.size(); ++i) everyByte.push_back(i);
    if (Decode(page, contentType, everyByte, room) != whole) std::abort();
  }
  return 0;
}
