/*
 * Exercises the growing lists, sorted indexes and recent-text list from base/containers.h through
 * GoogleTest cases that build their own containers and share no state. Exact results are pinned:
 * returned positions, capacities, who owns a refused element, and where equal keys end up after a
 * sort. Two models supply expected answers where a table would be too small: PlainShellSort for
 * the order Sort must produce, and SortedIndex without duplicates for BlockedSortedIndex. Random
 * inputs come from generators with fixed seeds, so a failing round comes back on the next run.
 * Containers of views or raw pointers borrow their data, so the strings or owners behind them must
 * outlive their use.
 */
#include "base/containers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orvine {
namespace {

// Plain payload with a text and a number, so one type can serve both the sort by `order` and the
// index keyed by `name`.
struct Record {
  std::string name;
  int order = 0;
};

// Records that report their release, to see who releases what and when.
struct Tracked {
  // `released` is borrowed and written to by the destructor, so the vector has to be declared
  // before whatever owns the Tracked objects.
  Tracked(int id, std::vector<int>* released) : id(id), released(released) {}
  ~Tracked() { released->push_back(id); }
  int id;
  std::vector<int>* released;
};

// Growth happens when an insertion fills the last free slot, not when the next one finds none.
// With 10/5, nine elements leave the capacity at 10, the tenth raises it to 15 and the fifteenth
// to 20.
TEST(RecordList, CapacityGrowsByTheFixedStepBeforeTheShift) {
  struct Case {
    int initial, growBy, insertions, capacity;
  };
  // The odd rows fix the edges: a negative initial size counts as 0, an initial size above
  // kMaxRecordCount is cut down to it, and a step of 0 still lets the list grow, but only as far
  // as needed, so 12 insertions into 10 slots give a capacity of 12.
  static constexpr std::array kCases{
      Case{10, 5, 0, 10},  Case{10, 5, 9, 10},  Case{10, 5, 10, 15},
      Case{10, 5, 14, 15}, Case{10, 5, 15, 20}, Case{20, 5, 19, 20},
      Case{20, 5, 20, 25}, Case{0, 5, 1, 5},    Case{-3, 5, 0, 0},
      Case{10, 0, 12, 12}, Case{1, 1, 1, 2},    Case{20000, 5, 0, kMaxRecordCount},
  };
  for (const Case& c : kCases) {
    RecordList<int> list(c.initial, c.growBy);
    // Append returns the index of the new element, which on a list that only grows equals the
    // number of earlier appends.
    for (int i = 0; i < c.insertions; ++i) ASSERT_EQ(list.Append(i), i);
    EXPECT_EQ(list.Capacity(), c.capacity)
        << c.initial << "/" << c.growBy << " after " << c.insertions;
    EXPECT_GE(list.Capacity(), list.Count());
  }
}

TEST(RecordList, HoldsAtMost16380Elements) {
  RecordList<std::unique_ptr<int>> list(10, 5);
  for (int i = 0; i < kMaxRecordCount; ++i) ASSERT_EQ(list.Append(std::make_unique<int>(i)), i);
  EXPECT_EQ(list.Count(), kMaxRecordCount);
  // The fixed step would go past the limit when the last slot is filled, so the capacity has to be
  // held at kMaxRecordCount.
  EXPECT_EQ(list.Capacity(), kMaxRecordCount);

  // A refused element stays with the caller, and the list is unchanged.
  auto extra = std::make_unique<int>(-7);
  // std::move is only a cast here. The pointer survives because a refusing call returns -1 before
  // taking the value, which is also what lets the same `extra` be offered again to InsertAt and,
  // after a removal, to Append.
  EXPECT_EQ(list.Append(std::move(extra)), -1);
  EXPECT_EQ(list.InsertAt(0, std::move(extra)), -1);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(*extra, -7);
  EXPECT_EQ(list.Count(), kMaxRecordCount);
  EXPECT_EQ(*list.At(0), 0);
  EXPECT_EQ(*list.At(kMaxRecordCount - 1), kMaxRecordCount - 1);

  // Asking for more than the limit is no error; the request is cut down to it.
  list.Reserve(kMaxRecordCount + 100);
  EXPECT_EQ(list.Capacity(), kMaxRecordCount);
  // Room again after a removal.
  EXPECT_EQ(list.RemoveAt(5), 1);
  // Removing one element left kMaxRecordCount - 1 of them, so the new one lands on that index, the
  // last valid one.
  EXPECT_EQ(list.Append(std::move(extra)), kMaxRecordCount - 1);
}

TEST(RecordList, ReserveNeverDropsBelowCountAndKeepsOrder) {
  RecordList<int> list(10, 5);
  for (int i = 0; i < 8; ++i) list.Append(i);
  // A request below the count shrinks only to the count: 3 asked for with 8 elements held gives 8.
  list.Reserve(3);
  EXPECT_EQ(list.Capacity(), 8);
  list.Reserve(100);
  EXPECT_EQ(list.Capacity(), 100);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(list[i], i);
}

TEST(RecordList, InsertAtAndRemoveAtBounds) {
  // Starting with two slots and a step of 1 makes the list grow while elements are also being
  // shifted, so a mistake in either would show up in the "abcd" check.
  RecordList<std::string> list(2, 1);
  EXPECT_EQ(list.At(0), nullptr);  // empty list yields none
  EXPECT_EQ(list.RemoveAt(0), 0);
  EXPECT_EQ(list.InsertAt(-1, std::string("x")), -1);
  EXPECT_EQ(list.InsertAt(1, std::string("x")), -1);  // count + 1
  EXPECT_EQ(list.InsertAt(0, std::string("b")), 0);   // at count: appends
  EXPECT_EQ(list.InsertAt(1, std::string("d")), 1);
  EXPECT_EQ(list.InsertAt(1, std::string("c")), 1);
  EXPECT_EQ(list.InsertAt(0, std::string("a")), 0);
  EXPECT_EQ(list.InsertAt(5, std::string("z")), -1);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(*list.At(0) + *list.At(1) + *list.At(2) + *list.At(3), "abcd");
  EXPECT_EQ(list.At(-1), nullptr);
  EXPECT_EQ(list.At(4), nullptr);

  EXPECT_EQ(list.RemoveAt(-1), 0);
  EXPECT_EQ(list.RemoveAt(4), 0);
  std::string taken;
  // The optional second argument receives the removed element. What is left is a, c, d, which is
  // why "d" is then found at index 2.
  EXPECT_EQ(list.RemoveAt(1, &taken), 1);
  EXPECT_EQ(taken, "b");
  EXPECT_EQ(list.TakeAt(2), "d");
  // Out of range, TakeAt has no element to give and returns a default-constructed one, here the
  // empty string, leaving the count alone.
  EXPECT_EQ(list.TakeAt(9), "");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(*list.At(1), "c");
}

// Ownership passes through three exits here: TakeAt hands an element to the caller, Clear releases
// the rest from the first index up, and the destructor releases what was added afterwards.
TEST(RecordList, ClearReleasesOwnedElementsInOrderAndKeepsCapacity) {
  std::vector<int> released;
  {
    RecordList<std::unique_ptr<Tracked>> list(10, 5);
    for (int i = 0; i < 12; ++i) list.Append(std::make_unique<Tracked>(i, &released));
    // A removed element is the caller's: nothing is released.
    std::unique_ptr<Tracked> kept = list.TakeAt(3);
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(kept->id, 3);
    list.Clear();
    EXPECT_EQ(released, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(list.Count(), 0);
    // Twelve appends raised the capacity from 10 to 15, and Clear keeps that storage for reuse.
    EXPECT_EQ(list.Capacity(), 15);
    // Emptied so that the final check sees only what is released when the scope ends.
    released.clear();
    list.Append(std::make_unique<Tracked>(20, &released));
    list.Append(std::make_unique<Tracked>(21, &released));
  }
  // Destroying the list released the rest; `kept` went with its scope.
  std::sort(released.begin(), released.end());
  // Sorted before comparing, so the test fixes which elements are released at the end of the scope
  // but not their order.
  EXPECT_EQ(released, (std::vector<int>{3, 20, 21}));
}

TEST(RecordList, ListOfViewsOwnsNothing) {
  // Declared before `owner` because the records still in the list write to this vector when the
  // list is destroyed at the end of the test.
  std::vector<int> released;
  RecordList<std::unique_ptr<Tracked>> owner(10, 5);
  owner.Append(std::make_unique<Tracked>(1, &released));
  {
    RecordList<Tracked*> borrowed(10, 5);
    // For a list of unique_ptr, At gives the bare record pointer, which is what the borrowing list
    // stores. Clearing that list drops pointers and must not delete records.
    borrowed.Append(owner.At(0));
    borrowed.Clear();
  }
  EXPECT_TRUE(released.empty());
  // Records do not move when the owner's array grows.
  Tracked* first = owner.At(0);
  // A hundred more elements force the array to grow many times; the unique_ptrs move to new
  // storage while the records they point to stay put, so pointers handed out earlier remain valid.
  for (int i = 0; i < 100; ++i) owner.Append(std::make_unique<Tracked>(i + 2, &released));
  EXPECT_EQ(owner.At(0), first);
}

TEST(RecordList, SortKeepsTheTieOrderOfTheGapPasses) {
  // b, a, c, a' with a == a': the gap-3 pass moves a' to the front and the
  // later passes never swap equal elements.
  RecordList<std::unique_ptr<Record>> list(10, 5);
  for (auto [name, order] :
       std::array<std::pair<const char*, int>, 4>{{{"b", 2}, {"a", 1}, {"c", 3}, {"a'", 1}}})
    list.Append(std::make_unique<Record>(Record{name, order}));
  // The comparator gets the records themselves, not the unique_ptrs that hold them. Its sign
  // decides the order, and 0 means a tie.
  list.Sort([](const Record& x, const Record& y) { return x.order - y.order; });
  std::vector<std::string> names;
  for (const auto& r : list) names.push_back(r->name);
  EXPECT_EQ(names, (std::vector<std::string>{"a'", "a", "b", "c"}));
}

TEST(RecordList, SortTieOrderOnALongerList) {
  // Keys with ties, each element tagged with its first index. Expected
  // orders worked out by hand from the passes 9, 5, 3, 2, 1.
  struct Case {
    std::vector<int> keys;
    // Entry k is the original index of the element that ends up at position k. For keys 2, 1, 1,
    // gap 2 swaps the ends, so the order reads 2, 1, 0.
    std::vector<int> expectedIndexes;
  };
  const std::vector<Case> cases{
      {{1, 1}, {0, 1}},
      // Gap 2 moves the second 1 in front of the first one.
      {{2, 1, 1}, {2, 1, 0}},
      // Gap 2 on [1, 0, 0]: item 2 (0) < item 0 (1) moves to the front.
      {{1, 0, 0}, {2, 1, 0}},
      // Gap 9 swaps 0/9 and 1/10, gap 5 swaps 4/9, gap 2 moves the 1 in
      // front of a 5: the equal 5s end up out of their first order.
      {{1, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0}, {9, 10, 0, 3, 2, 5, 6, 7, 8, 4, 1}},
  };
  for (const Case& c : cases) {
    RecordList<std::pair<int, int>> list(10, 5);
    for (int i = 0; i < static_cast<int>(c.keys.size()); ++i) list.Append(std::pair{c.keys[i], i});
    list.Sort([](const auto& a, const auto& b) { return a.first - b.first; });
    std::vector<int> got;
    for (const auto& e : list) got.push_back(e.second);
    EXPECT_EQ(got, c.expectedIndexes);
  }
}

// Bare ints cannot show how ties were placed, so std::sort is a sufficient reference here. With
// 3000 values drawn from 500 keys, ties are plentiful.
TEST(RecordList, SortOrdersLargeLists) {
  std::mt19937 random(7);
  RecordList<int> list(10, 5);
  std::vector<int> reference;
  for (int i = 0; i < 3000; ++i) {
    int v = static_cast<int>(random() % 500);
    list.Append(v);
    reference.push_back(v);
  }
  list.Sort([](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); });
  std::sort(reference.begin(), reference.end());
  EXPECT_TRUE(std::equal(list.begin(), list.end(), reference.begin(), reference.end()));
}

// The sort as the passes define it, element by element: the sorted order
// must be exactly this one, ties and all.
template <typename T, typename Compare>
void PlainShellSort(std::vector<T>& items, Compare compare) {
  static constexpr int kGaps[] = {9, 5, 3, 2, 1};
  const int count = static_cast<int>(items.size());
  for (int h : kGaps) {
    for (int i = h; i < count; ++i) {
      T v = items[i];
      int j = i - h;
      // The strict `< 0` stops at an equal element, so ties never pass each other directly; they
      // change order only when a wider gap carries one over the other.
      while (j >= 0 && compare(v, items[j]) < 0) {
        items[j + h] = items[j];
        j -= h;
      }
      items[j + h] = v;
    }
  }
}

TEST(RecordList, SortGivesExactlyTheOrderOfThePlainPasses) {
  // Elements are (key, first index); the comparator sees only the key, so
  // the indexes show where equal keys ended up. Few distinct keys make many
  // ties; as many keys as elements make ties rare or absent.
  std::mt19937 random(19);
  auto byKey = [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return a.first < b.first ? -1 : (a.first > b.first ? 1 : 0);
  };
  for (int round = 0; round < 600; ++round) {
    // The first 500 rounds take 0 to 39 elements, covering empty lists and lists shorter than the
    // widest gap; the last 100 take 1000 to 4999.
    const int count =
        round < 500 ? static_cast<int>(random() % 40) : 1000 + static_cast<int>(random() % 4000);
    // Every third round has 1 to 4 distinct keys, the others 1 to count + 1. The added 1 also
    // keeps the divisor above zero when count is 0.
    const int keys = 1 + static_cast<int>(random() % (round % 3 == 0 ? 4 : count + 1));
    std::vector<std::pair<int, int>> plain;
    RecordList<std::unique_ptr<std::pair<int, int>>> list(10, 5);
    for (int i = 0; i < count; ++i) {
      std::pair<int, int> e{static_cast<int>(random() % keys), i};
      plain.push_back(e);
      list.Append(std::make_unique<std::pair<int, int>>(e));
    }
    PlainShellSort(plain, byKey);
    const int capacity = list.Capacity();
    list.Sort(byKey);
    std::vector<std::pair<int, int>> got;
    for (const auto& e : list) got.push_back(*e);
    ASSERT_EQ(got, plain) << "round " << round << ", " << count << " elements, " << keys << " keys";
    // Sorting rearranges the elements in place as far as the caller can tell: the capacity stays
    // the same.
    EXPECT_EQ(list.Capacity(), capacity);
  }
}

// BlockedSortedIndex answers as a SortedIndex without duplicates does.
TEST(BlockedSortedIndex, AnswersAsTheSortedIndex) {
  std::mt19937 random(5);
  // Both indexes hold views into these strings, so the vector is filled completely first and
  // outlives them.
  std::vector<std::unique_ptr<std::string>> keys;
  for (int i = 0; i < 3000; ++i)
    keys.push_back(std::make_unique<std::string>(std::to_string(random() % 2000)));
  SortedIndex<std::string_view> plain(10, 5, false);
  BlockedSortedIndex<std::string_view> blocked(10, 5);
  for (const auto& key : keys) {
    // Probes run up to 2099 while keys stop at 1999, so some can never be found; for those, the
    // position where the key would go must agree as well.
    const std::string probe = std::to_string(random() % 2100);
    IndexSearch a = plain.Search(probe), b = blocked.Search(probe);
    ASSERT_EQ(a.found, b.found) << probe;
    ASSERT_EQ(a.position, b.position) << probe;
    // Both return the new position, or -1 for the repeats that 3000 draws from 2000 values are
    // bound to contain.
    ASSERT_EQ(plain.Insert(std::string_view(*key)), blocked.Insert(std::string_view(*key))) << *key;
    ASSERT_EQ(plain.Count(), blocked.Count());
    ASSERT_EQ(plain.Elements().Capacity(), blocked.Capacity());
  }
  // Starts at -1 and ends at Count() to include the first invalid index on either side, where both
  // must give null.
  for (int i = -1; i <= plain.Count(); ++i) {
    const std::string_view* a = plain.At(i);
    const std::string_view* b = blocked.At(i);
    ASSERT_EQ(a == nullptr, b == nullptr) << i;
    if (a != nullptr) {
      EXPECT_EQ(*a, *b) << i;
    }
  }
}

// Keys added without asking where (Add, as a search adds them) take the
// same places: every question about the order in between, and every answer
// of Contains, is the plain SortedIndex's.
TEST(BlockedSortedIndex, AddedKeysTakeTheirPlacesInTheOrder) {
  std::mt19937 random(8);
  std::vector<std::unique_ptr<std::string>> keys;
  for (int i = 0; i < 6000; ++i)
    keys.push_back(std::make_unique<std::string>(std::to_string(random() % 4000)));
  SortedIndex<std::string_view> plain(10, 5, false);
  BlockedSortedIndex<std::string_view> blocked(10, 5);
  for (const auto& key : keys) {
    const std::string probe = std::to_string(random() % 4200);
    ASSERT_EQ(blocked.Contains(probe), plain.Find(probe) >= 0) << probe;
    // Steers the mix of calls: 3 values in 100 search and 2 read by position, while a quarter
    // insert with a position. That leaves 72 in 100 that call only Contains and Add, so keys pile
    // up between questions about their order.
    const unsigned what = random() % 100;
    if (what < 3) {
      IndexSearch a = plain.Search(probe), b = blocked.Search(probe);
      ASSERT_EQ(a.found, b.found) << probe;
      ASSERT_EQ(a.position, b.position) << probe;
    } else if (what < 5) {
      // Ranges from -1 to Count(), one past the valid indexes at both ends.
      const int at = static_cast<int>(random() % (plain.Count() + 2)) - 1;
      const std::string_view* a = plain.At(at);
      const std::string_view* b = blocked.At(at);
      ASSERT_EQ(a == nullptr, b == nullptr) << at;
      if (a != nullptr) ASSERT_EQ(*a, *b) << at;
    }
    if (what % 4 == 0) {
      ASSERT_EQ(plain.Insert(std::string_view(*key)), blocked.Insert(std::string_view(*key)));
    } else {
      // Add tells only whether the key was new, so the plain index's position is reduced to the
      // same yes or no.
      ASSERT_EQ(plain.Insert(std::string_view(*key)) >= 0, blocked.Add(std::string_view(*key)));
    }
    ASSERT_EQ(plain.Count(), blocked.Count());
    ASSERT_EQ(plain.Elements().Capacity(), blocked.Capacity());
  }
  for (int i = 0; i < plain.Count(); ++i) ASSERT_EQ(*plain.At(i), *blocked.At(i)) << i;
}

TEST(BlockedSortedIndex, OwnsRecordsAndRefusesWhenFull) {
  BlockedSortedIndex<std::unique_ptr<std::string>> index(10, 5);
  EXPECT_EQ(index.Insert(std::make_unique<std::string>("b")), 0);
  EXPECT_EQ(index.Insert(std::make_unique<std::string>("a")), 0);
  auto again = std::make_unique<std::string>("a");
  EXPECT_EQ(index.Insert(std::move(again)), -1);
  EXPECT_EQ(index.Find("b"), 1);
  EXPECT_EQ(index.Find("c"), -1);

  BlockedSortedIndex<std::string_view> full(10, 5);
  std::vector<std::string> texts;
  // One text more than fits. All have six digits, so byte order matches numeric order and text i
  // must land at position i. The vector is complete before the first view is taken, since growing
  // it later could move the strings.
  for (int i = 0; i <= kMaxRecordCount; ++i) texts.push_back(std::to_string(100000 + i));
  for (int i = 0; i < kMaxRecordCount; ++i) ASSERT_EQ(full.Insert(std::string_view(texts[i])), i);
  // This text was never inserted, so the refusal comes from the limit and not from a duplicate.
  EXPECT_EQ(full.Insert(std::string_view(texts.back())), -1);
  EXPECT_FALSE(full.Add(std::string_view(texts.back())));
  EXPECT_FALSE(full.Contains(texts.back()));
  EXPECT_EQ(full.Count(), kMaxRecordCount);
  EXPECT_EQ(full.Capacity(), kMaxRecordCount);
}

TEST(SortedIndex, SearchGivesTheFirstPositionNotLessThanTheKey) {
  SortedIndex<std::string> index(10, 5, true);
  // The index holds b, d, d, f, so "d" gives 1, the first of the pair, and the absent "e" gives 3,
  // the place of "f".
  for (const char* k : {"f", "b", "d", "d"}) index.Insert(std::string(k));
  struct Case {
    std::string_view key;
    bool found;
    int position;
  };
  static constexpr std::array kCases{
      Case{"a", false, 0}, Case{"b", true, 0}, Case{"c", false, 1}, Case{"d", true, 1},
      Case{"e", false, 3}, Case{"f", true, 3}, Case{"g", false, 4}, Case{"", false, 0},
  };
  for (const Case& c : kCases) {
    IndexSearch s = index.Search(c.key);
    EXPECT_EQ(s.found, c.found) << c.key;
    EXPECT_EQ(s.position, c.position) << c.key;
    // Find reduces the same search to a position or -1, so the insertion point of an absent key is
    // available only through Search.
    EXPECT_EQ(index.Find(c.key), c.found ? c.position : -1) << c.key;
  }
  SortedIndex<std::string> empty;
  IndexSearch s = empty.Search("x");
  EXPECT_FALSE(s.found);
  EXPECT_EQ(s.position, 0);
}

TEST(SortedIndex, DuplicatesRefusedOrInsertedInFrontOfEqualKeys) {
  // `b` and `b2` have equal text in separate buffers, so comparing data pointers shows which of
  // the two the index kept.
  std::string a = "http://a/", b = "http://b/", b2 = "http://b/";
  SortedIndex<std::string_view> unique(10, 5, false);
  EXPECT_EQ(unique.Insert(std::string_view(b)), 0);
  EXPECT_EQ(unique.Insert(std::string_view(a)), 0);
  EXPECT_EQ(unique.Insert(std::string_view(b2)), -1);
  EXPECT_EQ(unique.Count(), 2);
  EXPECT_EQ(unique.Find("http://b/"), 1);
  EXPECT_EQ(unique.At(1)->data(), b.data());  // points at the caller's string

  SortedIndex<std::string_view> dups(10, 5, true);
  dups.Insert(std::string_view(b));
  EXPECT_EQ(dups.Insert(std::string_view(b2)), 0);  // in front of the equal key
  EXPECT_EQ(dups.At(0)->data(), b2.data());
  EXPECT_EQ(dups.At(1)->data(), b.data());
}

TEST(SortedIndex, CustomKeyAndCompare) {
  // Records kept by a field, compared ignoring case.
  SortedIndex<std::unique_ptr<Record>> index(
      10, 5, false,
      [](const std::string_view& x, const std::string_view& y) {
        // Folding needs copies because the views are read-only. The cast to unsigned char matters
        // as toupper is undefined for negative char values.
        std::string a(x), b(y);
        for (char& ch : a) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : b) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return a.compare(b);
      },
      [](const Record& r) { return std::string_view(r.name); });
  // The key function returns a view into the record's own name, so a name must not change while
  // its record is in the index.
  EXPECT_EQ(index.Insert(std::make_unique<Record>(Record{"Beta", 0})), 0);
  EXPECT_EQ(index.Insert(std::make_unique<Record>(Record{"alpha", 0})), 0);
  auto dup = std::make_unique<Record>(Record{"BETA", 0});
  EXPECT_EQ(index.Insert(std::move(dup)), -1);
  ASSERT_NE(dup, nullptr);  // refused: still the caller's
  EXPECT_EQ(index.Find("ALPHA"), 0);
  EXPECT_EQ(index.Elements().Count(), 2);
}

// Bytes compare as unsigned: 0xE9 is 233 and sorts after "b" at 98, where a signed char would put
// it first. "B" at 66 comes before "a" at 97.
TEST(StringSet, OrdersBytesUnsignedShorterPrefixFirst) {
  StringSet set = CreateStringSet();
  for (const char* s : {"b", "\xe9t\xe9", "abc", "ab", "B", "a"}) set.Insert(std::string(s));
  std::vector<std::string> got(set.Elements().begin(), set.Elements().end());
  EXPECT_EQ(got, (std::vector<std::string>{"B", "a", "ab", "abc", "b", "\xe9t\xe9"}));
  EXPECT_EQ(set.Insert(std::string("ab")), -1);
  EXPECT_EQ(set.Find("B"), 0);
  EXPECT_EQ(set.Find("A"), -1);
}

// Bytes outside ASCII must match exactly: 0xE9 does not match the stored 0xC9, while "T" still
// folds to "t". The first match wins, so "BETA" gives 1, not 3, and a mere prefix such as "alph"
// is no match.
TEST(StringList, FindStringFoldsOnlyAsciiLetters) {
  StringList list = CreateStringList(10, 5);
  for (const char* s : {"Alpha", "beta", "\xc9t\xe9", "Beta"}) list.Append(std::string(s));
  struct Case {
    std::string_view text;
    bool exactCase;
    int index;
  };
  static constexpr std::array kCases{
      Case{"alpha", false, 0},     Case{"alpha", true, -1}, Case{"Alpha", true, 0},
      Case{"BETA", false, 1},      Case{"Beta", true, 3},   Case{"\xe9t\xe9", false, -1},
      Case{"\xc9T\xe9", false, 2}, Case{"alph", false, -1}, Case{"", false, -1},
  };
  for (const Case& c : kCases) EXPECT_EQ(FindString(list, c.text, c.exactCase), c.index) << c.text;
}

// Add returns 0 only for an empty text, which is ignored, and 1 even if the text was already
// there. Lookup ignores ASCII case, so a text differing only in case replaces the old entry
// instead of joining it.
TEST(RecentList, AddMovesOrInsertsAtTheFront) {
  RecentList recent(10);
  EXPECT_EQ(recent.Add(""), 0);
  EXPECT_EQ(recent.Count(), 0);
  for (int i = 9; i >= 0; --i) EXPECT_EQ(recent.Add("q" + std::to_string(i)), 1);
  ASSERT_EQ(recent.Count(), 10);  // q0 .. q9, q0 most recent
  EXPECT_EQ(*recent.At(3), "q3");

  // Differs only in letter case from index 3: moves to the front, new case.
  EXPECT_EQ(recent.Add("Q3"), 1);
  EXPECT_EQ(recent.Count(), 10);
  EXPECT_EQ(*recent.At(0), "Q3");
  EXPECT_EQ(*recent.At(1), "q0");
  // Moving index 3 to the front shifts only the entries before it, so q4 keeps its place.
  EXPECT_EQ(*recent.At(4), "q4");

  // Found at index 0: the stored letter case stays.
  EXPECT_EQ(recent.Add("q3"), 1);
  EXPECT_EQ(*recent.At(0), "Q3");

  // A new text drops the oldest.
  EXPECT_EQ(recent.Add("new"), 1);
  EXPECT_EQ(recent.Count(), 10);
  EXPECT_EQ(*recent.At(0), "new");
  // The order is now new, Q3, q0, q1, q2, q4 to q8; q9 was the oldest and is gone.
  EXPECT_EQ(*recent.At(9), "q8");
  EXPECT_EQ(FindString(recent.Entries(), "q9", true), -1);

  EXPECT_EQ(recent.Add(""), 0);
  EXPECT_EQ(recent.At(-1), nullptr);
  EXPECT_EQ(recent.At(recent.Count()), nullptr);
  EXPECT_EQ(recent.Entries().Capacity(), 15);  // CreateStringList(10, 5) grew once
}

TEST(RecentList, TinyMaxCounts) {
  RecentList one(1);
  one.Add("a");
  one.Add("b");
  EXPECT_EQ(one.Count(), 1);
  EXPECT_EQ(*one.At(0), "b");
  // A maximum of 0 does not disable the list: the newest text is kept even so, and callers cannot
  // use 0 to switch the history off.
  RecentList none(0);
  EXPECT_EQ(none.Add("a"), 1);
  EXPECT_EQ(none.Count(), 1);  // nothing older to drop; the new text is kept
}

}  // namespace
}  // namespace orvine
