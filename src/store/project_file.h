// The project file: one SearchProject, its results and the options of its
// search, in plain (not enciphered) prefixed strings.
//
// Layout: the 15-byte signature, current (16-bit), the result count (16-bit)
// and the result records, then the options block. A result record is title,
// url, engine, the 7 bytes of the found date (day, month, year 16-bit, hour,
// minute, second), reserved (16-bit), position (16-bit), description. The
// options block is query, duplicateMode, filterMode, queryMode, merge (one
// byte each, queryMode before merge), includeWords, excludeWords and the 10
// reserved bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "core/result_list.h"
#include "store/record_stream.h"

namespace orvine {

// 0x1A, "QXRMFNetSearch".
inline constexpr std::string_view kProjectSignature{"\x1AQXRMFNetSearch", 15};
// Result texts are read with this maxSize (at most 999 characters kept).
inline constexpr int32_t kProjectTextReadSize = 1000;
// The option fields: a longer stored text reads as empty.
inline constexpr int32_t kProjectQueryCapacity = SearchProject::kQueryCapacity + 1;        // 200
inline constexpr int32_t kProjectWordListCapacity = SearchProject::kWordListCapacity + 1;  // 1000

// Writes the project in place of path. 1 only when the whole file is
// stored; on any failure 0, and a file that was there stays as it was.
[[nodiscard]] Status WriteProject(const std::string& path, const SearchProject& project);
// The fields only, onto an open writer (CloseRecordStream tells whether they
// were stored).
void WriteProject(RecordStream& stream, const SearchProject& project);

// Reads a project file into a fresh project (CreateProject). 0, project
// untouched, when the file cannot be opened or does not begin with the
// signature. A truncated file is accepted: what was read stays, texts whose
// bytes are missing are empty, fixed fields keep the fresh project's values,
// and no result is added for records wholly behind the end of the file.
// How a project file read: whether it was cut short (a copy or a save that
// was broken off), and how many results it gave. A result cut off keeps
// what came of it, unless nothing (no title, no address) did: that would be
// an empty row.
struct ProjectReading {
  bool cutShort = false;
  int resultsRead = 0;
};
// The message that tells of a project file cut short.
std::string ProjectCutShortText(const ProjectReading& reading);

[[nodiscard]] Status ReadProject(const std::string& path, SearchProject& project,
                                 ProjectReading* reading = nullptr);
[[nodiscard]] Status ReadProject(RecordStream& stream, SearchProject& project,
                                 ProjectReading* reading = nullptr);

void WriteResultEntry(RecordStream& stream, const ResultEntry& entry);
std::unique_ptr<ResultEntry> ReadResultEntry(RecordStream& stream);
void WriteFoundDate(RecordStream& stream, const FoundDate& found);
Status ReadFoundDate(RecordStream& stream, FoundDate& found);
void WriteSearchOptions(RecordStream& stream, const SearchProject& project);
// kFailed when the file ended before the options did.
Status ReadSearchOptions(RecordStream& stream, SearchProject& project);

}  // namespace orvine
