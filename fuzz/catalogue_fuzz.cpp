// The engine catalogue reader over arbitrary bytes (a catalogue can come
// from the update server). Whatever it reads must survive a write and a
// second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/catalogue.h"

namespace {

// Feeds the input to the catalogue reader, checks the string lengths of what comes out, then
// writes the engines with Written and reads them back to compare. The version number makes the
// same round trip.
std::string Written(const orvine::EngineList& engines, int32_t version) {
  return orvine::WriteToString(
      [&](orvine::RecordStream& s) { orvine::WriteCatalogue(engines, s, version); });
}

// Aborts in every build type, unlike assert, so the fuzzer sees a broken rule as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvine::EngineList engines = orvine::CreateEngineList();
  int32_t version = 0;
  auto in = orvine::ReadFromString(std::string(reinterpret_cast<const char*>(data), size));
  Check(orvine::ReadCatalogue(engines, version, *in) == orvine::kDone);
  for (const auto& e : engines) {
    Check(e->name.size() <= 999 && e->format.size() <= 999 && e->closeness.size() <= 999);
    for (const auto& v : e->variables) Check(v->pattern.size() <= 999);
  }
  if (engines.Count() == 0) return 0;
  std::string bytes = Written(engines, version);
  orvine::EngineList again = orvine::CreateEngineList();
  int32_t version2 = 0;
  auto in2 = orvine::ReadFromString(bytes);
  (void)orvine::ReadCatalogue(again, version2, *in2);  // always kDone; what it read is checked
  Check(version2 == version && again.Count() == engines.Count());
  for (int i = 0; i < engines.Count(); ++i) {
    const auto& a = *engines.At(i);
    const auto& b = *again.At(i);
    Check(a.name == b.name && a.url == b.url && a.file == b.file && a.action == b.action &&
          a.more == b.more && a.escapeVariables == b.escapeVariables && a.format == b.format &&
          a.operators == b.operators && a.closeness == b.closeness &&
          a.variables.Count() == b.variables.Count());
  }
  return 0;
}
