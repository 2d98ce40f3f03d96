// The text routines over arbitrary bytes: page text, patterns and templates
// all come from outside. Checks the invariants callers rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"

namespace {

// Reference search that the library's finders are compared with: it tries each offset from the
// left and returns the first match, or -1. An empty needle matches at 0, even in an empty hay.
// Adding the needle's length to i, rather than subtracting it from the hay's, keeps the unsigned
// bound from wrapping when the needle is longer.
int PlainFind(std::string_view hay, std::string_view needle, bool fold) {
  if (needle.empty()) return 0;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && (fold ? orvine::FoldCase(hay[i + k]) == orvine::FoldCase(needle[k])
                                      : hay[i + k] == needle[k]))
      ++k;
    if (k == needle.size()) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // First line: a pattern / needle / template; the rest: the text.
  std::size_t cut = input.find('\n');
  std::string_view pattern = cut == std::string_view::npos ? input : input.substr(0, cut);
  std::string_view text =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  // The first byte does double duty as pattern text and as the limit, 0 to 63: 'A' is 65 and gives
  // 1.
  int capacity = size == 0 ? 0 : data[0] % 64;

  std::string out;
  int n = orvine::DecodeEntities(out, capacity, text);
  if (n != static_cast<int>(out.size()) || n > capacity) std::abort();
  // With room for as many bytes as the source has, this checks that decoding never makes text
  // longer.
  orvine::DecodeEntities(out, static_cast<int>(text.size()), text);
  if (out.size() > text.size()) std::abort();

  orvine::WildcardMatch(text, pattern);
  orvine::MatchesAnyPattern(text, pattern);

  if (orvine::FindBytes(text, pattern) != PlainFind(text, pattern, false)) std::abort();
  if (orvine::FindTextIgnoreCase(text, pattern, false) != PlainFind(text, pattern, true))
    std::abort();

  orvine::Tokenizer tokens(text);
  int count = 0;
  while (tokens.Next(pattern.substr(0, 4))) {
    if (++count > 300) std::abort();  // every token advances
  }

  std::string joined, piece;
  int position = 0;
  // A piece may hold at most pieceCapacity - 1 bytes and must not be empty, so 2 is the smallest
  // usable value.
  int pieceCapacity = 2 + capacity;
  for (int kind;
       (kind = orvine::NextTemplateToken(pattern, position, piece, pieceCapacity)) != 0;) {
    if (piece.empty() || static_cast<int>(piece.size()) > pieceCapacity - 1) std::abort();
    joined += piece;
  }
  // Joined in order, the pieces must give back the pattern exactly, with nothing lost or repeated.
  if (joined != pattern) std::abort();

  int index = static_cast<int>(text.size()) - 5;
  orvine::ClampIndex(index, capacity - 3, capacity % 3, static_cast<int>(pattern.size()) - 4);
  // A range exists only when capacity exceeds 3: capacity 10 demands an index from 0 to 6, even
  // when empty text started it at -5.
  if (capacity - 3 > 0 && (index < 0 || index >= capacity - 3)) std::abort();
  return 0;
}
