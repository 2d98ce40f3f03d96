// The text that Cut and Copy put on the clipboard: per entry its url, its
// title and its description (as stored, references not decoded), each
// followed by CR LF, and one more CR LF. Plain C++, so the bound can be
// tested without a display.
#pragma once

#include <cstddef>
#include <string>

#include "core/result_list.h"

namespace orvine {

// The clipboard text is built in a buffer of this many bytes: a piece goes
// in only while the text then stays below kClipboardTextCapacity - 1, so it
// never holds more than 59,998 characters.
inline constexpr std::size_t kClipboardTextCapacity = 60000;

// Appends one entry's pieces (url, CR LF, title or the missing-title text,
// CR LF, description or the missing-description text, CR LF, CR LF) to
// text. A piece that does not fit is left out and the following ones are
// still tried, so a long url may be dropped while the line breaks after it
// go in.
void AppendEntryText(std::string& text, const ResultEntry& entry,
                     std::size_t capacity = kClipboardTextCapacity);

}  // namespace orvine
