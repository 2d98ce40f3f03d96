/*
 * Checks how long an engine is left alone after it refuses a search. RecordTooManyRequests and
 * RecordBlockPage enter a rest in a RestBook, RecordProperAnswer removes it, and FindRest and
 * IsResting ask about it. Times are seconds passed in by the caller, so no case has to wait for a
 * rest to end. The book is also kept on disk, where it has to outlast unreadable lines and a
 * writer that is killed.
 */
#include "store/engine_rest.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "store/record_stream.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kMinute = 60;

TEST(EngineRest, RestTimesOfRefusalsInARowAndAProperAnswerAfter) {
  struct Step {
    const char* what;          // "429", "block" or "ok"
    std::int64_t at;           // minutes after kNow
    std::int64_t restMinutes;  // the rest it leaves, -1 for none on record
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Refusals in a row double the rest: 3, 6, 12, 24 and 48 minutes, then 60 where doubling would
  // give 96. Each 429 that continues a row comes in the minute the rest before it ends, such as 21
  // = 9 + 12, so the row goes on although that rest is over. Only a proper answer or a block page
  // breaks it.
  const Case cases[] = {
      {"429 twice doubles",
       {{"429", 0, 3}, {"429", 3, 6}, {"429", 9, 12}, {"ok", 30, -1}, {"429", 40, 3}}},
      {"429 doubles up to an hour",
       {{"429", 0, 3},
        {"429", 3, 6},
        {"429", 9, 12},
        {"429", 21, 24},
        {"429", 45, 48},
        {"429", 93, 60},
        {"429", 153, 60}}},
      {"a block page rests an hour", {{"block", 0, 60}, {"block", 60, 60}, {"ok", 120, -1}}},
      {"a block page after 429s, and 429s after a block page start again",
       {{"429", 0, 3}, {"429", 3, 6}, {"block", 9, 60}, {"429", 69, 3}}},
  };
  for (const Case& c : cases) {
    RestBook book;
    for (const Step& step : c.steps) {
      const std::int64_t at = kNow + step.at * kMinute;
      const std::string what = step.what;
      if (what == "429")
        RecordTooManyRequests(book, "Bing", at);
      else if (what == "block")
        RecordBlockPage(book, "Bing", at);
      else
        RecordProperAnswer(book, "Bing");
      // Looked up again after each step, since a proper answer takes the entry out of the book.
      const EngineRest* rest = FindRest(book, "Bing");
      if (step.restMinutes < 0) {
        EXPECT_EQ(rest, nullptr) << c.name;
        EXPECT_FALSE(IsResting(book, "Bing", at)) << c.name;
        continue;
      }
      ASSERT_NE(rest, nullptr) << c.name;
      EXPECT_EQ(rest->until - at, step.restMinutes * kMinute) << c.name << " at " << step.at;
      EXPECT_EQ(rest->reason, what == "429" ? RestReason::kTooManyRequests : RestReason::kBlocked);
      EXPECT_TRUE(IsResting(book, "Bing", at));
      // The rest excludes its end: one second before until the engine still rests, and at until
      // itself it no longer does.
      EXPECT_TRUE(IsResting(book, "Bing", rest->until - 1));
      EXPECT_FALSE(IsResting(book, "Bing", rest->until));
      EXPECT_FALSE(IsResting(book, "Brave", at));
    }
  }
}

TEST(EngineRest, TheTextSaysUntilWhenAndWhy) {
  EngineRest rest;
  rest.reason = RestReason::kBlocked;
  // Built from local time so that the expected 14:05 holds in whatever time zone the test runs.
  // tm_year counts from 1900 and tm_mon from 0, and the -1 in tm_isdst leaves it to mktime whether
  // summer time applies.
  std::tm local{};
  local.tm_year = 2027 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 4;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_isdst = -1;
  rest.until = std::mktime(&local);
  EXPECT_EQ(RestingText(rest), "resting until 14:05 (blocked)");
  rest.reason = RestReason::kTooManyRequests;
  EXPECT_EQ(RestingText(rest), "resting until 14:05 (status 429)");
}

TEST(EngineRest, TheBookReadsBackAndIgnoresWhatIsNotOurs) {
  TempDir dir;
  const std::string path = dir.File("sub/rests.txt");
  RestBook empty;
  EXPECT_EQ(ReadRestBook(path, empty), kDone);  // no file yet: no rests
  EXPECT_TRUE(empty.rests.empty());

  RestBook book;
  RecordBlockPage(book, "Mojeek", kNow);
  RecordTooManyRequests(book, "Bing\tTwo", kNow);
  // Comes 10 seconds into the first rest and still counts as a repeat. Its 6 minutes run from this
  // refusal, so until becomes kNow + 10 + 360.
  RecordTooManyRequests(book, "Bing\tTwo", kNow + 10);
  ASSERT_EQ(WriteRestBook(path, book), kDone);
  RestBook back;
  ASSERT_EQ(ReadRestBook(path, back), kDone);
  ASSERT_EQ(back.rests.size(), 2u);
  EXPECT_EQ(back.rests[0], book.rests[0]);
  EXPECT_EQ(back.rests[1].engine, "Bing Two");
  EXPECT_EQ(back.rests[1].repeats, 1);
  EXPECT_EQ(back.rests[1].until, kNow + 10 + 6 * kMinute);

  {
    std::ofstream out(path, std::ios::app);
    out << "broken line\nX\t9\t1\t2\t0\nY\t2\tnot a number\t2\t0\n";
  }
  // back already holds the two rests, so a count of 2 shows that the bad lines are skipped and
  // also that reading replaces the content of the book instead of adding to it.
  ASSERT_EQ(ReadRestBook(path, back), kDone);
  EXPECT_EQ(back.rests.size(), 2u);
  {
    std::ofstream out(path, std::ios::trunc);
    // With a foreign first line the reader ignores all that follows, even a line shaped like a
    // rest, and still reports kDone.
    out << "something else\nMojeek\t2\t1\t2\t0\n";
  }
  ASSERT_EQ(ReadRestBook(path, back), kDone);
  EXPECT_TRUE(back.rests.empty());
}

// A writer killed in the middle of its write: the book it was replacing is
// still there, whole.
TEST(EngineRest, TheBookSurvivesAKilledWrite) {
  TempDir dir;
  const std::string path = dir.File("rests.txt");
  RestBook book;
  RecordBlockPage(book, "Mojeek", kNow);
  ASSERT_EQ(WriteRestBook(path, book), kDone);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child ends by a signal or by _exit, so it cannot go on into the other tests. The parent
  // accepts only SIGKILL, which rules out the exit codes of a failed setup.
  if (child == 0) {
    // As WriteRestBook does, but it dies after half of the new text.
    ReplacementFile file;
    if (OpenReplacementFile(path, file) != kDone) _exit(2);
    const char half[] = "orvine engine rests 1\nBing\t1\t";
    if (::write(file.fd, half, sizeof half - 1) < 0) _exit(3);
    ::kill(::getpid(), SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  RestBook back;
  ASSERT_EQ(ReadRestBook(path, back), kDone);
  ASSERT_EQ(back.rests.size(), 1u);
  // The half-written text never shows under path, so a replacement has to be written elsewhere
  // until it is complete.
  EXPECT_EQ(back.rests[0], book.rests[0]);
  // The next write goes through beside the piece the dead writer left.
  RecordTooManyRequests(back, "Bing", kNow);
  ASSERT_EQ(WriteRestBook(path, back), kDone);
  RestBook again;
  ASSERT_EQ(ReadRestBook(path, again), kDone);
  EXPECT_EQ(again.rests.size(), 2u);
}

}  // namespace
}  // namespace orvine::test
