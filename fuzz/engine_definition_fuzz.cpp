// Engine definition texts come from files anyone may hand the program.
// Parses arbitrary bytes and checks what every reader of the result relies
// on: the cuts at the line, key and value limits and the token list length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/engine.h"

namespace {
void Require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvine::EngineList engines(orvine::kEngineListCapacity, orvine::kEngineListGrowth);
  orvine::ParseEngineDefinitions(engines, text);
  for (const auto& engine : engines) {
    Require(engine->name.size() <= static_cast<std::size_t>(orvine::kDefinitionKeyCapacity));
    for (const std::string* value :
         {&engine->url, &engine->file, &engine->action, &engine->more, &engine->format}) {
      Require(value->size() < orvine::kDefinitionLineLength);
      Require(value->find('\n') == std::string::npos);
      Require(value->find('\0') == std::string::npos);
    }
    Require(engine->operators.size() <= orvine::kTokenListLength);
    Require(engine->closeness.size() <= orvine::kTokenListLength);
    for (const auto& variable : engine->variables)
      Require(variable->pattern.size() < orvine::kDefinitionLineLength);
    for (int i = 0; i < 6; ++i) {
      Require(orvine::TokenListField(engine->operators, i).size() <= orvine::kTokenListFieldLength);
    }
    Require(engine->enabled == 0);
  }

  // Every line on its own, as the update-description reader sees them.
  std::size_t position = 0;
  std::string line, key, value;
  while (orvine::ReadDefinitionLine(text, position, line)) {
    Require(line.size() <= orvine::kDefinitionLineLength);
    int kind = orvine::ClassifyDefinitionLine(line, key, orvine::kDefinitionKeyCapacity, value,
                                              orvine::kDefinitionValueCapacity);
    Require(kind >= orvine::kDefinitionComment && kind <= orvine::kDefinitionBlockEnd);
    Require(key.size() <= static_cast<std::size_t>(orvine::kDefinitionKeyCapacity));
    if (kind != orvine::kDefinitionKey) Require(value.empty());
    if (kind == orvine::kDefinitionComment || kind == orvine::kDefinitionBlank ||
        kind == orvine::kDefinitionOther || kind == orvine::kDefinitionBlockEnd) {
      Require(key.empty());
    }
  }
  return 0;
}
