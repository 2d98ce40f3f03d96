// Duplicates seen through (address keys), the engines that found a hit, and
// the relevance order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/result_list.h"

namespace orvine {
namespace {

// Builds an entry through its setters, so texts live where the indexes expect them. The position
// argument must fit 16 bits; it defaults to 0 and is separate from the rank that Offer takes.
ResultEntry Hit(std::string title, std::string url, std::string engine = "E", int position = 0) {
  ResultEntry entry = CreateResultEntry();
  entry.SetTitle(std::move(title));
  entry.SetUrl(std::move(url));
  entry.SetEngine(std::move(engine));
  entry.position = static_cast<std::int16_t>(position);
  return entry;
}

// Two addresses count as the same page when their keys are equal, so each row compares keys and
// not their exact text. Rows marked false matter as much as the others: a key that folds too much
// would make the search drop a page as a duplicate of a different one.
TEST(DuplicateUrlKey, EachRuleAndWhatMustStayDifferent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      // the same page
      {"http://h.example/p", "https://h.example/p", true},
      {"HTTPS://h.example/p", "http://h.example/p", true},
      {"http://H.Example/p", "http://h.example/p", true},
      {"http://h.example./p", "http://h.example/p", true},
      {"http://h.example:80/p", "http://h.example/p", true},
      {"https://h.example:443/p", "http://h.example/p", true},
      {"http://h.example:/p", "http://h.example/p", true},
      {"http://h.example/p#part", "http://h.example/p", true},
      {"http://h.example/p?a=1#x?y", "http://h.example/p?a=1", true},
      {"http://h.example", "http://h.example/", true},
      {"http://h.example?q=1", "http://h.example/?q=1", true},
      {"http://h.example/p?utm_source=x&utm_medium=y", "http://h.example/p", true},
      {"http://h.example/p?a=1&UTM_Campaign=z&b=2", "http://h.example/p?a=1&b=2", true},
      {"http://h.example/p?fbclid=1&gclid=2&msclkid=3&mc_eid=4", "http://h.example/p", true},
      {"http://h.example/p?gclid=2&a=1", "http://h.example/p?a=1", true},
      // different pages
      {"http://h.example/P", "http://h.example/p", false},
      {"http://www.h.example/p", "http://h.example/p", false},
      {"http://h.example:8080/p", "http://h.example/p", false},
      {"http://h.example:443/p", "http://h.example/p", false},  // not http's own port
      {"https://h.example:80/p", "https://h.example/p", false},
      {"https://h.example:80/p", "http://h.example/p", false},
      {"https://h.example:8443/p", "http://h.example:8443/p", false},
      {"http://h.example:8443/p", "http://H.example:8443/p#x", true},
      {"http://h.example/p?a=1", "http://h.example/p", false},
      {"http://h.example/p?a=1", "http://h.example/p?a=2", false},
      {"http://h.example/p?utm=1", "http://h.example/p", false},  // not a tracker's name
      {"http://h.example/p?xutm_a=1", "http://h.example/p", false},
      {"http://h.example/p?a=1&b=2", "http://h.example/p?b=2&a=1", false},
      {"http://h.example/a/", "http://h.example/a", false},
      {"http://User@h.example/", "http://user@h.example/", false},
      {"ftp://h.example/p", "http://h.example/p", false},
      {"ftp://H.example/p", "ftp://h.example/p", false},  // only web addresses are keyed
      {"relative/p", "relative/P", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DuplicateUrlKey(c.a) == DuplicateUrlKey(c.b), c.same)
        << c.a << " / " << c.b << ": " << DuplicateUrlKey(c.a) << " / " << DuplicateUrlKey(c.b);
  }
  // One address that needs several rules at once: the host is lowered and loses its last dot, 443
  // goes because it is the port of https, the scheme becomes http, a missing path becomes "/",
  // utm_x and the fragment go, and q=a stays.
  EXPECT_EQ(DuplicateUrlKey("https://H.example.:443?utm_x=1&q=a#f"), "http://h.example/?q=a");
  // The colons inside the brackets belong to the host; just the one behind "]" starts a port, and
  // 8080 is not the default, so it stays.
  EXPECT_EQ(DuplicateUrlKey("http://[::1]:8080/x"), "http://[::1]:8080/x");
  // An address that is not http or https comes back unchanged.
  EXPECT_EQ(DuplicateUrlKey("mailto:x"), "mailto:x");
  // A key is the key of itself, odd hosts included.
  for (const Case& c : cases)
    EXPECT_EQ(DuplicateUrlKey(DuplicateUrlKey(c.a)), DuplicateUrlKey(c.a)) << c.a;
  // Malformed hosts: empty, with several colons, or with a dot and nothing else. Removing one part
  // here can expose another that looks removable, so a single pass must already reach the final
  // form.
  for (const char* odd : {"https://:80#", "http://a.:b:c/", "https://.:443x:/ y?@"})
    EXPECT_EQ(DuplicateUrlKey(DuplicateUrlKey(odd)), DuplicateUrlKey(odd)) << odd;
}

// What the search does with a hit: judge it, store it or credit its twin.
struct Search {
  SearchProject project;
  DuplicateIndexes duplicates;
  std::vector<int> ranks;  // per engine letter

  // The mode is set first, then the indexes are begun and filled from the list. The list is still
  // empty here, so a test that appends entries by hand has to end, begin and index again, as the
  // merged project test does.
  explicit Search(int mode) {
    project.duplicateMode = static_cast<std::uint8_t>(mode);
    BeginDuplicateDetection(duplicates);
    IndexAllResults(duplicates, project.results);
  }
  // Runs before the members are destroyed, so the indexes are ended while the entries whose texts
  // they read still exist.
  ~Search() { EndDuplicateDetection(duplicates); }

  // rank: the place the engine ranked the hit at (1-based).
  HitVerdict Offer(const ResultEntry& hit, int rank) {
    // Judged before anything is stored; once indexed, the hit would be found as its own duplicate.
    HitVerdict verdict = JudgeHit(project, duplicates, hit);
    if (verdict == HitVerdict::kAccepted) {
      // The list gets a copy and the caller keeps its hit. From here on the stored entry is the
      // one to change and index, because the keys are read from its texts and not from those of
      // the argument.
      int index = project.results.Append(CopyResultEntry(hit));
      ResultEntry& stored = *project.results.At(index);
      // Arrival numbers grow with each stored hit and settle ties in the relevance order. A
      // credited duplicate uses none.
      stored.arrival = project.nextArrival++;
      StartFoundBy(stored, rank);
      IndexResult(duplicates, stored, index, &project.results);
    } else if (verdict == HitVerdict::kDuplicate) {
      // The result is the index of the credited entry, or -1 when there is none. It is ignored
      // here because some modes refuse a hit without crediting anyone.
      CreditDuplicate(project, duplicates, hit, rank);
    }
    return verdict;
  }
  const ResultEntry& At(int i) { return *project.results.At(i); }
};

// The indexes read their keys from the blocks of the entries' texts: a
// credit (which gives the kept entry a new block, here with its address
// switched to https) moves them onto the new block, and once the entry is
// gone every key it brought is still seen, owned by nothing.
TEST(FoundBy, KeysStaySeenAfterACreditChangedTheEntryAndTheEntryWent) {
  Search search(kRemoveDuplicateTitleOrUrl);
  EXPECT_EQ(search.Offer(Hit("Page", "http://h.example/p", "Bing"), 1), HitVerdict::kAccepted);
  // Taken before the credit, so that Same can show afterwards that the kept entry moved to a new
  // block.
  const EntryTexts first = search.At(0).texts;
  EXPECT_EQ(search.Offer(Hit("Other", "https://h.example/p", "Brave"), 1), HitVerdict::kDuplicate);
  EXPECT_EQ(search.At(0).url(), "https://h.example/p");
  EXPECT_FALSE(search.At(0).texts.Same(first));
  search.project.results.Clear();
  // Has to follow the clearing: it matches the owners to the list as it now is, and with an empty
  // list no key has an owner left.
  RenumberOwners(search.duplicates, search.project.results);
  for (const ResultEntry& again :
       {Hit("Page", "http://x.example/", "C"), Hit("New", "http://H.example/p", "C")}) {
    // The first entry is recognised by its title, the second by its address in spite of the
    // capital host. Being a duplicate does not depend on an owner, but a credit does, hence -1
    // below.
    EXPECT_TRUE(IsDuplicate(search.duplicates, again, kRemoveDuplicateTitleOrUrl)) << again.title();
    EXPECT_EQ(CreditDuplicate(search.project, search.duplicates, again, 1), -1);
  }
  // The mode passed here differs from the project's, so the server must have been indexed although
  // the search compares titles and addresses. Page /q itself was not offered before.
  EXPECT_TRUE(
      IsDuplicate(search.duplicates, Hit("New", "https://h.example/q"), kRemoveDuplicateServer));
  // The title "New" was asked about above and is still unknown: neither the question nor a credit
  // that found no owner records a key.
  EXPECT_FALSE(
      IsDuplicate(search.duplicates, Hit("New", "http://g.example/p"), kRemoveDuplicateTitleOrUrl));
}

// The second and third hits share with the first just what the mode compares. In the last case
// they match by different keys, one by title and one by address, and both must reach the same
// entry.
TEST(FoundBy, ADuplicateFromAnotherEngineCreditsTheKeptHitInEveryMode) {
  struct Case {
    int mode;
    ResultEntry second, third;
  };
  const Case cases[] = {
      {kRemoveDuplicateUrl, Hit("Other title", "https://h.example/p?utm_source=b", "Brave"),
       Hit("Third title", "http://H.example/p#top", "Mojeek")},
      {kRemoveDuplicateTitle, Hit("Page", "http://other.example/", "Brave"),
       Hit("Page", "http://third.example/", "Mojeek")},
      {kRemoveDuplicateTitleOrUrl, Hit("Page", "http://other.example/", "Brave"),
       Hit("Another", "http://h.example/p", "Mojeek")},
  };
  for (const Case& c : cases) {
    Search search(c.mode);
    EXPECT_EQ(search.Offer(Hit("Page", "http://h.example/p", "Bing"), 1), HitVerdict::kAccepted);
    EXPECT_EQ(search.Offer(c.second, 2), HitVerdict::kDuplicate);
    EXPECT_EQ(search.Offer(c.third, 4), HitVerdict::kDuplicate);
    ASSERT_EQ(search.project.results.Count(), 1) << c.mode;
    const ResultEntry& kept = search.At(0);
    EXPECT_EQ(kept.engine(), "Bing, Brave, Mojeek") << c.mode;
    EXPECT_EQ(kept.foundBy(), (std::vector<std::string>{"Bing", "Brave", "Mojeek"}));
    EXPECT_EQ(FoundCount(kept), 3);
    // A place is worth 1000 divided by the rank, so ranks 1, 2 and 4 give 1000 + 500 + 250.
    EXPECT_EQ(RelevanceUnits(kept), 1750) << c.mode;  // 1 + 1/2 + 1/4
    EXPECT_EQ(kept.title(), "Page");
    // The ranks of the credits go into the relevance and leave the position of the kept entry
    // alone.
    EXPECT_EQ(kept.position, 0);
  }
}

TEST(FoundBy, TheFirstAddressStaysUnlessHttpsComesForIt) {
  Search search(kRemoveDuplicateUrl);
  (void)search.Offer(Hit("a", "http://h.example/a?utm_source=x", "A"), 1);
  (void)search.Offer(Hit("a", "https://H.example/a", "B"), 1);
  // The whole address of the https hit is taken over as that engine wrote it, capital host
  // included; the key is used for comparing and is not stored as the address.
  EXPECT_EQ(search.At(0).url(), "https://H.example/a");
  (void)search.Offer(Hit("a", "http://h.example/a", "C"), 1);  // http does not take it back
  EXPECT_EQ(search.At(0).url(), "https://H.example/a");

  (void)search.Offer(Hit("b", "https://h.example/b#one", "A"), 1);
  (void)search.Offer(Hit("b", "https://h.example/b#two", "B"), 1);
  // Both are https, so there is nothing to gain and the first stays, fragment included. The second
  // engine is credited all the same.
  EXPECT_EQ(search.At(1).url(), "https://h.example/b#one");
  EXPECT_EQ(search.At(1).engine(), "A, B");
}

TEST(FoundBy, NoCreditFromTheSameEngineOrInModesThatDoNotCompareHits) {
  {
    Search search(kRemoveDuplicateUrl);
    (void)search.Offer(Hit("a", "http://h.example/a", "A"), 1);
    // The same engine again is refused as a duplicate but adds no name and no weight: rank 2 would
    // otherwise bring the units from 1000 to 1500.
    EXPECT_EQ(search.Offer(Hit("a", "http://h.example/a", "A"), 2), HitVerdict::kDuplicate);
    EXPECT_EQ(search.At(0).engine(), "A");
    EXPECT_EQ(RelevanceUnits(search.At(0)), 1000);
  }
  {
    Search search(kRemoveDuplicateServer);
    (void)search.Offer(Hit("a", "http://h.example/a", "A"), 1);
    EXPECT_EQ(search.Offer(Hit("b", "http://h.example/b", "B"), 1), HitVerdict::kDuplicate);
    EXPECT_EQ(search.At(0).engine(), "A");  // another page of the server, not the same hit
  }
  {
    Search search(kKeepDuplicates);
    (void)search.Offer(Hit("a", "http://h.example/a", "A"), 1);
    // With duplicates kept, the second hit becomes an entry of its own. Its engine must not be
    // added to the first one as well, or it would be counted twice.
    EXPECT_EQ(search.Offer(Hit("a", "http://h.example/a", "B"), 1), HitVerdict::kAccepted);
    EXPECT_EQ(search.At(0).engine(), "A");
  }
}

TEST(FoundBy, ASortInTheMiddleOfASearchCreditsTheRightHit) {
  Search search(kRemoveDuplicateTitleOrUrl);
  (void)search.Offer(Hit("b", "http://h.example/b", "A"), 1);
  (void)search.Offer(Hit("a", "http://h.example/a", "A"), 2);
  // The entries were indexed as 0 for "b" and 1 for "a", and the sort swaps them with no
  // renumbering by the test. A credit that trusted the old places would go to the wrong hit.
  ASSERT_EQ(SortResults(search.project, kSortByTitle), kDone);  // "a" moves to the front
  EXPECT_EQ(
      CreditDuplicate(search.project, search.duplicates, Hit("x", "http://h.example/b", "B"), 1),
      1);
  // Found by title this time, so both kinds of key have to follow the sort.
  EXPECT_EQ(
      CreditDuplicate(search.project, search.duplicates, Hit("a", "http://other.example/", "C"), 1),
      0);
  EXPECT_EQ(search.At(0).title(), "a");
  EXPECT_EQ(search.At(0).engine(), "A, C");
  EXPECT_EQ(search.At(1).engine(), "A, B");
}

TEST(FoundBy, AMergedProjectsHitIsCredited) {
  // A hit as a project file gives it back: found by two engines earlier.
  ResultEntry saved = Hit("Page", "http://h.example/p", "Bing, Brave", 2);
  // 1500 is the weight for ranks 1 and 2, 1000 + 500. RestoreFoundBy takes the names from the
  // engine text and the weight from this field, which has to be set first; position 2 plays no
  // part then.
  saved.reserved = 1500;
  RestoreFoundBy(saved);
  EXPECT_EQ(FoundCount(saved), 2);
  Search search(kRemoveDuplicateTitleOrUrl);
  search.project.results.Append(CopyResultEntry(saved));
  // The constructor indexed an empty list and the entry was appended past Offer, so the indexes
  // are rebuilt to learn its keys.
  EndDuplicateDetection(search.duplicates);
  BeginDuplicateDetection(search.duplicates);
  IndexAllResults(search.duplicates, search.project.results);

  EXPECT_EQ(search.Offer(Hit("Page", "https://h.example/p", "Mojeek"), 2), HitVerdict::kDuplicate);
  EXPECT_EQ(search.Offer(Hit("Page", "https://h.example/p", "Bing"), 1), HitVerdict::kDuplicate);
  ASSERT_EQ(search.project.results.Count(), 1);
  EXPECT_EQ(search.At(0).engine(), "Bing, Brave, Mojeek");
  // Mojeek at rank 2 adds 500 to the restored 1500. Bing is already among the restored names, so
  // its rank 1 adds nothing.
  EXPECT_EQ(RelevanceUnits(search.At(0)), 2000);
  EXPECT_EQ(StoredRelevance(search.At(0)), 2000);
  EXPECT_EQ(search.At(0).url(), "https://h.example/p");

  // A hit of an earlier version (nothing kept in the field) weighs as its
  // own engine's place.
  ResultEntry old = Hit("Old", "http://h.example/o", "Bing", 3);
  RestoreFoundBy(old);
  // Positions count from 0, so 3 is the fourth place: 1000 / 4.
  EXPECT_EQ(RelevanceUnits(old), 250);
  EXPECT_EQ(FoundCount(old), 1);
}

// The full text of the three names has 19 characters, and "Bing, Brave, ..." has 16. At 15 a
// further name must go to leave room for the dots, which gives "Bing, ..." with 9. A single name
// that is too long has no whole name to fall back on and is cut itself.
TEST(FoundBy, TheEngineTextIsCutOnAWholeNameWithinTheField) {
  struct Case {
    std::vector<std::string> names;
    std::size_t capacity;
    std::string text;
  };
  const Case cases[] = {
      {{}, 20, ""},
      {{"Bing"}, 20, "Bing"},
      {{"Bing", "Brave", "Mojeek"}, 100, "Bing, Brave, Mojeek"},
      {{"Bing", "Brave", "Mojeek"}, 19, "Bing, Brave, Mojeek"},  // exactly full
      {{"Bing", "Brave", "Mojeek"}, 18, "Bing, Brave, ..."},
      {{"Bing", "Brave", "Mojeek"}, 16, "Bing, Brave, ..."},
      {{"Bing", "Brave", "Mojeek"}, 15, "Bing, ..."},
      {{"Bing", "Brave"}, 11, "Bing, Brave"},
      {{"Bing", "Brave"}, 10, "Bing, ..."},
      {{"Averyverylongname"}, 8, "Averyver"},
  };
  for (const Case& c : cases) {
    std::string text = FoundByText(c.names, c.capacity);
    EXPECT_EQ(text, c.text) << c.capacity;
    EXPECT_LE(text.size(), c.capacity);
  }
  // A long list in the real field: whole names only, "..." last.
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back("Engine" + std::to_string(i));
  std::string text = FoundByText(many);
  EXPECT_LE(text.size(), ResultEntry::kTextCapacity);
  std::vector<std::string> back = SplitFoundBy(text);
  // Stops the test before back() is called on an empty list, and shows that names survived besides
  // the dots.
  ASSERT_GT(back.size(), 2u);
  EXPECT_EQ(back.back(), "...");
  // Leaves out the last element, which is the "..." and not a name. The numbered names would
  // reveal one cut short or skipped.
  for (std::size_t i = 0; i + 1 < back.size(); ++i) EXPECT_EQ(back[i], many[i]);
}

TEST(SortResults, RelevanceOnATableOfPositionsCountsAndTies) {
  struct Row {
    const char* title;
    // The first pair is the engine whose hit is stored; the later ones are credited to it in this
    // order.
    std::vector<std::pair<std::string, int>> found;  // engine, rank
  };
  // Arrival order is the order of the rows.
  const Row rows[] = {
      {"one engine first", {{"A", 1}}},                   // 1.0
      {"two engines deep", {{"A", 4}, {"B", 4}}},         // 0.5, two engines
      {"one engine second", {{"B", 2}}},                  // 0.5, one engine
      {"three engines", {{"A", 2}, {"B", 2}, {"C", 1}}},  // 2.0
      {"two engines top", {{"C", 2}, {"A", 1}}},          // 1.5
      {"fractions equal", {{"A", 3}, {"B", 3}}},          // 2/3
      {"fractions equal later", {{"B", 2}, {"C", 6}}},    // 2/3, arrived later
      {"one engine first later", {{"C", 1}}},             // 1.0, arrived later
      {"two engines deep later", {{"C", 4}, {"B", 4}}},   // 0.5, two, later
  };
  SearchProject project;
  DuplicateIndexes duplicates;
  // The rows all share one address, so comparing by address would merge them into a single entry.
  // The titles differ from row to row and keep them apart.
  project.duplicateMode = kRemoveDuplicateTitle;
  BeginDuplicateDetection(duplicates);
  for (const Row& row : rows) {
    bool first = true;
    for (const auto& [engine, rank] : row.found) {
      ResultEntry hit = Hit(row.title, "http://h.example/", engine);
      if (first) {
        // Stores the hit as Offer does but without judging it, since each title is new at this
        // point.
        int index = project.results.Append(CopyResultEntry(hit));
        ResultEntry& stored = *project.results.At(index);
        stored.arrival = project.nextArrival++;
        StartFoundBy(stored, rank);
        IndexResult(duplicates, stored, index, &project.results);
        first = false;
      } else {
        // A negative index would mean that the credit found no entry, and the row would then be
        // sorted with too little weight.
        ASSERT_GE(CreditDuplicate(project, duplicates, hit, rank), 0) << row.title;
      }
    }
  }
  EndDuplicateDetection(duplicates);
  ASSERT_EQ(SortResults(project, kSortByRelevance), kDone);
  std::vector<std::string> order;
  for (const auto& e : project.results) order.emplace_back(e->title());
  // Relevance decides first, then the number of engines, then arrival. At 0.5 both entries with
  // two engines precede the one with a single engine, although it arrived before one of them. The
  // two sums of 2/3 must compare equal: thousandths rounded one by one would give 333 + 333 = 666
  // against 500 + 167 = 667 and put the later entry first.
  EXPECT_EQ(order, (std::vector<std::string>{"three engines", "two engines top", "one engine first",
                                             "one engine first later", "fractions equal",
                                             "fractions equal later", "two engines deep",
                                             "two engines deep later", "one engine second"}));
}

}  // namespace
}  // namespace orvine
