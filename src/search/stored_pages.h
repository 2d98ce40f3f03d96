// Where the capture and replay modes keep result pages: the `search`
// directory in the user's data folder (base/program_files.h), one file per
// engine and page number: STEM0.htm the engine's home page, STEM1.htm the
// first result page of the query, STEM2.htm ... the following ones.
#pragma once

#include <string>

#include "core/engine.h"

namespace orvine {

inline constexpr const char kStoredPageDirectoryName[] = "search";
inline constexpr const char kStoredPageExtension[] = ".htm";
// Capacities of the path as it is built (the directory appended in capture
// mode, every other append); see AppendBounded.
inline constexpr int kStoredDirectoryCaptureCapacity = 256;
inline constexpr int kStoredPathCapacity = 260;

// path := the data folder followed by "/search". 1, or 0 (path
// empty) when that does not fit capacity.
int StoredPageDirectory(std::string& path, int capacity = kStoredPathCapacity);

// True when a file stem may name a stored page: no "/" and no "..", so the
// file stays inside the search directory whatever a catalogue says.
bool IsUsableStem(const std::string& stem);

// path := the stored page `number` of the engine. 1, or 0 (path empty, no
// file may be used) when the stem is not usable or the path does not fit.
int StoredPagePath(std::string& path, const SearchEngine& engine, int number);

}  // namespace orvine
