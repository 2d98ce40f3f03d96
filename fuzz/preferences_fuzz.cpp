// The preferences reader over arbitrary bytes (the file lies beside the
// program and anyone may have edited it). What it reads must survive a
// write and a second read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/preferences.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs need not carry the signature: give it, so the fields get exercised.
  std::string bytes(orvine::PreferencesSignature());
  bytes.append(reinterpret_cast<const char*>(data), size);
  orvine::Preferences p;
  auto in = orvine::ReadFromString(bytes);
  Check(orvine::ReadPreferences(p, *in) == orvine::kDone);
  Check(p.proxyHost.size() <= 200 && p.browserCommand.size() <= 258 &&
        p.lastProjectFile.size() <= 259);

  std::string written =
      orvine::WriteToString([&](orvine::RecordStream& s) { orvine::WritePreferences(p, s); });
  orvine::Preferences again;
  auto in2 = orvine::ReadFromString(written);
  Check(orvine::ReadPreferences(again, *in2) == orvine::kDone);
  std::string rewritten =
      orvine::WriteToString([&](orvine::RecordStream& s) { orvine::WritePreferences(again, s); });
  Check(written == rewritten);
  return 0;
}
