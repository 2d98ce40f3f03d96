// The user's own engine definitions: sections a repair (or the user) wrote,
// kept in a definition text in the user's data folder. A section there
// stands in for the catalogue's engine of the same name until the user
// restores the shipped one or a newer catalogue arrives; the shipped files
// are never written.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "core/engine.h"

namespace orvine {

inline constexpr const char kUserDefinitionsFileName[] = "orvine-engines-mine.txt";

// The user's definitions file (in the data folder, DataFilePath).
std::string UserDefinitionsPath();

// A section in the user's definitions replaces the engine of the same name
// in engines (its enabled flag kept), for catalogues of catalogueVersion or
// older: the file remembers, in a comment line, the version it was written
// against, and a newer catalogue wins. Answers how many engines were
// replaced. A file that is missing or cannot be read changes nothing.
int ApplyUserDefinitions(EngineList& engines, int catalogueVersion,
                         const std::string& path = UserDefinitionsPath());

// Keeps section (a definition text with one "[name]" section) in the user's
// definitions, in place of one of the same name; the file then speaks of
// catalogueVersion.
[[nodiscard]] Status KeepUserDefinition(std::string_view name, std::string_view section,
                                        int catalogueVersion,
                                        const std::string& path = UserDefinitionsPath());

// Removes the user's section of that name. kRefused when there is none.
[[nodiscard]] Status ForgetUserDefinition(std::string_view name,
                                          const std::string& path = UserDefinitionsPath());

// Whether the user's definitions hold a section of that name.
bool HasUserDefinition(std::string_view name, const std::string& path = UserDefinitionsPath());

}  // namespace orvine
