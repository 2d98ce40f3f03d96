#include "search/stored_pages.h"

#include "base/program_files.h"
#include "base/text.h"

namespace orvine {

int StoredPageDirectory(std::string& path, int capacity) {
  path = CurrentProgramPlaces().dataDir;
  // A path that would be cut names some other place: rather no file at all.
  std::string_view separator = !path.empty() && path.back() == '/' ? "" : "/";
  if (!AppendBounded(path, separator, capacity) ||
      !AppendBounded(path, kStoredPageDirectoryName, capacity)) {
    path.clear();
    return 0;
  }
  return 1;
}

bool IsUsableStem(const std::string& stem) {
  return stem.find('/') == std::string::npos && stem.find("..") == std::string::npos;
}

int StoredPagePath(std::string& path, const SearchEngine& engine, int number) {
  if (!IsUsableStem(engine.file) || !StoredPageDirectory(path, kStoredPathCapacity) ||
      !AppendBounded(path, "/", kStoredPathCapacity) ||
      !AppendBounded(path, engine.file, kStoredPathCapacity)) {
    path.clear();
    return 0;
  }
  path += std::to_string(number);
  path += kStoredPageExtension;
  return 1;
}

}  // namespace orvine
