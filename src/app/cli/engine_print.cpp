/*
 * Turns an engine into definition-style text and writes it to a stream. FormatEngine builds the
 * whole text in one string, with the name and the values passed through TerminalText, and
 * PrintEngine hands that string over in a single write. Nothing is flushed here, so a caller that
 * must know the output arrived has to flush the stream itself.
 */
#include "cli/engine_print.h"

#include <string_view>

#include "cli/terminal_text.h"

namespace orvine::cli {

namespace {
void AddLine(std::string& out, std::string_view key, std::string_view value) {
  out.append(key);
  out.push_back('=');
  // A pattern may hold a tab; any other control would act on a terminal
  // (and a line break would start a line of the definition text).
  out.append(TerminalText(value, "\t"));
  out.push_back('\n');
}
}  // namespace

std::string FormatEngine(const SearchEngine& engine) {
  std::string out;
  out.push_back('[');
  out.append(TerminalText(engine.name, "\t"));
  out.append("]\n");
  AddLine(out, "URL", engine.url);
  AddLine(out, "FILE", engine.file);
  AddLine(out, "ACTION", engine.action);
  AddLine(out, "MORE", engine.more);
  // The cast makes to_string print a decimal number whatever integer type the field has.
  AddLine(out, "VAESCAPE", std::to_string(static_cast<unsigned>(engine.escapeVariables)));
  for (const auto& variable : engine.variables) AddLine(out, "VA", variable->pattern);
  AddLine(out, "FORMAT", engine.format);
  // The alternates follow the main format under the same key, in their stored order.
  for (const std::string& format : engine.alternateFormats) AddLine(out, "FORMAT", format);
  for (const std::string& unwrap : engine.unwraps) AddLine(out, "UNWRAP", unwrap);
  for (const std::string& header : engine.headers) AddLine(out, "HEADER", header);
  // From here to SKIPLINK a line appears only when the engine has something to say.
  if (engine.pageKind == kPageJson) AddLine(out, "PAGE", kPageKindJson);
  if (!engine.required.empty()) AddLine(out, "REQUIRE", engine.required);
  if (engine.confine != 0) AddLine(out, "CONFINE", "1");
  for (const std::string& link : engine.skipLinks) AddLine(out, "SKIPLINK", link);
  AddLine(out, "OPERATORS", engine.operators);
  AddLine(out, "CLOSENESS", engine.closeness);
  out.push_back('\n');
  return out;
}

Status PrintEngine(std::FILE* out, const SearchEngine& engine) {
  std::string text = FormatEngine(engine);
  return DoneIf(std::fwrite(text.data(), 1, text.size(), out) == text.size());
}

}  // namespace orvine::cli
