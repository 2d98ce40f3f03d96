// The update description: the small file on the update server that tells
// which catalogue version is on offer and where it can be downloaded.
//
// Binary form: the 8-byte signature, the signed 32-bit version, the signed
// 16-bit number of addresses, then each address as a prefixed string whose
// bytes are enciphered with RollingXor under the update key.
//
// Text form (what the publisher writes; `orvine-cli update-info build`):
// definition-style key lines, "VERSION=n" and one "URL=address" per
// download address; every other line is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/containers.h"
#include "base/status.h"
#include "store/record_stream.h"

namespace orvine {

// 0x1A and seven bytes of our own; the reader and the publisher share them.
inline constexpr std::string_view kUpdateInfoSignature{"\x1AOrvineU", 8};
// Addresses are read with this maxSize: at most 1023 characters each.
inline constexpr int32_t kUpdateAddressReadSize = 1024;
// Text form: the key and value capacities handed to ClassifyDefinitionLine.
inline constexpr int kUpdateTextKeyCapacity = 100;
inline constexpr int kUpdateTextValueCapacity = 1024;
inline constexpr int kUpdateAddressListCapacity = 10;
inline constexpr int kUpdateAddressListGrowth = 5;

struct UpdateInfo {
  int32_t version = 0;
  StringList addresses{kUpdateAddressListCapacity, kUpdateAddressListGrowth};
};

std::unique_ptr<UpdateInfo> CreateUpdateInfo();
void DestroyUpdateInfo(std::unique_ptr<UpdateInfo> info);

// The key the addresses are enciphered with (a built-in text).
std::string_view UpdateKey();

// Reads a received block. 1 when it began with the signature (version and
// addresses filled from it), else 0 and the description stays as it was.
// A block cut short keeps the addresses that were whole before the cut.
[[nodiscard]] Status ParseUpdateInfo(UpdateInfo& info, const void* block, int32_t length);

// True for an address that names the https scheme (any letter case). Only
// such addresses are downloaded from.
bool IsHttpsAddress(std::string_view address);

// Chooses the download address: random(n) for the n https addresses of
// the description picks one (the default draws from std::rand, which the
// program seeds at start-up). None when the description lists no https
// address; addresses of other schemes are never answered.
std::optional<std::string> PickDownloadUrl(const UpdateInfo& info,
                                           const std::function<int(int)>& random = {});

// --- publishing ----------------------------------------------------------------

// The text form from bytes: "VERSION" (the decimal number at the start of
// its value, 0 when none) and "URL" (appended to the addresses); keys in
// any letter case; lines of at most 1023 characters.
void ParseUpdateInfoText(UpdateInfo& info, std::string_view text);
// The same from a file; 0 when it cannot be read.
[[nodiscard]] Status ReadUpdateInfoText(UpdateInfo& info, const std::string& path);

// The binary form onto a writer, and in place of a file (1 only when the
// whole file is stored; a file that was there stays on failure).
void WriteUpdateInfo(const UpdateInfo& info, RecordStream& stream);
[[nodiscard]] Status WriteUpdateInfo(const UpdateInfo& info, const std::string& path);
// The binary form from a file: 1 when it opened and began with the
// signature, else 0.
[[nodiscard]] Status ReadUpdateInfo(UpdateInfo& info, RecordStream& stream);
[[nodiscard]] Status ReadUpdateInfo(UpdateInfo& info, const std::string& path);

enum class ConvertResult { kDone, kCannotReadText, kCannotWrite };
// Text form at textPath to binary form at outPath; outPath is only touched
// when the text could be read.
[[nodiscard]] ConvertResult ConvertUpdateInfo(const std::string& textPath,
                                              const std::string& outPath);

// "VERSION=n\n", then "URL=address\n" for each address.
std::string ListUpdateInfo(const UpdateInfo& info);

}  // namespace orvine
