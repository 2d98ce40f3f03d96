/*
 * Appends an entry to the caller's string piece by piece, each checked against the capacity on its
 * own, so repeated calls gather several entries under one bound.
 */
#include "ui/clipboard_text.h"

#include <string_view>

#include "store/builtin_texts.h"

namespace orvine {

namespace {

void AppendPiece(std::string& text, std::string_view piece, std::size_t capacity) {
  if (text.size() + piece.size() < capacity - 1) text.append(piece);
}

}  // namespace

void AppendEntryText(std::string& text, const ResultEntry& entry, std::size_t capacity) {
  // The unsigned capacity - 1 in AppendPiece would wrap to a huge bound for 0, and for 1 nothing
  // could fit.
  if (capacity < 2) return;
  constexpr std::string_view kLineBreak = "\r\n";
  AppendPiece(text, entry.url(), capacity);
  AppendPiece(text, kLineBreak, capacity);
  AppendPiece(text, entry.title().empty() ? BuiltInText(TextId::kMissingTitle) : entry.title(),
              capacity);
  AppendPiece(text, kLineBreak, capacity);
  AppendPiece(
      text,
      entry.description().empty() ? BuiltInText(TextId::kMissingDescription) : entry.description(),
      capacity);
  AppendPiece(text, kLineBreak, capacity);
  AppendPiece(text, kLineBreak, capacity);
}

}  // namespace orvine
