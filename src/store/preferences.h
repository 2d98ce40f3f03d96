// The user's settings: one Preferences record for the whole run, filled with
// defaults at start-up, read from the preferences file in the program
// directory, and written back when the dialog is confirmed and at the end.
//
// File layout, in this order: the built-in signature text; maxConnections,
// timeoutSeconds, reservedNumberA, maxHitsPerEngine, maxHitsTotal and the
// four reservedNumbers (16-bit each); lastProjectFile; recentFiles and
// recentQueries (maxCount, count, strings); useProxy; proxyHost as a fixed
// 200-byte field; proxyPort; browserCommand; showAboutAtStart;
// reservedNumberB; reservedNumberC; selectedEngines; the flags
// showSearchHistory, reservedFlagA, reservedFlagB, reservedFlagC,
// showDescription, showToolbar, showStatusBar (not the record's order);
// groups; 10 reserved bytes; then, only when the user gave one, userAgent
// (a file without it, or written before it existed, reads as the default).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/containers.h"
#include "base/status.h"
#include "store/record_stream.h"

namespace orvine {

// A named pair of name sets. Kept in the file; nothing in the program adds,
// changes or reads one.
struct NameGroup {
  std::string name;
  uint8_t active = 1;
  StringSet firstSet{10, 5, false};
  StringSet secondSet{10, 5, false};
};
using NameGroupList = RecordList<std::unique_ptr<NameGroup>>;

// Names are read with this maxSize.
inline constexpr int32_t kNameGroupNameReadSize = 1000;

std::unique_ptr<NameGroup> CreateNameGroup(std::string_view name);
void WriteNameGroup(RecordStream& stream, const NameGroup& group);
std::unique_ptr<NameGroup> ReadNameGroup(RecordStream& stream);

struct Preferences {
  // Characters each text keeps. proxyHost is stored as a fixed field of
  // exactly kProxyHostLength bytes; lastProjectFile and browserCommand are
  // read back with capacities 260 and 259.
  static constexpr int32_t kLastProjectFileLength = 259;
  static constexpr int32_t kProxyHostLength = 200;
  static constexpr int32_t kBrowserCommandLength = 258;
  static constexpr int kRecentFilesMax = 11;
  static constexpr int kRecentQueriesMax = 10;
  static constexpr size_t kReservedBytes = 10;

  // Engines a search asks at the same time (1 to kMaxConnections).
  static constexpr int16_t kMaxConnections = 10;
  int16_t maxConnections = 3;
  int16_t timeoutSeconds = 60;
  int16_t reservedNumberA = 60;
  int16_t maxHitsPerEngine = 100;
  int16_t maxHitsTotal = 500;
  std::array<int16_t, 4> reservedNumbers{};
  std::string lastProjectFile;
  RecentList recentFiles{kRecentFilesMax};
  RecentList recentQueries{kRecentQueriesMax};
  uint8_t useProxy = 0;
  std::string proxyHost;
  int16_t proxyPort = 0;
  std::string browserCommand;
  uint8_t showAboutAtStart = 0;
  int16_t reservedNumberB = 3;
  int16_t reservedNumberC = 3;
  StringList selectedEngines{10, 5};
  uint8_t showSearchHistory = 1;
  uint8_t reservedFlagA = 1;
  uint8_t reservedFlagB = 1;
  uint8_t showToolbar = 1;
  uint8_t showStatusBar = 1;
  uint8_t showDescription = 0;
  uint8_t reservedFlagC = 1;
  NameGroupList groups{10, 5};
  std::array<uint8_t, kReservedBytes> reserved{};
  // The User-Agent sent to the engines; empty sends the program's default
  // (a current desktop browser, kUserAgent). At most kUserAgentLength.
  static constexpr int32_t kUserAgentLength = 511;
  std::string userAgent;
};

// Every field to its default, the lists new and empty; browserCommand is
// left as it is (the start-up fills it from DetectBrowser).
void SetPreferenceDefaults(Preferences& preferences);

// The signature text of the file (a built-in text).
std::string_view PreferencesSignature();

// 1 when the file was opened and began with the signature; else 0 and
// every field keeps its value. A truncated file is accepted: the fields
// behind its end keep their values (texts read as empty).
[[nodiscard]] Status ReadPreferences(Preferences& preferences, const std::string& path);
[[nodiscard]] Status ReadPreferences(Preferences& preferences, RecordStream& stream);

// Writes the file in place of path. 1 only when the whole file is stored;
// on any failure 0, and a file that was there stays as it was.
[[nodiscard]] Status WritePreferences(const Preferences& preferences, const std::string& path);
void WritePreferences(const Preferences& preferences, RecordStream& stream);

// Empties recentQueries, recentFiles, selectedEngines and groups.
void ReleasePreferences(Preferences& preferences);

}  // namespace orvine
