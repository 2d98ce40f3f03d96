/*
 * Exercises the storage layer from the bottom up: buffered record streams, the files behind them,
 * in-memory streams, the text ciphers and the list formats built on these. Strings travel as a
 * two-byte length and their bytes, and much of the checking is that a reader which cuts, refuses
 * or runs out still leaves the stream at the right place. A written stream is finished only by
 * CloseRecordStream, which flushes, commits and gives the final status; abandoning it leaves the
 * target as it was. Most tests use memory devices, while the RecordStreamFile tests work on real
 * files in a temporary folder.
 */
#include "store/record_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <random>

#include "base/containers.h"
#include "store/builtin_cipher.h"
#include "store/ciphers.h"
#include "store/container_io.h"
#include "support/store/test_streams.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

TEST(RecordStream, EmptyStringIsTwoZeroBytesAndReadsBackEmpty) {
  std::string bytes = BytesWrittenBy([](RecordStream& s) { EXPECT_EQ(WriteString(s, ""), kDone); });
  EXPECT_EQ(bytes, std::string("\0\0", 2));
  auto in = ReaderOver(bytes);
  EXPECT_EQ(ReadString(*in, 1000), "");
}

TEST(RecordStream, WriteFlushesWaitingBytesBeforeTheBufferFills) {
  std::string sink;
  auto s = OpenRecordStream(std::make_unique<StringSink>(sink), true);
  // Two bytes short of 10000, so the whole block can wait in the buffer. Three more would make
  // 10001, which forces out the waiting bytes first; position then counts only the new three.
  std::string big(9998, 'a');
  EXPECT_EQ(WriteBytes(*s, big.data(), 9998), 9998);
  EXPECT_TRUE(sink.empty());
  EXPECT_EQ(WriteBytes(*s, "xyz", 3), 3);
  EXPECT_EQ(sink, big);  // the 9998 went first
  EXPECT_EQ(s->position, 3);
  EXPECT_EQ(CloseRecordStream(std::move(s)), kDone);
  EXPECT_EQ(sink, big + "xyz");
}

TEST(RecordStream, BlockLargerThanTheBufferIsWrittenWhole) {
  std::string block(25000, 'q');
  // A different last byte shows that the end of the block arrived, and the "ab" written before it
  // must not be overtaken by the larger block.
  block[24999] = 'e';
  std::string bytes = BytesWrittenBy([&](RecordStream& s) {
    WriteBytes(s, "ab", 2);
    EXPECT_EQ(WriteBytes(s, block.data(), static_cast<int32_t>(block.size())), 25000);
  });
  EXPECT_EQ(bytes, "ab" + block);
}

TEST(RecordStream, ReadBytesAtTheEndAndOnAWriter) {
  auto in = ReaderOver("abc");
  char buf[8] = {};
  // A short count is no error here: three of the eight bytes asked for come, then 0 marks the end.
  EXPECT_EQ(ReadBytes(*in, buf, 8), 3);
  EXPECT_EQ(ReadBytes(*in, buf, 8), 0);

  std::string sink;
  auto out = OpenRecordStream(std::make_unique<StringSink>(sink), true);
  char untouched[4] = {'w', 'x', 'y', 'z'};
  // On a stream opened for writing the call reports the full count yet leaves the buffer alone, so
  // the count by itself does not prove that data arrived.
  EXPECT_EQ(ReadBytes(*out, untouched, 4), 4);
  EXPECT_EQ(std::string(untouched, 4), "wxyz");
}

// The length-limited reads, each followed by a marker field that must still
// be found: the bytes of an over-long string are never taken for it.
TEST(RecordStream, OverLongStringsAreCutOrRefusedAndTheirTailSkipped) {
  struct Case {
    const char* what;
    size_t stored;
    Status (*read)(RecordStream&, std::string&);
    Status result;
    size_t kept;
  };
  // Limits include room for a terminator, so 200 holds 199 characters. ReadStringInto refuses a
  // longer string and leaves the target empty; the other readers keep the first maxSize - 1
  // characters, so 1500 against 1000 gives 999.
  const std::array<Case, 7> cases{{
      {"ReadStringInto 199 of capacity 200", 199,
       [](RecordStream& s, std::string& t) { return ReadStringInto(s, t, 200); }, kDone, 199},
      {"ReadStringInto 200 of capacity 200", 200,
       [](RecordStream& s, std::string& t) { return ReadStringInto(s, t, 200); }, kFailed, 0},
      {"ReadString 1500 of maxSize 1000", 1500,
       [](RecordStream& s, std::string& t) {
         t = ReadString(s, 1000);
         return kDone;
       },
       kDone, 999},
      {"ReadString 999 of maxSize 1000", 999,
       [](RecordStream& s, std::string& t) {
         t = ReadString(s, 1000);
         return kDone;
       },
       kDone, 999},
      {"ReadShiftStringInto 1024 of capacity 1000", 1024,
       [](RecordStream& s, std::string& t) { return ReadShiftStringInto(s, t, 1000, "k"); }, kDone,
       999},
      {"ReadShiftString 1024 of maxSize 1000", 1024,
       [](RecordStream& s, std::string& t) {
         t = ReadShiftString(s, 1000, "k").value();
         return kDone;
       },
       kDone, 999},
      {"ReadXorString 2000 of maxSize 1024", 2000,
       [](RecordStream& s, std::string& t) {
         t = ReadXorString(s, 1024, "key").value();
         return kDone;
       },
       kDone, 1023},
  }};
  for (const Case& c : cases) {
    std::string text;
    // Running letters rather than one repeated, so text kept from the wrong offset would differ.
    for (size_t i = 0; i < c.stored; ++i) text += static_cast<char>('A' + i % 26);
    std::string bytes = BytesWrittenBy([&](RecordStream& s) {
      std::string what = c.what;
      // The writer is chosen by a word in the case's description, so a new case for a ciphered
      // reader has to contain "Shift" or "Xor" there.
      if (what.find("Shift") != std::string::npos)
        (void)WriteShiftString(s, text, "k");
      else if (what.find("Xor") != std::string::npos)
        (void)WriteXorString(s, text, "key");
      else
        (void)WriteString(s, text);
      (void)WriteString(s, "next");
    });
    auto in = ReaderOver(bytes);
    std::string got;
    EXPECT_EQ(c.read(*in, got), c.result) << c.what;
    EXPECT_EQ(got, text.substr(0, c.kept)) << c.what;
    // Finding the marker proves that the unread tail was skipped; a reader that stopped at its
    // limit would take text bytes for a length.
    EXPECT_EQ(ReadString(*in, 100), "next") << c.what;
  }
}

TEST(RecordStream, MissingOrNegativeLengthsAndMissingBytes) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The literals are split before "abc" because a hex escape runs on over following hex digits and
  // would swallow the letters. The bytes ff ff are the length -1.
  const std::array<Case, 4> cases{{
      {"no length", ""},
      {"half a length", std::string("\x05", 1)},
      {"negative length", std::string("\xff\xff"
                                      "abc",
                                      5)},
      {"bytes missing", std::string("\x05\x00"
                                    "abc",
                                    5)},
  }};
  for (const Case& c : cases) {
    // Filled beforehand to show that a failed read clears the target instead of leaving the old
    // text.
    std::string into = "old";
    EXPECT_EQ(ReadStringInto(*ReaderOver(c.bytes), into, 100), kFailed) << c.what;
    EXPECT_EQ(into, "") << c.what;
    EXPECT_EQ(ReadString(*ReaderOver(c.bytes), 100), "") << c.what;
    EXPECT_EQ(ReadShiftStringInto(*ReaderOver(c.bytes), into, 100, "k"), kFailed) << c.what;
    // A negative length or missing bytes give a present but empty string, so callers can tell bad
    // content from the end of the data.
    auto x = ReadXorString(*ReaderOver(c.bytes), 100, "k");
    // None only when not even the length came.
    EXPECT_EQ(x.has_value(), c.bytes.size() >= 2) << c.what;
    if (x) {
      EXPECT_EQ(*x, "") << c.what;
    }
  }
}

TEST(RecordStream, FixedFieldsKeepTheirValueWhenTheirBytesAreMissing) {
  // Three bytes: two make the 16-bit 0x1234, and the one left is too few for 32 bits, so b keeps
  // its 9. Callers can therefore set a default before reading.
  auto in = ReaderOver(std::string("\x34\x12\x01", 3));
  int16_t a = 7;
  int32_t b = 9;
  EXPECT_EQ(ReadI16(*in, a), kDone);
  EXPECT_EQ(a, 0x1234);
  EXPECT_EQ(ReadI32(*in, b), kFailed);
  EXPECT_EQ(b, 9);
}

TEST(RecordStream, IntegersAreLittleEndian) {
  std::string bytes = BytesWrittenBy([](RecordStream& s) {
    (void)WriteI32(s, -2);
    (void)WriteI16(s, 0x0102);
    (void)WriteU16(s, 1999);
    (void)WriteU8(s, 0xAB);
  });
  // -2 is fe ff ff ff, 0x0102 is 02 01 and 1999, or 0x07cf, is cf 07.
  EXPECT_EQ(bytes, std::string("\xfe\xff\xff\xff\x02\x01\xcf\x07\xab", 9));
}

TEST(RecordStream, SignaturesAreExactAndConsumed) {
  auto in = ReaderOver("SIGnature rest");
  // The nine bytes compared are gone after a mismatch too, so the next read gives the blank.
  // Another signature cannot be tried on the same stream without opening it again.
  EXPECT_EQ(ExpectSignature(*in, "SIGNATURE"), kFailed);  // letter case counts
  char next = 0;
  EXPECT_EQ(ReadBytes(*in, &next, 1), 1);
  EXPECT_EQ(next, ' ');  // the compared bytes were consumed
  auto short_file = ReaderOver("SIG");
  EXPECT_EQ(ExpectSignature(*short_file, "SIGNATURE"), kFailed);
  auto good = ReaderOver(std::string("SIG") + Prefixed("x"));
  EXPECT_EQ(ExpectSignature(*good, "SIG"), kDone);
  EXPECT_EQ(ReadString(*good, 10), "x");
}

TEST(RecordStream, DeviceThatTricklesStillDeliversWholeFields) {
  std::string bytes = Prefixed("hello") + Le16(0x0203);
  // A device may hand over fewer bytes than asked for, so the stream has to keep asking until a
  // field is complete rather than take a short read for the end.
  auto in = OpenRecordStream(std::make_unique<TrickleDevice>(bytes), false);
  EXPECT_EQ(ReadString(*in, 100), "hello");
  int16_t v = 0;
  EXPECT_EQ(ReadI16(*in, v), kDone);
  EXPECT_EQ(v, 0x0203);
  EXPECT_TRUE(AtEndOfStream(*in));
}

TEST(RecordStream, FailedWriteOrCommitIsReportedAndAbandoned) {
  struct Case {
    const char* what;
    size_t limit;
    bool commitFails;
    Status closeResult;
  };
  const std::array<Case, 4> cases{{
      {"everything fits", 100000, false, kDone},
      {"fails in the final flush", 10, false, kFailed},
      {"fails while buffering", 12000, false, kFailed},
      {"commit fails", 100000, true, kFailed},
  }};
  for (const Case& c : cases) {
    FailingDevice::Log log;
    auto s = OpenRecordStream(std::make_unique<FailingDevice>(log, c.limit, c.commitFails), true);
    std::string text(5000, 'x');
    // Each string takes 5002 bytes, 20008 in all, so the limits 10 and 12000 fall short and 100000
    // does not. The write results are dropped because the close must report an earlier failure.
    for (int i = 0; i < 4; ++i) (void)WriteString(*s, text);
    EXPECT_EQ(CloseRecordStream(std::move(s)), c.closeResult) << c.what;
    EXPECT_EQ(log.committed, c.closeResult == kDone) << c.what;
    // A device whose commit failed is neither committed nor abandoned: the abandon call is
    // expected only when writing failed before the commit.
    EXPECT_EQ(log.abandoned, c.closeResult == kFailed && !c.commitFails) << c.what;
  }
}

TEST(RecordStream, StringLongerThanAPrefixCanClaimIsCutAndReported) {
  std::string huge(40000, 'h');
  // Starts at a status that WriteString is not expected to give, so kFailed below must come from
  // the call.
  Status result = kRefused;
  std::string bytes = BytesWrittenBy([&](RecordStream& s) { result = WriteString(s, huge); });
  EXPECT_EQ(result, kFailed);
  // The length is a signed 16-bit number, at most 32767. The string is cut to that size, so prefix
  // and bytes still agree and a reader can find the next field even though the write reports
  // failure.
  ASSERT_EQ(bytes.size(), 2u + 32767u);
  EXPECT_EQ(bytes.substr(0, 2), Le16(32767));
}

// --- files -------------------------------------------------------------------

TEST(RecordStreamFile, ReplacesTheTargetOnlyWhenComplete) {
  TempDir dir;
  std::string path = dir.File("target.bin");
  WriteFileBytes(path, "old contents");
  ::chmod(path.c_str(), 0640);

  auto s = OpenRecordStream(path, true);
  ASSERT_NE(s, nullptr);
  (void)WriteString(*s, "new");
  EXPECT_EQ(ReadFileBytes(path), "old contents");  // nothing visible before the close
  EXPECT_EQ(CloseRecordStream(std::move(s)), kDone);
  EXPECT_EQ(ReadFileBytes(path), Prefixed("new"));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // an existing file keeps its permissions

  // Abandoning a stream must keep the target's contents and also remove the temporary file, which
  // would otherwise be a second entry in the folder.
  auto abandoned = OpenRecordStream(path, true);
  (void)WriteString(*abandoned, "never");
  AbandonRecordStream(std::move(abandoned));
  EXPECT_EQ(ReadFileBytes(path), Prefixed("new"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(RecordStreamFile, ALinkKeepsPointingAtTheReplacedFile) {
  TempDir dir;
  WriteFileBytes(dir.File("real.bin"), "old");
  // Renaming the finished file onto the link's own path would turn the link into an ordinary file
  // and leave real.bin old, so the save has to follow the link first.
  std::filesystem::create_symlink("real.bin", dir.path() / "link.bin");
  auto s = OpenRecordStream(dir.File("link.bin"), true);
  ASSERT_NE(s, nullptr);
  (void)WriteString(*s, "new");
  ASSERT_EQ(CloseRecordStream(std::move(s)), kDone);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.bin"));
  EXPECT_EQ(ReadFileBytes(dir.File("real.bin")), Prefixed("new"));
}

TEST(RecordStreamFile, FullDiskLeavesThePreviousFileAndNoTemporaryFile) {
  TempDir dir;
  std::string path = dir.File("target.bin");
  std::string previous(3000, 'p');
  WriteFileBytes(path, previous);
  {
    FileSizeLimit limit(2048);
    auto s = OpenRecordStream(path, true);
    ASSERT_NE(s, nullptr);
    // These 4002 bytes fit in the stream's buffer, so nothing meets the 2048-byte limit until the
    // close flushes them; that is where the failure shows.
    std::string text(4000, 'n');
    (void)WriteString(*s, text);
    EXPECT_EQ(CloseRecordStream(std::move(s)), kFailed);
  }
  EXPECT_EQ(ReadFileBytes(path), previous);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// What a killed save left: ours and old goes at the next save of the folder;
// a file of that age that is not ours, or one a save may still be writing,
// stays.
TEST(RecordStreamFile, StaleTemporaryFilesGoAtTheNextSave) {
  TempDir dir;
  // Creates the file and then sets both its times back, since writing it would otherwise make it
  // look new.
  const auto age = [&](const std::string& name, long seconds) {
    WriteFileBytes(dir.File(name), "left over");
    const timespec when{::time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, dir.File(name).c_str(), times, 0);
  };
  struct Case {
    const char* name;
    long ageSeconds;
    bool ours;
    bool goes;
  };
  // A file goes only if its name fits and it is more than an hour old; 3601 seconds is just past
  // that. The eight characters before ".tmp" may be digits or lowercase letters, so "0A1B2C3D"
  // does not fit, and "Ab12C" is one character short of the update form.
  const std::vector<Case> cases = {
      {".orvine-project.orv.0a1b2c3d.tmp", 2 * 3600, true, true},
      {".orvine-engines.dat.zzzzzzzz.tmp", 3601, true, true},
      {".orvine-update-Ab12Cd", 2 * 3600, true, true},
      // under an hour: a save may be running
      {".orvine-project.orv.0a1b2c3d.tmp", 0, true, false},
      {".orvine-fresh.orv.00000000.tmp", 600, true, false},
      // Another program's temporary files look alike, without our mark.
      {".project.orv.0a1b2c3d.tmp", 2 * 3600, false, false},
      {".X.abcdefgh.tmp", 2 * 3600, false, false},
      {".notes.tmp", 2 * 3600, false, false},
      {"orvine-project.orv.0a1b2c3d.tmp", 2 * 3600, false, false},  // no leading dot
      {".orvine-project.orv.0A1B2C3D.tmp", 2 * 3600, false, false},
      {".orvine-update-Ab12C", 2 * 3600, false, false},
      {"project.orv", 2 * 3600, false, false},
  };
  for (const Case& c : cases) {
    // Starts each case from an empty folder, so files from the case before cannot affect it.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path() / "sub");
    age(c.name, c.ageSeconds);
    WriteFileBytes(dir.path() / "sub" / ".orvine-deep.orv.0a1b2c3d.tmp", "other folder");
    // Judges the name alone: the fresh files in the table are ours as well, yet they stay because
    // of their age.
    EXPECT_EQ(IsOurTemporaryName(c.name), c.ours) << c.name;
    auto s = OpenRecordStream(dir.File("saved.orv"), true);
    ASSERT_NE(s, nullptr);
    (void)WriteString(*s, "saved");
    ASSERT_EQ(CloseRecordStream(std::move(s)), kDone);
    // Checked after a complete save of another file, because saving is what sets off the clean-up.
    EXPECT_EQ(std::filesystem::exists(dir.path() / c.name), !c.goes) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / ".orvine-deep.orv.0a1b2c3d.tmp"));
  }
  // A link of that name is no file we left, whatever it points at.
  std::filesystem::remove_all(dir.path());
  std::filesystem::create_directories(dir.path());
  // The target is two hours old, so a clean-up that judged age through the link would count one
  // removal instead of 0.
  age("target", 2 * 3600);
  std::filesystem::create_symlink("target", dir.path() / ".orvine-link.orv.0a1b2c3d.tmp");
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path().string()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "target"));
}

TEST(RecordStreamFile, APipeIsWrittenIntoAndStaysAPipe) {
  TempDir dir;
  std::string path = dir.File("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The reading end is open before the write, so nothing waits.
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto s = OpenRecordStream(path, true);
  ASSERT_NE(s, nullptr);
  (void)WriteString(*s, "new");
  EXPECT_EQ(CloseRecordStream(std::move(s)), kDone);
  char received[64];
  ssize_t n = ::read(reader, received, sizeof received);
  ::close(reader);
  EXPECT_EQ(std::string(received, n > 0 ? static_cast<size_t>(n) : 0), Prefixed("new"));
  struct stat st;
  // lstat looks at the path itself. A save that renamed a temporary file over it would leave a
  // regular file here, and the waiting reader would have received nothing.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(RecordStreamFile, UnopenableFilesGiveNoStream) {
  TempDir dir;
  EXPECT_EQ(OpenRecordStream(dir.File("missing"), false), nullptr);
  // On Linux a directory can be opened for reading and fails only at the first read, so it has to
  // be turned away at the open.
  EXPECT_EQ(OpenRecordStream(dir.path().string(), false), nullptr);  // a directory
  EXPECT_EQ(OpenRecordStream(dir.File("no/such/dir/file"), true), nullptr);
  EXPECT_EQ(OpenRecordStream(dir.path().string(), true), nullptr);
}

// --- MemStream -----------------------------------------------------------------

TEST(MemStream, ReadsOnlyWholeFields) {
  // Unlike ReadBytes, a memory read is all or nothing. From 6, four bytes end exactly at 10; from
  // 7 only three are left, so the call gives 0 and the position does not move.
  const uint8_t block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  MemStream m = OpenMemStream(block, 10);
  uint8_t out[4];
  m.position = 6;
  EXPECT_EQ(MemRead(m, out, 4), 4);  // ends exactly at the end
  EXPECT_EQ(MemPosition(m), 10);
  m.position = 7;
  EXPECT_EQ(MemRead(m, out, 4), 0);
  EXPECT_EQ(MemPosition(m), 7);

  // Three bytes against a four-byte signature must fail without looking past the block. The
  // literal is split because A and B are hex digits and would join the escape.
  MemStream sig = OpenMemStream(
      "\x1a"
      "AB",
      3);
  EXPECT_EQ(MemExpectSignature(sig,
                               "\x1a"
                               "ABC"),
            kFailed);
  MemStream sig2 = OpenMemStream(
      "\x1a"
      "ABC",
      4);
  EXPECT_EQ(MemExpectSignature(sig2,
                               "\x1a"
                               "ABC"),
            kDone);
}

TEST(MemStream, XorStringsReadWhatTheStreamWrote) {
  std::string long_text(1500, 'L');
  std::string bytes = BytesWrittenBy([&](RecordStream& s) {
    (void)WriteXorString(s, "http://a.example/x", "update-key-14b");
    (void)WriteXorString(s, long_text, "update-key-14b");
    (void)WriteXorString(s, "tail", "update-key-14b");
  });
  // The address must not be readable in the stored bytes.
  EXPECT_EQ(bytes.find("http"), std::string::npos);
  MemStream m = OpenMemStream(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(MemReadXorString(m, 1024, "update-key-14b").value(), "http://a.example/x");
  // The limit of 1024 keeps 1023 characters, and the remaining 477 are skipped, so "tail" is found
  // next. The fourth read finds no length and gives no value.
  EXPECT_EQ(MemReadXorString(m, 1024, "update-key-14b").value(), long_text.substr(0, 1023));
  EXPECT_EQ(MemReadXorString(m, 1024, "update-key-14b").value(), "tail");
  EXPECT_FALSE(MemReadXorString(m, 1024, "update-key-14b").has_value());
}

// --- ciphers ---------------------------------------------------------------------

std::string Shifted(std::string text, std::string_view key, bool encode) {
  // Source and destination are the same memory, so these tests also require the shift ciphers to
  // work in place.
  auto* p = reinterpret_cast<uint8_t*>(text.data());
  if (encode)
    ShiftEncode(p, p, text.size(), key);
  else
    ShiftDecode(p, p, text.size(), key);
  return text;
}

TEST(Ciphers, ShiftRotatesOnlyZeroToLowercaseZ) {
  // One key byte: shifts alternate between that byte's and the terminator's (1).
  EXPECT_EQ(Shifted("0z", "\x01", true), "20");  // '0'+2, then 'z'+1 wraps to '0'
  // The range '0' to 'z' has 75 characters and a key byte k shifts by k % 74 + 1. For 'A', 65,
  // that is 66: 97 + 66 = 163, less 75 is 88, an 'X'. The terminator's shift of 1 then takes 'z'
  // round to '0'.
  EXPECT_EQ(Shifted("az", "A", true), std::string(1, 'a' + ('A' % 74) + 1 - 75) + "0");
  // Bytes outside 48..122 stay, but take their turn of the key.
  std::string outside = std::string("\x00 !/{~\x7f\xff", 8);
  EXPECT_EQ(Shifted(outside, "secret", true), outside);
  // The blank takes the shift of 2, so '0' gets the terminator's 1 and becomes '1', not '2'.
  EXPECT_EQ(Shifted(" 0", "\x01", true), " 1");  // the blank used the key byte
}

TEST(Ciphers, ShiftAndRollingXorRoundTripForAnyTextAndKey) {
  // A fixed seed gives the same texts and keys on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 300, '\0');
    for (char& c : text) c = static_cast<char>(random());
    std::string key(1 + random() % 140, '\0');
    // Key bytes run from 1 to 255, since a zero is what ends a key. Lengths go up to 140, past the
    // 120 bytes that RollingXor uses.
    for (char& c : key) c = static_cast<char>(1 + random() % 255);
    EXPECT_EQ(Shifted(Shifted(text, key, true), key, false), text);
    std::string x = text;
    RollingXor(reinterpret_cast<uint8_t*>(x.data()), x.size(), key);
    // An empty text cannot change, so a difference is asked for only above eight bytes.
    if (text.size() > 8) {
      EXPECT_NE(x, text);
    }
    // The same call undoes itself, which is why there is no separate decoding function.
    RollingXor(reinterpret_cast<uint8_t*>(x.data()), x.size(), key);
    EXPECT_EQ(x, text);
  }
}

TEST(Ciphers, RollingXorUsesAtMost120KeyBytes) {
  std::string key(200, 'k');
  // The 23-letter pattern makes the wrap visible: 120 % 23 is 5, so a key that ran on would give
  // 'f' at index 120 where the cut key starts again at 'a'. The 500-byte texts are long enough to
  // reach that point.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>('a' + i % 23);
  std::string a(500, 'z'), b(500, 'z');
  RollingXor(reinterpret_cast<uint8_t*>(a.data()), a.size(), key);
  RollingXor(reinterpret_cast<uint8_t*>(b.data()), b.size(), std::string_view(key).substr(0, 120));
  EXPECT_EQ(a, b);
  std::string unchanged = "data";
  RollingXor(reinterpret_cast<uint8_t*>(unchanged.data()), 4, "");
  EXPECT_EQ(unchanged, "data");
}

TEST(Ciphers, BuiltInTextDecipherAndItsInverse) {
  std::string text = "abc";
  DecipherBuiltInText(reinterpret_cast<uint8_t*>(text.data()), 3, "");
  EXPECT_EQ(text, "abc");  // no key: not even rotated
  // The two-byte key starts again at the third letter, so the result is "bcc". As deciphering
  // rotates first and XORs second, enciphering has to undo the XOR before it rotates back.
  DecipherBuiltInText(reinterpret_cast<uint8_t*>(text.data()), 3, "\x01\x02");
  // Rotated right ("cab"), then XORed with 01 02 01.
  EXPECT_EQ(text, (std::string{'c' ^ 1, 'a' ^ 2, 'b' ^ 1}));
  std::string plain = "The quick brown fox";
  std::string t = plain;
  EncipherBuiltInText(reinterpret_cast<uint8_t*>(t.data()), t.size(), "k3y");
  EXPECT_NE(t, plain);
  DecipherBuiltInText(reinterpret_cast<uint8_t*>(t.data()), t.size(), "k3y");
  EXPECT_EQ(t, plain);
}

TEST(Ciphers, CopyBlockCopies) {
  // The zero in the middle shows that the copy goes by the given length and does not stop as a
  // string would.
  const char src[] = {'a', '\0', 'b'};
  std::vector<uint8_t> copy = CopyBlock(src, 3);
  EXPECT_EQ(std::string(copy.begin(), copy.end()), std::string(src, 3));
}

// --- containers ------------------------------------------------------------------

TEST(ContainerIo, StringListsSaveCountThenStringsAndLoadFirst) {
  StringList empty(10, 5);
  EXPECT_EQ(BytesWrittenBy([&](RecordStream& s) { EXPECT_EQ(Save(empty, s), 0); }), Le16(0));

  StringList list(10, 5);
  for (const char* t : {"one", "", "three"}) list.Append(std::string(t));
  std::string bytes = BytesWrittenBy([&](RecordStream& s) { Save(list, s); });
  EXPECT_EQ(bytes, Le16(3) + Prefixed("one") + Prefixed("") + Prefixed("three"));

  StringList loaded(10, 5);
  // Loaded strings go in front of those already held, in their stored order, so "held" moves from
  // index 0 to 3. The result counts the loaded strings, not the whole list.
  loaded.Append(std::string("held"));
  EXPECT_EQ(Load(loaded, *ReaderOver(bytes)), 3);
  ASSERT_EQ(loaded.Count(), 4);
  EXPECT_EQ(*loaded.At(0), "one");
  EXPECT_EQ(*loaded.At(2), "three");
  EXPECT_EQ(*loaded.At(3), "held");

  StringList negative(10, 5);
  // A negative count is handed back as it is and nothing is read for it, so a caller must not take
  // the result for a size without checking its sign.
  EXPECT_EQ(Load(negative, *ReaderOver(Le16(-3) + Prefixed("x"))), -3);
  EXPECT_EQ(negative.Count(), 0);
}

TEST(ContainerIo, RecentListKeepsItsStoredMaximum) {
  RecentList recent(10);
  recent.Add("b");
  recent.Add("a");
  std::string bytes = BytesWrittenBy([&](RecordStream& s) { EXPECT_EQ(Save(recent, s), kDone); });
  // The maximum is stored first, then the count, then the entries with the latest added in front.
  // Loading must keep that order rather than add them one by one, which would reverse it.
  EXPECT_EQ(bytes, Le16(10) + Le16(2) + Prefixed("a") + Prefixed("b"));
  // Built with a maximum of 4, which the stored 10 must replace.
  RecentList back(4);
  EXPECT_EQ(Load(back, *ReaderOver(bytes)), kDone);
  EXPECT_EQ(back.MaxCount(), 10);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(*back.At(0), "a");
}

TEST(ContainerIo, LoadWithNeedsTheCount) {
  StringList list(10, 5);
  // LoadWith leaves the form of an element to this function, so a list can be read from ciphered
  // strings as well as plain ones. A missing string becomes an empty one.
  auto read = [](MemStream& m) { return MemReadXorString(m, 1024, "k").value_or(""); };
  // One byte is half a count, so nothing may be loaded.
  MemStream one_byte = OpenMemStream("\x01", 1);
  EXPECT_EQ(LoadWith(list, one_byte, read), 0);
  std::string bytes = BytesWrittenBy([](RecordStream& s) {
    (void)WriteI16(s, 2);
    (void)WriteXorString(s, "first", "k");
    (void)WriteXorString(s, "second", "k");
  });
  MemStream m = OpenMemStream(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(LoadWith(list, m, read), 2);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(*list.At(1), "second");
}

TEST(ContainerIo, LongStringsInListsKeep4095Characters) {
  StringList list(10, 5);
  // After a save and a load 4095 of the 5000 characters remain. The string behind it must still
  // come back whole, so the cut may not disturb where the next length is read.
  list.Append(std::string(5000, 's'));
  list.Append(std::string("after"));
  std::string bytes = BytesWrittenBy([&](RecordStream& s) { Save(list, s); });
  StringList back(10, 5);
  Load(back, *ReaderOver(bytes));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(0)->size(), 4095u);
  EXPECT_EQ(*back.At(1), "after");
}

}  // namespace
}  // namespace orvine::test
