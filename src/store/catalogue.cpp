#include "store/catalogue.h"

#include "store/builtin_texts.h"
#include "store/container_io.h"

namespace orvine {

const CatalogueKeys& BuiltInCatalogueKeys() {
  static const CatalogueKeys keys{
      BuiltInText(TextId::kCatalogueNameKey),     BuiltInText(TextId::kCatalogueAddressKey),
      BuiltInText(TextId::kCatalogueActionKey),   BuiltInText(TextId::kCatalogueMoreKey),
      BuiltInText(TextId::kCatalogueVariableKey), BuiltInText(TextId::kCatalogueFormatKey)};
  return keys;
}

EngineList CreateEngineList() {
  return EngineList(kEngineListCapacity, kEngineListGrowth);
}

std::unique_ptr<PageVariable> CreatePageVariable() {
  return std::make_unique<PageVariable>();
}

Status WritePageVariable(RecordStream& stream, const PageVariable& variable) {
  WriteShiftString(stream, variable.pattern, BuiltInCatalogueKeys().variable);
  return kDone;
}

std::unique_ptr<PageVariable> ReadPageVariable(RecordStream& stream) {
  auto variable = CreatePageVariable();
  ReadShiftStringInto(stream, variable->pattern, kPageVariablePatternCapacity,
                      BuiltInCatalogueKeys().variable);
  return variable;
}

Status WriteEngine(RecordStream& stream, const SearchEngine& engine) {
  const CatalogueKeys& keys = BuiltInCatalogueKeys();
  WriteShiftString(stream, engine.name, keys.name);
  WriteShiftString(stream, engine.url, keys.address);
  WriteShiftString(stream, engine.file, keys.address);
  WriteShiftString(stream, engine.action, keys.action);
  WriteShiftString(stream, engine.more, keys.more);
  Save(engine.variables, stream,
       [](RecordStream& s, const PageVariable& v) { WritePageVariable(s, v); });
  WriteU8(stream, engine.escapeVariables);
  WriteShiftString(stream, engine.format, keys.format);
  WriteShiftString(stream, engine.operators, keys.more);
  WriteShiftString(stream, engine.closeness, keys.action);
  return kDone;
}

std::unique_ptr<SearchEngine> ReadEngine(RecordStream& stream) {
  const CatalogueKeys& keys = BuiltInCatalogueKeys();
  auto engine = CreateEngine();
  auto text = [&](std::string& field, std::string_view key) {
    field = ReadShiftString(stream, kCatalogueTextReadSize, key).value_or(std::string());
  };
  text(engine->name, keys.name);
  text(engine->url, keys.address);
  text(engine->file, keys.address);
  text(engine->action, keys.action);
  text(engine->more, keys.more);
  Load(engine->variables, stream, ReadPageVariable, /*stopAtEnd=*/true);
  ReadU8(stream, engine->escapeVariables);
  text(engine->format, keys.format);
  text(engine->operators, keys.more);
  text(engine->closeness, keys.action);
  return engine;
}

Status ReadCatalogue(EngineList& engines, int32_t& version, RecordStream& stream) {
  if (!ExpectSignature(stream, kCatalogueSignature)) return kDone;
  ReadI32(stream, version);
  // A count the file does not hold (a 24-byte file that promises 16380
  // engines) ends where the file ends, not in thousands of empty engines.
  Load(engines, stream, ReadEngine, /*stopAtEnd=*/true);
  return kDone;
}

Status ReadCatalogue(EngineList& engines, int32_t& version, const std::string& path) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return kFailed;
  ReadCatalogue(engines, version, *stream);
  CloseRecordStream(std::move(stream));
  return kDone;
}

void WriteCatalogue(const EngineList& engines, RecordStream& stream, int32_t version) {
  WriteSignature(stream, kCatalogueSignature);
  WriteI32(stream, version);
  Save(engines, stream, [](RecordStream& s, const SearchEngine& e) { WriteEngine(s, e); });
}

Status WriteCatalogue(const EngineList& engines, const std::string& path, int32_t version) {
  auto stream = OpenRecordStream(path, true);
  if (!stream) return kFailed;
  WriteCatalogue(engines, *stream, version);
  return CloseRecordStream(std::move(stream));
}

Status SetAllEnginesEnabled(EngineList& engines, uint8_t flag) {
  for (auto& engine : engines) engine->enabled = flag;
  return kDone;
}

Status ApplyEngineSelection(EngineList& engines, const StringList& names) {
  for (auto& engine : engines) engine->enabled = FindString(names, engine->name, true) >= 0 ? 1 : 0;
  return kDone;
}

Status CollectEngineSelection(const EngineList& engines, StringList& names) {
  names.Clear();
  for (const auto& engine : engines)
    if (engine->enabled) names.Append(std::string(engine->name));
  return kDone;
}

}  // namespace orvine
