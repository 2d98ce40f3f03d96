#include "search/stored_pages.h"

#include <cerrno>
#include <cstdio>

#include "base/file_write.h"
#include "base/program_files.h"
#include "base/text.h"
#include "core/page_encoding.h"

namespace orvine {

Status StoredPageDirectory(std::string& path, int capacity) {
  path = CurrentProgramPlaces().dataDir;
  // A path that would be cut names some other place: rather no file at all.
  std::string_view separator = !path.empty() && path.back() == '/' ? "" : "/";
  if (!AppendBounded(path, separator, capacity) ||
      !AppendBounded(path, kStoredPageDirectoryName, capacity)) {
    path.clear();
    return kFailed;
  }
  return kDone;
}

bool IsUsableStem(const std::string& stem) {
  return stem.find('/') == std::string::npos && stem.find("..") == std::string::npos;
}

Status StoredPagePath(std::string& path, const SearchEngine& engine, int number) {
  if (!IsUsableStem(engine.file) || StoredPageDirectory(path, kStoredPathCapacity) != kDone ||
      !AppendBounded(path, "/", kStoredPathCapacity) ||
      !AppendBounded(path, engine.file, kStoredPathCapacity)) {
    path.clear();
    return kFailed;
  }
  path += std::to_string(number);
  path += kStoredPageExtension;
  return kDone;
}

bool WriteStoredCharset(const std::string& pagePath, std::string_view contentType) {
  const std::string path = pagePath + kStoredCharsetExtension;
  const std::string charset = CharsetOfContentType(contentType);
  if (charset.empty()) return std::remove(path.c_str()) == 0 || errno == ENOENT;
  std::FILE* file = OpenFileForWritingNoFollow(path);
  if (file == nullptr) return false;
  const std::string line = charset + "\n";
  const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  return std::fclose(file) == 0 && written;
}

std::string ReadStoredCharset(const std::string& pagePath) {
  const std::string path = pagePath + kStoredCharsetExtension;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  // A label is a short word; the first line is all there is to it.
  char line[256];
  std::string charset;
  // fgets keeps the newline, which Trim removes below; an empty file leaves charset empty.
  if (std::fgets(line, sizeof line, file) != nullptr) charset = line;
  std::fclose(file);
  Trim(charset);
  return charset;
}

std::string ContentTypeWithCharset(std::string_view charset) {
  if (charset.empty()) return {};
  return "text/html; charset=" + std::string(charset);
}

}  // namespace orvine
