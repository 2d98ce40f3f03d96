#include "base/program_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace orvine {
namespace {

// Sets or clears ORVINE_HOME for one test and puts the old value back.
class ProgramHome {
 public:
  explicit ProgramHome(const char* value) {
    if (const char* old = std::getenv(kProgramHomeVariable)) old_ = old;
    if (value != nullptr)
      ::setenv(kProgramHomeVariable, value, 1);
    else
      ::unsetenv(kProgramHomeVariable);
  }
  ~ProgramHome() {
    if (old_)
      ::setenv(kProgramHomeVariable, old_->c_str(), 1);
    else
      ::unsetenv(kProgramHomeVariable);
  }

 private:
  std::optional<std::string> old_;
};

TEST(ProgramFiles, DirectoryOfPath) {
  struct Case {
    std::string_view path, directory;
  };
  static constexpr std::array kCases{
      Case{"/opt/orvine/orvine", "/opt/orvine"},
      Case{"/orvine", "/"},
      Case{"orvine", "orvine"},
      Case{"bin/orvine", "bin"},
      Case{"/", "/"},
      Case{"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(DirectoryOfPath(c.path), c.directory) << c.path;
}

TEST(ProgramFiles, ExecutableDirectoryByDefault) {
  ProgramHome home(nullptr);
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(ExecutablePath(), exe.string());
  EXPECT_EQ(ModuleDirectory(), exe.parent_path().string());
  EXPECT_EQ(ModuleFilePath("orvine.dat"), (exe.parent_path() / "orvine.dat").string());
  ProgramHome empty("");
  EXPECT_EQ(ModuleDirectory(), exe.parent_path().string());
}

TEST(ProgramFiles, HomeVariableNamesAnotherDirectory) {
  struct Case {
    const char* home;
    std::string_view name, directory, path;
  };
  static constexpr std::array kCases{
      Case{"/srv/orvine", "engines.dat", "/srv/orvine", "/srv/orvine/engines.dat"},
      Case{"/srv/orvine/", "x.dat", "/srv/orvine", "/srv/orvine/x.dat"},
      Case{"/", "x.dat", "/", "/x.dat"},
      // Any directory part of the name is ignored.
      Case{"/srv/o", "/etc/passwd", "/srv/o", "/srv/o/passwd"},
      Case{"/srv/o", "../up.dat", "/srv/o", "/srv/o/up.dat"},
      Case{"/srv/o", "C:\\Program Files\\x.hlp", "/srv/o", "/srv/o/x.hlp"},
      Case{"/srv/o", "", "/srv/o", "/srv/o/"},
  };
  for (const Case& c : kCases) {
    ProgramHome home(c.home);
    EXPECT_EQ(ModuleDirectory(), c.directory) << c.home;
    EXPECT_EQ(ModuleFilePath(c.name), c.path) << c.home << " " << c.name;
  }
}

}  // namespace
}  // namespace orvine
