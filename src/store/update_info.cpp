/*
 * Turns an update description from its text form into its binary form and reads either back.
 * ParseUpdateInfo reads a block held in memory, while the ReadUpdateInfo and WriteUpdateInfo pairs
 * go through a RecordStream; they share the signature, the field order and the key from UpdateKey,
 * so a change to one of these has to be made in all of them. ConvertUpdateInfo joins the text
 * reader to the binary writer. PickDownloadUrl then chooses one address from the description that
 * was read.
 */
#include "store/update_info.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "core/engine.h"
#include "store/builtin_texts.h"
#include "store/container_io.h"

namespace orvine {

std::unique_ptr<UpdateInfo> CreateUpdateInfo() {
  return std::make_unique<UpdateInfo>();
}

void DestroyUpdateInfo(std::unique_ptr<UpdateInfo> info) {
  info.reset();
}

std::string_view UpdateKey() {
  return BuiltInText(TextId::kUpdateKey);
}

// Only a wrong signature fails. A block that ends later still answers kDone with what was read by
// then. Addresses are appended, so those already in info stay in front.
Status ParseUpdateInfo(UpdateInfo& info, const void* block, int32_t length) {
  MemStream stream = OpenMemStream(block, length);
  if (MemExpectSignature(stream, kUpdateInfoSignature) != kDone) return kFailed;
  uint8_t version[4];
  // The low byte comes first: 2C 01 00 00 is version 300. With fewer than four bytes left, version
  // keeps its value.
  if (MemRead(stream, version, 4) == 4)
    info.version = static_cast<int32_t>(
        static_cast<uint32_t>(version[0]) | (static_cast<uint32_t>(version[1]) << 8) |
        (static_cast<uint32_t>(version[2]) << 16) | (static_cast<uint32_t>(version[3]) << 24));
  // The addresses one by one until the count or the block ends: an address
  // the 4096-byte cut went through, and every one behind it, is lost.
  std::string_view key = UpdateKey();
  uint8_t prefix[2];
  if (MemRead(stream, prefix, 2) != 2) return kDone;
  // The count is signed, so FF FF reads as -1 and the loop does not run.
  const int n = static_cast<int16_t>(prefix[0] | (prefix[1] << 8));
  // The count comes from the block and may be far too high, so the block's size bounds the
  // reservation. Signature, version and count take 14 bytes and each address at least its 2-byte
  // prefix: a block of 34 bytes that claims 32767 addresses reserves room for 10 more.
  if (n > 0) info.addresses.Reserve(info.addresses.Count() + std::min(n, (length - 14) / 2));
  for (int i = 0; i < n; ++i) {
    int32_t remaining = stream.size - stream.position;
    if (remaining < 2) break;
    const uint8_t* at = stream.data + stream.position;
    int stored = static_cast<int16_t>(at[0] | (at[1] << 8));
    // The prefix is looked at without moving the position, as MemReadXorString reads it again. A
    // prefix of 50 with 40 bytes remaining exceeds the 38 behind it and ends the loop.
    if (stored > remaining - 2) break;
    std::optional<std::string> address = MemReadXorString(stream, kUpdateAddressReadSize, key);
    if (!address) break;
    if (info.addresses.Append(std::move(*address)) < 0) break;
  }
  return kDone;
}

bool IsHttpsAddress(std::string_view address) {
  constexpr std::string_view kScheme = "https://";
  return address.size() > kScheme.size() &&
         EqualsIgnoreCase(address.substr(0, kScheme.size()), kScheme);
}

std::optional<std::string> PickDownloadUrl(const UpdateInfo& info,
                                           const std::function<int(int)>& random) {
  // Points into info.addresses, so the strings are not copied until the chosen one is returned.
  std::vector<const std::string*> usable;
  for (const std::string& address : info.addresses)
    if (IsHttpsAddress(address)) usable.push_back(&address);
  const int n = static_cast<int>(usable.size());
  if (n <= 0) return std::nullopt;
  int r = random ? random(n) : std::rand();
  // random may answer any int. The remainder takes the sign of r: -4 with n = 3 gives -1, which
  // becomes index 2.
  int index = r % n;
  if (index < 0) index += n;
  return *usable[static_cast<size_t>(index)];
}

// When VERSION appears more than once the last one counts, while each URL line adds an address in
// the order of the text.
void ParseUpdateInfoText(UpdateInfo& info, std::string_view text) {
  std::size_t position = 0;
  std::string line, key, value;
  while (ReadDefinitionLine(text, position, line)) {
    if (ClassifyDefinitionLine(line, key, kUpdateTextKeyCapacity, value,
                               kUpdateTextValueCapacity) != kDefinitionKey)
      continue;
    if (EqualsIgnoreCase(key, "VERSION")) {
      long n = ReadDecimalInteger(value);
      // Where long is wider than 32 bits the value is clamped rather than wrapped: 3000000000
      // becomes 2147483647.
      if (n > INT32_MAX) n = INT32_MAX;
      if (n < INT32_MIN) n = INT32_MIN;
      info.version = static_cast<int32_t>(n);
    } else if (EqualsIgnoreCase(key, "URL")) {
      // Any scheme is taken here; PickDownloadUrl passes over addresses that are not https.
      info.addresses.Append(std::string(value));
    }
  }
}

Status ReadUpdateInfoText(UpdateInfo& info, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return kFailed;
  struct stat st {};
  // On Linux a directory can be opened for reading and fails only at the first read, so it is
  // caught here. errno is set after fclose, which may change it.
  if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return kFailed;
  }
  std::string bytes;
  char block[8192];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  // Asked before fclose, after which the stream may no longer be used. info is filled only once
  // the whole file has been read.
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    errno = EIO;
    return kFailed;
  }
  ParseUpdateInfoText(info, bytes);
  return kDone;
}

void WriteUpdateInfo(const UpdateInfo& info, RecordStream& stream) {
  std::string_view key = UpdateKey();
  WriteSignature(stream, kUpdateInfoSignature);
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteI32(stream, info.version);
  Save(info.addresses, stream, [key](RecordStream& s, const std::string& address) {
    (void)WriteXorString(s, address, key);
  });
}

Status WriteUpdateInfo(const UpdateInfo& info, const std::string& path) {
  auto stream = OpenRecordStream(path, true);
  if (!stream) return kFailed;
  WriteUpdateInfo(info, *stream);
  // The close decides the answer, as it reports fields that could not be written.
  return CloseRecordStream(std::move(stream));
}

Status ReadUpdateInfo(UpdateInfo& info, RecordStream& stream) {
  if (ExpectSignature(stream, kUpdateInfoSignature) != kDone) return kFailed;
  // A field that is not there keeps the value it held (an older file).
  (void)ReadI32(stream, info.version);
  std::string_view key = UpdateKey();
  Load(
      info.addresses, stream,
      [key](RecordStream& s) {
        // An address that cannot be read is handed on as an empty string, which IsHttpsAddress
        // refuses.
        return ReadXorString(s, kUpdateAddressReadSize, key).value_or(std::string());
      },
      true);
  return kDone;
}

Status ReadUpdateInfo(UpdateInfo& info, const std::string& path) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return kFailed;
  Status r = ReadUpdateInfo(info, *stream);
  (void)CloseRecordStream(std::move(stream));  // a reader: nothing to lose
  return r;
}

// The text parser itself reports no errors: a readable text without any known key converts to
// version 0 with no addresses.
ConvertResult ConvertUpdateInfo(const std::string& textPath, const std::string& outPath) {
  UpdateInfo info;
  if (ReadUpdateInfoText(info, textPath) != kDone) return ConvertResult::kCannotReadText;
  if (WriteUpdateInfo(info, outPath) != kDone) return ConvertResult::kCannotWrite;
  return ConvertResult::kDone;
}

std::string ListUpdateInfo(const UpdateInfo& info) {
  std::string out = "VERSION=" + std::to_string(info.version) + "\n";
  for (const std::string& address : info.addresses) out += "URL=" + address + "\n";
  return out;
}

}  // namespace orvine
