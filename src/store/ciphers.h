// The program's own string ciphers. None of them is encryption: they keep
// the catalogue's texts, the update addresses and the built-in texts from
// being read or edited as plain text, and the file formats depend on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvine {

// Keys are zero-terminated texts: only the bytes before a NUL count.
inline std::string_view KeyText(std::string_view key) {
  return key.substr(0, key.find('\0'));
}

// Keyed rotation of the 75 codes "0".."z" among themselves; other bytes are
// copied. output may be input.
void ShiftEncode(uint8_t* output, const uint8_t* input, size_t count, std::string_view key);
void ShiftDecode(uint8_t* output, const uint8_t* input, size_t count, std::string_view key);

// XOR with a key stream that evolves from the key alone, so the same call
// enciphers and deciphers. An empty key leaves the data as it is.
void RollingXor(uint8_t* data, size_t count, std::string_view key);

// A copy of size bytes of source.
std::vector<uint8_t> CopyBlock(const void* source, size_t size);

}  // namespace orvine
