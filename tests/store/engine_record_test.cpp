/*
 * Checks the history of searches kept for each engine, both the statistics drawn from it and its
 * tab-separated text on disk. Search makes one entry, AddEngineSearch puts it in a book, StatsOf
 * sums up the entries of one engine and EngineStatsText words the result. The last case kills a
 * writer to show that the old record stays until a new one is complete.
 */
#include "store/engine_record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "store/record_stream.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

// A search that got no first page passes -1 for ms, which StatsOf leaves out of the median time.
// Its 0 hits do count in the median of hits.
EngineSearchRecord Search(const char* engine, bool answered, int hits, int ms,
                          const char* failure = "", std::int64_t at = kNow) {
  EngineSearchRecord r;
  r.engine = engine;
  r.at = at;
  r.answered = answered;
  r.hits = hits;
  r.firstPageMs = ms;
  r.failure = failure;
  return r;
}

TEST(EngineRecord, StatsOverTheLastSearches) {
  EngineRecordBook book;
  AddEngineSearch(book, Search("Bing", true, 10, 300));
  AddEngineSearch(book, Search("Brave", false, 0, -1, "timed out", kNow + 5));
  AddEngineSearch(book, Search("Bing", false, 0, -1, "status 503", kNow + 10));
  AddEngineSearch(book, Search("Bing", true, 7, 500));
  AddEngineSearch(book, Search("Bing", true, 9, 100));

  EngineStats bing = StatsOf(book, "Bing");
  EXPECT_EQ(bing.searches, 4);
  EXPECT_EQ(bing.answered, 3);
  EXPECT_EQ(bing.medianHits, 7);           // 0 7 9 10: the lower middle
  EXPECT_EQ(bing.medianFirstPageMs, 300);  // 100 300 500
  EXPECT_EQ(bing.lastFailure, "status 503");
  EXPECT_EQ(bing.lastFailureAt, kNow + 10);
  const std::string text = EngineStatsText(bing);
  // rfind with position 0 can match only at the start, so this compares the beginning and leaves
  // the date behind it open.
  EXPECT_EQ(text.rfind("answered 3 of 4, median 7 hits, first page in 300 ms (median), last "
                       "failure: status 503 on ",
                       0),
            0u)
      << text;

  EngineStats brave = StatsOf(book, "Brave");
  EXPECT_EQ(brave.medianFirstPageMs, -1);
  EXPECT_EQ(EngineStatsText(brave).rfind("answered 0 of 1, median 0 hits, last failure: ", 0), 0u);
  EXPECT_EQ(EngineStatsText(StatsOf(book, "Mojeek")), "no searches recorded");

  // Only the last 50 searches of an engine count; the others keep theirs.
  for (int i = 0; i < 60; ++i) AddEngineSearch(book, Search("Bing", true, 20, 50));
  bing = StatsOf(book, "Bing");
  EXPECT_EQ(bing.searches, kRecordedSearches);
  EXPECT_EQ(bing.answered, kRecordedSearches);
  // Bing had 4 entries and got 60 more. Keeping 50 drops the old ones, status 503 among them, and
  // the first 10 of the new.
  EXPECT_TRUE(bing.lastFailure.empty());
  EXPECT_EQ(StatsOf(book, "Brave").searches, 1);
}

TEST(EngineRecord, ReadsBackAndSkipsWhatDoesNotRead) {
  TempDir dir;
  const std::string path = dir.File("a/record.txt");
  EngineRecordBook book;
  // A record that does not exist yet reads as an empty one. The write below also has to create the
  // folder.
  EXPECT_EQ(ReadEngineRecord(path, book), kDone);
  AddEngineSearch(book, Search("Bing", true, 10, 300));
  AddEngineSearch(book, Search("Two\twords", false, 0, -1, "cannot\tresolve"));
  ASSERT_EQ(WriteEngineRecord(path, book), kDone);
  {
    std::ofstream out(path, std::ios::app);
    // Three lines that are not entries: too few fields, an empty engine name, and a word where the
    // time belongs.
    out << "half\t1\n\tno name\t1\t1\t1\t\nX\tnot\t1\t1\t1\t\n";
  }
  EngineRecordBook back;
  ASSERT_EQ(ReadEngineRecord(path, back), kDone);
  ASSERT_EQ(back.searches.size(), 2u);
  EXPECT_EQ(back.searches[0], book.searches[0]);
  // Tabs separate the fields, so a tab inside a text comes back as a blank.
  EXPECT_EQ(back.searches[1].engine, "Two words");
  EXPECT_EQ(back.searches[1].failure, "cannot resolve");
}

// A writer killed half way through its write leaves the record it was
// replacing whole.
TEST(EngineRecord, TheRecordSurvivesAKilledWrite) {
  TempDir dir;
  const std::string path = dir.File("record.txt");
  EngineRecordBook book;
  AddEngineSearch(book, Search("Bing", true, 10, 300));
  ASSERT_EQ(WriteEngineRecord(path, book), kDone);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must not return from here, or it would run the remaining tests as a second process.
  // Exit codes 2 to 4 end it without a signal, so WIFSIGNALED tells the killed writer from a
  // failed setup.
  if (child == 0) {
    ReplacementFile file;
    if (OpenReplacementFile(path, file) != kDone) _exit(2);
    const char half[] = "orvine engine record 1\nBing\t18";
    if (::write(file.fd, half, sizeof half - 1) < 0) _exit(3);
    ::kill(::getpid(), SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EngineRecordBook back;
  ASSERT_EQ(ReadEngineRecord(path, back), kDone);
  ASSERT_EQ(back.searches.size(), 1u);
  EXPECT_EQ(back.searches[0], book.searches[0]);
}

}  // namespace
}  // namespace orvine::test
