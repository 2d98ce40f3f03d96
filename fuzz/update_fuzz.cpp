// The update description reader and the check that guards the catalogue
// file, over arbitrary bytes (both come from the update server). A parsed
// description survives a write and a second read; a download the check
// passes reads as a catalogue with every engine it announces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/catalogue.h"
#include "store/update.h"
#include "store/update_info.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const int32_t length = static_cast<int32_t>(
      std::min<size_t>(size, static_cast<size_t>(orvine::kUpdateDescriptionCapacity)));

  orvine::UpdateInfo info;
  if (orvine::ParseUpdateInfo(info, data, length) == orvine::kDone) {
    for (const std::string& a : info.addresses) Check(a.size() <= 1023);
    auto picked = orvine::PickDownloadUrl(info, [](int n) { return n - 1; });
    Check(!picked || orvine::IsHttpsAddress(*picked));
    std::string written =
        orvine::WriteToString([&](orvine::RecordStream& s) { orvine::WriteUpdateInfo(info, s); });
    orvine::UpdateInfo again;
    Check(orvine::ParseUpdateInfo(again, written.data(), static_cast<int32_t>(written.size())) ==
          orvine::kDone);
    Check(orvine::ListUpdateInfo(again) == orvine::ListUpdateInfo(info));
  }
  orvine::UpdateInfo text;
  orvine::ParseUpdateInfoText(text, bytes);

  if (orvine::CheckCatalogueBytes(bytes) == orvine::kDone) {
    orvine::EngineList engines = orvine::CreateEngineList();
    int32_t version = 0;
    auto in = orvine::ReadFromString(bytes);
    (void)orvine::ReadCatalogue(engines, version, *in);  // always kDone; what it read is checked
    Check(engines.Count() >= 1);
    Check(static_cast<uint8_t>(bytes[22]) + 256 * static_cast<uint8_t>(bytes[23]) ==
              engines.Count() ||
          engines.Count() == orvine::kMaxRecordCount);
  }
  return 0;
}
