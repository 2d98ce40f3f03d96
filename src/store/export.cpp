#include "store/export.h"

#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "net/url.h"
#include "store/builtin_texts.h"
#include "store/record_stream.h"

namespace orvine {

namespace {

Status WriteWholeFile(const std::string& path, const std::string& text) {
  auto stream = OpenRecordStream(path, true);
  if (!stream) return kFailed;
  WriteBytes(*stream, text.data(), static_cast<int32_t>(text.size()));
  return CloseRecordStream(std::move(stream));
}

std::string Decoded(std::string_view text) {
  std::string out;
  DecodeEntities(out, static_cast<int>(kExportTextCapacity), text);
  return out;
}

// A '"' inside a quoted comma-delimited field is written twice.
std::string QuotedField(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}

// One blank for each line break (CR LF, LF or CR): a listing entry keeps
// its lines.
std::string OnOneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Steps over the CR of a pair, so "a\r\nb" gives "a b" with one blank; a lone CR gets its own
    // blank below.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

// At most capacity bytes, never half a UTF-8 sequence.
std::string CutUtf8Bytes(std::string_view text, size_t capacity) {
  return std::string(text.substr(0, Utf8CutLength(text, capacity)));
}

}  // namespace

std::string GuardSpreadsheetCell(std::string_view cell) {
  // Only the first character decides: "-5" becomes "'-5", while "5-3" and an empty cell come back
  // unchanged.
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell[0]) != std::string_view::npos)
    return "'" + std::string(cell);
  return std::string(cell);
}

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the source, so the '&' of a reference just written is not escaped again. Text
  // that already holds "&amp;" does become "&amp;amp;".
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string QuotesToApostrophes(std::string_view text, size_t capacity) {
  std::string out(text.substr(0, capacity));
  for (char& c : out)
    if (c == '"') c = '\'';
  return out;
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
  size_t name = path.find_last_of('/');
  name = name == std::string_view::npos ? 0 : name + 1;
  size_t dot = path.find_last_of('.');
  // A dot counts only behind the first character of the last name. In "/a.b/name" the dot (2) lies
  // before the name (5), so the extension is appended; "/a/x.old" with ".htm" gives "/a/x.htm".
  size_t cut = dot != std::string_view::npos && dot > name ? dot : path.size();
  std::string out(path.substr(0, cut));
  out.append(extension);
  return out;
}

std::string ExportFileFor(const std::string& project, std::string_view extension) {
  std::string file = ReplaceExtension(project, extension);
  std::error_code ec;
  const bool same = file == project || std::filesystem::equivalent(file, project, ec);
  if (same) file = ReplaceExtension(project, std::string("-export") + std::string(extension));
  return file;
}

std::string ExportHtmlText(const SearchProject& project) {
  std::string out(BuiltInText(TextId::kHtmlHeader));
  std::string_view entry = BuiltInText(TextId::kHtmlEntry);
  std::string_view unlinked = BuiltInText(TextId::kHtmlEntryUnlinked);
  for (const auto& e : project.results) {
    std::string_view separator =
        !e->description().empty() && e->description()[0] != ' ' ? std::string_view(" ") : "";
    // A javascript: or data: link would run in the page's own file, with
    // its access to the user's files.
    if (IsWebAddress(e->url())) {
      out += FormatText(entry, {EscapeHtml(e->url()), EscapeHtml(e->title()), separator,
                                EscapeHtml(e->description())});
    } else {
      out += FormatText(unlinked, {EscapeHtml(e->title()), EscapeHtml(e->url()), separator,
                                   EscapeHtml(e->description())});
    }
    out += "<P>\n";
  }
  out += BuiltInText(TextId::kHtmlFooter);
  return out;
}

std::string ExportListingText(const SearchProject& project) {
  std::string out;
  std::string_view entry = BuiltInText(TextId::kListingEntry);
  for (const auto& e : project.results)
    out += FormatText(
        entry, {OnOneLine(e->title()), e->url(), OnOneLine(Trim(Decoded(e->description())))});
  return out;
}

std::string ExportCommaDelimitedText(const SearchProject& project) {
  // RFC 4180: a header row, every field quoted with its '"' doubled, CR LF
  // after every record; a line break inside a field stays in its quotes.
  // The position is the one the list shows (counted from 1).
  std::string out = "\"Title\",\"URL\",\"Pos\",\"Engine\",\"Description\"\r\n";
  auto field = [&out](std::string_view text, bool last) {
    // A spreadsheet takes a cell that begins with = + - @ for a formula
    // (=cmd|' /C calc'!A0 starts a program): a leading apostrophe keeps it text.
    out += '"' + QuotedField(GuardSpreadsheetCell(text)) + '"';
    out += last ? "\r\n" : ",";
  };
  for (const auto& e : project.results) {
    field(CutUtf8Bytes(e->title(), kExportTextCapacity), false);
    field(e->url(), false);
    field(std::to_string(e->position + 1), false);
    field(e->engine(), false);
    field(CutUtf8Bytes(Decoded(e->description()), kExportTextCapacity), true);
  }
  return out;
}

Status ExportHtml(const std::string& path, const SearchProject& project) {
  return WriteWholeFile(path, ExportHtmlText(project));
}

Status ExportListing(const std::string& path, const SearchProject& project) {
  return WriteWholeFile(path, ExportListingText(project));
}

Status ExportCommaDelimited(const std::string& path, const SearchProject& project) {
  return WriteWholeFile(path, ExportCommaDelimitedText(project));
}

}  // namespace orvine
