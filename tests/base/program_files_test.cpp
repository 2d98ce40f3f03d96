/*
 * Checks how the program finds the folders for its files and how it makes missing ones. Some tests
 * use the real executable, environment and file system, while the large table hands
 * ResolveProgramPlaces a made-up environment whose file checks are answered from lists, so none of
 * its paths need exist. Environment variables and the current directory belong to the whole
 * process: the tests that change them put them back before they end, and must not run in parallel
 * threads of one process.
 */
#include "base/program_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvine {
namespace {

// Sets or clears ORVINE_HOME for one test and puts the old value back.
class ProgramHome {
 public:
  // The old value is copied before the change, because setenv and unsetenv may invalidate the
  // pointer from getenv. A null value clears the variable, while "" leaves it set but empty; the
  // tests need both.
  explicit ProgramHome(const char* value) {
    if (const char* old = std::getenv(kProgramHomeVariable)) old_ = old;
    if (value != nullptr)
      ::setenv(kProgramHomeVariable, value, 1);
    else
      ::unsetenv(kProgramHomeVariable);
  }
  // Guards nest: the one made last is destroyed first and brings back what the one before it had
  // set, so the value from before the test returns last.
  ~ProgramHome() {
    if (old_)
      ::setenv(kProgramHomeVariable, old_->c_str(), 1);
    else
      ::unsetenv(kProgramHomeVariable);
  }

 private:
  // No value means the variable was not set, which differs from set to "": the destructor must
  // then remove it, not set it to empty text.
  std::optional<std::string> old_;
};

TEST(ProgramFiles, DirectoryOfPath) {
  struct Case {
    std::string_view path, directory;
  };
  // The last slash and what follows it are cut off, except that the root keeps its slash. A path
  // without a slash comes back whole, so "orvine" gives "orvine", not "." or "".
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
  // /proc/self/exe links to the running binary, here the test program, so the expected folder is
  // right wherever the build puts it.
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(ExecutablePath(), exe.string());
  EXPECT_EQ(ModuleDirectory(), exe.parent_path().string());
  EXPECT_EQ(ModuleFilePath("orvine.dat"), (exe.parent_path() / "orvine.dat").string());
  // This lies on top of the first guard: a variable that is set but empty must act like one that
  // is not set.
  ProgramHome empty("");
  EXPECT_EQ(ModuleDirectory(), exe.parent_path().string());
}

TEST(ProgramFiles, HomeVariableNamesAnotherDirectory) {
  struct Case {
    const char* home;
    std::string_view name, directory, path;
  };
  // A trailing slash on the variable is dropped before the name is joined, so "/srv/orvine/" and
  // "x.dat" meet at one slash. Backslashes separate directories in the name too, and an empty name
  // leaves the folder with a slash at its end.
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
    // Made inside the loop, so each case's value is undone before the next one is set.
    ProgramHome home(c.home);
    EXPECT_EQ(ModuleDirectory(), c.directory) << c.home;
    EXPECT_EQ(ModuleFilePath(c.name), c.path) << c.home << " " << c.name;
  }
}

// The places of the program's files, decided from a made-up environment:
// the paths that exist and the folders that may be written are listed.
struct PlacesCase {
  const char* what;
  ProgramEnvironment env;
  // Absolute paths without a trailing slash. A path not listed does not exist, or cannot be
  // written, for that case.
  std::vector<std::string> files, directories, writable;
  ProgramPlaces::Kind kind;
  const char *shipped, *module, *config, *data, *projects;
};

// The defaults describe a user with a home folder and no XDG settings. The three file checks are
// not set here; the loop over the cases adds them from its lists before the environment is used.
ProgramEnvironment Env(std::string exe, std::string programHome = {}, std::string home = "/home/u",
                       std::string configHome = {}, std::string dataHome = {},
                       std::string documents = {}) {
  ProgramEnvironment env;
  env.executablePath = std::move(exe);
  env.programHome = std::move(programHome);
  env.home = std::move(home);
  env.configHome = std::move(configHome);
  env.dataHome = std::move(dataHome);
  env.documentsDir = std::move(documents);
  env.markerFile = "engines.dat";
  return env;
}

// ORVINE_HOME settles everything. Without it, the marker file beside the executable means a build
// tree, and a share/orvine folder under the prefix means an installation; with neither, the build
// tree is assumed. The user's folders lie beside the executable only in a build tree that can be
// written, so a writable bin folder of an installation changes nothing.
TEST(ProgramFiles, PlacesFollowHowTheProgramWasFound) {
  // The installed cases name bin, share and lib; a build configured with
  // other install folders finds its files there instead.
  if (std::string_view(ORVINE_TEST_INSTALL_DIRS) != "bin:share:lib")
    GTEST_SKIP() << "install folders " << ORVINE_TEST_INSTALL_DIRS;
  using K = ProgramPlaces::Kind;
  std::vector<PlacesCase> cases = {
      {"ORVINE_HOME holds every file, whatever else there is",
       Env("/usr/bin/orvine", "/srv/o/", "/home/u", "/cfg", "/dat", "/docs"),
       {"/usr/bin/engines.dat"},
       {"/usr/share/orvine"},
       {"/usr/bin"},
       K::kProgramHome,
       "/srv/o",
       "/srv/o",
       "/srv/o",
       "/srv/o",
       "/srv/o"},
      {"a writable build tree keeps everything beside the executable",
       Env("/src/build/bin/orvine"),
       {"/src/build/bin/engines.dat"},
       {},
       {"/src/build/bin"},
       K::kBuildTree,
       "/src/build/bin",
       "/src/build/bin",
       "/src/build/bin",
       "/src/build/bin",
       "/src/build/bin"},
      {"a read-only build tree: shipped files there, the user's in the XDG folders",
       Env("/mnt/cd/orvine"),
       {"/mnt/cd/engines.dat"},
       {},
       {},
       K::kBuildTree,
       "/mnt/cd",
       "/mnt/cd",
       "/home/u/.config/orvine",
       "/home/u/.local/share/orvine",
       "/home/u/Documents/Orvine"},
      {"installed under /usr",
       Env("/usr/bin/orvine", "", "/home/u", "/home/u/cfg", "/home/u/dat", "/home/u/Dokumente"),
       {},
       {"/usr/share/orvine"},
       {},
       K::kInstalled,
       "/usr/share/orvine",
       "/usr/lib/orvine",
       "/home/u/cfg/orvine",
       "/home/u/dat/orvine",
       "/home/u/Dokumente/Orvine"},
      {"installed under any prefix, even a writable one (a user's catalogue "
       "in the data folder does not change the places)",
       Env("/opt/x/bin/orvine", "", "/root"),
       {"/root/.local/share/orvine/engines.dat"},
       {"/opt/x/share/orvine"},
       {"/opt/x/bin", "/opt/x/share/orvine"},
       K::kInstalled,
       "/opt/x/share/orvine",
       "/opt/x/lib/orvine",
       "/root/.config/orvine",
       "/root/.local/share/orvine",
       "/root/Documents/Orvine"},
      {"empty and relative XDG variables count as unset",
       Env("/usr/bin/orvine", "", "/home/u/", "", "rel/data", "Documents"),
       {},
       {"/usr/share/orvine"},
       {},
       K::kInstalled,
       "/usr/share/orvine",
       "/usr/lib/orvine",
       "/home/u/.config/orvine",
       "/home/u/.local/share/orvine",
       "/home/u/Documents/Orvine"},
      {"XDG folders with a trailing slash",
       Env("/usr/bin/orvine", "", "/home/u", "/c/", "/d//", "/docs/"),
       {},
       {"/usr/share/orvine"},
       {},
       K::kInstalled,
       "/usr/share/orvine",
       "/usr/lib/orvine",
       "/c/orvine",
       "/d/orvine",
       "/docs/Orvine"},
      {"an executable outside a bin folder finds the prefix above it",
       Env("/opt/y/libexec/orvine"),
       {},
       {"/opt/y/share/orvine"},
       {},
       K::kInstalled,
       "/opt/y/share/orvine",
       "/opt/y/lib/orvine",
       "/home/u/.config/orvine",
       "/home/u/.local/share/orvine",
       "/home/u/Documents/Orvine"},
      {"no catalogue anywhere: every file looked for beside the executable",
       Env("/tmp/lone/orvine"),
       {},
       {},
       {"/tmp/lone"},
       K::kBuildTree,
       "/tmp/lone",
       "/tmp/lone",
       "/tmp/lone",
       "/tmp/lone",
       "/tmp/lone"},
  };
  // Not const, because each case's environment still receives its file checks here.
  for (PlacesCase& c : cases) {
    auto in = [](const std::vector<std::string>& list) {
      // The list is captured by value, so the returned check owns its copy. Paths are compared as
      // plain text: asking for "/usr//share/orvine" would not match "/usr/share/orvine".
      return [list](const std::string& p) {
        return std::find(list.begin(), list.end(), p) != list.end();
      };
    };
    c.env.isFile = in(c.files);
    c.env.isDirectory = in(c.directories);
    c.env.isWritableDirectory = in(c.writable);
    ProgramPlaces p = ResolveProgramPlaces(c.env);
    EXPECT_EQ(p.kind, c.kind) << c.what;
    EXPECT_EQ(p.shippedDir, c.shipped) << c.what;
    EXPECT_EQ(p.moduleDir, c.module) << c.what;
    EXPECT_EQ(p.configDir, c.config) << c.what;
    EXPECT_EQ(p.dataDir, c.data) << c.what;
    EXPECT_EQ(p.projectsDir, c.projects) << c.what;
  }
}

// The real environment: HOME and the XDG variables as the process sees
// them, the documents folder from the desktop's user-dirs.dirs.
class ScopedVariable {
 public:
  // Only the pointer to the name is kept, so the name must outlive the guard; the string literals
  // used here do.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ProgramFiles, CurrentEnvironmentReadsTheDesktopsFolders) {
  // Declared before the guards, so it is destroyed after them and HOME no longer points into it by
  // then.
  test::TempDir dir;
  const std::string home = dir.path().string();
  std::filesystem::create_directories(dir.path() / "cfg");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read. The desktop line comes first to show that the right key is picked, and $HOME must be
  // replaced by the value set below.
  std::ofstream(dir.path() / "cfg" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
      << "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n";
  ScopedVariable h("HOME", home.c_str());
  // setenv copies the text, so the temporary string may end with this statement.
  ScopedVariable c("XDG_CONFIG_HOME", (home + "/cfg").c_str());
  ScopedVariable d("XDG_DATA_HOME", nullptr);
  ScopedVariable docs("XDG_DOCUMENTS_DIR", nullptr);
  ProgramEnvironment env = CurrentProgramEnvironment();
  EXPECT_EQ(env.home, home);
  EXPECT_EQ(env.documentsDir, home + "/Papiere");
  // An unset variable is reported as empty; the default below the home folder is filled in later,
  // by ResolveProgramPlaces.
  EXPECT_EQ(env.dataHome, "");
  {
    // The variable wins over user-dirs.dirs, which still names Papiere. The block ends this guard
    // before the next check.
    ScopedVariable given("XDG_DOCUMENTS_DIR", "/elsewhere");
    EXPECT_EQ(CurrentProgramEnvironment().documentsDir, "/elsewhere");
  }
  // Without HOME the account's home directory stands in.
  ScopedVariable none("HOME", nullptr);
  // The account's home differs between machines, so only its being an absolute path is checked.
  EXPECT_TRUE(CurrentProgramEnvironment().home.starts_with("/"));
}

TEST(ProgramFiles, EnsureDirectoryMakesTheMissingParents) {
  test::TempDir dir;
  const std::string deep = (dir.path() / "a" / "b" / "c").string();
  EXPECT_TRUE(EnsureDirectory(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(EnsureDirectory(deep));  // already there
  // No group bit may be set: 0700 passes, while 0750 leaves 0050 and fails.
  EXPECT_EQ(std::filesystem::status(deep).permissions() & std::filesystem::perms::group_all,
            std::filesystem::perms::none);
  // The last part of the path is taken for a file name, so only x has to be made.
  EXPECT_TRUE(EnsureParentDirectory((dir.path() / "x" / "file.dat").string()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "x"));
  std::ofstream(dir.path() / "plain") << "x";
  // A path that exists is not enough, it must be a directory; nor can a folder be made below a
  // plain file.
  EXPECT_FALSE(EnsureDirectory((dir.path() / "plain").string()));
  EXPECT_FALSE(EnsureDirectory((dir.path() / "plain" / "sub").string()));
}

// A bare file name (orvine-cli engines learn --write defs.txt) has the
// current directory for its parent: nothing is made in its name, whether
// the file is there or not.
TEST(ProgramFiles, TheParentOfABareFileNameIsTheCurrentDirectory) {
  test::TempDir dir;
  // Saved first, since relative names resolve against the current directory of the whole process.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const bool missing = EnsureParentDirectory("defs.txt");
  // Looked up before there.txt is written, while the folder should still be empty; a directory
  // made under the file's name would show here.
  const bool madeFolder = std::filesystem::exists(dir.path() / "defs.txt");
  // With a plain file of that name present, treating the name itself as the folder would fail, as
  // EnsureDirectory does on "plain" above.
  std::ofstream(dir.path() / "there.txt") << "x";
  const bool there = EnsureParentDirectory("there.txt");
  // The process leaves the temporary folder before dir is destroyed, and the results kept above
  // are checked afterwards.
  std::filesystem::current_path(was);
  EXPECT_TRUE(missing);
  EXPECT_FALSE(madeFolder);
  EXPECT_TRUE(there);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "there.txt"));
}

}  // namespace
}  // namespace orvine
