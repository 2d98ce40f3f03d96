#include "store/record_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <type_traits>

#include "base/program_files.h"
#include "store/ciphers.h"

namespace orvine {

namespace {

// Owns its descriptor from construction on and closes it when destroyed.
class FileReader : public StreamDevice {
 public:
  explicit FileReader(int fd) : fd_(fd) {}
  ~FileReader() override { ::close(fd_); }
  long Read(uint8_t* dst, size_t count) override {
    for (;;) {
      ssize_t n = ::read(fd_, dst, count);
      // A signal that arrives before any byte was read gives EINTR, which is no error, so the read
      // is repeated. 0 means the end of the file and -1 a real failure.
      if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
  }
  bool Write(const uint8_t*, size_t) override { return false; }

 private:
  int fd_;
};

// Works on the text alone: "name" gives ".", "/name" gives "/" and "a/b/name" gives "a/b".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const uint8_t* src, size_t count) {
  // The descriptor is -1 after Commit or Abandon, so a late write fails here.
  if (fd < 0) return false;
  while (count > 0) {
    // write may take only part of the block; the loop offers the rest until nothing is left.
    ssize_t n = ::write(fd, src, count);
    if (n < 0 && errno == EINTR) continue;
    // 0 counts as failure too, since repeating a write that makes no progress might not end.
    if (n <= 0) return false;
    src += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// A replacement written beside its target: the target changes in one
// rename, only after the new bytes are on the disk, so a full disk or a
// crash leaves either the old file or the complete new one. A device, a
// pipe or a socket under the target's name has no contents to keep, and
// renaming a file over it would take its place in the directory (as root,
// /dev/null would become a plain file): such a target is written into
// directly (OpenReplacementFile decides).
class ReplacementWriter : public StreamDevice {
 public:
  explicit ReplacementWriter(ReplacementFile file) : file_(std::move(file)) {}
  ~ReplacementWriter() override { Abandon(); }

  long Read(uint8_t*, size_t) override { return -1; }

  bool Write(const uint8_t* src, size_t count) override { return WriteAll(file_.fd, src, count); }

  bool Commit() override { return file_.fd >= 0 && CommitReplacementFile(file_) == kDone; }

  void Abandon() override { AbandonReplacementFile(file_); }

 private:
  ReplacementFile file_;
};

std::string TempNameBeside(const std::string& target, uint32_t salt) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string dir = DirectoryOf(target);
  size_t slash = target.find_last_of('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string name = (dir == "/" ? "/" : dir + "/") + std::string(kTemporaryPrefix) + base + ".";
  for (int i = 0; i < 8; ++i) {
    name += kDigits[salt % 36];
    salt /= 36;
  }
  return name + ".tmp";
}

bool IsNameCharacter(char c, bool upperCase) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (upperCase && c >= 'A' && c <= 'Z');
}

// True for an empty text; both callers pass a part of known length.
bool AllNameCharacters(std::string_view text, bool upperCase) {
  return std::all_of(text.begin(), text.end(),
                     [upperCase](char c) { return IsNameCharacter(c, upperCase); });
}

}  // namespace

bool IsOurTemporaryName(std::string_view name) {
  // ".orvine-NAME.xxxxxxxx.tmp" (TempNameBeside). Only names with the
  // program's mark: ".NAME.xxxxxxxx.tmp" is how other programs name theirs.
  constexpr std::string_view kSuffix = ".tmp";
  constexpr size_t kSalt = 8;
  if (name.size() >= kTemporaryPrefix.size() + 1 + 1 + kSalt + kSuffix.size() &&
      name.starts_with(kTemporaryPrefix) && name.ends_with(kSuffix)) {
    std::string_view rest = name.substr(0, name.size() - kSuffix.size());
    std::string_view salt = rest.substr(rest.size() - kSalt);
    if (rest[rest.size() - kSalt - 1] == '.' && AllNameCharacters(salt, false)) return true;
  }
  // ".orvine-update-XXXXXX" (mkstemp's six letters and digits)
  if (name.size() == kUpdateDownloadPrefix.size() + 6 && name.starts_with(kUpdateDownloadPrefix))
    return AllNameCharacters(name.substr(kUpdateDownloadPrefix.size()), true);
  return false;
}

// A file is deleted only when it passes each test in the loop: name, regular file, owner and age.
// What cannot be examined is skipped, and a directory that cannot be opened counts as nothing
// removed.
int RemoveStaleTemporaryFiles(const std::string& directory) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return 0;
  // Restored at the end, so a failed step of this clean-up is not taken for an error of the
  // caller's own work.
  const int why = errno;
  const time_t now = ::time(nullptr);
  const uid_t self = ::geteuid();
  int removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (!IsOurTemporaryName(entry->d_name)) continue;
    struct stat info {};
    // Not followed: a link of that name is not a file we left.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // In a shared directory another user's file may have a name of the same shape.
    if (!S_ISREG(info.st_mode) || info.st_uid != self) continue;
    if (now - info.st_mtime < kStaleTemporaryAgeSeconds) continue;  // a save may be running
    // Relative to the open directory, so the file is removed from the directory that was listed,
    // even if its path has changed since.
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  errno = why;
  return removed;
}

std::unique_ptr<StreamDevice> OpenFileForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Opening a directory for reading succeeds and only a later read would fail, so it is turned
  // away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = EISDIR;
    return nullptr;
  }
  return std::make_unique<FileReader>(fd);
}

Status OpenReplacementFile(const std::string& given, ReplacementFile& out) {
  out = ReplacementFile{};
  if (given.empty()) {
    errno = ENOENT;
    return kFailed;
  }
  // A link stays a link: the file it points at is the one replaced.
  out.target = given;
  struct stat link;
  if (::lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = ::realpath(given.c_str(), nullptr)) {
      out.target = real;
      std::free(real);
    }
  }
  struct stat target;
  bool exists = ::stat(out.target.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) {
    errno = EISDIR;
    return kFailed;
  }
  if (exists && !S_ISREG(target.st_mode)) {
    out.fd = ::open(out.target.c_str(), O_WRONLY | O_CLOEXEC);
    out.writePath = out.target;
    out.direct = true;
    return DoneIf(out.fd >= 0);
  }
  // A file its owner made read-only is not replaced behind their back: the
  // rename would not ask.
  if (exists && ::access(out.target.c_str(), W_OK) != 0) return kFailed;
  // What a save or download killed half-way left beside its target.
  RemoveStaleTemporaryFiles(DirectoryOf(out.target));
  static std::mt19937 generator{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TempNameBeside(out.target, static_cast<uint32_t>(generator()));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return kFailed;
    }
    if (exists) {
      // The replacement looks like the file it replaces (the owner can only
      // be kept when running as root; elsewhere it is ours anyway).
      (void)::fchmod(fd, target.st_mode & 07777);
      [[maybe_unused]] int kept_owner = ::fchown(fd, target.st_uid, target.st_gid);
    }
    out.fd = fd;
    out.writePath = std::move(temp);
    return kDone;
  }
  return kFailed;
}

Status CommitReplacementFile(ReplacementFile& file, ReplacementSync sync) {
  if (file.direct) {
    bool ok = file.fd < 0 || ::close(file.fd) == 0;
    file.fd = -1;
    return DoneIf(ok);
  }
  if (file.writePath.empty()) return kFailed;
  // A writer that closed its descriptor (a download opens the file by
  // name) is synced through a descriptor of its own.
  const bool synced = sync == ReplacementSync::kSynced;
  int fd = file.fd;
  // Whoever can write the folder can put something else under the name
  // between the write and the rename: what is renamed must be the file
  // that was written, or a planted link would become the target.
  if (fd >= 0) {
    struct stat written {};
    struct stat named {};
    if (::fstat(fd, &written) != 0 || ::lstat(file.writePath.c_str(), &named) != 0 ||
        written.st_dev != named.st_dev || written.st_ino != named.st_ino) {
      ::close(fd);
      file.fd = -1;
      file.writePath.clear();  // no longer ours to remove
      file.swapped = true;
      errno = EEXIST;
      return kFailed;
    }
  }
  if (fd < 0 && synced) fd = ::open(file.writePath.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  file.fd = -1;
  bool ok = !synced || (fd >= 0 && ::fsync(fd) == 0);
  if (fd >= 0) ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(file.writePath.c_str(), file.target.c_str()) == 0;
  if (!ok) {
    int why = errno;
    ::unlink(file.writePath.c_str());
    file.writePath.clear();
    errno = why;
    return kFailed;
  }
  file.writePath.clear();
  if (!synced) return kDone;
  // The rename itself is durable once the directory is synced; a
  // directory that cannot be opened or synced does not undo the save.
  int dir = ::open(DirectoryOf(file.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return kDone;
}

void AbandonReplacementFile(ReplacementFile& file) {
  // Keep the reason of the failure that led here for the caller's message.
  int why = errno;
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.direct && !file.writePath.empty()) ::unlink(file.writePath.c_str());
  file.writePath.clear();
  errno = why;
}

std::unique_ptr<StreamDevice> OpenFileForReplacing(const std::string& given) {
  ReplacementFile file;
  if (OpenReplacementFile(given, file) != kDone) return nullptr;
  return std::make_unique<ReplacementWriter>(std::move(file));
}

// Gives fewer bytes than asked near the end and 0 at the end, which the stream reads as end of
// file.
long MemoryDevice::Read(uint8_t* dst, size_t count) {
  size_t n = std::min(count, bytes_.size() - read_position_);
  std::memcpy(dst, bytes_.data() + read_position_, n);
  read_position_ += n;
  return static_cast<long>(n);
}

// Appends behind what is there and leaves the read position alone.
bool MemoryDevice::Write(const uint8_t* src, size_t count) {
  bytes_.append(reinterpret_cast<const char*>(src), count);
  return true;
}

std::unique_ptr<RecordStream> OpenRecordStream(const std::string& path, bool writing) {
  auto device = writing ? OpenFileForReplacing(path) : OpenFileForReading(path);
  if (!device) return nullptr;
  return OpenRecordStream(std::move(device), writing);
}

// writing must suit the device: the file devices above serve one direction and fail in the other.
std::unique_ptr<RecordStream> OpenRecordStream(std::unique_ptr<StreamDevice> device, bool writing) {
  if (!device) return nullptr;
  auto stream = std::make_unique<RecordStream>();
  stream->buffer = std::make_unique<uint8_t[]>(kRecordBufferSize);
  stream->writing = writing;
  stream->file = std::move(device);
  return stream;
}

namespace {
// Hands the waiting bytes to the device. position returns to 0 even after a failure, so the buffer
// has room again, while failed keeps the loss known and stops further output.
void FlushWaiting(RecordStream& s) {
  if (s.position > 0 && !s.failed && !s.file->Write(s.buffer.get(), s.position)) s.failed = true;
  s.position = 0;
}
}  // namespace

Status CloseRecordStream(std::unique_ptr<RecordStream> stream) {
  if (!stream) return kDone;
  if (!stream->writing) return kDone;
  // Without this the last bytes would still be in the buffer, and the commit would put a file
  // without its end in place.
  FlushWaiting(*stream);
  // One failed write anywhere spoils the whole file, so nothing is committed, even if later steps
  // would succeed.
  if (stream->failed) {
    stream->file->Abandon();
    return kFailed;
  }
  return DoneIf(stream->file->Commit());
}

// Waiting bytes are dropped without a flush.
void AbandonRecordStream(std::unique_ptr<RecordStream> stream) {
  if (stream) stream->file->Abandon();
}

int32_t WriteBytes(RecordStream& s, const void* bytes, int32_t count) {
  if (count <= 0) return 0;
  if (s.failed) return 0;
  // Because of >= the buffer is never left quite full. Were bufferSize 100 with 90 bytes waiting,
  // a count of 9 would be copied behind them and a count of 10 would flush first.
  if (s.position + count >= s.bufferSize) FlushWaiting(s);
  // A block as large as the buffer goes to the device in one piece rather
  // than being cut.
  if (count >= s.bufferSize) {
    // A count this large has forced the flush above, so earlier bytes are already out and the
    // order is kept.
    if (!s.failed && !s.file->Write(static_cast<const uint8_t*>(bytes), count)) s.failed = true;
  } else {
    std::memcpy(s.buffer.get() + s.position, bytes, count);
    s.position += count;
  }
  return s.failed ? 0 : count;
}

// The bytes between position and filled are read ahead and not yet handed out. The answer may be
// smaller than count at the end of the data, and negative when the device fails.
int32_t ReadBytes(RecordStream& s, void* destination, int32_t count) {
  if (s.writing) return count;
  if (count <= 0) return 0;
  // A larger request is met only in part, so callers that may ask for more repeat the call until
  // they have everything.
  count = std::min(count, s.bufferSize);
  int32_t available = s.filled - s.position;
  if (available < count) {
    // Moves the unread rest to the front to make room behind it; the two ranges may overlap. With
    // filled 100, position 98 and count 4, two bytes move and at least two more are read.
    std::memmove(s.buffer.get(), s.buffer.get() + s.position, available);
    s.filled = available;
    s.position = 0;
    // A device may deliver fewer bytes than asked before its end (a pipe):
    // keep reading until the request is met or the end comes.
    while (s.filled < count) {
      // Asks for all that fits, not just for what is missing, so following small reads need no
      // device call.
      long n = s.file->Read(s.buffer.get() + s.filled, s.bufferSize - s.filled);
      // Nothing has been handed out yet: the bytes gathered so far stay in the buffer.
      if (n < 0) return static_cast<int32_t>(n);
      if (n == 0) break;
      s.filled += static_cast<int32_t>(n);
    }
    count = std::min(count, s.filled);
  }
  std::memcpy(destination, s.buffer.get() + s.position, count);
  s.position += count;
  return count;
}

// Skips by reading, so it also works on a pipe, which cannot seek. A count of 1300 takes steps of
// 512, 512 and 276; a count of 0 or less skips nothing.
int32_t SkipBytes(RecordStream& s, int32_t count) {
  uint8_t scratch[512];
  int32_t skipped = 0;
  while (skipped < count) {
    int32_t n = ReadBytes(s, scratch, std::min<int32_t>(count - skipped, sizeof scratch));
    if (n <= 0) break;
    skipped += n;
  }
  return skipped;
}

// Looks ahead without losing data: when the buffer is used up, the next block is fetched and kept
// for ReadBytes. A device error counts as the end.
bool AtEndOfStream(RecordStream& s) {
  if (s.writing) return false;
  if (s.position < s.filled) return false;
  s.position = 0;
  s.filled = 0;
  long n = s.file->Read(s.buffer.get(), s.bufferSize);
  if (n <= 0) return true;
  s.filled = static_cast<int32_t>(n);
  return false;
}

namespace {
// Lowest byte first on any machine: 0x1234 is stored as 34 12, and -2 in 16 bits as FE FF.
// Shifting the unsigned form avoids the sign.
template <typename T>
Status WriteLittleEndian(RecordStream& s, T value) {
  using U = std::make_unsigned_t<T>;
  U v = static_cast<U>(value);
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return DoneIf(WriteBytes(s, bytes, sizeof(T)) == static_cast<int32_t>(sizeof(T)));
}

// value is assigned only when all its bytes came; the readers of settings and projects rely on
// this to keep earlier values.
template <typename T>
Status ReadLittleEndian(RecordStream& s, T& value) {
  using U = std::make_unsigned_t<T>;
  uint8_t bytes[sizeof(T)];
  if (ReadBytes(s, bytes, sizeof(T)) != static_cast<int32_t>(sizeof(T))) return kFailed;
  U v = 0;
  // The inner cast keeps the top byte of a 32-bit number from being shifted into the sign bit of
  // an int.
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
  value = static_cast<T>(v);
  return kDone;
}

// The stored length, cut to what a prefix can claim.
int32_t PrefixLength(std::string_view text) {
  return static_cast<int32_t>(std::min<size_t>(text.size(), kMaxStoredStringLength));
}

// Writes a prefixed string whose text bytes pass through `encode` first.
template <typename Encode>
Status WritePrefixed(RecordStream& s, std::string_view text, Encode encode) {
  int32_t n = PrefixLength(text);
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteLittleEndian<int16_t>(s, static_cast<int16_t>(n));
  std::string bytes(text.substr(0, n));
  encode(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  int32_t taken = n == 0 ? 0 : WriteBytes(s, bytes.data(), n);
  return DoneIf(taken == n && static_cast<size_t>(n) == text.size() && !s.failed);
}

// Reads a length and up to `keep` of its bytes; the rest of the stored
// string is skipped so it is never taken for the following fields.
// Answers false when the length is missing; `complete` tells whether all
// stored bytes came.
bool ReadPrefixed(RecordStream& s, int32_t keep, std::string& out, bool& complete,
                  int16_t& stored) {
  out.clear();
  complete = false;
  if (ReadLittleEndian<int16_t>(s, stored) != kDone) return false;
  if (stored < 0) return true;
  int32_t n = std::min<int32_t>(stored, std::max<int32_t>(keep, 0));
  out.resize(n);
  int32_t got = 0;
  while (got < n) {
    int32_t r = ReadBytes(s, out.data() + got, n - got);
    if (r <= 0) break;
    got += r;
  }
  if (got < n) {
    out.clear();
    return true;
  }
  complete = SkipBytes(s, stored - n) == stored - n;
  if (!complete) out.clear();
  return true;
}
}  // namespace

Status WriteU8(RecordStream& s, uint8_t value) {
  return WriteLittleEndian<uint8_t>(s, value);
}
Status WriteI16(RecordStream& s, int16_t value) {
  return WriteLittleEndian<int16_t>(s, value);
}
Status WriteU16(RecordStream& s, uint16_t value) {
  return WriteLittleEndian<uint16_t>(s, value);
}
Status WriteI32(RecordStream& s, int32_t value) {
  return WriteLittleEndian<int32_t>(s, value);
}
Status ReadU8(RecordStream& s, uint8_t& value) {
  return ReadLittleEndian<uint8_t>(s, value);
}
Status ReadI16(RecordStream& s, int16_t& value) {
  return ReadLittleEndian<int16_t>(s, value);
}
Status ReadU16(RecordStream& s, uint16_t& value) {
  return ReadLittleEndian<uint16_t>(s, value);
}
Status ReadI32(RecordStream& s, int32_t& value) {
  return ReadLittleEndian<int32_t>(s, value);
}

Status WriteString(RecordStream& s, std::string_view text) {
  return WritePrefixed(s, text, [](uint8_t*, size_t) {});
}

Status ReadStringInto(RecordStream& s, std::string& out, int32_t capacity) {
  std::string text;
  bool complete = false;
  int16_t stored = 0;
  // A string longer than the field is refused whole, not cut.
  if (!ReadPrefixed(s, capacity - 1, text, complete, stored)) {
    out.clear();
    return kFailed;
  }
  // With capacity 200, a stored length of 199 is accepted and 200 refused. A refused long string
  // has already been read past, so the stream stands at the next field.
  if (stored < 0 || stored > capacity - 1 || !complete) {
    out.clear();
    return kFailed;
  }
  out = std::move(text);
  return kDone;
}

// The lenient reader: a missing or negative length and a cut string give an empty text, and a long
// one is shortened to maxSize - 1 characters.
std::string ReadString(RecordStream& s, int32_t maxSize) {
  std::string text;
  bool complete = false;
  int16_t stored = 0;
  ReadPrefixed(s, maxSize - 1, text, complete, stored);
  return text;
}

Status WriteXorString(RecordStream& s, std::string_view text, std::string_view key) {
  // The readers pass their key through KeyText too; both sides must use the same form.
  key = KeyText(key);
  return WritePrefixed(s, text, [&](uint8_t* data, size_t n) { RollingXor(data, n, key); });
}

// nullopt means only that the length was missing; a negative length or a cut string gives an empty
// text.
std::optional<std::string> ReadXorString(RecordStream& s, int32_t maxSize, std::string_view key) {
  std::string text;
  bool complete = false;
  int16_t stored = 0;
  if (!ReadPrefixed(s, maxSize - 1, text, complete, stored)) return std::nullopt;
  RollingXor(reinterpret_cast<uint8_t*>(text.data()), text.size(), KeyText(key));
  return text;
}

Status WriteShiftString(RecordStream& s, std::string_view text, std::string_view key) {
  return WritePrefixed(s, text, [&](uint8_t* data, size_t n) { ShiftEncode(data, data, n, key); });
}

Status ReadShiftStringInto(RecordStream& s, std::string& out, int32_t capacity,
                           std::string_view key) {
  bool complete = false;
  int16_t stored = 0;
  // Refuses a missing, negative or cut string, but a long one is shortened to capacity - 1, where
  // ReadStringInto would refuse it.
  if (!ReadPrefixed(s, capacity - 1, out, complete, stored) || stored < 0 || !complete) {
    out.clear();
    return kFailed;
  }
  ShiftDecode(reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(out.data()),
              out.size(), key);
  return kDone;
}

std::optional<std::string> ReadShiftString(RecordStream& s, int32_t maxSize, std::string_view key) {
  std::string text;
  bool complete = false;
  int16_t stored = 0;
  if (!ReadPrefixed(s, maxSize - 1, text, complete, stored)) return std::nullopt;
  ShiftDecode(reinterpret_cast<uint8_t*>(text.data()),
              reinterpret_cast<const uint8_t*>(text.data()), text.size(), key);
  return text;
}

// Written bare, without a length; the reader must know the text to know how many bytes to take.
int32_t WriteSignature(RecordStream& s, std::string_view text) {
  return WriteBytes(s, text.data(), static_cast<int32_t>(text.size()));
}

// Compares by length, so zero bytes in a signature count too. The bytes are used up even when they
// differ.
Status ExpectSignature(RecordStream& s, std::string_view text) {
  std::string got(text.size(), '\0');
  int32_t n = 0;
  while (n < static_cast<int32_t>(text.size())) {
    int32_t r = ReadBytes(s, got.data() + n, static_cast<int32_t>(text.size()) - n);
    if (r <= 0) break;
    n += r;
  }
  return DoneIf(n == static_cast<int32_t>(text.size()) && got == text);
}

// Borrows data, which must outlive the stream. A negative size gives an empty stream.
MemStream OpenMemStream(const void* data, int32_t size) {
  return MemStream{static_cast<const uint8_t*>(data), std::max<int32_t>(size, 0), 0};
}

int32_t MemRead(MemStream& s, void* destination, int32_t count) {
  // All or nothing, unlike ReadBytes: with 3 bytes left, a request for 4 answers 0 and moves
  // nothing. Comparing with the remainder avoids an overflow of position + count.
  if (count < 0 || count > s.size - s.position) return 0;
  if (count > 0) std::memcpy(destination, s.data + s.position, count);
  s.position += count;
  return count;
}

Status MemExpectSignature(MemStream& s, std::string_view text) {
  int32_t n = static_cast<int32_t>(text.size());
  if (n > s.size - s.position) return kFailed;
  bool equal = std::memcmp(s.data + s.position, text.data(), n) == 0;
  // Moves on even when the bytes differ; a block that is too short has returned above with
  // position unchanged.
  s.position += n;
  return DoneIf(equal);
}

std::optional<std::string> MemReadXorString(MemStream& s, int32_t maxSize, std::string_view key) {
  uint8_t prefix[2];
  if (MemRead(s, prefix, 2) != 2) return std::nullopt;
  int16_t stored = static_cast<int16_t>(prefix[0] | (prefix[1] << 8));
  if (stored < 0) return std::string();
  int32_t n = std::min<int32_t>(stored, std::max<int32_t>(maxSize - 1, 0));
  std::string text(n, '\0');
  if (MemRead(s, text.data(), n) != n) return std::string();
  // The tail of an over-long string is not the next field.
  if (stored - n > s.size - s.position) {
    // Moves to the end, so later reads fail instead of starting inside the cut string.
    s.position = s.size;
    return std::string();
  }
  s.position += stored - n;
  RollingXor(reinterpret_cast<uint8_t*>(text.data()), text.size(), KeyText(key));
  return text;
}

Status ReplaceFileWithText(const std::string& path, std::string_view text) {
  if (!EnsureParentDirectory(path)) return kFailed;
  ReplacementFile file;
  if (OpenReplacementFile(path, file) != kDone) return kFailed;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(file.fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int why = errno != 0 ? errno : EIO;
      AbandonReplacementFile(file);
      errno = why;
      return kFailed;
    }
    written += static_cast<std::size_t>(n);
  }
  return CommitReplacementFile(file);
}

}  // namespace orvine
