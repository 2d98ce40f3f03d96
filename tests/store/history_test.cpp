/*
 * Stores searches in an SQLite file through HistoryStore and reads them back, either through the
 * store or straight from the file with Scalar, so that what the store says and what the file holds
 * are checked apart. Search numbers the hits in the order given, and AddSearch writes the new id
 * into the search passed to it, which later reads and deletes rely on. A second group of tests
 * puts the file in trouble (locked, read-only, out of room, writer killed, other schema version)
 * and expects a named problem and the earlier searches intact. The HistoryDiff tests use no file:
 * they build two searches in memory and compare them engine by engine.
 */
#include "store/history.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/history_settings.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// A hit found by the engines given, all at the same position.
HistoryHit Hit(const std::string& url, const std::string& title,
               std::vector<HistoryHitEngine> engines, const std::string& description = "") {
  HistoryHit h;
  h.url = url;
  h.title = title;
  h.description = description;
  // Day, month, year, then the time. The date is fixed, so a hit read back can be compared field
  // by field.
  h.found = FoundDate{4, 1, 2027, 10, 31, 19};
  h.engines = std::move(engines);
  return h;
}

// Builds a search whose fields are filled with recognisable values, so one that gets lost or
// swapped in storage shows up. merge, stopped and id are left as HistorySearch makes them; tests
// that care set them afterwards.
HistorySearch Search(const std::string& query, std::vector<HistoryHit> hits,
                     std::int64_t startedAt = 1790000000) {
  HistorySearch s;
  s.query = query;
  s.queryMode = 2;
  s.duplicateMode = 1;
  s.filterMode = 3;
  s.includeWords = "*sea*";
  s.excludeWords = "ads";
  s.startedAt = startedAt;
  s.endedAt = startedAt + 7;
  // An engine's row is its name, how it ended, its pages and its hits. These rows do not follow
  // from the hits passed in, so a diff test that depends on who answered replaces them.
  s.engines = {{"Alpha", "done", 2, 0}, {"Beta", "timed out", 0, 0}};
  // The arrival is the place in the list, so the order in which a test writes its hits is the
  // order it expects to read back.
  for (std::size_t i = 0; i < hits.size(); ++i) hits[i].arrival = static_cast<int>(i);
  s.hits = std::move(hits);
  return s;
}

// One value of a query run straight on the file (not through the store).
std::string Scalar(const std::string& path, const char* sql) {
  // The value stays "(error)" when the file can't be opened, the SQL is refused or no row comes,
  // so a failed query can't pass for an empty or zero result.
  sqlite3* db = nullptr;
  std::string value = "(error)";
  // Without SQLITE_OPEN_CREATE a missing file is an error here, instead of becoming a new empty
  // database that would then answer.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // The text belongs to the statement and dies with it, so it is copied into value before the
    // finalize. An SQL NULL comes as a null pointer, which std::string can't be built from, hence
    // the empty text in its place.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0)
                                                ? sqlite3_column_text(st, 0)
                                                : reinterpret_cast<const unsigned char*>(""));
    sqlite3_finalize(st);
  }
  // SQLite can hand back a handle even when opening failed, so the close stands outside the if. It
  // must follow the finalize, as a connection with a live statement refuses to close.
  sqlite3_close(db);
  return value;
}

// Compares the fields a caller fills in. The id is left out because the expected search was never
// stored itself; only a copy of it was.
void ExpectSameSearch(const HistorySearch& a, const HistorySearch& b) {
  EXPECT_EQ(a.query, b.query);
  EXPECT_EQ(a.queryMode, b.queryMode);
  EXPECT_EQ(a.duplicateMode, b.duplicateMode);
  EXPECT_EQ(a.filterMode, b.filterMode);
  EXPECT_EQ(a.merge, b.merge);
  EXPECT_EQ(a.includeWords, b.includeWords);
  EXPECT_EQ(a.excludeWords, b.excludeWords);
  EXPECT_EQ(a.startedAt, b.startedAt);
  EXPECT_EQ(a.endedAt, b.endedAt);
  EXPECT_EQ(a.stopped, b.stopped);
  EXPECT_EQ(a.engines, b.engines);
  // The assertion leaves this helper when the sizes differ, so the loop can't index past the
  // shorter list. It does not end the calling test.
  ASSERT_EQ(a.hits.size(), b.hits.size());
  for (std::size_t i = 0; i < a.hits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.hits[i].arrival, b.hits[i].arrival);
    EXPECT_EQ(a.hits[i].title, b.hits[i].title);
    EXPECT_EQ(a.hits[i].url, b.hits[i].url);
    EXPECT_EQ(a.hits[i].description, b.hits[i].description);
    EXPECT_EQ(a.hits[i].found, b.hits[i].found);
    EXPECT_EQ(a.hits[i].engines, b.hits[i].engines);
  }
}

// GoogleTest builds a new fixture for each test, so a test starts with a folder and a history file
// name of its own.
class History : public ::testing::Test {
 protected:
  TempDir dir;
  // Initialised from dir, so dir has to be declared before it.
  std::string path = dir.File("data/orvine/history.sqlite");
};

// Writes through one store and reads through a second one, so the answers come from the file and
// not from anything the first store remembered.
TEST_F(History, SearchesReadBackAsTheyWereStored) {
  struct Case {
    const char* name;
    HistorySearch search;
  };
  HistorySearch stopped =
      Search("stopped half way", {Hit("http://s.example/1", "One", {{"Alpha", 0}})});
  stopped.stopped = true;
  stopped.engines[1].ending = "stopped";
  // The query, the address and the title hold quotes, and the query ends in an SQL comment. They
  // come back unchanged only if the store passes texts as values and does not paste them into its
  // statements.
  HistorySearch merged = Search("it's \"quoted\"; DROP TABLE search; --",
                                {Hit("http://q.example/'", "O'Brien", {{"Beta", 4}}, "50% off")});
  merged.merge = 1;
  const Case cases[] = {
      {"several hits, one found by two engines",
       Search("sea birds", {Hit("http://a.example/gull", "Gulls", {{"Alpha", 0}}, "Grey and white"),
                            Hit("http://b.example/tern", "Terns", {{"Alpha", 1}, {"Beta", 0}}),
                            Hit("http://c.example/puffin", "", {{"Beta", 1}})})},
      {"a stopped search", stopped},
      {"no hits at all", Search("nothing found", {})},
      {"quotes and SQL in the texts", merged},
  };
  HistoryStore store(path);
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) {
    // AddSearch sets the id in its argument and the cases are const, so a copy is stored and its
    // id kept for the second pass.
    HistorySearch s = c.search;
    ASSERT_EQ(store.AddSearch(s), kDone) << c.name << ": " << store.problemText();
    EXPECT_GT(s.id, 0);
    ids.push_back(s.id);
  }
  store.Close();
  HistoryStore again(path);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    HistorySearch read;
    ASSERT_EQ(again.ReadSearch(ids[i], read), kDone);
    EXPECT_EQ(read.id, ids[i]);
    ExpectSameSearch(read, cases[i].search);
  }
  // An id nobody stored is refused, which is a different answer from kFailed, the one for a
  // database that can't be used.
  HistorySearch none;
  EXPECT_EQ(again.ReadSearch(9999, none), kRefused);

  std::vector<HistorySummary> list;
  ASSERT_EQ(again.ListSearches("", list), kDone);
  ASSERT_EQ(list.size(), 4u);
  // Newest first (the same start: the later one first).
  EXPECT_EQ(list[0].query, cases[3].search.query);
  // The four searches share one start time, so their order rests on which was stored later: the
  // first case comes last, and the stopped one, stored second, is at index 2.
  EXPECT_EQ(list[3].query, "sea birds");
  EXPECT_EQ(list[3].hitCount, 3);
  EXPECT_EQ(list[2].stopped, true);
  EXPECT_EQ(list[3].engines, (std::vector<std::string>{"Alpha", "Beta"}));
  ASSERT_EQ(again.ListSearches("DROP", list), kDone);
  ASSERT_EQ(list.size(), 1u);
  // As a LIKE pattern a bare percent sign would match all four queries. Taken as text it matches
  // none, and the "50% off" in a hit's description does not count, since the filter looks at the
  // query.
  ASSERT_EQ(again.ListSearches("%", list), kDone);
  EXPECT_TRUE(list.empty()) << "the text is no LIKE pattern";
  // WAL mode is recorded in the file, so a separate connection sees it too.
  EXPECT_EQ(Scalar(path, "PRAGMA journal_mode"), "wal");
  // What the user searched for is theirs alone.
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Scalar(path, "PRAGMA user_version"), std::to_string(kHistorySchemaVersion));
}

TEST_F(History, FullTextIndexFollowsTheHits) {
  HistoryStore store(path);
  HistorySearch a = Search(
      "birds",
      {Hit("http://a.example/gull", "Herring gulls", {{"Alpha", 0}}, "Loud birds of the harbour"),
       Hit("http://b.example/tern-colony", "Arctic terns", {{"Beta", 0}}, "They fly far")});
  // Starts 100 seconds after the first search, so that a found hit can be tied to its own search
  // by startedAt.
  HistorySearch b = Search(
      "fish", {Hit("http://fish.example/cod", "Cod", {{"Alpha", 0}}, "Harbour fish")}, 1790000100);
  ASSERT_EQ(store.AddSearch(a), kDone);
  ASSERT_EQ(store.AddSearch(b), kDone);

  struct Case {
    const char* words;
    std::vector<std::string> urls;  // best first where the order is sure
  };
  // FTS5 by itself rejects a dot, slash or hyphen outside quotes and takes "http:" for a column
  // name, so the store has to turn typed addresses into something the index accepts, while real
  // operators and column filters keep working. For example "harbour" is in the gull and the cod
  // hit, and "NOT cod" takes the second away. In "(url:fish.example NOT cod*)" the one matching
  // address is also the one excluded, so the answer is empty but still kDone.
  const Case cases[] = {
      {"gulls", {"http://a.example/gull"}},                    // title
      {"fly", {"http://b.example/tern-colony"}},               // description
      {"colony", {"http://b.example/tern-colony"}},            // address
      {"url:fish", {"http://fish.example/cod"}},               // column filter
      {"harbour NOT cod", {"http://a.example/gull"}},          // Boolean
      {"\"arctic terns\"", {"http://b.example/tern-colony"}},  // phrase
      {"b.example", {"http://b.example/tern-colony"}},         // an address as typed
      {"http://a.example/gull", {"http://a.example/gull"}},
      {"tern-colony", {"http://b.example/tern-colony"}},
      {"(url:fish.example NOT cod*)", {}},
      {"fish.ex*", {"http://fish.example/cod"}},
      {"Herring:", {"http://a.example/gull"}},  // a colon in a word
      {"arctic::terns", {"http://b.example/tern-colony"}},
      {"walrus", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    std::vector<HistoryFound> found;
    ASSERT_EQ(store.FindHits(c.words, 100, found), kDone) << store.problemText();
    // Compares whole lists, so an extra hit fails a case just as a missing one does.
    std::vector<std::string> urls;
    for (const HistoryFound& f : found) urls.push_back(f.hit.url);
    EXPECT_EQ(urls, c.urls);
  }
  std::vector<HistoryFound> found;
  ASSERT_EQ(store.FindHits("harbour", 100, found), kDone);
  ASSERT_EQ(found.size(), 2u);
  // The title's "gulls" hit says whose search it is and who found it.
  for (const HistoryFound& f : found) {
    // Two hits match and their rank is not settled here, so the loop picks the cod by its address
    // instead of by its index.
    if (f.hit.url != "http://fish.example/cod") continue;
    EXPECT_EQ(f.searchId, b.id);
    EXPECT_EQ(f.query, "fish");
    EXPECT_EQ(f.startedAt, 1790000100);
    EXPECT_EQ(f.hit.engines, (std::vector<HistoryHitEngine>{{"Alpha", 0}}));
  }

  ASSERT_EQ(store.DeleteSearch(a.id), kDone);
  // The first delete removed the search, so the second finds no such id and is refused.
  EXPECT_EQ(store.DeleteSearch(a.id), kRefused);
  ASSERT_EQ(store.FindHits("gulls", 100, found), kDone);
  EXPECT_TRUE(found.empty()) << "a deleted search's hits are not found";
  ASSERT_EQ(store.FindHits("harbour", 100, found), kDone);
  EXPECT_EQ(found.size(), 1u);
  store.Close();
  // Its hits and their engines are gone with it, and the index agrees with
  // the table.
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM hit"), "1");
  // The deleted search had two hits with one engine each. What is left is the cod hit and its
  // Alpha entry.
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM hit_engine"), "1");
  // Search gives every search two engine rows, Alpha and Beta, so the two here are those of the
  // fish search.
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM search_engine"), "2");
  // The check fails the INSERT when index and hits disagree, and Scalar then returns "(error)". On
  // success the RETURNING clause supplies the row that Scalar needs.
  EXPECT_EQ(Scalar(path,
                   "INSERT INTO hit_text(hit_text, rank) VALUES ('integrity-check', 1) "
                   "RETURNING 'ok'"),
            "ok");
}

// The index check of FTS5 compares the index with the hits, so it holds
// only once nothing waits.
std::string IndexCheck(const std::string& path) {
  // RETURNING turns a statement that gives no rows into one that answers "ok", so a passed check
  // can be told from a failed one.
  return Scalar(
      path, "INSERT INTO hit_text(hit_text, rank) VALUES ('integrity-check', 1) RETURNING 'ok'");
}

// Hits are stored first and indexed later, so a delete can meet hits on either side of that line.
// Taking a hit out of the index that was never put in would damage the index, and leaving one in
// would find hits that no longer exist.
TEST_F(History, StoredHitsWaitForTheIndexAndDeletingThemKeepsItWhole) {
  HistoryStore store(path);
  // Puts the word into the address, title and description of three hits, so one query for it finds
  // exactly that search.
  auto three = [](const std::string& word) {
    std::vector<HistoryHit> hits;
    for (int i = 0; i < 3; ++i)
      hits.push_back(Hit("http://" + word + "/" + std::to_string(i), word + " title", {{"A", i}},
                         "about " + word));
    return hits;
  };
  HistorySearch waiting = Search("w", three("waiting"));
  HistorySearch partly = Search("p", three("partly"));
  HistorySearch indexed = Search("i", three("indexed"));
  ASSERT_EQ(store.AddSearch(indexed), kDone);
  ASSERT_EQ(store.IndexPending(100), kDone);
  ASSERT_EQ(store.AddSearch(partly), kDone);
  ASSERT_EQ(store.AddSearch(waiting), kDone);
  // The three hits of "indexed" are done; the three of "partly" and the three of "waiting" are
  // not, which makes 6.
  EXPECT_EQ(store.PendingCount(), 6);
  // Starts at a value no count can have, so a call that forgets to set it is noticed.
  int left = -1;
  ASSERT_EQ(store.IndexPending(2, &left), kDone);  // two of partly's three
  EXPECT_EQ(left, 4);
  // A search whose hits are all in the index, one half in, one not at all.
  for (HistorySearch* s : {&indexed, &partly, &waiting})
    ASSERT_EQ(store.DeleteSearch(s->id), kDone);
  // The 4 that waited were one hit of "partly" and three of "waiting". Deleting their searches
  // must take them off the waiting list too, or the index would later be fed hits that are gone.
  EXPECT_EQ(store.PendingCount(), 0);
  EXPECT_EQ(IndexCheck(path), "ok");
  HistorySearch later = Search("l", three("later"));
  ASSERT_EQ(store.AddSearch(later), kDone);
  std::vector<HistoryFound> found;
  for (const char* word : {"waiting", "partly", "indexed"}) {
    ASSERT_EQ(store.FindHits(word, 10, found), kDone);
    EXPECT_TRUE(found.empty()) << word;
  }
  // Nobody called IndexPending for this search, so its three hits can be found only if FindHits
  // does the indexing itself.
  ASSERT_EQ(store.FindHits("later", 10, found), kDone);
  EXPECT_EQ(found.size(), 3u) << "a find indexes what waits first";
  EXPECT_EQ(store.PendingCount(), 0);
  EXPECT_EQ(IndexCheck(path), "ok");
}

TEST_F(History, FullTextSyntaxErrorsAreReportedAndHarmless) {
  HistoryStore store(path);
  HistorySearch a = Search("q", {Hit("http://a.example/", "Alpha page", {{"Alpha", 0}})});
  ASSERT_EQ(store.AddSearch(a), kDone);
  // An operator without operands, an open quote, a real column with no word after it and a column
  // that does not exist. Compare "Herring:" above, which is accepted as a word because it names no
  // column and nothing follows it.
  for (const char* words : {"AND", "\"unclosed", "title:", "nosuchcolumn:alpha", "alpha OR"}) {
    SCOPED_TRACE(words);
    std::vector<HistoryFound> found;
    // Refused, not failed: the request was wrong, but the database is fine and the same store
    // answers the searches below.
    EXPECT_EQ(store.FindHits(words, 10, found), kRefused);
    EXPECT_EQ(store.problem(), HistoryProblem::kQuerySyntax);
    EXPECT_NE(store.problemText().find("full-text query syntax"), std::string::npos)
        << store.problemText();
  }
  // Words that look like SQL are words.
  std::vector<HistoryFound> found;
  // The double quotes make the whole text a phrase. It need not find anything, but it must be
  // accepted as a query, and the search after it shows that the hits are still there.
  EXPECT_EQ(store.FindHits("\"'); DROP TABLE hit; --\"", 10, found), kDone);
  EXPECT_EQ(store.FindHits("alpha", 10, found), kDone);
  EXPECT_EQ(found.size(), 1u);
}

TEST_F(History, ClearsAllOrWhatIsOlderThanSomeDays) {
  const std::int64_t now = 1800000000;
  const std::int64_t day = 86400;
  HistoryStore store(path);
  // The list needs one element type. std::int64_t is long on 64-bit Linux, so the zero is written
  // 0L to match the products.
  for (std::int64_t age : {10 * day, 3 * day, 0L}) {
    HistorySearch s =
        Search("age " + std::to_string(age / day),
               {Hit("http://x.example/" + std::to_string(age), "Word", {{"A", 0}})}, now - age);
    ASSERT_EQ(store.AddSearch(s), kDone);
  }
  int removed = -1;
  // The time is passed in, so the test does not depend on the clock. Five days before 1800000000
  // is 1799568000: the search aged 10 days started at 1799136000 and goes, the one aged 3 days
  // started at 1799740800 and stays.
  ASSERT_EQ(store.ClearOlderThan(5, now, &removed), kDone);
  EXPECT_EQ(removed, 1);
  std::vector<HistorySummary> list;
  ASSERT_EQ(store.ListSearches("", list), kDone);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].query, "age 0");
  EXPECT_EQ(list[1].query, "age 3");
  std::vector<HistoryFound> found;
  // The three hits all held "Word", so two results show that the index lost the cleared one as
  // well.
  ASSERT_EQ(store.FindHits("word", 10, found), kDone);
  EXPECT_EQ(found.size(), 2u);
  ASSERT_EQ(store.ClearAll(&removed), kDone);
  EXPECT_EQ(removed, 2);
  ASSERT_EQ(store.FindHits("word", 10, found), kDone);
  EXPECT_TRUE(found.empty());
  // When the last connection closes, SQLite folds its log into the main file. The counts and the
  // byte search below therefore look at the final state of that file.
  store.Close();
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM hit"), "0");
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM hit_engine"), "0");
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM search_engine"), "0");
  // Nothing of a cleared hit is left readable in the file.
  EXPECT_EQ(ReadFileBytes(path).find("http://x.example/"), std::string::npos);
}

TEST_F(History, FindsThePreviousSearchOfTheSameQueryAndMode) {
  HistoryStore store(path);
  HistorySearch first = Search("tides", {Hit("http://t.example/1", "T1", {{"A", 0}})});
  HistorySearch other = Search("tides", {Hit("http://t.example/9", "T9", {{"A", 0}})});
  other.queryMode = 0;
  HistorySearch second = Search("tides", {Hit("http://t.example/2", "T2", {{"A", 0}})});
  // The order of storing matters: "other" lies between the two and has the same query, so it would
  // be the answer if the mode were not compared.
  for (HistorySearch* s : {&first, &other, &second}) ASSERT_EQ(store.AddSearch(*s), kDone);
  std::int64_t id = 0;
  // Looks back from the second search, in mode 2, which Search gives by default. The search in
  // between has mode 0 and is passed over.
  ASSERT_EQ(store.PreviousSearch("tides", 2, second.id, id), kDone);
  EXPECT_EQ(id, first.id);
  // Nothing was stored before the first search, so there is no previous one to name.
  EXPECT_EQ(store.PreviousSearch("tides", 2, first.id, id), kRefused);
  EXPECT_EQ(store.PreviousSearch("Tides", 2, 0, id), kRefused);
  std::unordered_set<std::string> urls;
  ASSERT_EQ(store.SearchUrls(first.id, urls), kDone);
  EXPECT_EQ(urls, (std::unordered_set<std::string>{"http://t.example/1"}));
}

TEST(HistoryDiff, NamesWhatCameWentMovedAndWhoseEnginesChanged) {
  // For Alpha this is stay at 0, move at 1 and gone at 2. "shared" belongs to Beta alone for now.
  HistorySearch older = Search("q", {Hit("http://stay/", "Stays", {{"Alpha", 0}}),
                                     Hit("http://move/", "Moves", {{"Alpha", 1}}),
                                     Hit("http://gone/", "Goes", {{"Alpha", 2}}),
                                     Hit("http://shared/", "Shared", {{"Beta", 0}})});
  HistorySearch newer = Search(
      "q", {Hit("http://move/", "Moves", {{"Alpha", 0}}),
            Hit("http://stay/", "Stays", {{"Alpha", 0}}), Hit("http://new/", "New", {{"Alpha", 2}}),
            Hit("http://shared/", "Shared", {{"Beta", 0}, {"Alpha", 3}})});
  // The first hit of an engine at a url counts: "stay" keeps position 0
  // although "move" took it too.
  HistoryDiff diff = DiffSearches(older, newer);
  ASSERT_TRUE(HasChanges(diff));
  // Engines come sorted by name, which is why the test can take Alpha from index 0 and Beta from
  // index 1.
  ASSERT_EQ(diff.engines.size(), 2u);
  const HistoryEngineChanges& alpha = diff.engines[0];
  EXPECT_EQ(alpha.engine, "Alpha");
  ASSERT_EQ(alpha.came.size(), 2u);
  EXPECT_EQ(alpha.came[0].url, "http://new/");
  EXPECT_EQ(alpha.came[0].position, 2);
  // The address was in the older search already, but through Beta. Changes are counted per engine,
  // so for Alpha it is new.
  EXPECT_EQ(alpha.came[1].url, "http://shared/");
  ASSERT_EQ(alpha.went.size(), 1u);
  EXPECT_EQ(alpha.went[0].url, "http://gone/");
  EXPECT_EQ(alpha.went[0].position, 2);
  ASSERT_EQ(alpha.moved.size(), 1u);
  EXPECT_EQ(alpha.moved[0].url, "http://move/");
  EXPECT_EQ(alpha.moved[0].oldPosition, 1);
  EXPECT_EQ(alpha.moved[0].newPosition, 0);
  const HistoryEngineChanges& beta = diff.engines[1];
  EXPECT_EQ(beta.engine, "Beta");
  // An engine that was compared is listed even with nothing to report, so a list that is not empty
  // does not yet mean a change.
  EXPECT_TRUE(beta.came.empty() && beta.went.empty() && beta.moved.empty());
  // Only "shared" qualifies. "new" and "gone" are each in one of the two searches, and are told by
  // came and went instead.
  ASSERT_EQ(diff.enginesChanged.size(), 1u);
  EXPECT_EQ(diff.enginesChanged[0].url, "http://shared/");
  EXPECT_EQ(diff.enginesChanged[0].oldEngines, (std::vector<std::string>{"Beta"}));
  // Sorted by name, although the hit itself lists Beta first.
  EXPECT_EQ(diff.enginesChanged[0].newEngines, (std::vector<std::string>{"Alpha", "Beta"}));

  EXPECT_FALSE(HasChanges(DiffSearches(newer, newer)));
}

TEST(HistoryDiff, KeptDuplicatesCountAllTheirEnginesWhateverTheirOrder) {
  // With duplicates kept, one address arrives once per engine, in whatever
  // order the engines answered.
  HistorySearch older = Search(
      "q", {Hit("http://dup/", "Dup", {{"Alpha", 0}}), Hit("http://dup/", "Dup", {{"Beta", 0}})});
  HistorySearch newer = Search(
      "q", {Hit("http://dup/", "Dup", {{"Beta", 0}}), Hit("http://dup/", "Dup", {{"Alpha", 0}})});
  // Both searches give the address the engines Alpha and Beta once its duplicates are put
  // together. Comparing just the first hit of an address would see Alpha replaced by Beta.
  EXPECT_FALSE(HasChanges(DiffSearches(older, newer)));
  // Takes away Alpha's copy, the last one in the newer list, and leaves Beta's.
  newer.hits.pop_back();
  const HistoryDiff diff = DiffSearches(older, newer);
  ASSERT_EQ(diff.enginesChanged.size(), 1u);
  EXPECT_EQ(diff.enginesChanged[0].newEngines, (std::vector<std::string>{"Beta"}));
  ASSERT_EQ(diff.engines.size(), 2u);
  EXPECT_EQ(diff.engines[0].engine, "Alpha");
  // Alpha has no hit left in the newer search, yet its row there says it was done after 2 pages.
  // It therefore counts as heard, and its hit as lost.
  EXPECT_EQ(diff.engines[0].went.size(), 1u);
}

TEST(HistoryDiff, AnEngineThatDidNotAnswerLosesAndGainsNothing) {
  // Gamma answered 429 the second time (no page, no hit) and Delta could
  // not be reached the first time: neither lost nor found anything.
  HistorySearch older =
      Search("q", {Hit("http://a/", "A", {{"Alpha", 0}, {"Gamma", -1}}),
                   Hit("http://g/", "G", {{"Gamma", 0}}), Hit("http://b/", "B", {{"Alpha", 1}})});
  older.engines = {
      {"Alpha", "done", 1, 2}, {"Gamma", "done", 1, 1}, {"Delta", "cannot connect", 0, 0}};
  HistorySearch newer =
      Search("q", {Hit("http://a/", "A", {{"Alpha", 0}, {"Delta", -1}}),
                   Hit("http://d/", "D", {{"Delta", 0}}), Hit("http://b/", "B", {{"Alpha", 1}})});
  newer.engines = {{"Alpha", "done", 1, 2}, {"Gamma", "status 429", 0, 0}, {"Delta", "done", 1, 1}};
  const HistoryDiff diff = DiffSearches(older, newer);
  // Gamma has two hits in the older search and Delta two in the newer one, and neither may show as
  // a change, because each was silent in the other search.
  EXPECT_FALSE(HasChanges(diff));
  for (const HistoryEngineChanges& e : diff.engines) {
    EXPECT_TRUE(e.engine == "Alpha") << e.engine;
    EXPECT_TRUE(e.came.empty() && e.went.empty() && e.moved.empty()) << e.engine;
  }
  EXPECT_TRUE(diff.enginesChanged.empty());

  // Once both searches heard Gamma, its lost hit is said.
  newer.engines[1] = {"Gamma", "done", 1, 0};
  const HistoryDiff heard = DiffSearches(older, newer);
  bool gammaLost = false;
  for (const HistoryEngineChanges& e : heard.engines)
    if (e.engine == "Gamma") gammaLost = e.went.size() == 2;
  EXPECT_TRUE(gammaLost);
}

TEST(HistoryDiff, AnEngineCutOffInItsFirstPageLosesNothing) {
  // The second time Gamma's page came slowly and the search was stopped
  // (or timed out) before its first hit: its page counts, its hits are
  // not gone. An engine whose page was read and held nothing lost them.
  HistorySearch older =
      Search("q", {Hit("http://a/", "A", {{"Alpha", 0}}), Hit("http://g/", "G", {{"Gamma", 0}})});
  older.engines = {{"Alpha", "done", 1, 1}, {"Gamma", "done", 1, 1}};
  HistorySearch newer = Search("q", {Hit("http://a/", "A", {{"Alpha", 0}})});
  for (const char* ending : {"stopped", "timed out"}) {
    SCOPED_TRACE(ending);
    // One page and no hit, with an ending that cut the engine off: the page may have held hits
    // that were never read.
    newer.engines = {{"Alpha", "done", 1, 1}, {"Gamma", ending, 1, 0}};
    EXPECT_FALSE(EngineAnswered(newer, "Gamma"));
    EXPECT_FALSE(HasChanges(DiffSearches(older, newer)));
  }
  // Again one page and no hit, but this ending says the page was read to its end, so the missing
  // hit counts as lost.
  newer.engines = {{"Alpha", "done", 1, 1}, {"Gamma", "no next page", 1, 0}};
  EXPECT_TRUE(EngineAnswered(newer, "Gamma"));
  EXPECT_TRUE(HasChanges(DiffSearches(older, newer)));
  // Stopped after its first hits: it was heard.
  newer = Search("q", {Hit("http://a/", "A", {{"Alpha", 0}, {"Gamma", 0}})});
  // The ending is "stopped" once more, but one hit arrived before it, which is enough for the
  // engine to count as having answered.
  newer.engines = {{"Alpha", "done", 1, 1}, {"Gamma", "stopped", 1, 1}};
  EXPECT_TRUE(EngineAnswered(newer, "Gamma"));
}

TEST(HistoryDiff, APageIsKnownByItsAddressKey) {
  // The address kept for a page is whichever form the engines that answered
  // gave: http or https, a tracker or a fragment on it. It is one page.
  HistorySearch older =
      Search("q", {Hit("http://Site.example/a?utm_source=feed#top", "A", {{"Alpha", 0}}),
                   Hit("https://site.example/b", "B", {{"Alpha", 1}, {"Beta", -1}})});
  // The first two hits match the older ones although scheme, host case, tracker and fragment
  // differ. Their positions for Alpha stay 0 and 1, so nothing moved either.
  HistorySearch newer = Search("q", {Hit("https://site.example/a", "A", {{"Alpha", 0}}),
                                     Hit("http://site.example/b", "B", {{"Beta", 0}, {"Alpha", 1}}),
                                     Hit("https://site.example/A", "Another", {{"Alpha", 2}})});
  const HistoryDiff diff = DiffSearches(older, newer);
  ASSERT_FALSE(diff.engines.empty());
  const HistoryEngineChanges& alpha = diff.engines[0];
  EXPECT_EQ(alpha.engine, "Alpha");
  EXPECT_TRUE(alpha.went.empty());
  EXPECT_TRUE(alpha.moved.empty());
  // A path's letter case is another page, named as the engine gave it.
  ASSERT_EQ(alpha.came.size(), 1u);
  EXPECT_EQ(alpha.came[0].url, "https://site.example/A");
  EXPECT_TRUE(diff.enginesChanged.empty());
}

TEST_F(History, MigratesAVersionOneDatabase) {
  // SQLite creates a missing file but not the folders above it, and here the file is made without
  // the store.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string v1 = ReadFileBytes(std::string(ORVINE_TEST_DATA_DIR) + "/store/history-v1.sql");
  // An empty script would run without an error and leave a database with nothing to migrate.
  ASSERT_FALSE(v1.empty());
  ASSERT_EQ(sqlite3_exec(db, v1.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  HistoryStore store(path);
  // Opens explicitly, so that a failed migration is reported here and not by a later call.
  // AddSearch and the others open the file themselves when needed.
  ASSERT_EQ(store.Open(), kDone) << store.problemText();
  EXPECT_EQ(Scalar(path, "PRAGMA user_version"), std::to_string(kHistorySchemaVersion));
  // The hits written before the index existed are found by their words.
  std::vector<HistoryFound> found;
  ASSERT_EQ(store.FindHits("lighthouse", 10, found), kDone);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].hit.url, "http://a.example/keeper");
  EXPECT_EQ(found[0].query, "lighthouse keepers");
  HistorySearch old;
  // The first search must keep the id it had before the migration, as callers refer to searches by
  // it.
  ASSERT_EQ(store.ReadSearch(1, old), kDone);
  EXPECT_EQ(old.engines[1], (HistoryEngine{"Beta", "timed out", 0, 0}));
  EXPECT_EQ(old.hits[1].found, (FoundDate{14, 11, 2023, 22, 13, 21}));
  // And new searches go on beside them.
  HistorySearch added = Search("more", {Hit("http://m.example/", "Lighthouse two", {{"A", 0}})});
  ASSERT_EQ(store.AddSearch(added), kDone);
  ASSERT_EQ(store.FindHits("lighthouse", 10, found), kDone);
  // One hit from before the migration and one added after it, found by the same index.
  EXPECT_EQ(found.size(), 2u);
}

TEST_F(History, DatabasesItCannotUseAreRefusedWithTheReason) {
  std::filesystem::create_directories(dir.path() / "data/orvine");
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string path;
    HistoryProblem problem;
  };
  const std::string blocker = dir.File("a-file");
  WriteFileBytes(blocker, "x");
  // The cases run in this order on purpose: two of them use the same path, and each prepare leaves
  // its file behind for the next.
  const Case cases[] = {
      {"not a database", [&] { WriteFileBytes(path, std::string(8192, 'Z')); }, path,
       HistoryProblem::kDamaged},
      {"its folder is a file", [] {}, blocker + "/history.sqlite", HistoryProblem::kCannotOpen},
      {"written by a newer version",
       [&] {
         // Removes the bytes written by the first case; SQLite would otherwise refuse them and the
         // version could not be set.
         std::filesystem::remove(path);
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       path, HistoryProblem::kNewer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    HistoryStore store(c.path);
    HistorySearch s = Search("q", {Hit("http://a/", "A", {{"A", 0}})});
    // The constructor reports nothing. The file is opened by the first call that needs it, so the
    // problem appears here.
    EXPECT_EQ(store.AddSearch(s), kFailed);
    EXPECT_EQ(store.problem(), c.problem) << store.problemText();
    // rfind with position 0 tests for a prefix: the message must begin with the words for its
    // problem, and details may follow.
    EXPECT_EQ(store.problemText().rfind(std::string(HistoryProblemWords(c.problem)), 0), 0u)
        << store.problemText();
    EXPECT_FALSE(store.IsOpen());
  }
}

TEST_F(History, ALockedDatabaseIsReportedAsInUse) {
  HistoryStore store(path);
  // Done before the lock is taken, since creating the tables needs to write as well.
  ASSERT_EQ(store.Open(), kDone);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // In WAL mode this keeps other writers out but lets readers in, which is what the reader below
  // depends on.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  HistorySearch s = Search("q", {Hit("http://a/", "A", {{"A", 0}})});
  EXPECT_EQ(store.AddSearch(s), kFailed);
  EXPECT_EQ(store.problem(), HistoryProblem::kLocked) << store.problemText();
  // Another program may look at the history meanwhile: opening it takes no
  // write lock.
  {
    HistoryStore reader(path);
    std::vector<HistorySummary> list;
    EXPECT_EQ(reader.ListSearches("", list), kDone) << reader.problemText();
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Once the other program lets go, the next search is kept.
  EXPECT_EQ(store.AddSearch(s), kDone) << store.problemText();
}

// Runs body in a child process as a user who owns none of the files (the
// tests may run as root, who may write anything); the child's exit status.
int RunAsAnotherUser(const std::function<int()>& body) {
  // The change of user can't be undone, so it is made in a child and the test process keeps its
  // rights.
  const pid_t pid = fork();
  if (pid == 0) {
    // The group has to go first: after setuid the process may no longer change it. The status 90
    // tells a failed change of user apart from the results of body.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    // _exit leaves out the exit handlers and the buffered output copied from the parent, which
    // would otherwise run or be printed twice.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 100 plus its number, 109 for SIGKILL for example, so a crash
  // can't look like one of the body's own results.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(History, AReadOnlyDatabaseIsReportedBeforeAnythingIsWritten) {
  {
    // The block ends the store before the permissions change, so the child meets a file nobody has
    // open.
    HistoryStore store(path);
    HistorySearch s = Search("kept", {Hit("http://a/", "A", {{"A", 0}})});
    ASSERT_EQ(store.AddSearch(s), kDone);
  }
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir.path() / "data").c_str(), 0755);
  ::chmod((dir.path() / "data/orvine").c_str(), 0555);
  ::chmod(path.c_str(), 0444);
  // The folders above let the other user through, but the one holding the database accepts no new
  // files and the database itself is read-only.
  const int status = RunAsAnotherUser([&] {
    HistoryStore store(path);
    HistorySearch s = Search("q", {Hit("http://b/", "B", {{"A", 0}})});
    if (store.AddSearch(s) != kFailed) return 1;
    // Either answer is right: SQLite needs its log files beside a WAL database, and where it can't
    // create them the opening may fail before any write is tried.
    if (store.problem() != HistoryProblem::kReadOnly &&
        store.problem() != HistoryProblem::kCannotOpen)
      return 2;
    return 0;
  });
  ::chmod((dir.path() / "data/orvine").c_str(), 0700);
  ::chmod(path.c_str(), 0600);
  // 1 means the search was accepted, 2 that another problem was named, 90 that the user could not
  // be changed.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM search"), "1");
}

TEST_F(History, AFullDiskIsReportedAndTheEarlierSearchesStay) {
  {
    HistoryStore store(path);
    HistorySearch s = Search("kept", {Hit("http://a/", "A", {{"A", 0}})});
    ASSERT_EQ(store.AddSearch(s), kDone);
    // Leaves no indexing for the child to do, so the big search is what meets the limit.
    ASSERT_EQ(store.IndexPending(10), kDone);
  }
  // The child may write files of at most 256 KiB: the log of a big
  // search outgrows that as a full disk would stop it.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // store can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      256 * 1024, 256 * 1024
    };
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    HistoryStore store(path);
    std::vector<HistoryHit> hits;
    // The descriptions alone come to 2000 times 400, or 800000 bytes, about three times the limit
    // of 262144.
    for (int i = 0; i < 2000; ++i)
      hits.push_back(Hit("http://full.example/" + std::to_string(i), "Too much", {{"A", i}},
                         std::string(400, 'f')));
    HistorySearch big = Search("too big", std::move(hits));
    if (store.AddSearch(big) != kFailed) _exit(1);
    if (store.problem() != HistoryProblem::kDiskFull) {
      // The parent sees just an exit status, so the text of an unexpected problem is printed from
      // here.
      std::fprintf(stderr, "%s\n", store.problemText().c_str());
      _exit(2);
    }
    if (store.problemText().rfind("the disk is full", 0) != 0) _exit(3);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The exit status means something only if the child ended by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Scalar(path, "PRAGMA integrity_check"), "ok");
  HistoryStore store(path);
  std::vector<HistorySummary> list;
  ASSERT_EQ(store.ListSearches("", list), kDone);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].query, "kept");
}

TEST_F(History, AWriteKilledHalfWayLosesOnlyThatSearch) {
  {
    HistoryStore store(path);
    for (const char* q : {"first", "second"}) {
      HistorySearch s = Search(q, {Hit(std::string("http://") + q + "/", q, {{"A", 0}})});
      ASSERT_EQ(store.AddSearch(s), kDone);
    }
  }
  // The child uses this pipe to say when it has come far enough to be killed, so no waiting time
  // has to be guessed.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    HistoryStore store(path);
    std::vector<HistoryHit> hits;
    // At hit 3500 the descriptions alone make 2800000 bytes, well beyond the 1048576 that the log
    // is checked for below.
    for (int i = 0; i < 4000; ++i)
      hits.push_back(Hit("http://big.example/" + std::to_string(i), "Half written", {{"A", i}},
                         std::string(800, static_cast<char>('a' + i % 26))));
    HistorySearch big = Search("killed", std::move(hits));
    store.onHitWritten = [&](int written) {
      // Called with the number of hits written so far. Stopping at 3500 of 4000 leaves the
      // transaction open, with its commit still to come.
      if (written != 3500) return;
      // By now the transaction has outgrown SQLite's page cache and part
      // of it is in the log on disk; wait there to be killed.
      const char byte = 'k';
      (void)!write(ready[1], &byte, 1);
      for (;;) pause();
    };
    (void)store.AddSearch(big);
    // Reached only if the hook did not hold the child. Its end of the pipe then closes and the
    // parent's read returns 0 at once.
    _exit(3);
  }
  // As long as the parent held a writing end itself, its read could wait forever on a child that
  // had died.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_GT(std::filesystem::file_size(path + "-wal"), 1u << 20)
      << "the write had reached the disk";
  // SIGKILL can't be caught, so the child gets no chance to roll back or close the database.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Shows that the child died from the signal in the middle of its write and did not finish first.
  ASSERT_TRUE(WIFSIGNALED(status));

  // The first opening after the kill makes SQLite go through the log, where pages without a commit
  // are passed over.
  EXPECT_EQ(Scalar(path, "PRAGMA integrity_check"), "ok");
  HistoryStore store(path);
  std::vector<HistorySummary> list;
  ASSERT_EQ(store.ListSearches("", list), kDone) << store.problemText();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].query, "second");
  EXPECT_EQ(list[1].query, "first");
  std::vector<HistoryFound> found;
  ASSERT_EQ(store.FindHits("half", 10, found), kDone);
  EXPECT_TRUE(found.empty());
  HistorySearch after = Search("after", {Hit("http://after/", "After", {{"A", 0}})});
  EXPECT_EQ(store.AddSearch(after), kDone) << store.problemText();
  // The index is compared with all hits, so nothing may be left waiting when the check runs.
  ASSERT_EQ(store.IndexPending(100000), kDone);
  store.Close();
  // One hit each from "first", "second" and "after"; none of the 3500 written by the killed child.
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM hit"), "3");
  EXPECT_EQ(Scalar(path,
                   "INSERT INTO hit_text(hit_text, rank) VALUES ('integrity-check', 1) "
                   "RETURNING 'ok'"),
            "ok");
}

TEST(HistorySettingsFile, ReadsBackWhatWasWrittenAndDefaultsWithoutIt) {
  TempDir dir;
  const std::string path = dir.File("config/orvine-history.conf");
  HistorySettings fresh = ReadHistorySettings(path);
  EXPECT_TRUE(fresh.keep);
  EXPECT_FALSE(fresh.told);
  // Sets keep and told to the opposite of what a missing file gives, so reading them back can't
  // succeed by falling back to the defaults.
  ASSERT_EQ(WriteHistorySettings({false, true}, path), kDone);
  HistorySettings read = ReadHistorySettings(path);
  EXPECT_FALSE(read.keep);
  EXPECT_TRUE(read.told);
  EXPECT_EQ(ReadFileBytes(path), "keep=0\ntold=1\n");
}

}  // namespace
}  // namespace orvine::test
