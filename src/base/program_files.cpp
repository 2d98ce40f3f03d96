#include "base/program_files.h"

#include <unistd.h>
#include <cstdlib>
#include <vector>

namespace orvine {

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string DirectoryOfPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string ModuleDirectory() {
  const char* home = std::getenv(kProgramHomeVariable);
  if (home != nullptr && *home != '\0') {
    std::string dir(home);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  return DirectoryOfPath(ExecutablePath());
}

std::string ModuleFilePath(std::string_view name) {
  std::size_t cut = name.find_last_of("/\\");
  std::string_view file = cut == std::string_view::npos ? name : name.substr(cut + 1);
  std::string dir = ModuleDirectory();
  if (dir.empty()) return std::string(file);
  if (dir.back() != '/') dir.push_back('/');
  dir.append(file);
  return dir;
}

}  // namespace orvine
