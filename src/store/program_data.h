// The program's data files by role, in the places of base/program_files.h:
// which engine catalogue the program runs with, where an engine update
// writes one, where the preferences and the window's settings live.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"

namespace orvine {

// The file of the window's own settings, beside the preferences.
inline constexpr const char kWindowSettingsFileName[] = "orvine-window.ini";

// Reads only the signature and version of a catalogue file. kDone with the
// version, kFailed when the file cannot be opened or is no catalogue.
[[nodiscard]] Status ReadCatalogueVersion(const std::string& path, int32_t& version);

// The catalogue to run with: the user's updated one when it reads as a
// catalogue and its version is not older than the shipped one's (or the
// shipped one cannot be read); else the shipped one.
std::string ChooseCatalogue(const std::string& shippedPath, const std::string& userPath);

// The shipped catalogue and the user's updated one (an engine update writes
// only the latter), and ChooseCatalogue of the two.
std::string ShippedCataloguePath();
std::string UserCataloguePath();
std::string CataloguePath();

// What --version prints: the program's name and version, then the version
// and path of the catalogue it runs with ("none" when there is none), one
// line each.
std::string VersionReport(std::string_view program);

std::string PreferencesPath();
std::string WindowSettingsPath();

// Writes the preferences to PreferencesPath, making its folder first. The
// answer of WritePreferences.
struct Preferences;
[[nodiscard]] Status SavePreferences(const Preferences& preferences);

}  // namespace orvine
