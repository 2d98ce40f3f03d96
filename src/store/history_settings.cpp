/*
 * Turns two on/off switches into key=digit lines and back; the overloads without a path use the
 * one HistorySettingsPath gives.
 */
#include "store/history_settings.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "base/program_files.h"
#include "store/record_stream.h"

namespace orvine {

std::string HistorySettingsPath() {
  return ConfigFilePath(kHistorySettingsFileName);
}

HistorySettings ReadHistorySettings(const std::string& path) {
  HistorySettings settings;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Without this, a file with CRLF line ends would yield "keep=0\r", which matches nothing
    // below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Whole lines are compared, so "keep = 0" changes nothing; of repeated keys the last match
    // wins.
    if (line == "keep=0") settings.keep = false;
    if (line == "keep=1") settings.keep = true;
    if (line == "told=0") settings.told = false;
    if (line == "told=1") settings.told = true;
  }
  return settings;
}

HistorySettings ReadHistorySettings() {
  return ReadHistorySettings(HistorySettingsPath());
}

Status WriteHistorySettings(const HistorySettings& settings, const std::string& path) {
  // Built from settings alone, so any other lines the file held are not carried over.
  const std::string text = std::string("keep=") + (settings.keep ? "1" : "0") +
                           "\ntold=" + (settings.told ? "1" : "0") + "\n";
  return ReplaceFileWithText(path, text);
}

Status WriteHistorySettings(const HistorySettings& settings) {
  return WriteHistorySettings(settings, HistorySettingsPath());
}

}  // namespace orvine
