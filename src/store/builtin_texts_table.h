// The enciphered table the build generates from data/builtin_texts.txt
// (tools/builtin_texts_tool.cpp). Only builtin_texts.cpp reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/builtin_text_ids.h"

namespace orvine::builtin_table {

struct Entry {
  uint8_t* text;  // enciphered until DecipherBuiltInTexts, plain afterwards
  size_t length;
  const char* key;
};

extern Entry entries[];

}  // namespace orvine::builtin_table
