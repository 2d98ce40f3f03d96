// The containers every collection of the program is built on.
//
// RecordList<E> is a growable array with a fixed growth step and a hard limit
// of kMaxRecordCount elements. E is the element as stored:
//   - std::unique_ptr<T>  the list owns its records; they never move when the
//                         array grows, is sorted or shifted (only the
//                         pointers move), so other containers may point at
//                         them or at their fields;
//   - std::string         the list owns its strings (StringList);
//   - std::string_view, T*  the list owns nothing: the elements belong to
//                         another container.
// Clearing or destroying a list destroys what it owns. Removing an element
// never destroys it behind the caller's back: RemoveAt can hand it out, and an
// element a full list or a SortedIndex refuses stays with the caller.
//
// Element access goes through At(), which yields the record itself for
// std::unique_ptr<T> lists (a T*) and a pointer to the stored element
// otherwise; nullptr stands for "none". Comparators and key functions receive
// the element the same way, as `const Value&` (T for unique_ptr lists, E
// otherwise).
//
// Saving and loading whole containers is the record-stream layer's job: it
// walks the elements with Count()/At()/begin()/end() and rebuilds a list with
// Append().
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvine {

// Most elements a RecordList (and everything built on it) ever holds.
inline constexpr int kMaxRecordCount = 16380;

namespace detail {
template <typename E>
struct RecordTraits {
  using Value = E;
  static Value& Deref(E& e) { return e; }
  static const Value& Deref(const E& e) { return e; }
  static Value* Pointer(E& e) { return &e; }
  static const Value* Pointer(const E& e) { return &e; }
};
template <typename T, typename D>
struct RecordTraits<std::unique_ptr<T, D>> {
  using Value = T;
  static T& Deref(const std::unique_ptr<T, D>& e) { return *e; }
  static T* Pointer(const std::unique_ptr<T, D>& e) { return e.get(); }
};
}  // namespace detail

template <typename E>
class RecordList {
 public:
  using Element = E;
  // What At() points at and what comparators receive.
  using Value = typename detail::RecordTraits<E>::Value;

  // Create(initialCapacity, growBy): count 0, then Reserve(initialCapacity).
  explicit RecordList(int initialCapacity = 10, int growBy = 5) : growBy_(growBy) {
    Reserve(initialCapacity);
  }
  RecordList(RecordList&&) noexcept = default;
  RecordList& operator=(RecordList&&) noexcept = default;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return capacity_; }
  int GrowBy() const { return growBy_; }
  bool Empty() const { return items_.empty(); }

  // Capacity becomes max(wanted, count), at most kMaxRecordCount; elements
  // keep their places and order.
  //
  // The capacity is what the list answers and where it grows, step by step;
  // the storage underneath grows by doubling. Copying every element on
  // each step of 5 would make filling a list quadratic: at 16000 results
  // every fifth hit would move all of them.
  void Reserve(int wanted) {
    int capacity = std::min(std::max(wanted, Count()), kMaxRecordCount);
    if (capacity == capacity_) return;
    const std::size_t storage = items_.capacity();
    if (static_cast<std::size_t>(std::max(capacity, 0)) > storage) {
      const std::size_t doubled =
          std::max<std::size_t>(static_cast<std::size_t>(capacity), 2 * storage);
      items_.reserve(std::min<std::size_t>(doubled, kMaxRecordCount));
    }
    capacity_ = capacity;
  }

  // Destroys (releases) every owned element from index 0 upward; the
  // capacity stays.
  void Clear() {
    for (E& e : items_) E(std::move(e));
    items_.clear();
  }

  // The element at index, or nullptr when the index is outside 0..count-1.
  Value* At(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return Traits::Pointer(items_[static_cast<std::size_t>(index)]);
  }
  const Value* At(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return Traits::Pointer(items_[static_cast<std::size_t>(index)]);
  }
  // The stored element itself; index must be within 0..count-1.
  E& operator[](int index) { return items_[static_cast<std::size_t>(index)]; }
  const E& operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }

  // index, or -1 when index < 0, index > count or the list is full. On -1 the
  // element is left untouched with the caller (an rvalue is not moved from).
  int InsertAt(int index, E&& element) {
    if (index < 0 || index > Count() || Count() >= kMaxRecordCount) return -1;
    MakeRoom();
    items_.insert(items_.begin() + index, std::move(element));
    return index;
  }
  int InsertAt(int index, const E& element) requires std::is_copy_constructible_v<E> {
    E copy(element);
    return InsertAt(index, std::move(copy));
  }
  int Append(E&& element) { return InsertAt(Count(), std::move(element)); }
  int Append(const E& element) requires std::is_copy_constructible_v<E> {
    return InsertAt(Count(), element);
  }

  // 1, or 0 when index is outside 0..count-1. The removed element is moved
  // into *taken when given, otherwise it is dropped (an owned one destroyed).
  int RemoveAt(int index, E* taken = nullptr) {
    if (index < 0 || index >= Count()) return 0;
    auto it = items_.begin() + index;
    if (taken != nullptr) *taken = std::move(*it);
    items_.erase(it);
    return 1;
  }
  // Removes and hands out the element; an empty E when index is outside.
  E TakeAt(int index) {
    E taken{};
    RemoveAt(index, &taken);
    return taken;
  }

  // Shell sort with the fixed gaps 9, 5, 3, 2, 1. Only compare(a, b) < 0
  // moves an element, so the order of equal elements is exactly the one these
  // passes produce (callers sort with equal keys and rely on it).
  //
  // The order is that of the passes, reached with one library sort: one
  // insertion pass with gap h is, chain by chain (the elements h apart), a
  // stable sort of that chain, since an element moves left only past
  // strictly greater ones. So every element gets the rank of its key from
  // one sort of the keys; when no two keys are equal that sort is already
  // the answer (a sorted order without ties is unique); otherwise each pass
  // is a stable sort of its chains by rank, which needs no comparison:
  // the places in the order of their elements' ranks (counted, stable), dealt
  // out to their chains in that order. compare must be a consistent
  // ordering (as every comparator of the program is).
  template <typename Compare>
  void Sort(Compare compare) {
    // The keys are compared through direct pointers.
    SortByKey([](const Value& v) { return &v; },
              [&compare](const Value* a, const Value* b) { return compare(*a, *b); });
  }

  // Sort with the order compare(key(a), key(b)) gives: the same passes, with
  // each element's key taken once (key(v) answers a small value, such as
  // the views and numbers an order compares) instead of at every
  // comparison.
  template <typename KeyOf, typename Compare>
  void SortByKey(KeyOf keyOf, Compare compare) {
    static constexpr std::size_t kGaps[] = {9, 5, 3, 2, 1};
    const std::size_t count = items_.size();
    if (count < 2) return;
    using Key = decltype(keyOf(std::declval<const Value&>()));
    // The keys with their places beside.
    struct Keyed {
      Key key;
      std::uint32_t place;
    };
    std::vector<Keyed> byKey;
    byKey.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      byKey.push_back({keyOf(static_cast<const Value&>(Traits::Deref(items_[i]))),
                       static_cast<std::uint32_t>(i)});
    std::stable_sort(byKey.begin(), byKey.end(), [&compare](const Keyed& a, const Keyed& b) {
      return compare(a.key, b.key) < 0;
    });
    std::vector<std::uint32_t> rank(count);
    bool ties = false;
    std::uint32_t r = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (k > 0) {
        if (compare(byKey[k - 1].key, byKey[k].key) < 0)
          ++r;
        else
          ties = true;
      }
      rank[byKey[k].place] = r;
    }
    std::vector<std::uint32_t> order(count);
    if (!ties) {
      for (std::size_t k = 0; k < count; ++k) order[k] = byKey[k].place;
    } else {
      for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
      const std::size_t ranks = r + 1;
      std::vector<std::uint32_t> start(ranks + 1);
      std::vector<std::uint32_t> byRank(count);
      std::vector<std::uint32_t> next(kGaps[0]);
      std::vector<std::uint32_t> passed(count);
      for (std::size_t h : kGaps) {
        if (h >= count) continue;
        // The places, ordered by the rank of what stands there, stably.
        std::fill(start.begin(), start.end(), 0);
        for (std::uint32_t element : order) ++start[rank[element] + 1];
        for (std::size_t k = 1; k <= ranks; ++k) start[k] += start[k - 1];
        for (std::size_t i = 0; i < count; ++i) byRank[start[rank[order[i]]]++] = i;
        // Each chain takes its places' elements in that order.
        for (std::size_t c = 0; c < h; ++c) next[c] = static_cast<std::uint32_t>(c);
        for (std::uint32_t place : byRank) {
          std::uint32_t& to = next[place % h];
          passed[to] = order[place];
          to += static_cast<std::uint32_t>(h);
        }
        order.swap(passed);
      }
    }
    std::vector<E> sorted;
    sorted.reserve(items_.capacity());
    for (std::uint32_t i : order) sorted.push_back(std::move(items_[i]));
    items_ = std::move(sorted);
  }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  using Traits = detail::RecordTraits<E>;

  // Room is checked before the shift: at count + 1 >= capacity the array
  // grows by one step. A step below 1 would never make room, so the list
  // then grows just enough.
  void MakeRoom() {
    if (Count() + 1 >= capacity_) Reserve(capacity_ + growBy_);
    if (Count() + 1 > capacity_) Reserve(Count() + 1);
  }

  std::vector<E> items_;
  int capacity_ = -1;
  int growBy_;
};

// Byte-wise comparison as unsigned characters, shorter prefix first.
int CompareUnsigned(std::string_view a, std::string_view b);

// The answer of SortedIndex::Search.
struct IndexSearch {
  bool found = false;
  int position = 0;  // first element whose key is not less than the probe
};

// A RecordList kept in ascending key order, searched by binary search.
// Key is what compare() sees; for string elements the defaults (key = the
// element, byte-wise unsigned comparison) need no arguments.
template <typename E, typename Key = std::string_view>
class SortedIndex {
 public:
  using List = RecordList<E>;
  using Value = typename List::Value;
  using CompareFn = std::function<int(const Key&, const Key&)>;
  using KeyOfFn = std::function<Key(const Value&)>;

  SortedIndex(int initialCapacity, int growBy, bool allowDuplicates, CompareFn compare,
              KeyOfFn keyOf)
      : list_(initialCapacity, growBy),
        allowDuplicates_(allowDuplicates),
        compare_(std::move(compare)),
        keyOf_(std::move(keyOf)) {}

  // String elements: key is the element, byte-wise unsigned comparison.
  explicit SortedIndex(int initialCapacity = 10, int growBy = 5,
                       bool allowDuplicates = false) requires
      std::is_convertible_v<const Value&, Key> && std::is_same_v<Key, std::string_view>
      : SortedIndex(initialCapacity, growBy, allowDuplicates, CompareUnsigned,
                    [](const Value& v) -> Key { return Key(v); }) {}

  // Binary search: lo = 0, hi = count - 1; while lo <= hi, mid = (lo + hi) / 2;
  // compare(keyOf(items[mid]), key) < 0 moves lo past mid, anything else
  // moves hi below mid (found when equal). The position is lo.
  IndexSearch Search(const Key& key) const {
    IndexSearch result;
    int lo = 0;
    int hi = list_.Count() - 1;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      int r = compare_(keyOf_(*list_.At(mid)), key);
      if (r < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (r == 0) result.found = true;
      }
    }
    result.position = lo;
    return result;
  }

  // Position of the first element with this key, or -1.
  int Find(const Key& key) const {
    IndexSearch s = Search(key);
    return s.found ? s.position : -1;
  }

  // Inserts in front of equal keys; -1 (element left with the caller) when
  // the key is present and duplicates are refused, or the list is full.
  int Insert(E&& element) {
    IndexSearch s = Search(keyOf_(Deref(element)));
    if (s.found && !allowDuplicates_) return -1;
    return list_.InsertAt(s.position, std::move(element));
  }
  int Insert(const E& element) requires std::is_copy_constructible_v<E> {
    E copy(element);
    return Insert(std::move(copy));
  }

  bool AllowDuplicates() const { return allowDuplicates_; }
  KeyOfFn KeyOf() const { return keyOf_; }
  CompareFn Compare() const { return compare_; }

  // The elements as an ordinary list, for counting, reading, removing and
  // saving. Whoever appends to it directly keeps the order intact.
  List& Elements() { return list_; }
  const List& Elements() const { return list_; }
  int Count() const { return list_.Count(); }
  Value* At(int index) { return list_.At(index); }
  const Value* At(int index) const { return list_.At(index); }
  int RemoveAt(int index, E* taken = nullptr) { return list_.RemoveAt(index, taken); }
  void Clear() { list_.Clear(); }

 private:
  static const Value& Deref(const E& e) { return detail::RecordTraits<E>::Deref(e); }

  List list_;
  bool allowDuplicates_;
  CompareFn compare_;
  KeyOfFn keyOf_;
};

// A SortedIndex without duplicate keys whose elements lie in consecutive
// sorted blocks instead of one array, for indexes that grow to thousands of
// elements one insertion at a time (the duplicate indexes of a search).
// Seen from outside it is the same sorted sequence: Search gives the same
// found flag and position (the first element whose key is not less than
// the probe), Insert the same answers, Capacity() the capacity a
// RecordList with the same initial capacity and step would have. Only the
// cost differs: an insertion shifts at most one block, not the whole tail.
//
// A search asks of it only whether a key is there (Contains) and adds keys
// without asking where they went (Add). A hash of the keys answers the
// first at once, and an added element waits in a pending list, unsorted,
// until something asks about the order (Search, Find, Insert, At): then the
// pending elements are sorted and merged into the blocks. So a hit added
// to a list of 16000 costs what one added to a list of 1000 costs, and the
// order is still the one a SortedIndex keeps.
template <typename E, typename Key = std::string_view>
class BlockedSortedIndex {
 public:
  using Value = typename detail::RecordTraits<E>::Value;

  explicit BlockedSortedIndex(int initialCapacity = 10, int growBy = 5)
      : capacity_(std::min(std::max(initialCapacity, 0), kMaxRecordCount)), growBy_(growBy) {}

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }

  // Whether an element with this key is held.
  bool Contains(const Key& key) const {
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<Key>{}(key)&mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.used) return false;
      if (slot.key == key) return true;
    }
  }

  // Adds the element at its place in the order, as Insert does, without
  // saying where: false (element left with the caller) when the key is
  // present or the index is full.
  bool Add(E&& element) {
    const Key key = KeyOf(element);
    if (count_ >= kMaxRecordCount || Contains(key)) return false;
    Remember(key);
    pending_.push_back(std::move(element));
    Counted();
    return true;
  }

  IndexSearch Search(const Key& key) const {
    Settle();
    Place place = Locate(key);
    IndexSearch result;
    result.position = static_cast<int>(place.before + place.offset);
    result.found = place.block < blocks_.size() && place.offset < blocks_[place.block].size() &&
                   CompareUnsigned(KeyOf(blocks_[place.block][place.offset]), key) == 0;
    return result;
  }

  int Find(const Key& key) const {
    if (!Contains(key)) return -1;
    IndexSearch s = Search(key);
    return s.found ? s.position : -1;
  }

  // The position, or -1 (element left with the caller) when the key is
  // present or the index is full.
  int Insert(E&& element) {
    const Key key = KeyOf(element);
    if (count_ >= kMaxRecordCount || Contains(key)) return -1;
    Settle();
    Place place = Locate(key);
    if (blocks_.empty()) {
      blocks_.emplace_back();
      lastKeys_.emplace_back();
      place = Place{};
    } else if (place.block == blocks_.size()) {
      // Behind every key: the end of the last block.
      place.block = blocks_.size() - 1;
      place.before -= blocks_.back().size();
      place.offset = blocks_.back().size();
    }
    std::vector<E>& block = blocks_[place.block];
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(place.offset), std::move(element));
    if (block.size() > kBlockSize) {
      std::vector<E> upper(std::make_move_iterator(block.begin() + kBlockSize / 2),
                           std::make_move_iterator(block.end()));
      block.resize(kBlockSize / 2);
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(place.block) + 1,
                     std::move(upper));
    }
    RefreshLastKeys(place.block);
    Remember(key);
    Counted();
    return static_cast<int>(place.before + place.offset);
  }

  // The element at index in key order, or nullptr outside 0..count-1.
  const Value* At(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    Settle();
    std::size_t i = static_cast<std::size_t>(index);
    for (const std::vector<E>& block : blocks_) {
      if (i < block.size()) return detail::RecordTraits<E>::Pointer(block[i]);
      i -= block.size();
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kBlockSize = 256;

  // Where a key belongs: the block, the elements in the blocks in front of
  // it, the offset within it. block == number of blocks: behind every key.
  struct Place {
    std::size_t block = 0;
    std::size_t before = 0;
    std::size_t offset = 0;
  };

  // A place of the hash: the key of a held element, found by its hash with
  // the places behind it tried in turn.
  struct Slot {
    Key key{};
    bool used = false;
  };

  static Key KeyOf(const E& e) { return Key(detail::RecordTraits<E>::Deref(e)); }

  // The capacity a RecordList would have after one more insertion.
  void Counted() {
    ++count_;
    if (count_ >= capacity_) capacity_ = std::min(capacity_ + growBy_, kMaxRecordCount);
    if (count_ > capacity_) capacity_ = count_;
  }

  // Enters a key of an element just taken into the hash, which is kept at
  // most half full.
  void Remember(const Key& key) {
    if (2 * (static_cast<std::size_t>(count_) + 1) > slots_.size()) {
      std::vector<Slot> old = std::move(slots_);
      slots_.assign(std::max<std::size_t>(64, 2 * old.size()), Slot{});
      for (const Slot& slot : old)
        if (slot.used) Enter(slot.key);
    }
    Enter(key);
  }
  void Enter(const Key& key) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = std::hash<Key>{}(key)&mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = Slot{key, true};
  }

  // The pending elements sorted into the blocks, which are then laid out
  // anew, half full, so that the next insertions shift little.
  void Settle() const {
    if (pending_.empty()) return;
    auto less = [](const E& a, const E& b) { return CompareUnsigned(KeyOf(a), KeyOf(b)) < 0; };
    std::sort(pending_.begin(), pending_.end(), less);
    std::vector<E> all;
    all.reserve(static_cast<std::size_t>(count_));
    auto next = pending_.begin();
    for (std::vector<E>& block : blocks_) {
      for (E& e : block) {
        while (next != pending_.end() && less(*next, e)) all.push_back(std::move(*next++));
        all.push_back(std::move(e));
      }
    }
    while (next != pending_.end()) all.push_back(std::move(*next++));
    pending_.clear();
    blocks_.clear();
    lastKeys_.clear();
    for (std::size_t at = 0; at < all.size(); at += kBlockSize / 2) {
      const std::size_t end = std::min(all.size(), at + kBlockSize / 2);
      blocks_.emplace_back(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(at)),
                           std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(end)));
      lastKeys_.push_back(KeyOf(blocks_.back().back()));
    }
  }

  // The last key of every block, side by side, so that finding the block
  // touches one key per probe and not a block's storage too.
  void RefreshLastKeys(std::size_t changed) {
    if (lastKeys_.size() != blocks_.size())
      lastKeys_.insert(lastKeys_.begin() + static_cast<std::ptrdiff_t>(changed) + 1, Key());
    for (std::size_t b = changed; b < std::min(changed + 2, blocks_.size()); ++b)
      lastKeys_[b] = KeyOf(blocks_[b].back());
  }

  Place Locate(const Key& key) const {
    // The first block whose last key is not less than the probe holds the
    // first such element of the whole sequence.
    std::size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (CompareUnsigned(lastKeys_[mid], key) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    Place place;
    place.block = lo;
    for (std::size_t b = 0; b < lo; ++b) place.before += blocks_[b].size();
    if (lo == blocks_.size()) return place;
    const std::vector<E>& block = blocks_[lo];
    std::size_t l = 0, h = block.size();
    while (l < h) {
      std::size_t mid = (l + h) / 2;
      if (CompareUnsigned(KeyOf(block[mid]), key) < 0)
        l = mid + 1;
      else
        h = mid;
    }
    place.offset = l;
    return place;
  }

  // The order is settled when asked for: the sorted blocks, and what was
  // added since, unsorted.
  mutable std::vector<std::vector<E>> blocks_;
  mutable std::vector<Key> lastKeys_;
  mutable std::vector<E> pending_;
  std::vector<Slot> slots_;
  int count_ = 0;
  int capacity_;
  int growBy_;
};

// A list of owned strings.
using StringList = RecordList<std::string>;

inline StringList CreateStringList(int initialCapacity, int growBy) {
  return StringList(initialCapacity, growBy);
}

// Index of the first element equal to text, or -1. Without exactCase only
// a-z and A-Z are folded onto each other.
int FindString(const StringList& list, std::string_view text, bool exactCase);

// A sorted set of owned strings: key is the string, byte-wise unsigned order
// (exact case, shorter prefix first). Duplicates refused unless asked for.
using StringSet = SortedIndex<std::string>;

inline StringSet CreateStringSet(int initialCapacity = 10, int growBy = 5,
                                 bool allowDuplicates = false) {
  return StringSet(initialCapacity, growBy, allowDuplicates);
}

// A bounded most-recent-first list of strings (recent queries, recent
// project files). Index 0 is the most recent.
class RecentList {
 public:
  // Entries start as CreateStringList(10, 5).
  explicit RecentList(int maxCount);

  int MaxCount() const { return maxCount_; }
  void SetMaxCount(int maxCount) { maxCount_ = maxCount; }
  int Count() const { return entries_.Count(); }
  // nullptr when index < 0 or index >= count.
  const std::string* At(int index) const { return entries_.At(index); }

  // Moves or inserts text to the front: an entry equal ignoring letter case
  // moves (taking the new text's letter case, except at index 0 where nothing
  // changes); a new text drops the oldest entry when the list is at maxCount.
  // 0 only for an empty text.
  int Add(std::string_view text);

  // The entries themselves, for saving and loading.
  StringList& Entries() { return entries_; }
  const StringList& Entries() const { return entries_; }

 private:
  int maxCount_;
  StringList entries_;
};

}  // namespace orvine
