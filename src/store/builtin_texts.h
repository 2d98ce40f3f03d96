// The program's built-in texts: captions, messages, file names, switch
// words, addresses, keys and templates, kept in data/builtin_texts.txt and
// built in enciphered. TextId (generated from that file) names them.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "store/builtin_text_ids.h"

namespace orvine {

// Deciphers the whole table in place, once; later calls do nothing. The
// start-up calls it first thing; BuiltInText calls it too, so a program
// that forgot still reads plain texts.
void DecipherBuiltInTexts();

// The text; valid for the whole run. May hold any bytes (pictures).
std::string_view BuiltInText(TextId id);

// The name of a text as it stands in the data file, and back.
std::string_view BuiltInTextName(TextId id);
std::optional<TextId> FindBuiltInText(std::string_view name);

// Fills a message text: each "%s" or "%d" takes the next value, "%%" is a
// percent sign; placeholders without a value become empty. Values are never
// read as formats themselves.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> values);

}  // namespace orvine
