// The program home of a benchmark that drives the main window: a fresh
// folder as the program's home, with the advertising module and its
// pictures linked in from beside the benchmark, so the window starts as it
// does for a user.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/program_files.h"
#include "support/temp_dir.h"

namespace orvine::bench {

// Makes `home` the program's home; answers the folder this benchmark runs from.
inline std::filesystem::path UseWindowHome(const test::TempDir& home) {
  setenv(kProgramHomeVariable, home.path().c_str(), 1);
  std::error_code ec;
  const auto built = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(built, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("libadvert") || name.starts_with("ad468x60"))
      std::filesystem::create_symlink(entry.path(), home.path() / name, ec);
  }
  return built;
}

}  // namespace orvine::bench
