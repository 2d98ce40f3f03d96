// Writing where a link may have been planted, and through a caller's descriptor.
#include "base/file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// Binary mode keeps the bytes as they are on disk. A path that cannot be opened gives an empty
// string, the same as an empty file.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FileWrite, ALinkAtTheNameIsRefusedAndItsTargetKept) {
  TempDir dir;
  const std::string target = dir.File("target");
  std::ofstream(target) << "keep";
  const std::string link = dir.File("page.htm");
  std::filesystem::create_symlink(target, link);
  // A call that succeeds need not reset errno, so it is cleared here; otherwise an ELOOP left by
  // earlier work could pass for the one expected below.
  errno = 0;
  EXPECT_EQ(OpenFileForWritingNoFollow(link), nullptr);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(Contents(target), "keep");

  // An ordinary file is created, or emptied when it is there.
  const std::string plain = dir.File("plain");
  // The old text is longer on purpose: opened without truncation, the file would end as "new and
  // longer".
  std::ofstream(plain) << "old and longer";
  std::FILE* file = OpenFileForWritingNoFollow(plain);
  ASSERT_NE(file, nullptr);
  std::fputs("new", file);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(Contents(plain), "new");
}

TEST(FileWrite, AStreamOnACopyLeavesTheCallersDescriptorOpen) {
  TempDir dir;
  const std::string path = dir.File("out");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::FILE* file = OpenStreamOnCopyOf(fd);
  ASSERT_NE(file, nullptr);
  std::fputs("one", file);
  ASSERT_EQ(std::fclose(file), 0);
  // The copy shares its file offset with fd, so "one" leaves the offset at 3 and "two" lands
  // behind it.
  EXPECT_EQ(::write(fd, "two", 3), 3);  // still open
  ::close(fd);
  EXPECT_EQ(Contents(path), "onetwo");
  EXPECT_EQ(OpenStreamOnCopyOf(-1), nullptr);
}

}  // namespace
}  // namespace orvine::test
