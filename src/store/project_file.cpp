#include "store/project_file.h"

#include "store/container_io.h"

namespace orvine {

Status WriteFoundDate(RecordStream& stream, const FoundDate& found) {
  WriteU8(stream, found.day);
  WriteU8(stream, found.month);
  WriteU16(stream, found.year);
  WriteU8(stream, found.hour);
  WriteU8(stream, found.minute);
  WriteU8(stream, found.second);
  return kDone;
}

Status ReadFoundDate(RecordStream& stream, FoundDate& found) {
  ReadU8(stream, found.day);
  ReadU8(stream, found.month);
  ReadU16(stream, found.year);
  ReadU8(stream, found.hour);
  ReadU8(stream, found.minute);
  ReadU8(stream, found.second);
  return kDone;
}

Status WriteResultEntry(RecordStream& stream, const ResultEntry& entry) {
  WriteString(stream, entry.title);
  WriteString(stream, entry.url);
  WriteString(stream, entry.engine);
  WriteFoundDate(stream, entry.found);
  // The field earlier versions keep as they read it: the relevance, which
  // the engine text alone cannot give back.
  WriteI16(stream, StoredRelevance(entry));
  WriteI16(stream, entry.position);
  WriteString(stream, entry.description);
  return kDone;
}

std::unique_ptr<ResultEntry> ReadResultEntry(RecordStream& stream) {
  // A fresh record, not CreateResultEntry: a date missing from the file must
  // not become the time of reading.
  auto entry = std::make_unique<ResultEntry>();
  entry->title = ReadString(stream, kProjectTextReadSize);
  entry->url = ReadString(stream, kProjectTextReadSize);
  entry->engine = ReadString(stream, kProjectTextReadSize);
  ReadFoundDate(stream, entry->found);
  ReadI16(stream, entry->reserved);
  ReadI16(stream, entry->position);
  entry->description = ReadString(stream, kProjectTextReadSize);
  RestoreFoundBy(*entry);
  return entry;
}

void WriteSearchOptions(RecordStream& stream, const SearchProject& project) {
  WriteString(stream, project.query);
  WriteU8(stream, project.duplicateMode);
  WriteU8(stream, project.filterMode);
  WriteU8(stream, project.queryMode);
  WriteU8(stream, project.merge);
  WriteString(stream, project.includeWords);
  WriteString(stream, project.excludeWords);
  WriteBytes(stream, project.reserved.data(), static_cast<int32_t>(project.reserved.size()));
}

void ReadSearchOptions(RecordStream& stream, SearchProject& project) {
  ReadStringInto(stream, project.query, kProjectQueryCapacity);
  ReadU8(stream, project.duplicateMode);
  ReadU8(stream, project.filterMode);
  ReadU8(stream, project.queryMode);
  ReadU8(stream, project.merge);
  ReadStringInto(stream, project.includeWords, kProjectWordListCapacity);
  ReadStringInto(stream, project.excludeWords, kProjectWordListCapacity);
  std::array<uint8_t, SearchProject::kReservedBytes> reserved{};
  if (ReadBytes(stream, reserved.data(), static_cast<int32_t>(reserved.size())) ==
      static_cast<int32_t>(reserved.size()))
    project.reserved = reserved;
}

void WriteProject(RecordStream& stream, const SearchProject& project) {
  WriteSignature(stream, kProjectSignature);
  WriteI16(stream, project.current);
  Save(project.results, stream,
       [](RecordStream& s, const ResultEntry& e) { WriteResultEntry(s, e); });
  WriteSearchOptions(stream, project);
}

Status WriteProject(const std::string& path, const SearchProject& project) {
  auto stream = OpenRecordStream(path, true);
  if (!stream) return kFailed;
  WriteProject(*stream, project);
  return CloseRecordStream(std::move(stream));
}

Status ReadProject(RecordStream& stream, SearchProject& project) {
  if (ExpectSignature(stream, kProjectSignature) != kDone) return kFailed;
  ReadI16(stream, project.current);
  Load(project.results, stream, ReadResultEntry, /*stopAtEnd=*/true);
  // The file's order stands for the order the hits arrived in.
  for (int i = 0; i < project.results.Count(); ++i)
    project.results.At(i)->arrival = static_cast<std::uint32_t>(i);
  project.nextArrival = static_cast<std::uint32_t>(project.results.Count());
  ReadSearchOptions(stream, project);
  return kDone;
}

Status ReadProject(const std::string& path, SearchProject& project) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return kFailed;
  Status result = ReadProject(*stream, project);
  CloseRecordStream(std::move(stream));
  return result;
}

}  // namespace orvine
