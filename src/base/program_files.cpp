#include "base/program_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#ifndef ORVINE_INSTALL_BINDIR
// These defaults apply when the build defines no value. A relative folder is taken below the
// installation prefix, an absolute one as it stands.
#define ORVINE_INSTALL_BINDIR "bin"
#endif
#ifndef ORVINE_INSTALL_DATADIR
#define ORVINE_INSTALL_DATADIR "share"
#endif
#ifndef ORVINE_INSTALL_LIBDIR
#define ORVINE_INSTALL_LIBDIR "lib"
#endif
#ifndef ORVINE_CATALOGUE_FILE_NAME
#define ORVINE_CATALOGUE_FILE_NAME "orvine-engines.dat"
#endif

namespace orvine {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// A lone "/" is kept, so the root never turns into an empty path.
std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string Join(std::string dir, std::string_view tail) {
  if (dir.empty()) return std::string(tail);
  if (dir.back() != '/') dir.push_back('/');
  dir.append(tail);
  return WithoutTrailingSlashes(std::move(dir));
}

bool IsAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

// The XDG rule: a variable that is unset, empty or not absolute is as good as
// unset, and the folder under the home directory takes its place.
std::string XdgFolder(const std::string& value, const std::string& home,
                      std::string_view fallback) {
  if (IsAbsolute(value)) return WithoutTrailingSlashes(value);
  return Join(home, fallback);
}

// The installation prefix of an executable in dir: dir less the bin folder
// it was installed into; the parent folder when dir does not end in it.
std::string PrefixOf(const std::string& dir) {
  std::string bin = WithoutTrailingSlashes(ORVINE_INSTALL_BINDIR);
  // With an absolute bin folder the prefix is its parent, wherever the executable lies.
  if (IsAbsolute(bin)) return DirectoryOfPath(bin);
  std::string suffix = "/" + bin;
  // "/opt/x/bin" less "/bin" gives "/opt/x". The size test is strict so that "/bin" itself falls
  // through to DirectoryOfPath and yields "/" instead of an empty prefix.
  if (dir.size() > suffix.size() &&
      dir.compare(dir.size() - suffix.size(), suffix.size(), suffix) == 0)
    return dir.substr(0, dir.size() - suffix.size());
  return DirectoryOfPath(dir);
}

std::string InstallFolder(const std::string& prefix, std::string_view configured) {
  std::string folder = WithoutTrailingSlashes(std::string(configured));
  std::string base = IsAbsolute(folder) ? folder : Join(prefix, folder);
  return Join(base, kProgramFolderName);
}

// The documents folder as the desktop's user-dirs.dirs names it: a line
// XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path in quotes. Empty when
// the file or the line is missing.
std::string DocumentsFromUserDirs(const std::string& configHome, const std::string& home) {
  std::ifstream in(Join(configHome, "user-dirs.dirs"));
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    // The key must start the line, so commented or indented lines are passed over; the first line
    // that matches decides.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::size_t end = line.rfind('"');
    // If the opening quote is the sole one, rfind finds it at key.size() - 1, and the line counts
    // as having no value.
    if (end == std::string::npos || end < key.size()) return {};
    std::string value = line.substr(key.size(), end - key.size());
    // The slash after $HOME stays in the remainder: "$HOME/Docs" with home "/home/u" gives
    // "/home/u/Docs".
    if (value.compare(0, 5, "$HOME") == 0) return home + value.substr(5);
    return IsAbsolute(value) ? value : std::string();
  }
  return {};
}

bool StatIs(const std::string& path, mode_t type) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder; a failed stat counts as
  // a no.
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink cuts a long path without an error and adds no terminator. A result that fills the
    // buffer may be incomplete, so 256 bytes read into 256 lead to another try with 512.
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

std::string JoinFileName(std::string dir, std::string_view name) {
  // Folder parts of name are dropped, with either kind of slash: "a\b/c.dat" becomes "c.dat"
  // before it is joined to dir.
  std::size_t cut = name.find_last_of("/\\");
  std::string_view file = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (dir.empty()) return std::string(file);
  if (dir.back() != '/') dir.push_back('/');
  dir.append(file);
  return dir;
}

ProgramPlaces ResolveProgramPlaces(const ProgramEnvironment& env) {
  ProgramPlaces p;
  if (!env.programHome.empty()) {
    p.kind = ProgramPlaces::kProgramHome;
    std::string dir = WithoutTrailingSlashes(env.programHome);
    p.shippedDir = p.moduleDir = p.configDir = p.dataDir = p.projectsDir = dir;
    return p;
  }
  const std::string exeDir = DirectoryOfPath(env.executablePath);
  const std::string home = WithoutTrailingSlashes(env.home);
  // Shared by the build-tree and installed cases. It sets the three folders that are written to
  // and leaves shippedDir and moduleDir to the caller.
  auto userFolders = [&] {
    p.configDir = Join(XdgFolder(env.configHome, home, ".config"), kProgramFolderName);
    p.dataDir = Join(XdgFolder(env.dataHome, home, ".local/share"), kProgramFolderName);
    p.projectsDir = Join(XdgFolder(env.documentsDir, home, "Documents"), kProjectsFolderName);
  };

  if (env.isFile(JoinFileName(exeDir, env.markerFile))) {
    p.kind = ProgramPlaces::kBuildTree;
    p.shippedDir = p.moduleDir = exeDir;
    // In a read-only build tree the shipped files are still read beside the executable, while
    // configuration, data and projects move to the user's folders.
    if (env.isWritableDirectory(exeDir))
      p.configDir = p.dataDir = p.projectsDir = exeDir;
    else
      userFolders();
    return p;
  }
  const std::string prefix = PrefixOf(exeDir);
  const std::string shipped = InstallFolder(prefix, ORVINE_INSTALL_DATADIR);
  // The data folder alone proves an installation; the library folder is derived from the same
  // prefix without a check. For "/usr/bin" and the default settings both lie below "/usr", in
  // share and lib.
  if (env.isDirectory(shipped)) {
    p.kind = ProgramPlaces::kInstalled;
    p.shippedDir = shipped;
    p.moduleDir = InstallFolder(prefix, ORVINE_INSTALL_LIBDIR);
    userFolders();
    return p;
  }
  // Neither: everything is looked for beside the executable, as it always
  // was, so the report of a missing catalogue names that folder.
  p.kind = ProgramPlaces::kBuildTree;
  p.shippedDir = p.moduleDir = p.configDir = p.dataDir = p.projectsDir = exeDir;
  return p;
}

ProgramEnvironment CurrentProgramEnvironment() {
  ProgramEnvironment env;
  env.executablePath = ExecutablePath();
  env.programHome = Variable(kProgramHomeVariable);
  env.home = Variable("HOME");
  // Without an absolute HOME the password database supplies the home folder. This must come before
  // the documents lookup below, which builds on env.home.
  if (!IsAbsolute(env.home)) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
      env.home = pw->pw_dir;
  }
  env.configHome = Variable("XDG_CONFIG_HOME");
  env.dataHome = Variable("XDG_DATA_HOME");
  env.documentsDir = Variable("XDG_DOCUMENTS_DIR");
  // An absolute variable wins over user-dirs.dirs. If neither gives a folder, the field stays
  // empty and ResolveProgramPlaces uses Documents under home.
  if (!IsAbsolute(env.documentsDir))
    env.documentsDir =
        DocumentsFromUserDirs(XdgFolder(env.configHome, env.home, ".config"), env.home);
  env.markerFile = ORVINE_CATALOGUE_FILE_NAME;
  env.isFile = [](const std::string& path) { return StatIs(path, S_IFREG); };
  env.isDirectory = [](const std::string& path) { return StatIs(path, S_IFDIR); };
  env.isWritableDirectory = [](const std::string& path) {
    // Creating a file in a folder takes both write and search permission.
    return StatIs(path, S_IFDIR) && ::access(path.c_str(), W_OK | X_OK) == 0;
  };
  return env;
}

ProgramPlaces CurrentProgramPlaces() {
  return ResolveProgramPlaces(CurrentProgramEnvironment());
}

std::string ModuleDirectory() {
  // Goes by the variable or the executable's folder and skips ResolveProgramPlaces, so in an
  // installed layout it can differ from the moduleDir that ModuleLibraryPath uses.
  std::string home = Variable(kProgramHomeVariable);
  if (!home.empty()) return WithoutTrailingSlashes(home);
  return DirectoryOfPath(ExecutablePath());
}

std::string ModuleFilePath(std::string_view name) {
  return JoinFileName(ModuleDirectory(), name);
}

std::string ShippedFilePath(std::string_view name) {
  return JoinFileName(CurrentProgramPlaces().shippedDir, name);
}
std::string ModuleLibraryPath(std::string_view name) {
  return JoinFileName(CurrentProgramPlaces().moduleDir, name);
}
std::string ConfigFilePath(std::string_view name) {
  return JoinFileName(CurrentProgramPlaces().configDir, name);
}
std::string DataFilePath(std::string_view name) {
  return JoinFileName(CurrentProgramPlaces().dataDir, name);
}
std::string ProjectFilePath(std::string_view name) {
  return JoinFileName(CurrentProgramPlaces().projectsDir, name);
}

bool EnsureDirectory(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (StatIs(path, S_IFDIR)) return true;
  // Trailing slashes go first; otherwise the parent of "/a/b/" would come out as "/a/b", the same
  // folder.
  std::string parent = DirectoryOfPath(WithoutTrailingSlashes(path));
  // Recursion ends at the root or at a parent without a slash. The parent's result is not needed,
  // since mkdir fails when the parent is missing.
  if (parent != path && parent != "/" && !parent.empty() && parent.find('/') != std::string::npos)
    EnsureDirectory(parent, mode);
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  // Another process may have created the folder since the first check, which is a success; a plain
  // file of that name also gives EEXIST and is a failure.
  return errno == EEXIST && StatIs(path, S_IFDIR);
}

bool EnsureParentDirectory(const std::string& filePath, unsigned mode) {
  // A bare file name lives in the current directory, which is there; the
  // name itself is the file's, never a folder to make.
  if (filePath.find('/') == std::string::npos) return true;
  return EnsureDirectory(DirectoryOfPath(filePath), mode);
}

}  // namespace orvine
