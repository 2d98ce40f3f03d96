// Helpers of the tests that read and write records: devices that fail on
// purpose, byte builders and a file-size limit that makes the disk look full.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/record_stream.h"

namespace orvine::test {

// Takes writes until `limit` bytes have gone through, then fails; Commit can
// fail too. Records whether the stream was committed or abandoned.
class FailingDevice : public StreamDevice {
 public:
  struct Log {
    std::string bytes;
    bool committed = false;
    bool abandoned = false;
  };
  FailingDevice(Log& log, size_t limit, bool commitFails = false)
      : log_(log), limit_(limit), commit_fails_(commitFails) {}
  long Read(uint8_t*, size_t) override { return -1; }
  bool Write(const uint8_t* src, size_t count) override {
    if (log_.bytes.size() + count > limit_) return false;
    log_.bytes.append(reinterpret_cast<const char*>(src), count);
    return true;
  }
  bool Commit() override {
    log_.committed = !commit_fails_;
    return !commit_fails_;
  }
  void Abandon() override { log_.abandoned = true; }

 private:
  Log& log_;
  size_t limit_;
  bool commit_fails_;
};

// Hands out its bytes one at a time, as a slow pipe would.
class TrickleDevice : public StreamDevice {
 public:
  explicit TrickleDevice(std::string bytes) : bytes_(std::move(bytes)) {}
  long Read(uint8_t* dst, size_t count) override {
    if (count == 0 || at_ >= bytes_.size()) return 0;
    dst[0] = static_cast<uint8_t>(bytes_[at_++]);
    return 1;
  }
  bool Write(const uint8_t*, size_t) override { return false; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

inline std::unique_ptr<RecordStream> ReaderOver(std::string bytes) {
  return ReadFromString(std::move(bytes));
}

template <typename Fn>
std::string BytesWrittenBy(Fn write) {
  return WriteToString(write);
}

// A prefixed string as stored: 16-bit length, then the bytes.
inline std::string Prefixed(std::string_view text) {
  std::string out;
  out += static_cast<char>(text.size() & 0xff);
  out += static_cast<char>((text.size() >> 8) & 0xff);
  out.append(text);
  return out;
}

inline std::string Le16(int v) {
  return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}

// While alive, files of this process (and of the programs it starts) cannot
// grow beyond `bytes`: writes past it fail with EFBIG, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

}  // namespace orvine::test
