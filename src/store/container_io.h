// Saving and loading whole containers: a signed 16-bit count, then each
// element in the form its writer gives; no terminator, no per-element length.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/containers.h"
#include "store/record_stream.h"

namespace orvine {

// Strings of a StringList (and of the recent and set lists) are read with
// this maxSize, so a loaded string keeps at most 4095 characters.
inline constexpr int32_t kStringListReadSize = 4096;

// Writes the count, then writeElement(stream, element) for each element in
// list order; answers the count.
template <typename E, typename WriteElement>
int Save(const RecordList<E>& list, RecordStream& stream, WriteElement writeElement) {
  const int count = list.Count();
  // A failed field is kept by the stream and reported when it is closed.
  (void)WriteI16(stream, static_cast<int16_t>(count));
  for (int i = 0; i < count; ++i) writeElement(stream, *list.At(i));
  return count;
}

// Reads a count n and n elements with readElement(stream), inserting each at
// index i, so the loaded elements come first, in file order. A negative or
// missing count loads nothing. With stopAtEnd the loading ends where the
// file ends instead of adding empty elements for a count that promised more.
// Answers the count read.
template <typename E, typename ReadElement>
int Load(RecordList<E>& list, RecordStream& stream, ReadElement readElement,
         bool stopAtEnd = false) {
  int16_t n = 0;
  if (ReadI16(stream, n) != kDone) return 0;
  // Room for all of them at once: growing by the list's small fixed step
  // would copy the whole array again every few elements.
  if (n > 0) list.Reserve(list.Count() + n);
  for (int i = 0; i < n; ++i) {
    if (stopAtEnd && AtEndOfStream(stream)) break;
    E element = readElement(stream);
    list.InsertAt(i, std::move(element));
  }
  return n;
}

// Load from a MemStream; 0 and nothing loaded when the count is missing.
template <typename E, typename ReadElement>
int LoadWith(RecordList<E>& list, MemStream& stream, ReadElement readElement) {
  uint8_t count[2];
  if (MemRead(stream, count, 2) != 2) return 0;
  int16_t n = static_cast<int16_t>(count[0] | (count[1] << 8));
  for (int i = 0; i < n; ++i) {
    E element = readElement(stream);
    list.InsertAt(i, std::move(element));
  }
  return n;
}

// StringList: WriteString per element; ReadString(stream, 4096).
int Save(const StringList& list, RecordStream& stream);
int Load(StringList& list, RecordStream& stream);
// A StringSet is saved and loaded as its element list; loaded elements are
// appended in stored order.
int Save(const StringSet& set, RecordStream& stream);
int Load(StringSet& set, RecordStream& stream);
// RecentList: maxCount in 2 bytes, then the entries. Answers kDone. Loading
// replaces maxCount with the stored one when its 2 bytes are there.
Status Save(const RecentList& list, RecordStream& stream);
Status Load(RecentList& list, RecordStream& stream);

}  // namespace orvine
