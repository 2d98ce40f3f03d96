#include "store/container_io.h"

namespace orvine {

namespace {
void WriteStringElement(RecordStream& s, const std::string& text) {
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteString(s, text);
}
std::string ReadStringElement(RecordStream& s) {
  return ReadString(s, kStringListReadSize);
}
}  // namespace

int Save(const StringList& list, RecordStream& stream) {
  return Save(list, stream, WriteStringElement);
}

// Every string has at least its 2-byte prefix, so a list that ends with the
// file was cut short: the missing strings are not added as empty ones.
int Load(StringList& list, RecordStream& stream) {
  return Load(list, stream, ReadStringElement, /*stopAtEnd=*/true);
}

int Save(const StringSet& set, RecordStream& stream) {
  return Save(set.Elements(), stream);
}

int Load(StringSet& set, RecordStream& stream) {
  StringList& elements = set.Elements();
  int16_t n = 0;
  if (ReadI16(stream, n) != kDone) return 0;
  for (int i = 0; i < n && !AtEndOfStream(stream); ++i) elements.Append(ReadStringElement(stream));
  return n;
}

Status Save(const RecentList& list, RecordStream& stream) {
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteI16(stream, static_cast<int16_t>(list.MaxCount()));
  Save(list.Entries(), stream);
  return kDone;
}

Status Load(RecentList& list, RecordStream& stream) {
  int16_t maxCount = 0;
  if (ReadI16(stream, maxCount) == kDone) list.SetMaxCount(maxCount);
  Load(list.Entries(), stream);
  return kDone;
}

}  // namespace orvine
