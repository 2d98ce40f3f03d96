/*
 * Orders and looks up strings, and keeps a most-recent-first list: Add searches with FindString
 * ignoring case, then takes an entry out before it inserts at the front.
 */
#include "base/containers.h"

#include <cstring>

#include "base/text.h"

namespace orvine {

int CompareUnsigned(std::string_view a, std::string_view b) {
  // string_view's compare is char_traits<char>::compare, which orders bytes
  // as unsigned char.
  int r = a.compare(b);
  return r == 0 ? 0 : (r < 0 ? -1 : 1);
}

int FindString(const StringList& list, std::string_view text, bool exactCase) {
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& s = list[i];
    if (exactCase ? s == text : EqualsIgnoreCase(s, text)) return i;
  }
  return -1;
}

RecentList::RecentList(int maxCount) : maxCount_(maxCount), entries_(CreateStringList(10, 5)) {}

int RecentList::Add(std::string_view text) {
  if (text.empty()) return 0;
  int found = FindString(entries_, text, false);
  if (found == 0) return 1;
  if (found > 0) {
    entries_.RemoveAt(found);
  } else if (entries_.Count() + 1 > maxCount_ && entries_.Count() > 0) {
    // With a limit of 3 and entries c, b, a, adding d removes a and leaves d, c, b.
    entries_.RemoveAt(entries_.Count() - 1);
  }
  entries_.InsertAt(0, std::string(text));
  return 1;
}

}  // namespace orvine
