// The two settings of the history that both front ends read: whether
// searches are kept, and whether the user has been told that they are. Kept
// in a small text file of their own beside the preferences
// (~/.config/orvine/orvine-history.conf), so the terminal front end, which
// reads no window preferences, follows the same switch, and the preferences
// file keeps its layout.
//
//   keep=1
//   told=1
//
// Unknown lines are ignored; a missing file or line means the default.
#pragma once

#include <string>

#include "base/status.h"

namespace orvine {

inline constexpr const char kHistorySettingsFileName[] = "orvine-history.conf";

struct HistorySettings {
  bool keep = true;   // "Keep a history of searches"
  bool told = false;  // the first start said so
};

// ConfigFilePath(kHistorySettingsFileName).
std::string HistorySettingsPath();

// The defaults when the file is missing or unreadable.
HistorySettings ReadHistorySettings(const std::string& path);
HistorySettings ReadHistorySettings();
// In place of path, through a file beside it that replaces it when
// complete. kFailed when it cannot be written.
[[nodiscard]] Status WriteHistorySettings(const HistorySettings& settings, const std::string& path);
[[nodiscard]] Status WriteHistorySettings(const HistorySettings& settings);

}  // namespace orvine
