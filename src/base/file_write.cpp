#include "base/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvine {

namespace {

// The stream over fd, which it then owns; fd is closed when no stream can
// be made, keeping the reason in errno.
std::FILE* StreamOver(int fd) {
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int why = errno;
    ::close(fd);
    errno = why;
  }
  return file;
}

}  // namespace

std::FILE* OpenFileForWritingNoFollow(const std::string& path) {
  return StreamOver(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
}

std::FILE* OpenStreamOnCopyOf(int fd) {
  return StreamOver(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

}  // namespace orvine
