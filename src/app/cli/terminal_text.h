// What the terminal front end writes of outside text (titles, addresses,
// descriptions, engine fields, response headers). Pages and catalogues come
// from anyone: an ESC or a C1 control written to a terminal is a command to
// it (move the cursor, retitle the window, rewrite what was printed), so no
// such byte leaves the program as it came.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvine::cli {

// Length of the well-formed UTF-8 sequence text begins with (no overlong
// forms, no surrogates, nothing above U+10FFFF), 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text);

// text with every control character replaced by '?': C0 (except the
// characters in keep), DEL, and C1, whether written as UTF-8 (U+0080 to
// U+009F) or as a lone byte 0x80 to 0x9F (a page read as Latin-1). Other
// bytes, well-formed UTF-8 or not, pass as they are.
std::string TerminalText(std::string_view text, std::string_view keep = {});

// A field of a tab-separated output line: TAB, CR and LF become blanks,
// every other control character '?' (TerminalText).
std::string FieldText(std::string_view text);
// The same, appended to out.
void AppendFieldText(std::string& out, std::string_view text);

// text as a JSON string, quotes included, appended to out: '"' and '\'
// escaped, C0, DEL and C1 written as \u00XX; a well-formed UTF-8 sequence
// passes as it is, any other byte is taken as Latin-1 and written as \u00XX.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace orvine::cli
