// Exports of a project's results beside its project file: an HTML page, a
// plain listing, and comma-delimited text. They only read the project.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/status.h"
#include "core/result_list.h"

namespace orvine {

// Work buffers of the text exports: a title or description is cut to this
// many characters.
inline constexpr size_t kExportTextCapacity = 10000;

// Each answers kDone when the whole file was written (in place of any file
// of that name), else kFailed with an existing file left as it was. Lines end in LF.
//
// HTML: the built-in header, per result the entry template filled with url,
// title, separator (" " before a description that does not begin with a
// blank) and description, each with & < > " escaped, then "<P>\n"; the
// built-in footer. A result whose url is no web address (IsWebAddress) gets
// the unlinked entry: the address is shown as text, never as a link.
[[nodiscard]] Status ExportHtml(const std::string& path, const SearchProject& project);
// Per result the listing template with title, url and the description with
// its character references decoded and trimmed; a line break in the title
// or the description becomes a blank. Nothing else.
[[nodiscard]] Status ExportListing(const std::string& path, const SearchProject& project);
// RFC 4180 text: the header row "Title","URL","Pos","Engine","Description",
// then per result title, url, position (counted from 1, as the list shows
// it), engine and description (its references decoded), every field quoted
// with its '"' doubled, each record ended by CR LF. Every cell passes
// GuardSpreadsheetCell.
[[nodiscard]] Status ExportCommaDelimited(const std::string& path, const SearchProject& project);

// The entry texts as the exports write them (also used by the tests).
std::string ExportHtmlText(const SearchProject& project);
std::string ExportListingText(const SearchProject& project);
std::string ExportCommaDelimitedText(const SearchProject& project);

// cell with an apostrophe in front when it begins with '=', '+', '-', '@',
// TAB or CR, which a spreadsheet would read as the start of a formula.
std::string GuardSpreadsheetCell(std::string_view cell);
// text with every '"' replaced by an apostrophe, at most capacity characters.
std::string QuotesToApostrophes(std::string_view text, size_t capacity);
// path with its extension (from the last '.' of its last name, a leading dot
// of the name not counting) replaced by extension, which carries its dot.
std::string ReplaceExtension(std::string_view path, std::string_view extension);
// The file an export of the project file `project` is written to: the
// project's path with the export's extension, but never the project file
// itself (a project saved as x.htm and exported as HTML): then "-export"
// goes before the extension. The whole path is kept: a path cut short would
// name some other file.
std::string ExportFileFor(const std::string& project, std::string_view extension);
// & < > " as HTML character references.
std::string EscapeHtml(std::string_view text);

}  // namespace orvine
