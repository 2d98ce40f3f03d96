#include "store/project_file.h"

#include <algorithm>

#include "store/container_io.h"

namespace orvine {

void WriteFoundDate(RecordStream& stream, const FoundDate& found) {
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteU8(stream, found.day);
  (void)WriteU8(stream, found.month);
  (void)WriteU16(stream, found.year);
  (void)WriteU8(stream, found.hour);
  (void)WriteU8(stream, found.minute);
  (void)WriteU8(stream, found.second);
}

Status ReadFoundDate(RecordStream& stream, FoundDate& found) {
  // Every field is read, as far as the file goes; kFailed when one is cut.
  bool whole = ReadU8(stream, found.day) == kDone;
  whole = ReadU8(stream, found.month) == kDone && whole;
  whole = ReadU16(stream, found.year) == kDone && whole;
  whole = ReadU8(stream, found.hour) == kDone && whole;
  whole = ReadU8(stream, found.minute) == kDone && whole;
  whole = ReadU8(stream, found.second) == kDone && whole;
  return DoneIf(whole);
}

namespace {

// ReadString, telling whether the whole string was there (whole stays
// false once a field was cut off by the end of the file).
std::string ReadStringWhole(RecordStream& stream, int32_t maxSize, bool& whole) {
  int16_t length = 0;
  if (ReadI16(stream, length) != kDone) {
    whole = false;
    return {};
  }
  std::string text;
  int32_t left = length;
  while (left > 0) {
    uint8_t block[1024];
    const int32_t n = ReadBytes(stream, block, std::min<int32_t>(left, sizeof block));
    if (n <= 0) {
      // As ReadString: a string whose bytes are missing reads as "".
      whole = false;
      return {};
    }
    const int32_t keep = std::clamp<int32_t>(maxSize - 1 - static_cast<int32_t>(text.size()), 0, n);
    text.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(keep));
    left -= n;
  }
  return text;
}

// A result entry, and whether all of it was in the file.
std::unique_ptr<ResultEntry> ReadResultEntryWhole(RecordStream& stream, bool& whole) {
  auto entry = std::make_unique<ResultEntry>();
  whole = true;
  entry->SetTitle(ReadStringWhole(stream, kProjectTextReadSize, whole));
  entry->SetUrl(ReadStringWhole(stream, kProjectTextReadSize, whole));
  entry->SetEngine(ReadStringWhole(stream, kProjectTextReadSize, whole));
  whole = ReadFoundDate(stream, entry->found) == kDone && whole;
  whole = ReadI16(stream, entry->reserved) == kDone && whole;
  whole = ReadI16(stream, entry->position) == kDone && whole;
  entry->SetDescription(ReadStringWhole(stream, kProjectTextReadSize, whole));
  RestoreFoundBy(*entry);
  return entry;
}

}  // namespace

void WriteResultEntry(RecordStream& stream, const ResultEntry& entry) {
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteString(stream, entry.title());
  (void)WriteString(stream, entry.url());
  (void)WriteString(stream, entry.engine());
  WriteFoundDate(stream, entry.found);
  // The field earlier versions keep as they read it: the relevance, which
  // the engine text alone cannot give back.
  (void)WriteI16(stream, StoredRelevance(entry));
  (void)WriteI16(stream, entry.position);
  (void)WriteString(stream, entry.description());
}

std::unique_ptr<ResultEntry> ReadResultEntry(RecordStream& stream) {
  // A fresh record, not CreateResultEntry: a date missing from the file must
  // not become the time of reading.
  auto entry = std::make_unique<ResultEntry>();
  std::string title = ReadString(stream, kProjectTextReadSize);
  std::string url = ReadString(stream, kProjectTextReadSize);
  std::string engine = ReadString(stream, kProjectTextReadSize);
  // A field that is not there keeps the value it held (an older file).
  (void)ReadFoundDate(stream, entry->found);
  (void)ReadI16(stream, entry->reserved);
  (void)ReadI16(stream, entry->position);
  std::string description = ReadString(stream, kProjectTextReadSize);
  entry->SetTexts(title, url, engine, description);
  RestoreFoundBy(*entry);
  return entry;
}

void WriteSearchOptions(RecordStream& stream, const SearchProject& project) {
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteString(stream, project.query);
  (void)WriteU8(stream, project.duplicateMode);
  (void)WriteU8(stream, project.filterMode);
  (void)WriteU8(stream, project.queryMode);
  (void)WriteU8(stream, project.merge);
  (void)WriteString(stream, project.includeWords);
  (void)WriteString(stream, project.excludeWords);
  WriteBytes(stream, project.reserved.data(), static_cast<int32_t>(project.reserved.size()));
}

Status ReadSearchOptions(RecordStream& stream, SearchProject& project) {
  // A field that is not there keeps the value it held (an older file).
  (void)ReadStringInto(stream, project.query, kProjectQueryCapacity);
  (void)ReadU8(stream, project.duplicateMode);
  (void)ReadU8(stream, project.filterMode);
  (void)ReadU8(stream, project.queryMode);
  (void)ReadU8(stream, project.merge);
  (void)ReadStringInto(stream, project.includeWords, kProjectWordListCapacity);
  (void)ReadStringInto(stream, project.excludeWords, kProjectWordListCapacity);
  std::array<uint8_t, SearchProject::kReservedBytes> reserved{};
  // The last field: when it is whole, so were the options before it.
  if (ReadBytes(stream, reserved.data(), static_cast<int32_t>(reserved.size())) !=
      static_cast<int32_t>(reserved.size()))
    return kFailed;
  project.reserved = reserved;
  return kDone;
}

void WriteProject(RecordStream& stream, const SearchProject& project) {
  WriteSignature(stream, kProjectSignature);
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteI16(stream, project.current);
  Save(project.results, stream,
       [](RecordStream& s, const ResultEntry& e) { WriteResultEntry(s, e); });
  WriteSearchOptions(stream, project);
}

Status WriteProject(const std::string& path, const SearchProject& project) {
  auto stream = OpenRecordStream(path, true);
  if (!stream) return kFailed;
  WriteProject(*stream, project);
  // Bytes may still wait in the buffer here; closing sends them out and reports whether everything
  // was stored.
  return CloseRecordStream(std::move(stream));
}

Status ReadProject(RecordStream& stream, SearchProject& project, ProjectReading* reading) {
  if (ExpectSignature(stream, kProjectSignature) != kDone) return kFailed;
  bool cut = ReadI16(stream, project.current) != kDone;
  // A file cut off in the middle of a result keeps the results before it
  // and tells that it was cut.
  int16_t count = 0;
  cut = ReadI16(stream, count) != kDone || cut;
  if (count > 0) project.results.Reserve(project.results.Count() + count);
  for (int i = 0; i < count; ++i) {
    if (AtEndOfStream(stream)) {
      cut = true;
      break;
    }
    bool whole = true;
    std::unique_ptr<ResultEntry> entry = ReadResultEntryWhole(stream, whole);
    if (!whole) {
      cut = true;
      // What came of the broken one is kept when it is something; with
      // neither title nor address it would be an empty row that was never
      // a hit.
      if (!entry->title().empty() || !entry->url().empty())
        project.results.InsertAt(i, std::move(entry));
      break;
    }
    project.results.InsertAt(i, std::move(entry));
  }
  // The file's order stands for the order the hits arrived in.
  for (int i = 0; i < project.results.Count(); ++i)
    project.results.At(i)->arrival = static_cast<std::uint32_t>(i);
  project.nextArrival = static_cast<std::uint32_t>(project.results.Count());
  // The options follow the results: a file that ends before their end was cut.
  cut = ReadSearchOptions(stream, project) != kDone || cut;
  if (reading != nullptr) {
    reading->cutShort = cut;
    reading->resultsRead = project.results.Count();
  }
  return kDone;
}

std::string ProjectCutShortText(const ProjectReading& reading) {
  return "the project file is cut short; " + std::to_string(reading.resultsRead) +
         (reading.resultsRead == 1 ? " result read" : " results read");
}

Status ReadProject(const std::string& path, SearchProject& project, ProjectReading* reading) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return kFailed;
  Status result = ReadProject(*stream, project, reading);
  (void)CloseRecordStream(std::move(stream));  // a reader: nothing to lose
  return result;
}

}  // namespace orvine
