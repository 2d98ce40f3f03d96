/*
 * Checks how hits enter a project's result list and how that list is then searched and sorted.
 * Hits built by a small helper take the path of a running search: the acceptance test, then
 * storing a copy, then recording that copy's keys, so each hit is judged against those accepted
 * before it. Detection has to be begun before keys can be recorded, and ending it drops the
 * indexes. Filters and word lists are tested with detection off, so that they alone decide.
 * Sorting is checked down to the place of equal keys, first on small traced lists and then against
 * a plain reference sort on random ones.
 */
#include "core/result_list.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "core/query.h"

namespace orvine {
namespace {

// Only title and address have to be given; the defaults leave the description empty, the engine
// "E" and the position 0, so a case spells out just what it tests.
ResultEntry Hit(std::string title, std::string url, std::string description = "",
                std::string engine = "E", int position = 0) {
  ResultEntry entry = CreateResultEntry();
  entry.SetTitle(std::move(title));
  entry.SetUrl(std::move(url));
  entry.SetDescription(std::move(description));
  entry.SetEngine(std::move(engine));
  // The position is stored in 16 bits, signed, so a case may use negative positions such as -1.
  entry.position = static_cast<std::int16_t>(position);
  return entry;
}

// The texts of an entry lie in one block that copies share: setting a text
// of one entry (even from a view into its own block) leaves every other
// holder and every other text as it was, texts longer than 16 bits of
// length survive, and the names that found a hit stay apart from a later
// engine text.
TEST(EntryTexts, ASetTextChangesOnlyItsEntryAndField) {
  // Both entries start out on one block, so a setter that wrote in place would show up in the
  // other entry. Each change to b is therefore followed by checks on a or on b's other texts.
  ResultEntry a = Hit("Title", "http://a.example/", "About it", "Bing");
  a.SetFoundBy({"Bing"});
  ResultEntry b = a;  // shares the block
  EXPECT_TRUE(a.texts.Same(b.texts));
  b.SetTitle(b.url().substr(7));  // a view into the block being replaced
  EXPECT_EQ(b.title(), "a.example/");
  EXPECT_EQ(a.title(), "Title");
  EXPECT_EQ(b.url(), "http://a.example/");
  EXPECT_EQ(b.description(), "About it");
  // A new engine text must not be split into names: the list of finders still holds the single
  // name given to it earlier.
  b.SetEngine("Bing, Brave");
  EXPECT_EQ(b.foundBy(), (std::vector<std::string>{"Bing"}));
  EXPECT_EQ(a.engine(), "Bing");
  // The second argument replaces the engine text in the same call as the names.
  b.SetFoundBy({"Bing", "Brave"}, "Bing, Brave");
  EXPECT_EQ(b.FoundByCount(), 2);
  EXPECT_EQ(b.FoundByName(1), "Brave");
  EXPECT_EQ(b.engine(), "Bing, Brave");
  // 70000 is above 65535, so a length kept in 16 bits would wrap to 4464 and the comparison below
  // would fail. The names and the title are read again afterwards because the block had to be
  // rebuilt around the long text.
  const std::string longText(70000, 'x');
  b.SetDescription(longText);
  EXPECT_EQ(b.description(), longText);
  EXPECT_EQ(b.FoundByName(0), "Bing");
  EXPECT_EQ(b.title(), "a.example/");
  // An entry that never had a text set must still answer with empty texts and no names, and
  // setting four empty texts must keep it readable.
  ResultEntry empty;
  EXPECT_EQ(empty.title(), "");
  EXPECT_EQ(empty.FoundByCount(), 0);
  empty.SetTexts("", "", "", "");
  EXPECT_EQ(empty.url(), "");
}

// A project with the duplicate indexes of a search over it.
struct ProjectInSearch : SearchProject {
  // Holds no index until BeginDuplicateDetection is called, and EndDuplicateDetection takes the
  // indexes away again.
  DuplicateIndexes duplicates;
};
// The indexes of no search: nothing is a duplicate.
const DuplicateIndexes kNoDetection;

// What the search does with every extracted hit: test it, store a copy,
// and record the copy for the duplicate tests of the hits after it.
bool Offer(ProjectInSearch& project, const ResultEntry& hit) {
  // The test has to come before the recording: a hit indexed first would find its own keys and be
  // refused as its own duplicate.
  if (!AcceptHit(project, project.duplicates, hit)) return false;
  // A negative index means that the entry was not stored. Its keys must then stay unrecorded, or
  // later hits would be dropped in favour of an entry the list does not have.
  int index = project.results.Append(CopyResultEntry(hit));
  if (index < 0) return false;
  // Indexes the stored copy rather than the caller's hit, which may be gone before the search
  // ends.
  IndexResult(project.duplicates, *project.results.At(index));
  return true;
}

// Offers the hits in order to a running search and answers which entered.
std::vector<bool> OfferAll(ProjectInSearch& project, const std::vector<ResultEntry>& hits) {
  std::vector<bool> accepted;
  // Offered one at a time, because the answer for a hit depends on which of the earlier ones were
  // accepted.
  for (const ResultEntry& hit : hits) accepted.push_back(Offer(project, hit));
  return accepted;
}

TEST(SearchProject, ANewProjectHasTheDefaults) {
  std::unique_ptr<SearchProject> project = CreateProject();
  EXPECT_EQ(project->results.Count(), 0);
  EXPECT_EQ(project->results.Capacity(), kResultListInitialCapacity);
  EXPECT_EQ(project->current, 0);
  // Mode 3 compares title and address, so a project drops repeats unless it is told otherwise.
  EXPECT_EQ(project->duplicateMode, 3);
  EXPECT_EQ(project->filterMode, 0);
  EXPECT_EQ(project->merge, 0);
  EXPECT_EQ(project->queryMode, 0);
  EXPECT_TRUE(project->query.empty());
  EXPECT_TRUE(project->includeWords.empty());
  EXPECT_TRUE(project->excludeWords.empty());
  EXPECT_EQ(project->reserved, (std::array<std::uint8_t, 10>{}));
  // The indexes belong to one search and not to the project, so they are checked on an object of
  // their own.
  const DuplicateIndexes none;  // a search's indexes, before it begins
  EXPECT_EQ(none.byUrl, nullptr);
  EXPECT_EQ(none.byTitle, nullptr);
  EXPECT_EQ(none.byServer, nullptr);
}

TEST(ResultEntry, TheScratchEntryIsEmptyAndDatedNow) {
  ResultEntry entry = CreateResultEntry();
  EXPECT_TRUE(entry.title().empty() && entry.url().empty() && entry.engine().empty() &&
              entry.description().empty());
  EXPECT_EQ(entry.position, 0);
  EXPECT_EQ(entry.reserved, 0);
  // The date comes from the system clock, so only a lower bound for the year and the ranges of
  // month and day can be checked. A machine whose clock stands before 2024 fails here.
  EXPECT_GE(entry.found.year, 2024);
  EXPECT_TRUE(entry.found.month >= 1 && entry.found.month <= 12);
  EXPECT_TRUE(entry.found.day >= 1 && entry.found.day <= 31);
}

// Runs a list of hits through each mode and compares the pattern of accepted and refused ones.
TEST(DuplicateDetection, EachModeComparesItsKeysExactly) {
  struct Case {
    const char* what;
    int mode;
    std::vector<ResultEntry> hits;
    std::vector<bool> accepted;
  };
  const std::vector<Case> cases = {
      {"mode 0 keeps everything",
       kKeepDuplicates,
       {Hit("T", "http://h.example/a"), Hit("T", "http://h.example/a")},
       {true, true}},
      {"mode 1: a trailing slash makes another address",
       kRemoveDuplicateUrl,
       {Hit("T", "http://h.example/a"), Hit("T", "http://h.example/a/"),
        Hit("U", "http://h.example/a")},
       {true, true, false}},
      {"mode 1: letter case counts",
       kRemoveDuplicateUrl,
       {Hit("T", "http://h.example/A"), Hit("T", "http://h.example/a")},
       {true, true}},
      {"mode 2: titles differing in letter case are kept",
       kRemoveDuplicateTitle,
       {Hit("Linux", "http://a.example/"), Hit("linux", "http://b.example/"),
        Hit("Linux", "http://c.example/")},
       {true, true, false}},
      {"mode 3: a known address or a known title is enough",
       kRemoveDuplicateTitleOrUrl,
       {Hit("One", "http://h.example/1"), Hit("Two", "http://h.example/1"),
        Hit("One", "http://h.example/2"), Hit("Three", "http://h.example/3")},
       {true, false, false, true}},
      {"mode 4: hosts as written, port included",
       kRemoveDuplicateServer,
       {Hit("a", "http://host.example/a"), Hit("b", "http://host.example/b"),
        Hit("c", "http://www.host.example/c"), Hit("d", "http://host.example:8080/d"),
        Hit("e", "http://HOST.example/e")},
       {true, false, true, true, true}},
      {"mode 4: addresses without a host share the empty server",
       kRemoveDuplicateServer,
       {Hit("a", "relative/a"), Hit("b", "other"), Hit("c", "http://h.example/")},
       {true, false, true}},
      {"an unknown mode removes nothing",
       9,
       {Hit("T", "http://h.example/a"), Hit("T", "http://h.example/a")},
       {true, true}},
  };
  for (const Case& c : cases) {
    // A new project for each case keeps the keys of one case out of the next.
    ProjectInSearch project;
    project.duplicateMode = static_cast<std::uint8_t>(c.mode);
    BeginDuplicateDetection(project.duplicates);
    EXPECT_EQ(OfferAll(project, c.hits), c.accepted) << c.what;
    EndDuplicateDetection(project.duplicates);
  }
}

// Hits of one page must be recorded as they are accepted, not when the page is finished, or all
// three copies would enter.
TEST(DuplicateDetection, IdenticalHitsOnOnePageEnterOnce) {
  // Starts at 1 because mode 0 keeps duplicates and would accept all three.
  for (int mode = 1; mode <= 4; ++mode) {
    ProjectInSearch project;
    project.duplicateMode = static_cast<std::uint8_t>(mode);
    BeginDuplicateDetection(project.duplicates);
    ResultEntry hit = Hit("Same", "http://h.example/same");
    EXPECT_EQ(OfferAll(project, {hit, hit, hit}), (std::vector<bool>{true, false, false}))
        << "mode " << mode;
    EndDuplicateDetection(project.duplicates);
  }
}

TEST(DuplicateDetection, MergedEntriesTakePart) {
  ProjectInSearch project;
  project.duplicateMode = kRemoveDuplicateUrl;
  // Appended directly, without the acceptance test, so the list may hold the same address twice
  // before the search begins.
  project.results.Append(CopyResultEntry(Hit("Old", "http://h.example/old")));
  project.results.Append(CopyResultEntry(Hit("Old", "http://h.example/old")));  // stored twice

  BeginDuplicateDetection(project.duplicates);
  // Entries already in the list are unknown to the new indexes until this call records them, so it
  // has to run before the first hit is offered.
  IndexAllResults(project.duplicates, project.results);
  EXPECT_EQ(project.duplicates.byUrl->Count(), 1);  // a key already present is not inserted again
  EXPECT_EQ(
      OfferAll(project, {Hit("New", "http://h.example/old"), Hit("New", "http://h.example/new")}),
      (std::vector<bool>{false, true}));
  EndDuplicateDetection(project.duplicates);
  EXPECT_EQ(project.duplicates.byUrl, nullptr);
  // Without detection nothing is known to be a duplicate.
  EXPECT_FALSE(
      IsDuplicate(project.duplicates, Hit("New", "http://h.example/new"), kRemoveDuplicateUrl));
}

// Many keys, so that the indexes grow and their keys collide in the slots:
// every key offered is found again with the place of the first entry that
// had it, and no other is.
TEST(DuplicateDetection, ManyKeysAreAllFoundWithTheirFirstOwner) {
  // Entries are appended and indexed without the acceptance test, so repeated keys do reach the
  // indexes.
  ProjectInSearch project;
  project.duplicateMode = kKeepDuplicates;
  BeginDuplicateDetection(project.duplicates);
  constexpr int kHits = 5000;
  for (int i = 0; i < kHits; ++i) {
    // Every third hit repeats the title and the server of the one before.
    const int key = i % 3 == 2 ? i - 1 : i;
    const ResultEntry hit =
        Hit("Title " + std::to_string(key),
            "http://s" + std::to_string(key) + ".example/p" + std::to_string(i));
    const int index = project.results.Append(CopyResultEntry(hit));
    // Passing the place and the list as well records which entry owns a key, which the checks
    // below ask for.
    IndexResult(project.duplicates, *project.results.At(index), index, &project.results);
  }
  DuplicateIndexes& d = project.duplicates;
  EXPECT_EQ(d.byUrl->Count(), kHits);
  // One hit for each i with remainder 2 repeats the one before: 1666 of the 5000, which leaves
  // 3334 distinct titles and as many servers.
  EXPECT_EQ(d.byTitle->Count(), kHits - kHits / 3);
  EXPECT_EQ(d.byServer->Count(), kHits - kHits / 3);
  // Answers -1 both for a key that was never recorded and for a known key whose owner is gone, so
  // the tests use Contains to tell the two apart.
  auto ownerOf = [](DuplicateKeyIndex& index, const std::string& key) {
    const DuplicateOwner* owner = index.OwnerOf(key);
    return owner != nullptr ? owner->index : -1;
  };
  // Addresses are looked up through DuplicateUrlKey, while titles and servers are looked up by
  // their text.
  auto urlKey = [](int key, int i) {
    return DuplicateUrlKey("http://s" + std::to_string(key) + ".example/p" + std::to_string(i));
  };
  for (int i = 0; i < kHits; ++i) {
    const int key = i % 3 == 2 ? i - 1 : i;
    // A title with remainder 2, such as "Title 2", was never stored, since that hit took the title
    // of hit 1. The others belong to the first entry that had them, not to the repeat after it.
    ASSERT_EQ(ownerOf(*d.byTitle, "Title " + std::to_string(i)), i % 3 == 2 ? -1 : i);
    ASSERT_TRUE(d.byServer->Contains("s" + std::to_string(key) + ".example"));
    ASSERT_EQ(ownerOf(*d.byUrl, urlKey(key, i)), i);
  }
  EXPECT_FALSE(d.byTitle->Contains("Title " + std::to_string(kHits)));
  // Hit 2 was given server s1, so s2 must be missing even though the index holds s1 and s3.
  EXPECT_FALSE(d.byServer->Contains("s2.example"));
  // The entries go: every key is still seen, and owned by nothing.
  project.results.Clear();
  // Has to follow the change to the list: the owners are matched against what the list holds now.
  // Keys outlive their entries, so a hit removed from the list is still refused when it is found
  // again.
  RenumberOwners(d, project.results);
  EXPECT_TRUE(d.byTitle->Contains("Title 4998"));
  EXPECT_TRUE(IsDuplicate(d, Hit("Title 0", "http://s0.example/p0"), kRemoveDuplicateUrl));
  EXPECT_EQ(ownerOf(*d.byUrl, urlKey(0, 0)), -1);
  EndDuplicateDetection(d);
}

// The two hosts agree in their first 100 characters, so a comparison of a shorter prefix would
// take the second hit for a duplicate.
TEST(DuplicateDetection, LongHostsAreComparedWhole) {
  const std::string common(100, 'h');
  const std::string a = "http://" + common + "-one.example/";
  const std::string b = "http://" + common + "-two.example/";
  ProjectInSearch project;
  project.duplicateMode = kRemoveDuplicateServer;
  BeginDuplicateDetection(project.duplicates);
  EXPECT_EQ(OfferAll(project, {Hit("a", a + "x"), Hit("b", b + "x"), Hit("c", a + "y")}),
            (std::vector<bool>{true, true, false}));
  // A host beyond what the URL model keeps is still handled, and the fields
  // around it are untouched.
  const std::string huge = "http://" + std::string(5000, 'x') + ":8080/p?q=1";
  // Accepted because its server key differs from the two recorded before it.
  EXPECT_TRUE(Offer(project, Hit("huge", huge, "desc")));
  const ResultEntry& stored = *project.results.At(project.results.Count() - 1);
  EXPECT_EQ(stored.url(), huge);
  EXPECT_EQ(stored.description(), "desc");
  // The key stops at 499 characters, while the stored entry keeps its address in full.
  EXPECT_EQ(ServerKey(huge).size(), 499u);
  EXPECT_EQ(ServerKey(a), common + "-one.example");
  EXPECT_EQ(ServerKey("http://h.example:8080/x"), "h.example:8080");
  // An address without a host gives the empty key, which is why such addresses count as one server
  // in mode 4.
  EXPECT_EQ(ServerKey("mailto:x"), "");
  EndDuplicateDetection(project.duplicates);
}

TEST(Filters, TheQueryMustOccurWhereTheModeSays) {
  struct Case {
    const char* what;
    int filter;
    int queryMode;
    const char* query;
    ResultEntry hit;
    int passes;
  };
  // In the all-words mode title and description are tried one after the other, so "cats" in one
  // and "dogs" in the other do not add up to a match. The unknown filter refuses even an empty
  // query, which the all-words match by itself would accept.
  const std::vector<Case> cases = {
      {"none", kFilterNone, 0, "cats", Hit("x", "y"), 1},
      {"title has both words", kFilterTitleOrDescription, 0, "cats dogs",
       Hit("Cats and Dogs", "u", "nothing"), 1},
      {"description has both words", kFilterTitleOrDescription, 0, "cats dogs",
       Hit("nothing", "u", "dogs, cats"), 1},
      {"the words split over title and description", kFilterTitleOrDescription, 0, "cats dogs",
       Hit("cats", "u", "dogs"), 0},
      {"any word", kFilterTitleOrDescription, 1, "cats dogs", Hit("cats", "u", "x"), 1},
      {"title only", kFilterTitle, 0, "cats", Hit("x", "u", "cats"), 0},
      {"title", kFilterTitle, 2, "black cats", Hit("Black Cats", "u"), 1},
      {"url", kFilterUrl, 0, "cats", Hit("cats", "http://h.example/dogs", "cats"), 0},
      {"url has it", kFilterUrl, 0, "cats", Hit("x", "http://CATS.example/"), 1},
      {"boolean", kFilterTitle, 3, "cats AND NOT dogs", Hit("cats only", "u"), 1},
      {"an unknown filter lets nothing pass", 4, 0, "", Hit("x", "y"), 0},
  };
  for (const Case& c : cases) {
    // PassesFilter may trim the query it is given, so it needs a string of its own that can
    // change.
    std::string query = c.query;
    EXPECT_EQ(PassesFilter(c.hit, query, c.filter, c.queryMode), c.passes) << c.what;
  }
}

// The trim lives with the filter: the matchers leave their text alone.
TEST(Filters, MatchTrimsTheQueryExceptInBooleanMode) {
  for (int mode = 0; mode < 4; ++mode) {
    std::string query = "  cats ";
    EXPECT_TRUE(PassesFilter(Hit("cats", "u"), query, kFilterTitle, mode)) << mode;
    // The change is visible to the caller: "  cats " comes back as "cats" in the three other
    // modes, while the Boolean mode matches with the blanks still in place.
    EXPECT_EQ(query, mode == kQueryBoolean ? "  cats " : "cats") << mode;
  }
}

TEST(WordLists, IncludeAndExcludeMatchWholeTexts) {
  struct Case {
    const char* what;
    const char* include;
    const char* exclude;
    ResultEntry hit;
    bool accepted;
  };
  // A pattern without stars must equal the whole title or description, with letter case ignored;
  // one with stars compares its letters exactly. A star may stand for nothing, as "*linux*"
  // matching the title "linux" shows. In the last case the include list lets the hit through and
  // the exclude list then refuses it for its description.
  const std::vector<Case> cases = {
      {"include: the whole title", "linux", "", Hit("LINUX", "u"), true},
      {"include: a word inside the title is not enough", "linux", "", Hit("linux kernel", "u"),
       false},
      {"include: the whole description", "linux", "", Hit("x", "u", "Linux"), true},
      {"include with stars: exact letter case inside", "*linux*", "", Hit("new linux kernel", "u"),
       true},
      {"include with stars: other letter case", "*linux*", "", Hit("new Linux kernel", "u"), false},
      {"include: one of several patterns", "bsd *linux*", "", Hit("bsd", "u"), true},
      {"exclude: a word in the description", "", "*casino*", Hit("x", "u", "best casino"), false},
      {"exclude: no match", "", "*casino*", Hit("x", "u", "cards"), true},
      {"include then exclude", "*linux*", "*casino*", Hit("linux", "u", "casino"), false},
  };
  for (const Case& c : cases) {
    SearchProject project;
    // With duplicates kept and no indexes, the two word lists alone decide.
    project.duplicateMode = kKeepDuplicates;
    project.includeWords = c.include;
    project.excludeWords = c.exclude;
    EXPECT_EQ(AcceptHit(project, kNoDetection, c.hit), c.accepted) << c.what;
  }
  // An empty list matches nothing, yet the exclude cases above pass with an empty include list.
  // AcceptHit must therefore skip an empty include list rather than require a match from it.
  EXPECT_FALSE(MatchesWordList(Hit("linux", "u"), ""));
}

TEST(AcceptHit, EveryWordOfALongIncludeOrExcludeListTakesPart) {
  // 40 words of 9 characters and a blank: the list is 400 characters long,
  // and its last word lies far behind character 255.
  std::string list;
  // Each round adds "*word", four digits and a blank, 10 characters, so the word with number 1000
  // + i starts at offset 10 * i.
  for (int i = 0; i < 40; ++i) list += "*word" + std::to_string(1000 + i) + " ";
  list += "*casino*";
  ASSERT_GE(list.size(), 400u);
  // A word that straddles character 255 must not be cut: "*word1025"
  // cut to "*" would match every hit.
  const std::size_t straddling = list.find("*word1025");
  // "*word1025" starts at offset 250 and ends at 258, so character 255 lies inside it.
  ASSERT_LT(straddling, 255u);
  ASSERT_GT(straddling + 9, 255u);
  struct Case {
    const char* what;
    ResultEntry hit;
    bool excluded;
  };
  // The list cut to 255 characters would end in "*word", and the title "word" would match it; with
  // the whole list it must not. "a word1000" matches because the pattern has a star only in front
  // and the text ends in the word.
  const Case cases[] = {
      {"last word matches", Hit("x", "u", "best casino"), true},
      {"first word matches", Hit("x", "u", "a word1000"), true},
      {"no word matches", Hit("cards", "u", "poker"), false},
      {"a title ending in a cut word's front matches no longer", Hit("word", "u"), false},
  };
  for (const Case& c : cases) {
    SearchProject project;
    project.duplicateMode = kKeepDuplicates;
    project.excludeWords = list;
    EXPECT_EQ(!AcceptHit(project, kNoDetection, c.hit), c.excluded) << "exclude: " << c.what;
    // Emptied so that the include list decides alone. The same hits must now give the opposite
    // answer: a match lets the hit in instead of keeping it out.
    project.excludeWords.clear();
    project.includeWords = list;
    EXPECT_EQ(AcceptHit(project, kNoDetection, c.hit), c.excluded) << "include: " << c.what;
  }
}

TEST(AcceptHit, AFilteredHitIsNotRecordedForDuplicates) {
  ProjectInSearch project;
  project.duplicateMode = kRemoveDuplicateUrl;
  project.filterMode = kFilterTitle;
  project.query = "  cats  ";
  BeginDuplicateDetection(project.duplicates);
  // The first hit fails the title filter, so its address must stay unrecorded, or the second hit
  // with the same address would be lost. The third is then a true duplicate of the second.
  EXPECT_EQ(OfferAll(project, {Hit("dogs", "http://h/1"), Hit("cats", "http://h/1"),
                               Hit("cats", "http://h/1")}),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ(project.query, "cats");  // the match trims the project's query
  EndDuplicateDetection(project.duplicates);
}

// Reads one field of each entry in list order, so that a whole order can be compared at once.
std::vector<std::string> Column(const SearchProject& project,
                                std::string (*field)(const ResultEntry&)) {
  std::vector<std::string> out;
  for (const auto& e : project.results) out.push_back(field(*e));
  return out;
}

std::string UrlOf(const ResultEntry& e) {
  return std::string(e.url());
}
// Joins the two keys of the engine and position orders, as in "Beta0" or "alpha-1".
std::string EnginePos(const ResultEntry& e) {
  return std::string(e.engine()) + std::to_string(e.position);
}

TEST(SortResults, EqualKeysEndInTheOrderOfTheGapSequence) {
  // Titles b, a, c, a: the gap-3 pass moves the second a to the front and
  // no later pass swaps equal titles, so it stays in front of the first.
  SearchProject project;
  for (auto [title, url] : std::array<std::pair<const char*, const char*>, 4>{
           {{"b", "1"}, {"a", "2"}, {"c", "3"}, {"a", "4"}}})
    project.results.Append(CopyResultEntry(Hit(title, url)));
  // With four entries the gaps 9 and 5 do nothing. Gap 3 swaps the first and last entries, giving
  // addresses 4, 2, 3, 1; gap 1 then moves "b" in front of "c", giving 4, 2, 1, 3.
  EXPECT_EQ(SortResults(project, kSortByTitle), kDone);
  EXPECT_EQ(Column(project, UrlOf), (std::vector<std::string>{"4", "2", "1", "3"}));

  // Eleven entries, titles b at 0, 9 and 10, a elsewhere: the gap-5 and
  // gap-3 chains reorder the a's among themselves.
  SearchProject many;
  for (int i = 0; i < 11; ++i) {
    const char* title = (i == 0 || i == 9 || i == 10) ? "b" : "a";
    many.results.Append(CopyResultEntry(Hit(title, std::to_string(i))));
  }
  // Gap 5 swaps entries 0 and 5, so 5 comes to the front and 0 stands at place 5. Gap 3 then swaps
  // that 0 with entry 8 at place 8, which leaves 8 between 4 and 6. The smaller gaps find nothing
  // to move.
  ASSERT_EQ(SortResults(many, kSortByTitle), kDone);
  EXPECT_EQ(Column(many, UrlOf),
            (std::vector<std::string>{"5", "1", "2", "3", "4", "8", "6", "7", "0", "9", "10"}));
}

TEST(SortResults, TheFourOrders) {
  // No two entries agree in both keys of an order, so each sort has one right result, although it
  // starts from what the sort before it left.
  SearchProject project;
  project.results.Append(CopyResultEntry(Hit("b", "http://z/", "", "Beta", 1)));
  project.results.Append(CopyResultEntry(Hit("a", "http://y/", "", "Alpha", 1)));
  project.results.Append(CopyResultEntry(Hit("B", "http://x/", "", "Beta", 0)));
  project.results.Append(CopyResultEntry(Hit("A", "http://x", "", "Alpha", 0)));
  project.results.Append(CopyResultEntry(Hit("ab", "http://X/", "", "alpha", -1)));

  ASSERT_EQ(SortResults(project, kSortByTitle), kDone);  // upper case first, shorter prefix first
  EXPECT_EQ(Column(project, [](const ResultEntry& e) { return std::string(e.title()); }),
            (std::vector<std::string>{"A", "B", "a", "ab", "b"}));
  ASSERT_EQ(SortResults(project, kSortByUrl), kDone);
  EXPECT_EQ(Column(project, UrlOf), (std::vector<std::string>{"http://X/", "http://x", "http://x/",
                                                              "http://y/", "http://z/"}));
  ASSERT_EQ(SortResults(project, kSortByEngine), kDone);  // one engine together, in position order
  EXPECT_EQ(Column(project, EnginePos),
            (std::vector<std::string>{"Alpha0", "Alpha1", "Beta0", "Beta1", "alpha-1"}));
  // The entry at position -1 has to come first; read as an unsigned number it would come last.
  ASSERT_EQ(SortResults(project, kSortByPosition),
            kDone);  // positions as signed numbers, then engines
  EXPECT_EQ(Column(project, EnginePos),
            (std::vector<std::string>{"alpha-1", "Alpha0", "Beta0", "Alpha1", "Beta1"}));
  // An order beyond the last known one is refused and must leave the list as it was, which the
  // unchanged column shows.
  EXPECT_EQ(SortResults(project, kSortByRelevance + 1), kFailed);
  EXPECT_EQ(Column(project, EnginePos),
            (std::vector<std::string>{"alpha-1", "Alpha0", "Beta0", "Alpha1", "Beta1"}));
}

// Every order against the sort as its passes define it, on entries whose
// keys repeat a lot (few titles, addresses, engines and positions), so ties
// decide most places.
TEST(SortResults, EveryOrderGivesExactlyThePlainPassesOrder) {
  using Compare = int (*)(const ResultEntry&, const ResultEntry&);
  // Indexed by the order number that is also passed to SortResults, so the sequence here must
  // match those numbers.
  static const Compare kOrders[] = {
      [](const ResultEntry& a, const ResultEntry& b) {
        return CompareUnsigned(a.title(), b.title());
      },
      [](const ResultEntry& a, const ResultEntry& b) { return CompareUnsigned(a.url(), b.url()); },
      [](const ResultEntry& a, const ResultEntry& b) {
        int r = CompareUnsigned(a.engine(), b.engine());
        // Position decides only between entries of the same engine; the order after next swaps the
        // two keys.
        return r != 0 ? r : (a.position < b.position ? -1 : (a.position > b.position ? 1 : 0));
      },
      [](const ResultEntry& a, const ResultEntry& b) {
        int r = a.position < b.position ? -1 : (a.position > b.position ? 1 : 0);
        return r != 0 ? r : CompareUnsigned(a.engine(), b.engine());
      },
  };
  // A fixed seed, so a failing round can be run again with the same entries.
  std::mt19937 random(1999);
  for (int round = 0; round < 80; ++round) {
    // The first 60 rounds use 0 to 49 entries, which covers empty lists and lists shorter than the
    // gaps; the last 20 use 2000 to 4999.
    const int count =
        round < 60 ? static_cast<int>(random() % 50) : 2000 + static_cast<int>(random() % 3000);
    // Odd rounds draw from 2 to 7 values and so are full of ties; even rounds draw from 2 to 401.
    const int spread = 2 + static_cast<int>(random() % (round % 2 ? 6 : 400));
    std::vector<ResultEntry> entries;
    for (int i = 0; i < count; ++i) {
      ResultEntry e =
          Hit("T" + std::to_string(random() % spread),
              "http://h/" + std::to_string(random() % spread), std::to_string(i),
              "E" + std::to_string(random() % 4), static_cast<int>(random() % spread) - 1);
      entries.push_back(e);
    }
    for (int order = 0; order < 4; ++order) {
      // Each order gets a list in the original sequence, since the sequence before the sort
      // affects where equal keys end up.
      SearchProject project;
      for (const ResultEntry& e : entries) project.results.Append(CopyResultEntry(e));
      // Filled before SortResults runs, while the list is still unsorted. It holds pointers to the
      // project's own entries, so the sort has to move the entries' owners and not the contents,
      // or the comparison by address below would fail.
      std::vector<const ResultEntry*> plain;
      for (const auto& e : project.results) plain.push_back(e.get());
      const Compare compare = kOrders[order];
      static constexpr int kGaps[] = {9, 5, 3, 2, 1};
      // One insertion sort over each gap in turn. The last gap of 1 puts the list fully in order;
      // the earlier ones matter because they decide the places of equal keys.
      for (int h : kGaps) {
        for (int i = h; i < count; ++i) {
          const ResultEntry* v = plain[i];
          int j = i - h;
          // Strictly less: an entry stops behind an equal one in its chain, so ties change places
          // only through a jump past a greater key.
          while (j >= 0 && compare(*v, *plain[j]) < 0) {
            plain[j + h] = plain[j];
            j -= h;
          }
          plain[j + h] = v;
        }
      }
      ASSERT_EQ(SortResults(project, order), kDone);
      // Compares the entries themselves and not their keys, so two equal entries in exchanged
      // places are noticed.
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(project.results.At(i), plain[i])
            << "round " << round << " order " << order << " index " << i;
    }
  }
}

TEST(FindNextMatch, TitleDescriptionOrUrl) {
  SearchProject project;
  project.results.Append(CopyResultEntry(Hit("Cats", "http://a.example/")));
  project.results.Append(CopyResultEntry(Hit("x", "http://b.example/", "black dogs")));
  project.results.Append(CopyResultEntry(Hit("x", "http://dogs.example/")));
  project.results.Append(CopyResultEntry(Hit("cats and dogs", "http://c.example/")));

  EXPECT_EQ(FindNextMatch(project, 0, "dogs"), 1);
  // The start index takes part in the search, so going on from a match means starting one behind
  // it.
  EXPECT_EQ(FindNextMatch(project, 2, "dogs"), 2);
  EXPECT_EQ(FindNextMatch(project, 0, "cats AND dogs"), 3);
  EXPECT_EQ(FindNextMatch(project, 0, "CATS"), 0);
  // Entry 0 would match, but the search does not wrap round to the entries before its start.
  EXPECT_EQ(FindNextMatch(project, 1, "cats NOT dogs"), -1);
  // A start just past the last entry finds nothing, while a negative one, as in the next check,
  // begins at entry 0.
  EXPECT_EQ(FindNextMatch(project, 4, "cats"), -1);
  EXPECT_EQ(FindNextMatch(project, -5, "cats"), 0);
  EXPECT_TRUE(EntryMatchesExpression(Hit("t", "http://u.example/", "d"), "u.example"));
}

// The expression holds for the hit as a whole, as the search-time filter
// reads it: words from the title and the description together.
TEST(FindNextMatch, TheWholeHit) {
  const ResultEntry box = Hit("The Pizza Box", "http://box.example/", "pizza delivered hot");
  const ResultEntry tools = Hit("Number tools", "http://n.example/", "for linux shells");
  // "number AND linux" needs words from both texts. "number AND NOT linux" would hold for the
  // title alone, and "pizza AND NOT box" for the description alone, so these cases fail if the
  // texts are tested one by one.
  const struct {
    const ResultEntry* hit;
    const char* expression;
    bool matches;
  } cases[] = {
      {&tools, "number AND linux", true},       {&tools, "number AND NOT linux", false},
      {&box, "pizza AND NOT box", false},       {&box, "pizza AND hot", true},
      {&box, "delivered AND NOT pizza", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EntryMatchesExpression(*c.hit, c.expression), c.matches) << c.expression;
}

}  // namespace
}  // namespace orvine
