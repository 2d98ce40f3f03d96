// Where the program's own files live.
//
// Two kinds of files, in two kinds of places:
// - shipped, read-only: the engine catalogue as shipped, the help pages, the
//   house banner (the shipped directory) and the advertising module (the
//   module directory);
// - the user's own: the preferences and the window's settings (the config
//   directory), an updated catalogue and the stored pages of capture mode
//   (the data directory), and projects named after a query (the projects
//   directory).
//
// Which places those are depends on how the program was found:
// - ORVINE_HOME names one folder that holds every file (tests, portable use);
// - an executable folder that holds the catalogue is a build tree (or an
//   unpacked copy): the shipped files are there, and so are the user's own
//   files while that folder is writable;
// - otherwise the program is installed under a prefix: the shipped files in
//   <prefix>/share/orvine, the module in <prefix>/lib/orvine, both found from
//   the executable's own place, so any prefix works; the user's files in the
//   XDG folders ($XDG_CONFIG_HOME/orvine, $XDG_DATA_HOME/orvine) and the
//   documents folder's Orvine/.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvine {

// The environment variable naming another program directory.
inline constexpr const char kProgramHomeVariable[] = "ORVINE_HOME";
// The folder our files get inside the XDG folders, and inside the shipped
// and module directories of an installation.
inline constexpr const char kProgramFolderName[] = "orvine";
// The folder inside the documents folder that projects named after a query
// go to.
inline constexpr const char kProjectsFolderName[] = "Orvine";

// What the places are decided from: the process's own view by default
// (CurrentProgramEnvironment), anything for tests.
struct ProgramEnvironment {
  std::string executablePath;
  std::string programHome;   // ORVINE_HOME
  std::string home;          // HOME, else the account's home directory
  std::string configHome;    // XDG_CONFIG_HOME
  std::string dataHome;      // XDG_DATA_HOME
  std::string documentsDir;  // XDG_DOCUMENTS_DIR, else from user-dirs.dirs
  // The file whose presence beside the executable marks a build tree.
  std::string markerFile;
  std::function<bool(const std::string&)> isFile;
  std::function<bool(const std::string&)> isDirectory;
  std::function<bool(const std::string&)> isWritableDirectory;
};

struct ProgramPlaces {
  enum Kind { kProgramHome, kBuildTree, kInstalled };
  Kind kind = kBuildTree;
  std::string shippedDir;   // read-only data files
  std::string moduleDir;    // the advertising module
  std::string configDir;    // preferences, window settings
  std::string dataDir;      // updated catalogue, stored pages
  std::string projectsDir;  // projects named after a query
};

// The rules above over one environment. Every directory is absolute when
// the environment allows it and has no trailing '/' (except "/"). A missing,
// empty or relative XDG variable falls back to its default under the home
// directory ($HOME/.config, $HOME/.local/share, $HOME/Documents).
ProgramPlaces ResolveProgramPlaces(const ProgramEnvironment& env);

// This process: /proc/self/exe, the environment, the real file system.
ProgramEnvironment CurrentProgramEnvironment();
// ResolveProgramPlaces(CurrentProgramEnvironment()); looked up at every call,
// so a change of ORVINE_HOME or of the XDG variables counts at once.
ProgramPlaces CurrentProgramPlaces();

// The path of the running executable (/proc/self/exe); empty when it cannot
// be read.
std::string ExecutablePath();

// The program directory without a trailing '/', except for the root "/".
// ORVINE_HOME when set and not empty, else the executable's directory. A path
// without '/' is answered whole.
std::string ModuleDirectory();

// The file of that name in the program directory; any directory part of
// name ('/' or '\\') is ignored.
std::string ModuleFilePath(std::string_view name);

// The file of that name (any directory part ignored, as above) in each of
// the current places.
std::string ShippedFilePath(std::string_view name);
std::string ModuleLibraryPath(std::string_view name);
std::string ConfigFilePath(std::string_view name);
std::string DataFilePath(std::string_view name);
std::string ProjectFilePath(std::string_view name);

// Makes the directory and its missing parents. New directories get mode
// `mode` (less the umask). True when the directory is there afterwards.
bool EnsureDirectory(const std::string& path, unsigned mode = 0700);
// EnsureDirectory of the directory part of a file's path.
bool EnsureParentDirectory(const std::string& filePath, unsigned mode = 0700);

// The directory part of path by the same rule: cut before the last '/',
// keeping it when it is the first character; a path without '/' whole.
std::string DirectoryOfPath(std::string_view path);

// dir joined with the name and extension of name.
std::string JoinFileName(std::string dir, std::string_view name);

}  // namespace orvine
