#include "store/catalogue.h"

#include "store/builtin_texts.h"
#include "store/container_io.h"

namespace orvine {

const CatalogueKeys& BuiltInCatalogueKeys() {
  // Built on first use and kept for the whole run. The views point into the built-in text table,
  // which BuiltInText deciphers before handing out a key.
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

void WritePageVariable(RecordStream& stream, const PageVariable& variable) {
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteShiftString(stream, variable.pattern, BuiltInCatalogueKeys().variable);
}

namespace {

// The pattern, and whether it was stored whole.
std::unique_ptr<PageVariable> ReadPageVariableRecord(RecordStream& stream, bool& whole) {
  auto variable = CreatePageVariable();
  whole = ReadShiftStringInto(stream, variable->pattern, kPageVariablePatternCapacity,
                              BuiltInCatalogueKeys().variable) == kDone &&
          whole;
  return variable;
}

// One engine record as ReadEngine gives it; whole ends false when a field
// is missing, a length is negative or a text ends before its stored length
// (which ReadEngine reads as an empty text, and the check refuses).
std::unique_ptr<SearchEngine> ReadEngineRecord(RecordStream& stream, bool& whole) {
  const CatalogueKeys& keys = BuiltInCatalogueKeys();
  auto engine = CreateEngine();
  auto text = [&](std::string& field, std::string_view key) {
    whole = ReadShiftStringInto(stream, field, kCatalogueTextReadSize, key) == kDone && whole;
  };
  text(engine->name, keys.name);
  text(engine->url, keys.address);
  text(engine->file, keys.address);
  text(engine->action, keys.action);
  text(engine->more, keys.more);
  // A list cut by the end of the file shows in the fields behind it.
  int variables = Load(
      engine->variables, stream,
      [&whole](RecordStream& s) { return ReadPageVariableRecord(s, whole); }, /*stopAtEnd=*/true);
  whole = variables >= 0 && whole;
  whole = ReadU8(stream, engine->escapeVariables) == kDone && whole;
  text(engine->format, keys.format);
  text(engine->operators, keys.more);
  text(engine->closeness, keys.action);
  return engine;
}

bool UsesLaterKeys(const SearchEngine& engine) {
  return !engine.alternateFormats.empty() || !engine.unwraps.empty() || !engine.headers.empty() ||
         engine.pageKind != kPageHtml || !engine.required.empty() || engine.confine != 0 ||
         !engine.skipLinks.empty();
}

void WriteTexts(RecordStream& stream, const std::vector<std::string>& texts, std::string_view key) {
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteI16(stream, static_cast<int16_t>(texts.size()));
  for (const std::string& text : texts) (void)WriteShiftString(stream, text, key);
}

// A count and that many texts; whole ends false when any is missing.
void ReadTexts(RecordStream& stream, std::vector<std::string>& texts, std::string_view key,
               bool& whole) {
  texts.clear();
  int16_t count = 0;
  if (ReadI16(stream, count) != kDone || count < 0) {
    whole = false;
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (AtEndOfStream(stream)) {
      whole = false;
      return;
    }
    std::string text;
    whole = ReadShiftStringInto(stream, text, kCatalogueTextReadSize, key) == kDone && whole;
    texts.push_back(std::move(text));
  }
}

void WriteLaterKeys(const EngineList& engines, RecordStream& stream) {
  bool any = false;
  for (const auto& engine : engines) any = any || UsesLaterKeys(*engine);
  if (!any) return;  // the catalogue stays what every reader knows
  const CatalogueKeys& keys = BuiltInCatalogueKeys();
  WriteSignature(stream, kCatalogueKeysSignature);
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteI32(stream, kCatalogueKeysLayout);
  (void)WriteI16(stream, static_cast<int16_t>(engines.Count()));
  for (const auto& engine : engines) {
    WriteTexts(stream, engine->alternateFormats, keys.format);
    WriteTexts(stream, engine->unwraps, keys.action);
    WriteTexts(stream, engine->headers, keys.address);
    (void)WriteU8(stream, engine->pageKind);
    (void)WriteShiftString(stream, engine->required, keys.format);
    (void)WriteU8(stream, engine->confine);
    WriteTexts(stream, engine->skipLinks, keys.action);
  }
}

// The block of later keys, when the catalogue has one behind its records,
// into the engines read from `first` on. Answers false for a block that is
// there but not whole (what it held is then given to the engines as far as
// it went).
bool ReadLaterKeys(EngineList& engines, int first, RecordStream& stream) {
  if (AtEndOfStream(stream)) return true;
  if (ExpectSignature(stream, kCatalogueKeysSignature) != kDone) return true;  // other bytes
  const CatalogueKeys& keys = BuiltInCatalogueKeys();
  int32_t layout = 0;
  int16_t count = 0;
  if (ReadI32(stream, layout) != kDone || layout < 1 || ReadI16(stream, count) != kDone ||
      count != engines.Count() - first)
    return false;
  bool whole = true;
  for (int i = 0; i < count && whole; ++i) {
    SearchEngine& engine = *engines.At(first + i);
    ReadTexts(stream, engine.alternateFormats, keys.format, whole);
    ReadTexts(stream, engine.unwraps, keys.action, whole);
    ReadTexts(stream, engine.headers, keys.address, whole);
    whole = ReadU8(stream, engine.pageKind) == kDone && whole;
    if (engine.pageKind != kPageJson) engine.pageKind = kPageHtml;
    whole = ReadShiftStringInto(stream, engine.required, kCatalogueTextReadSize, keys.format) ==
                kDone &&
            whole;
    whole = ReadU8(stream, engine.confine) == kDone && whole;
    if (layout >= 2) ReadTexts(stream, engine.skipLinks, keys.action, whole);
  }
  return whole;
}

// The catalogue's engines after its signature, as ReadCatalogue takes them;
// whole when the count is there and every record it announces is whole (and
// so is the block of later keys, when there is one).
bool ReadCatalogueRecords(EngineList& engines, int32_t& version, RecordStream& stream) {
  const int before = engines.Count();
  bool whole = ReadI32(stream, version) == kDone;
  // A count the file does not hold (a 24-byte file that promises 16380
  // engines) ends where the file ends, not in thousands of empty engines.
  int count = Load(
      engines, stream, [&whole](RecordStream& s) { return ReadEngineRecord(s, whole); },
      /*stopAtEnd=*/true);
  whole = whole && count >= 0 && engines.Count() - before == count;
  if (whole) whole = ReadLaterKeys(engines, before, stream);
  return whole;
}

}  // namespace

std::unique_ptr<PageVariable> ReadPageVariable(RecordStream& stream) {
  bool whole = true;
  return ReadPageVariableRecord(stream, whole);
}

void WriteEngine(RecordStream& stream, const SearchEngine& engine) {
  const CatalogueKeys& keys = BuiltInCatalogueKeys();
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteShiftString(stream, engine.name, keys.name);
  (void)WriteShiftString(stream, engine.url, keys.address);
  (void)WriteShiftString(stream, engine.file, keys.address);
  (void)WriteShiftString(stream, engine.action, keys.action);
  (void)WriteShiftString(stream, engine.more, keys.more);
  Save(engine.variables, stream,
       [](RecordStream& s, const PageVariable& v) { WritePageVariable(s, v); });
  (void)WriteU8(stream, engine.escapeVariables);
  (void)WriteShiftString(stream, engine.format, keys.format);
  (void)WriteShiftString(stream, engine.operators, keys.more);
  (void)WriteShiftString(stream, engine.closeness, keys.action);
}

std::unique_ptr<SearchEngine> ReadEngine(RecordStream& stream) {
  bool whole = true;
  return ReadEngineRecord(stream, whole);
}

Status ReadCatalogue(EngineList& engines, int32_t& version, RecordStream& stream) {
  if (ExpectSignature(stream, kCatalogueSignature) != kDone) return kDone;
  ReadCatalogueRecords(engines, version, stream);
  return kDone;
}

Status ReadCatalogue(EngineList& engines, int32_t& version, const std::string& path) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return kFailed;
  // Reading from a stream never fails: what is not there stays out.
  // A field that is not there keeps the value it held (an older file).
  (void)ReadCatalogue(engines, version, *stream);
  (void)CloseRecordStream(std::move(stream));  // a reader: nothing to lose
  return kDone;
}

void WriteCatalogue(const EngineList& engines, RecordStream& stream, int32_t version) {
  WriteSignature(stream, kCatalogueSignature);
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteI32(stream, version);
  Save(engines, stream, [](RecordStream& s, const SearchEngine& e) { WriteEngine(s, e); });
  WriteLaterKeys(engines, stream);
}

Status WriteCatalogue(const EngineList& engines, const std::string& path, int32_t version) {
  auto stream = OpenRecordStream(path, true);
  if (!stream) return kFailed;
  WriteCatalogue(engines, *stream, version);
  // Single writes are not checked on the way; closing the stream decides whether the catalogue
  // counts as stored.
  return CloseRecordStream(std::move(stream));
}

Status CheckCatalogue(RecordStream& stream, int32_t* version) {
  if (ExpectSignature(stream, kCatalogueSignature) != kDone) return kFailed;
  EngineList engines = CreateEngineList();
  int32_t read = 0;
  if (!ReadCatalogueRecords(engines, read, stream) || engines.Count() < 1) return kFailed;
  if (version != nullptr) *version = read;
  return kDone;
}

Status CheckCatalogueFile(const std::string& path, int32_t* version) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return kFailed;
  Status checked = CheckCatalogue(*stream, version);
  (void)CloseRecordStream(std::move(stream));  // a reader: nothing to lose
  return checked;
}

Status CheckCatalogueBytes(std::string_view bytes) {
  return CheckCatalogue(*ReadFromString(std::string(bytes)));
}

void SetAllEnginesEnabled(EngineList& engines, uint8_t flag) {
  for (auto& engine : engines) engine->enabled = flag;
}

void ApplyEngineSelection(EngineList& engines, const StringList& names) {
  for (auto& engine : engines) engine->enabled = FindString(names, engine->name, true) >= 0 ? 1 : 0;
}

void CollectEngineSelection(const EngineList& engines, StringList& names) {
  names.Clear();
  for (const auto& engine : engines)
    if (engine->enabled) names.Append(std::string(engine->name));
}

}  // namespace orvine
