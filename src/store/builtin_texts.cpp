/*
 * Gives access to the enciphered text table by id or name, and fills message templates. Ids index
 * both the entries and the names, so the two arrays must keep the order of TextId.
 */
#include "store/builtin_texts.h"

#include <mutex>

#include "store/builtin_cipher.h"
#include "store/builtin_texts_table.h"

namespace orvine {

void DecipherBuiltInTexts() {
  // The table is changed in place, so a second pass would garble it; call_once also makes
  // concurrent callers wait for the first.
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < static_cast<int>(TextId::kCount); ++i) {
      builtin_table::Entry& e = builtin_table::entries[i];
      DecipherBuiltInText(e.text, e.length, e.key);
    }
  });
}

std::string_view BuiltInText(TextId id) {
  DecipherBuiltInTexts();
  int i = static_cast<int>(id);
  if (i < 0 || i >= static_cast<int>(TextId::kCount)) return {};
  const builtin_table::Entry& e = builtin_table::entries[i];
  // The stored length sets the end, so zero bytes inside a text survive.
  return std::string_view(reinterpret_cast<const char*>(e.text), e.length);
}

std::string_view BuiltInTextName(TextId id) {
  int i = static_cast<int>(id);
  if (i < 0 || i >= static_cast<int>(TextId::kCount)) return {};
  return kBuiltInTextNames[i];
}

std::optional<TextId> FindBuiltInText(std::string_view name) {
  for (int i = 0; i < static_cast<int>(TextId::kCount); ++i)
    if (name == kBuiltInTextNames[i]) return static_cast<TextId>(i);
  return std::nullopt;
}

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(format.size());
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A percent sign at the very end, or before any other letter, is copied as it stands.
    if (c == '%' && i + 1 < format.size()) {
      char k = format[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        // With format "%d of %s" and the single value "3" the result is "3 of "; surplus values
        // are ignored.
        if (next != values.end()) out.append(*next++);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace orvine
