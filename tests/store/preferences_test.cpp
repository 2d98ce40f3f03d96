/*
 * Turns Preferences records into bytes and back, in memory through Written and ReaderOver or
 * through a real file, and checks the result. Some tests compare two records with
 * ExpectSameRecord, others spell out the expected bytes, because the layout has to stay readable
 * from one version to the next. Reading fills a record that already holds defaults and leaves
 * alone what the bytes do not supply, so the state before the read is part of what is tested.
 */
#include "store/preferences.h"

#include <gtest/gtest.h>

#include "store/container_io.h"
#include "support/store/test_streams.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// Lists are compared by their counts, not their contents, and userAgent is not compared at all.
// Tests that depend on these check them separately.
void ExpectSameRecord(const Preferences& a, const Preferences& b) {
  EXPECT_EQ(a.maxConnections, b.maxConnections);
  EXPECT_EQ(a.timeoutSeconds, b.timeoutSeconds);
  EXPECT_EQ(a.reservedNumberA, b.reservedNumberA);
  EXPECT_EQ(a.maxHitsPerEngine, b.maxHitsPerEngine);
  EXPECT_EQ(a.maxHitsTotal, b.maxHitsTotal);
  EXPECT_EQ(a.reservedNumbers, b.reservedNumbers);
  EXPECT_EQ(a.lastProjectFile, b.lastProjectFile);
  EXPECT_EQ(a.recentFiles.MaxCount(), b.recentFiles.MaxCount());
  EXPECT_EQ(a.recentFiles.Count(), b.recentFiles.Count());
  EXPECT_EQ(a.recentQueries.MaxCount(), b.recentQueries.MaxCount());
  EXPECT_EQ(a.recentQueries.Count(), b.recentQueries.Count());
  EXPECT_EQ(a.useProxy, b.useProxy);
  EXPECT_EQ(a.proxyHost, b.proxyHost);
  EXPECT_EQ(a.proxyPort, b.proxyPort);
  EXPECT_EQ(a.browserCommand, b.browserCommand);
  EXPECT_EQ(a.showAboutAtStart, b.showAboutAtStart);
  EXPECT_EQ(a.reservedNumberB, b.reservedNumberB);
  EXPECT_EQ(a.reservedNumberC, b.reservedNumberC);
  EXPECT_EQ(a.selectedEngines.Count(), b.selectedEngines.Count());
  EXPECT_EQ(a.showSearchHistory, b.showSearchHistory);
  EXPECT_EQ(a.reservedFlagA, b.reservedFlagA);
  EXPECT_EQ(a.reservedFlagB, b.reservedFlagB);
  EXPECT_EQ(a.showToolbar, b.showToolbar);
  EXPECT_EQ(a.showStatusBar, b.showStatusBar);
  EXPECT_EQ(a.showDescription, b.showDescription);
  EXPECT_EQ(a.reservedFlagC, b.reservedFlagC);
  EXPECT_EQ(a.groups.Count(), b.groups.Count());
  EXPECT_EQ(a.reserved, b.reserved);
}

std::string Written(const Preferences& p) {
  return BytesWrittenBy([&](RecordStream& s) { WritePreferences(p, s); });
}

TEST(Preferences, Defaults) {
  Preferences p;
  // These three fields get other values first, so the test can tell which of them
  // SetPreferenceDefaults resets and which it leaves.
  p.browserCommand = "firefox %u";
  p.timeoutSeconds = 5;
  p.selectedEngines.Append(std::string("x"));
  SetPreferenceDefaults(p);
  EXPECT_EQ(p.browserCommand, "firefox %u");  // left for DetectBrowser
  EXPECT_EQ(p.timeoutSeconds, 60);
  EXPECT_EQ(p.maxHitsPerEngine, 100);
  EXPECT_EQ(p.maxHitsTotal, 500);
  EXPECT_EQ(p.maxConnections, 3);
  EXPECT_EQ(p.recentFiles.MaxCount(), 11);
  EXPECT_EQ(p.recentQueries.MaxCount(), 10);
  EXPECT_EQ(p.selectedEngines.Count(), 0);
  EXPECT_EQ(p.showSearchHistory, 1);
  EXPECT_EQ(p.showDescription, 0);
}

TEST(Preferences, DefaultsRoundTripAndFlagsAreStoredInFileOrder) {
  TempDir dir;
  Preferences p;
  p.browserCommand = "x-www-browser";
  ASSERT_EQ(WritePreferences(p, dir.File("prefs")), kDone);
  Preferences back;
  // Moves two fields away from their defaults, so they match at the end only if the file really
  // supplied them.
  back.showToolbar = 0;
  back.reservedNumberB = 99;
  ASSERT_EQ(ReadPreferences(back, dir.File("prefs")), kDone);
  ExpectSameRecord(p, back);

  // Distinct flags, then find their bytes behind selectedEngines (00 00).
  p.showSearchHistory = 0x11;
  p.reservedFlagA = 0x12;
  p.reservedFlagB = 0x13;
  p.showToolbar = 0x14;
  p.showStatusBar = 0x15;
  p.showDescription = 0x16;
  p.reservedFlagC = 0x17;
  // The expected end is an empty engine list (00 00), the seven flags, an empty group list (00 00)
  // and ten reserved bytes. The flags are not stored in the order of their values: 17
  // (reservedFlagC) and 16 (showDescription) come before 14 and 15, the toolbar and the status
  // bar.
  std::string bytes = Written(p);
  // The length 11 is given because the text starts with a zero byte, at which a plain C string
  // would end.
  std::string tail =
      std::string("\x00\x00\x11\x12\x13\x17\x16\x14\x15\x00\x00", 11) + std::string(10, '\0');
  // Without this a shorter result would make the offset below wrap around and substr throw.
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  Preferences again;
  ASSERT_EQ(ReadPreferences(again, *ReaderOver(bytes)), kDone);
  ExpectSameRecord(p, again);
}

TEST(Preferences, LayoutOfTheFields) {
  Preferences p;
  p.lastProjectFile = "/home/u/a.orv";
  p.recentFiles.Add("/home/u/a.orv");
  p.recentQueries.Add("cats");
  p.useProxy = 1;
  p.proxyHost = "proxy";
  p.proxyPort = 3128;
  p.browserCommand = "b";
  p.selectedEngines.Append(std::string("E1"));
  std::string sig(PreferencesSignature());
  // Numbers take two bytes, and texts carry a length in front. The proxy host is the exception: it
  // fills a fixed field of 200 bytes, here 5 letters and 195 zeros, with the port right behind. A
  // recent list stores its maximum, then its count, then its entries, so 11, 1 and one path for
  // the files.
  std::string expected =
      sig + Le16(3) + Le16(60) + Le16(60) + Le16(100) + Le16(500) + std::string(8, '\0') +
      Prefixed("/home/u/a.orv") + Le16(11) + Le16(1) + Prefixed("/home/u/a.orv") + Le16(10) +
      Le16(1) + Prefixed("cats") + "\x01" + "proxy" + std::string(195, '\0') + Le16(3128) +
      Prefixed("b") + std::string(1, '\0') + Le16(3) + Le16(3) + Le16(1) + Prefixed("E1") +
      std::string("\x01\x01\x01\x01\x00\x01\x01", 7) + Le16(0) + std::string(10, '\0');
  EXPECT_EQ(Written(p), expected);
}

// The user's own User-Agent follows the last field of the file, and only
// when there is one: the file of a user without one is the file every
// earlier version wrote and reads, and that file reads as "the default".
TEST(Preferences, TheUserAgentFollowsTheFileOnlyWhenChosen) {
  Preferences p;
  const std::string without = Written(p);
  p.userAgent = "MyAgent/1.0";
  const std::string with = Written(p);
  // The field is a pure addition at the end: the bytes before it are the same with and without it.
  EXPECT_EQ(with, without + Prefixed("MyAgent/1.0"));
  Preferences back;
  ASSERT_EQ(ReadPreferences(back, *ReaderOver(with)), kDone);
  EXPECT_EQ(back.userAgent, "MyAgent/1.0");
  Preferences old;
  old.userAgent = "kept";
  ASSERT_EQ(ReadPreferences(old, *ReaderOver(without)), kDone);
  EXPECT_EQ(old.userAgent, "kept");  // nothing in the file: what it held stays
  // One holding a line break, written by some other hand, is not taken.
  Preferences broken;
  // A line break would end the User-Agent header and begin another one, so the text is dropped
  // while the rest of the file is still accepted.
  ASSERT_EQ(ReadPreferences(broken, *ReaderOver(without + Prefixed("A\r\nX: 1"))), kDone);
  EXPECT_EQ(broken.userAgent, "");
}

TEST(Preferences, ProxyHostOf200CharactersSurvives) {
  Preferences p;
  // Fills the fixed field to its last byte, leaving no zero to mark the end. The reader has to
  // stop at 200 by itself, or the port would run into the host.
  p.proxyHost = std::string(200, 'h');
  p.proxyPort = 8080;
  Preferences back;
  ASSERT_EQ(ReadPreferences(back, *ReaderOver(Written(p))), kDone);
  EXPECT_EQ(back.proxyHost, p.proxyHost);
  EXPECT_EQ(back.proxyPort, 8080);
}

TEST(Preferences, TextLimitsOnReading) {
  Preferences p;
  // The longest texts that still fit. The limits differ by one: 259 characters for the project
  // file, 258 for the browser command.
  p.lastProjectFile = std::string(259, 'l');
  p.browserCommand = std::string(258, 'b');
  Preferences back;
  ASSERT_EQ(ReadPreferences(back, *ReaderOver(Written(p))), kDone);
  EXPECT_EQ(back.lastProjectFile, p.lastProjectFile);
  EXPECT_EQ(back.browserCommand, p.browserCommand);

  p.browserCommand = std::string(259, 'b');  // longer than the field: refused, not shifted
  p.showAboutAtStart = 1;
  Preferences over;
  ASSERT_EQ(ReadPreferences(over, *ReaderOver(Written(p))), kDone);
  EXPECT_EQ(over.browserCommand, "");
  // This flag is stored directly behind the browser command. Reading it as 1 shows that the
  // refused text was still skipped to its full length.
  EXPECT_EQ(over.showAboutAtStart, 1);
}

TEST(Preferences, MissingWrongOrTruncatedFilesKeepTheDefaults) {
  TempDir dir;
  Preferences p;
  p.browserCommand = "detected";
  // A missing file and a wrong signature both fail before any field is touched, so the record
  // still equals one with defaults and the detected browser.
  EXPECT_EQ(ReadPreferences(p, dir.File("missing")), kFailed);
  WriteFileBytes(dir.File("wrong"), "not preferences at all, not at all");
  EXPECT_EQ(ReadPreferences(p, dir.File("wrong")), kFailed);
  ExpectSameRecord(p, [] {
    Preferences d;
    d.browserCommand = "detected";
    return d;
  }());

  Preferences stored;
  stored.timeoutSeconds = 120;
  stored.maxHitsPerEngine = 7;
  stored.recentQueries.Add("q");
  std::string bytes = Written(stored);
  // Cut inside recentQueries: the numbers came, the rest stays default.
  std::string cut = bytes.substr(0, PreferencesSignature().size() + 18 + 2 + 4 + 2 + 2);
  Preferences t;
  t.browserCommand = "detected";
  // The cut keeps the signature, 18 bytes of numbers, an empty project file (2), an empty file
  // list (4), and the maximum and count of the queries (2 and 2). The count promises one query
  // whose text is missing. Such a file is still read as far as it goes and is no failure.
  EXPECT_EQ(ReadPreferences(t, *ReaderOver(cut)), kDone);
  EXPECT_EQ(t.timeoutSeconds, 120);
  EXPECT_EQ(t.maxHitsPerEngine, 7);
  EXPECT_EQ(t.recentQueries.Count(), 0);
  EXPECT_EQ(t.browserCommand, "detected");
  EXPECT_EQ(t.showToolbar, 1);
}

TEST(Preferences, GroupsRoundTripAndRelease) {
  Preferences p;
  auto g = CreateNameGroup("news");
  g->active = 0;
  g->firstSet.Insert(std::string("b"));
  g->firstSet.Insert(std::string("a"));
  g->secondSet.Insert(std::string("z"));
  // The list takes over the group; g is empty after this and must not be used again.
  p.groups.Append(std::move(g));
  p.selectedEngines.Append(std::string("One"));
  Preferences back;
  ASSERT_EQ(ReadPreferences(back, *ReaderOver(Written(p))), kDone);
  ASSERT_EQ(back.groups.Count(), 1);
  const NameGroup& b = *back.groups.At(0);
  EXPECT_EQ(b.name, "news");
  EXPECT_EQ(b.active, 0);
  ASSERT_EQ(b.firstSet.Count(), 2);
  // "b" was inserted before "a", so finding "a" at 0 shows that the set keeps its names sorted.
  EXPECT_EQ(*b.firstSet.At(0), "a");
  EXPECT_EQ(*b.secondSet.At(0), "z");

  ReleasePreferences(back);
  EXPECT_EQ(back.groups.Count(), 0);
  EXPECT_EQ(back.selectedEngines.Count(), 0);
}

TEST(Preferences, FailedWriteKeepsThePreviousFile) {
  TempDir dir;
  std::string path = dir.File("prefs");
  Preferences p;
  ASSERT_EQ(WritePreferences(p, path), kDone);
  std::string previous = ReadFileBytes(path);
  // Adds at least 890 bytes of names, so the new record is far larger than the old one and can't
  // fit under the limit below.
  for (int i = 0; i < 100; ++i) p.selectedEngines.Append("engine " + std::to_string(i));
  {
    // The limit lies 50 bytes above the old size, so the write gets past the length of the old
    // file before it fails. Writing directly over that file would have destroyed it by then.
    FileSizeLimit limit(previous.size() + 50);
    EXPECT_EQ(WritePreferences(p, path), kFailed);
  }
  EXPECT_EQ(ReadFileBytes(path), previous);
}

}  // namespace
}  // namespace orvine::test
