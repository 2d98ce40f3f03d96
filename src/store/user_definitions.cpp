/*
 * Lays the user's own engine sections over a loaded engine list, and adds, replaces or removes
 * those sections in their text file. Nothing is held in memory between calls: applying, keeping,
 * forgetting and looking up each read the file anew, and a change rewrites the whole text through
 * ReplaceFileWithText. One comment line carries the catalogue version for all the sections
 * together, so it is taken out before a section is edited and put back on top afterwards.
 */
#include "store/user_definitions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/program_files.h"
#include "base/text.h"
#include "core/learn.h"
#include "store/record_stream.h"

namespace orvine {

namespace {

// The comment line that says which catalogue the sections mend.
constexpr std::string_view kVersionLine = "; orvine catalogue version ";

// Appends to out, so a read that fails midway leaves the part already read there. When the file
// cannot be opened, out is untouched and errno holds fopen's reason, which KeepUserDefinition
// looks at.
bool ReadText(const std::string& path, std::string& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

int VersionOf(std::string_view text) {
  const std::size_t at = text.find(kVersionLine);
  // A text without the version line counts as version 0, older than a catalogue numbered 1 or
  // more.
  if (at == std::string_view::npos) return 0;
  return static_cast<int>(ReadDecimalInteger(text.substr(at + kVersionLine.size())));
}

std::string WithoutVersion(std::string_view text) {
  std::string body(text);
  const std::size_t at = body.find(kVersionLine);
  if (at != std::string::npos) {
    const std::size_t end = body.find('\n', at);
    // The line goes together with its newline; when it is the last line and has none, everything
    // from at onwards goes.
    body.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return body;
}

std::string WithVersion(std::string_view text, int version) {
  return std::string(kVersionLine) + std::to_string(version) + "\n" + WithoutVersion(text);
}

}  // namespace

std::string UserDefinitionsPath() {
  return DataFilePath(kUserDefinitionsFileName);
}

int ApplyUserDefinitions(EngineList& engines, int catalogueVersion, const std::string& path) {
  std::string text;
  if (!ReadText(path, text)) return 0;
  // A file of version 7 is applied over catalogue 7 or 6, but not over catalogue 8.
  if (VersionOf(text) < catalogueVersion) return 0;
  EngineList mine(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(mine, text);
  int replaced = 0;
  for (int i = 0; i < engines.Count(); ++i) {
    for (int j = 0; j < mine.Count(); ++j) {
      if (!mine[j] || mine[j]->name != engines[i]->name) continue;
      // Copied before the move below, which replaces the engine holding the flag.
      mine[j]->enabled = engines[i]->enabled;
      engines[i] = std::move(mine[j]);
      ++replaced;
      break;
    }
  }
  return replaced;
}

Status KeepUserDefinition(std::string_view name, std::string_view section, int catalogueVersion,
                          const std::string& path) {
  std::string text;
  errno = 0;
  // A file that does not exist yet starts as empty text. Another read failure ends here, since
  // writing on would drop the sections that could not be read.
  if (!ReadText(path, text) && errno != ENOENT) return kFailed;
  return ReplaceFileWithText(
      path,
      WithVersion(ReplaceDefinitionSection(WithoutVersion(text), name, section), catalogueVersion));
}

Status ForgetUserDefinition(std::string_view name, const std::string& path) {
  std::string text;
  if (!ReadText(path, text) || !HasUserDefinition(name, path)) return kRefused;
  // The version line stands above the first section, where its comment
  // lines are: taken out first, so removing that section leaves the
  // others speaking of the catalogue they mend.
  const int version = VersionOf(text);
  // The empty section removes the named one. A text that had no version line gets none here
  // either.
  const std::string rest = ReplaceDefinitionSection(WithoutVersion(text), name, {});
  return ReplaceFileWithText(path, version > 0 ? WithVersion(rest, version) : rest);
}

bool HasUserDefinition(std::string_view name, const std::string& path) {
  std::string text;
  if (!ReadText(path, text)) return false;
  EngineList mine(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(mine, text);
  for (const auto& engine : mine)
    if (engine->name == name) return true;
  return false;
}

}  // namespace orvine
