// Binary record streams: every file of the program (catalogue, project,
// preferences, stored pages) is a signature followed by a fixed sequence of
// little-endian fields and length-prefixed strings, read and written through
// one buffered stream. MemStream reads the same forms out of a block that is
// already in memory (a downloaded update description, a picture).
//
// A RecordStream sits on a StreamDevice, so the readers and writers work the
// same on a file, on memory, or on a test device that fails on purpose.
// Files opened for writing are written beside their target and only replace
// it when every byte reached the disk (see CloseRecordStream).
//
// The answers follow one convention. An operation that reads into or writes
// from its arguments answers a Status (kDone or kFailed). A writer may go on
// after a field failed: the stream remembers the failure, takes nothing
// more, and CloseRecordStream reports it, so the answers of single field
// writes may be dropped (cast to void). A reader may drop a field's answer where a
// missing field keeps the value it held (an older, shorter file). A read
// that hands out its value answers it (std::string, or std::optional where
// "nothing there" differs from an empty text). The whole-file readers and
// writers above this (catalogue, project, preferences, update description)
// answer a [[nodiscard]] Status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace orvine {

// Transfer buffer of every stream the program opens.
inline constexpr int32_t kRecordBufferSize = 10000;
// A prefixed string's length is a signed 16-bit value.
inline constexpr int32_t kMaxStoredStringLength = 32767;

// Where a stream's bytes come from or go to.
class StreamDevice {
 public:
  virtual ~StreamDevice() = default;
  // Bytes delivered into dst (0 at the end), or a negative value on an error.
  virtual long Read(uint8_t* dst, size_t count) = 0;
  // Takes all count bytes; false on any failure.
  virtual bool Write(const uint8_t* src, size_t count) = 0;
  // Ends the device. For a written file: true only when every byte is stored
  // for good (flushed, synced, closed and in place under its name).
  virtual bool Commit() { return true; }
  // Ends a written file that will not be completed: whatever it replaces
  // stays as it was.
  virtual void Abandon() {}
};

// Reads an existing file.
std::unique_ptr<StreamDevice> OpenFileForReading(const std::string& path);
// Writes a new file that replaces `path` only on a successful Commit: the
// bytes go to a temporary file in the same directory, which is flushed,
// synced and renamed over the target. An existing target keeps its
// permission bits; a new file gets the usual ones (0666 less the umask).
// A target that is no regular file (a device, a pipe) is written directly.
std::unique_ptr<StreamDevice> OpenFileForReplacing(const std::string& path);

// Files a killed save or download leaves behind: the replacements of
// OpenReplacementFile (".orvine-NAME.xxxxxxxx.tmp", eight lower-case letters
// or digits), and the downloads that earlier versions of the engine update
// made beside the catalogue (kUpdateDownloadPrefix and six letters or
// digits); the update now downloads into a replacement too. Every name
// carries the program's mark, so the clean-up never takes another
// program's temporary file for one of ours.
inline constexpr std::string_view kTemporaryPrefix = ".orvine-";
inline constexpr std::string_view kUpdateDownloadPrefix = ".orvine-update-";
// The bytes a replacement's name has beyond the target's name: a file name
// longer than the directory's limit less these cannot be saved.
inline constexpr std::size_t kReplacementNameOverhead = kTemporaryPrefix.size() + 1 + 8 + 4;
bool IsOurTemporaryName(std::string_view name);
// Older than this, no save of ours is still writing one.
inline constexpr long kStaleTemporaryAgeSeconds = 3600;
// Removes the regular files of ours (IsOurTemporaryName, owned by this user)
// in directory whose last change is at least kStaleTemporaryAgeSeconds old;
// sub-directories and links are left alone. Answers how many went. Called
// for the target's directory by every save (OpenReplacementFile) and for
// the program's folders at start-up. errno is left as it was.
int RemoveStaleTemporaryFiles(const std::string& directory);

// The file a replacement of `path` is written into, for writers that need a
// path rather than a stream (a download): with `direct` false, a new empty
// file beside the target (links followed) that CommitReplacementFile puts
// in place once it is complete, or AbandonReplacementFile removes; with
// `direct` true, the target itself (a device or a pipe). `fd` is open for
// writing. kFailed with errno set when nothing can be written (a directory,
// a read-only file).
struct ReplacementFile {
  std::string target;
  std::string writePath;
  int fd = -1;
  bool direct = false;
  // Set by CommitReplacementFile when writePath no longer named the file
  // written through fd (another user's link or file put there meanwhile):
  // nothing was renamed.
  bool swapped = false;
};
[[nodiscard]] Status OpenReplacementFile(const std::string& path, ReplacementFile& out);
// Puts a complete replacement in place: the file is synced (through fd, or
// opened again by name when fd was closed) and renamed over the target, and
// the directory synced; only while writePath still names the file written
// through fd (otherwise kFailed with `swapped` set and errno EEXIST). kFailed when any of it fails;
// the written file is then removed and the target stays as it was (errno tells why). A direct
// target is only closed. kUnsynced leaves out both syncs: for a download
// that can be fetched again, where the rename alone keeps a failed transfer
// from replacing the earlier file and syncing would double its time.
enum class ReplacementSync { kSynced, kUnsynced };
[[nodiscard]] Status CommitReplacementFile(ReplacementFile& file,
                                           ReplacementSync sync = ReplacementSync::kSynced);
// Gives a replacement up: fd closed, the written file removed (a direct
// target is left as written). errno is left as it was.
void AbandonReplacementFile(ReplacementFile& file);
// Small text files (the engines' books, settings, the user's definitions):
// text put in place of the file at path once it is all written, the folder
// made when needed; a write cut short leaves the previous file (errno tells
// why).
[[nodiscard]] Status ReplaceFileWithText(const std::string& path, std::string_view text);

// An in-memory device: reads from the bytes it holds, writes append to them.
class MemoryDevice : public StreamDevice {
 public:
  MemoryDevice() = default;
  explicit MemoryDevice(std::string bytes) : bytes_(std::move(bytes)) {}
  long Read(uint8_t* dst, size_t count) override;
  bool Write(const uint8_t* src, size_t count) override;
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t read_position_ = 0;
};

// Appends every write to a string the caller keeps (bytes written through
// a stream that is gone).
class StringSink : public StreamDevice {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  long Read(uint8_t*, size_t) override { return -1; }
  bool Write(const uint8_t* src, size_t count) override {
    out_.append(reinterpret_cast<const char*>(src), count);
    return true;
  }

 private:
  std::string& out_;
};

struct RecordStream {
  std::unique_ptr<uint8_t[]> buffer;
  int32_t bufferSize = kRecordBufferSize;
  int32_t filled = 0;    // reading: valid bytes in the buffer
  int32_t position = 0;  // reading: next byte to hand out; writing: bytes waiting
  bool writing = false;
  std::unique_ptr<StreamDevice> file;
  bool failed = false;  // a write to the device failed; the stream takes nothing more
};

// A file stream: reading opens the file as it is; writing prepares a
// replacement of it (OpenFileForReplacing). None when the file cannot be opened.
std::unique_ptr<RecordStream> OpenRecordStream(const std::string& path, bool writing);
// A stream on any device (tests, memory).
std::unique_ptr<RecordStream> OpenRecordStream(std::unique_ptr<StreamDevice> device, bool writing);

// Writes what waits in the buffer and ends the device. Answers 1 when every
// byte written through the stream is stored (always kDone for a reader and
// for none), else kFailed; a failed written file leaves its target untouched.
Status CloseRecordStream(std::unique_ptr<RecordStream> stream);
// Ends a writer without completing it: its target stays as it was.
void AbandonRecordStream(std::unique_ptr<RecordStream> stream);

// Bytes taken into the stream (all of them; 0 once a write has failed).
int32_t WriteBytes(RecordStream& stream, const void* bytes, int32_t count);
// Bytes delivered, 0 at the end of the file, negative on a read error. On a
// writer nothing happens and the answer is count. At most bufferSize per call.
int32_t ReadBytes(RecordStream& stream, void* destination, int32_t count);
// Reads and drops up to count bytes; answers how many were dropped.
int32_t SkipBytes(RecordStream& stream, int32_t count);
// True when a reader has no byte left (at the end of its file, or after a
// read error); false for a writer.
bool AtEndOfStream(RecordStream& stream);

// Fixed fields. The reads change `value` only when all its bytes came, so a
// field behind the end of a file keeps what it held.
Status WriteU8(RecordStream& stream, uint8_t value);
Status WriteI16(RecordStream& stream, int16_t value);
Status WriteU16(RecordStream& stream, uint16_t value);
Status WriteI32(RecordStream& stream, int32_t value);
Status ReadU8(RecordStream& stream, uint8_t& value);
Status ReadI16(RecordStream& stream, int16_t& value);
Status ReadU16(RecordStream& stream, uint16_t& value);
Status ReadI32(RecordStream& stream, int32_t& value);

// Prefixed strings: a signed 16-bit length, then the bytes, no terminator.
// A text longer than 32767 bytes is stored cut to 32767 and answers kFailed.
Status WriteString(RecordStream& stream, std::string_view text);
// kDone when a whole string of at most capacity - 1 bytes was read into out.
// A longer stored string gives "" and kFailed, and its bytes are skipped.
Status ReadStringInto(RecordStream& stream, std::string& out, int32_t capacity);
// At most maxSize - 1 characters are kept; the rest of a longer string is
// skipped. "" when the length or the bytes are missing or the length is negative.
std::string ReadString(RecordStream& stream, int32_t maxSize);

// The same prefixed form with the text bytes enciphered by RollingXor.
Status WriteXorString(RecordStream& stream, std::string_view text, std::string_view key);
// None when not even the length could be read; "" when the bytes are missing.
std::optional<std::string> ReadXorString(RecordStream& stream, int32_t maxSize,
                                         std::string_view key);

// The same prefixed form with the text bytes rotated by ShiftEncode.
Status WriteShiftString(RecordStream& stream, std::string_view text, std::string_view key);
// Keeps at most capacity - 1 characters (the rest is skipped); kFailed and
// "" when the length or the bytes are missing.
Status ReadShiftStringInto(RecordStream& stream, std::string& out, int32_t capacity,
                           std::string_view key);
std::optional<std::string> ReadShiftString(RecordStream& stream, int32_t maxSize,
                                           std::string_view key);

// The bytes of the text, no prefix or terminator; answers the bytes taken.
int32_t WriteSignature(RecordStream& stream, std::string_view text);
// kDone when the next bytes equal the text; they are consumed in any case.
[[nodiscard]] Status ExpectSignature(RecordStream& stream, std::string_view text);

// The bytes write(stream) puts through a writer, once it is closed; and a
// reader over bytes. For record forms built or parsed in memory.
template <typename Fn>
std::string WriteToString(Fn write) {
  std::string bytes;
  auto stream = OpenRecordStream(std::make_unique<StringSink>(bytes), true);
  write(*stream);
  (void)CloseRecordStream(std::move(stream));  // a string takes every byte
  return bytes;
}
inline std::unique_ptr<RecordStream> ReadFromString(std::string bytes) {
  return OpenRecordStream(std::make_unique<MemoryDevice>(std::move(bytes)), false);
}

// A read-only cursor over a block the caller keeps alive.
struct MemStream {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t position = 0;
};

MemStream OpenMemStream(const void* data, int32_t size);
// count, or 0 (nothing consumed) when fewer than count bytes remain.
int32_t MemRead(MemStream& stream, void* destination, int32_t count);
[[nodiscard]] Status MemExpectSignature(MemStream& stream, std::string_view text);
std::optional<std::string> MemReadXorString(MemStream& stream, int32_t maxSize,
                                            std::string_view key);
inline int32_t MemPosition(const MemStream& stream) {
  return stream.position;
}

}  // namespace orvine
