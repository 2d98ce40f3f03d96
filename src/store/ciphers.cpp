/*
 * Implements two reversible byte ciphers and a plain block copy. The shift pair shares one key
 * walk and differs only in the direction of the rotation, while the rolling XOR undoes itself.
 */
#include "store/ciphers.h"

#include <algorithm>
#include <cstring>

namespace orvine {

namespace {
constexpr int kRotationFirst = 48;                                 // '0'
constexpr int kRotationLast = 122;                                 // 'z'
constexpr int kRotationSpan = kRotationLast - kRotationFirst + 1;  // 75
constexpr size_t kRollingKeyLimit = 120;

// The key index runs 0..L inclusive: the key's terminator takes its turn as
// a key byte (shift 1), and every byte, rotated or not, advances it.
template <typename Step>
void ForEachShift(size_t count, std::string_view key, Step step) {
  // Key "A" (65) gives the shifts 66, 1, 66, 1 and so on; an empty key still shifts by 1.
  key = KeyText(key);
  size_t p = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned key_byte = p < key.size() ? static_cast<uint8_t>(key[p]) : 0;
    step(i, static_cast<int>(key_byte % 74) + 1);
    if (++p > key.size()) p = 0;
  }
}
}  // namespace

void ShiftEncode(uint8_t* output, const uint8_t* input, size_t count, std::string_view key) {
  ForEachShift(count, key, [&](size_t i, int s) {
    int v = input[i];
    if (v >= kRotationFirst && v <= kRotationLast) {
      v += s;
      // Shifts run from 1 to 74, less than the span of 75, so one correction is enough: "z" (122)
      // shifted by 1 gives 123, which wraps to 48, "0".
      if (v > kRotationLast) v -= kRotationSpan;
    }
    output[i] = static_cast<uint8_t>(v);
  });
}

void ShiftDecode(uint8_t* output, const uint8_t* input, size_t count, std::string_view key) {
  ForEachShift(count, key, [&](size_t i, int s) {
    int v = input[i];
    if (v >= kRotationFirst && v <= kRotationLast) {
      v -= s;
      if (v < kRotationFirst) v += kRotationSpan;
    }
    output[i] = static_cast<uint8_t>(v);
  });
}

void RollingXor(uint8_t* data, size_t count, std::string_view key) {
  const size_t length = std::min(key.size(), kRollingKeyLimit);
  if (length == 0) return;
  uint8_t w[kRollingKeyLimit];
  // The stream evolves in this copy, so the caller's key stays unchanged; bytes beyond the first
  // 120 have no effect.
  std::memcpy(w, key.data(), length);
  size_t k = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t m = static_cast<uint8_t>((w[0] * k) % 256) ^ w[k];
    data[i] ^= m;
    // The mask is taken before this update, and the last position adds the w[0] already changed in
    // this round. Key "A" yields the masks 65, 130, 4, as 260 wraps to 4.
    w[k] = static_cast<uint8_t>(w[k] + (k < length - 1 ? w[k + 1] : w[0]));
    if (++k >= length) k = 0;
  }
}

std::vector<uint8_t> CopyBlock(const void* source, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(source);
  return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace orvine
