// The cipher of the built-in text table. Header-only because the build-time
// tool that enciphers data/builtin_texts.txt uses the inverse of the very
// routine the program runs at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvine {

// Rotates the bytes right by one place, then XORs them with the repeating
// key. An empty key changes nothing.
inline void DecipherBuiltInText(uint8_t* text, size_t length, std::string_view key) {
  key = key.substr(0, key.find('\0'));
  if (key.empty() || length == 0) return;
  uint8_t last = text[length - 1];
  for (size_t i = length - 1; i > 0; --i) text[i] = text[i - 1];
  text[0] = last;
  size_t j = 0;
  for (size_t i = 0; i < length; ++i) {
    text[i] ^= static_cast<uint8_t>(key[j]);
    if (++j == key.size()) j = 0;
  }
}

// The inverse: XOR with the repeating key, then rotate left by one place.
inline void EncipherBuiltInText(uint8_t* text, size_t length, std::string_view key) {
  key = key.substr(0, key.find('\0'));
  if (key.empty() || length == 0) return;
  size_t j = 0;
  for (size_t i = 0; i < length; ++i) {
    text[i] ^= static_cast<uint8_t>(key[j]);
    if (++j == key.size()) j = 0;
  }
  uint8_t first = text[0];
  for (size_t i = 0; i + 1 < length; ++i) text[i] = text[i + 1];
  text[length - 1] = first;
}

}  // namespace orvine
