// Where the capture and replay modes keep result pages: the `search`
// directory in the user's data folder (base/program_files.h), one file per
// engine and page number: STEM0.htm the engine's home page, STEM1.htm the
// first result page of the query, STEM2.htm ... the following ones.
//
// A page file holds the body exactly as received; the response header is
// not kept. What the reading needs of it, the charset the Content-Type
// named, is kept beside the page in STEMn.htm.charset (one line: the label
// as the server wrote it), so a replayed page is read in the encoding the
// live one was read in. A page whose answer named no charset has no such
// file and is read as its bytes and its <meta> say.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "core/engine.h"

namespace orvine {

inline constexpr const char kStoredPageDirectoryName[] = "search";
inline constexpr const char kStoredPageExtension[] = ".htm";
// Appended to a page file's path: the file with the charset its answer named.
inline constexpr const char kStoredCharsetExtension[] = ".charset";
// Capacities of the path as it is built (the directory appended in capture
// mode, every other append); see AppendBounded.
inline constexpr int kStoredDirectoryCaptureCapacity = 256;
inline constexpr int kStoredPathCapacity = 260;

// path := the data folder followed by "/search". kDone, or kFailed (path
// empty) when that does not fit capacity.
[[nodiscard]] Status StoredPageDirectory(std::string& path, int capacity = kStoredPathCapacity);

// True when a file stem may name a stored page: no "/" and no "..", so the
// file stays inside the search directory whatever a catalogue says.
bool IsUsableStem(const std::string& stem);

// path := the stored page `number` of the engine. kDone, or kFailed (path
// empty, no file may be used) when the stem is not usable or the path does
// not fit.
[[nodiscard]] Status StoredPagePath(std::string& path, const SearchEngine& engine, int number);

// Keeps the charset that contentType (the answer's Content-Type value)
// names beside the page file pagePath; when it names none, a file left
// there by an earlier capture is removed, so it cannot speak for this page.
// False when the file could not be written or removed.
bool WriteStoredCharset(const std::string& pagePath, std::string_view contentType);

// The charset kept beside the page file pagePath, empty when there is none.
std::string ReadStoredCharset(const std::string& pagePath);

// A Content-Type value that names charset, for reading a page whose answer
// is gone (PageReader::Start, ReadPageUnfiltered); empty for no charset.
std::string ContentTypeWithCharset(std::string_view charset);

}  // namespace orvine
