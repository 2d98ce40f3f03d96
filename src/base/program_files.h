// Where the program's own files live: the directory of the executable, or
// the directory named by the environment variable ORVINE_HOME (tests and
// installations that keep the data apart from the binary).
#pragma once

#include <string>
#include <string_view>

namespace orvine {

// The environment variable naming another program directory.
inline constexpr const char kProgramHomeVariable[] = "ORVINE_HOME";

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

// The directory part of path by the same rule: cut before the last '/',
// keeping it when it is the first character; a path without '/' whole.
std::string DirectoryOfPath(std::string_view path);

}  // namespace orvine
