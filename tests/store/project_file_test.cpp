/*
 * Pins the project file format byte by byte and checks how reading copes with files that are
 * foreign, damaged or cut short. Entry makes predictable results and Written turns a project into
 * its raw bytes, which tests compare with hand-built strings, cut at chosen offsets or feed back
 * to ReadProject. The layout is a 15-byte signature, the current index, the result count, the
 * records, then the options and ten zero bytes. A change in field order or width breaks the
 * comparisons here before it breaks users' saved projects.
 */
#include "store/project_file.h"

#include <gtest/gtest.h>

#include "store/catalogue.h"
#include "support/store/test_streams.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// Derives the fields from i so that neighbouring entries differ: Entry(3) has engine "Odd",
// position 3 / 2 = 1 and the time 4 December 1999, 23:59:03. Entry(1) alone has an empty
// description, which puts a zero-length string inside a record.
std::unique_ptr<ResultEntry> Entry(int i) {
  auto e = std::make_unique<ResultEntry>();
  e->SetTitle("Title " + std::to_string(i));
  e->SetUrl("http://site" + std::to_string(i) + ".example/page");
  e->SetEngine(i % 2 ? "Odd" : "Even");
  e->position = static_cast<int16_t>(i / 2);
  e->SetDescription(i == 1 ? "" : "About item " + std::to_string(i));
  e->found = FoundDate{static_cast<uint8_t>(1 + i), 12, 1999, 23, 59, static_cast<uint8_t>(i)};
  return e;
}

std::string Written(const SearchProject& p) {
  return BytesWrittenBy([&](RecordStream& s) { WriteProject(s, p); });
}

TEST(ProjectFile, EmptyProjectIs39Bytes) {
  auto p = CreateProject();
  // After the signature come current, the result count and the empty query, two bytes each; then
  // four one-byte modes, of which the duplicate mode defaults to 3; then two empty word lists and
  // ten zeros: 15 + 6 + 4 + 4 + 10 = 39.
  std::string expected = std::string("\x1aQXRMFNetSearch", 15) + Le16(0) + Le16(0) + Le16(0) +
                         std::string("\x03\x00\x00\x00", 4) + Le16(0) + Le16(0) +
                         std::string(10, '\0');
  EXPECT_EQ(expected.size(), 39u);
  EXPECT_EQ(Written(*p), expected);
}

TEST(ProjectFile, RecordLayoutPutsReservedBeforePositionAndDescriptionLast) {
  auto p = CreateProject();
  auto e = Entry(3);
  // Two different bytes, so that neither a swap with position nor a wrong byte order can go
  // unnoticed.
  e->reserved = 0x0102;
  p->results.Append(std::move(e));
  p->current = 5;
  std::string bytes = Written(*p);
  // The seven bytes are the time found: day 4, month 12, year 1999 as cf 07, then 23, 59 and 3.
  // The description follows the fixed fields, not the other strings.
  std::string record = Prefixed("Title 3") + Prefixed("http://site3.example/page") +
                       Prefixed("Odd") + std::string("\x04\x0c\xcf\x07\x17\x3b\x03", 7) +
                       Le16(0x0102) + Le16(1) + Prefixed("About item 3");
  EXPECT_EQ(bytes.substr(15, 4), Le16(5) + Le16(1));
  EXPECT_EQ(bytes.substr(19, record.size()), record);
}

TEST(ProjectFile, OptionsStoreQueryModeBeforeMerge) {
  auto p = CreateProject();
  // The four modes are assigned in another order than they are stored; the bytes 1, 2, 3, 1 stand
  // for duplicate, filter, query mode and merge.
  p->query = "q";
  p->duplicateMode = 1;
  p->filterMode = 2;
  p->merge = 1;
  p->queryMode = 3;
  p->includeWords = "in*";
  p->excludeWords = "out";
  std::string bytes = Written(*p);
  // Without results the options start at 19, after the signature (15), current (2) and the count
  // (2).
  EXPECT_EQ(bytes.substr(19), Prefixed("q") + "\x01\x02\x03\x01" + Prefixed("in*") +
                                  Prefixed("out") + std::string(10, '\0'));
}

TEST(ProjectFile, WriteThenReadKeepsEverything) {
  TempDir dir;
  auto p = CreateProject();
  for (int i = 0; i < 5; ++i) p->results.Append(Entry(i));
  p->current = 3;
  // The longest query that survives reading: at 200 characters it would read back as empty. The
  // 999 include words below sit just under their limit of 1000 in the same way.
  p->query = std::string(199, 'q');
  p->merge = 1;
  p->queryMode = 3;
  p->includeWords = std::string(999, 'i');
  p->excludeWords = "spam";
  ASSERT_EQ(WriteProject(dir.File("p.orv"), *p), kDone);

  auto back = CreateProject();
  ASSERT_EQ(ReadProject(dir.File("p.orv"), *back), kDone);
  EXPECT_EQ(back->current, 3);
  EXPECT_EQ(back->query, p->query);
  EXPECT_EQ(back->merge, 1);
  EXPECT_EQ(back->queryMode, 3);
  // Not set above, so this is the default of 3 making the trip through the file.
  EXPECT_EQ(back->duplicateMode, 3);
  EXPECT_EQ(back->includeWords, p->includeWords);
  EXPECT_EQ(back->excludeWords, "spam");
  ASSERT_EQ(back->results.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    const ResultEntry& a = *p->results.At(i);
    const ResultEntry& b = *back->results.At(i);
    EXPECT_EQ(b.title(), a.title());
    EXPECT_EQ(b.url(), a.url());
    EXPECT_EQ(b.engine(), a.engine());
    EXPECT_EQ(b.position, a.position);
    EXPECT_EQ(b.description(), a.description());
    EXPECT_EQ(b.found, a.found);
  }
  // Written again, the same bytes.
  EXPECT_EQ(Written(*back), ReadFileBytes(dir.File("p.orv")));
}

// A hit found by several engines keeps the record's layout: the engines in
// the engine field, the relevance in the field earlier versions keep as
// they read it. So an earlier reader shows "Bing, Brave, Mojeek" as the
// engine, and this reader gets the engines and the relevance back.
TEST(ProjectFile, AHitFoundBySeveralEnginesKeepsTheRecordLayout) {
  TempDir dir;
  auto p = CreateProject();
  p->duplicateMode = kRemoveDuplicateUrl;
  DuplicateIndexes duplicates;
  BeginDuplicateDetection(duplicates);
  auto first = Entry(3);
  first->SetEngine("Bing");
  StartFoundBy(*first, 1);
  // The entry must be in the list before it is indexed, since IndexResult takes it from there
  // together with its index 0. After the move, first no longer owns it.
  p->results.Append(std::move(first));
  IndexResult(duplicates, *p->results.At(0), 0, &p->results);
  for (const char* engine : {"Brave", "Mojeek"}) {
    // Same title and address as the stored result, with only the engine changed. CreditDuplicate
    // answers with the index of the result it credited, here 0, and the twin is not appended.
    ResultEntry twin = *Entry(3);
    twin.SetEngine(engine);
    ASSERT_EQ(CreditDuplicate(*p, duplicates, twin, 4), 0);
  }
  EndDuplicateDetection(duplicates);

  // The relevance of 1500 fills the two bytes that hold reserved in an ordinary record; position
  // stays at 1, that of the first find.
  std::string record = Prefixed("Title 3") + Prefixed("http://site3.example/page") +
                       Prefixed("Bing, Brave, Mojeek") +
                       std::string("\x04\x0c\xcf\x07\x17\x3b\x03", 7) + Le16(1500) + Le16(1) +
                       Prefixed("About item 3");
  EXPECT_EQ(Written(*p).substr(19, record.size()), record);

  ASSERT_EQ(WriteProject(dir.File("p.orv"), *p), kDone);
  auto back = CreateProject();
  ASSERT_EQ(ReadProject(dir.File("p.orv"), *back), kDone);
  const ResultEntry& b = *back->results.At(0);
  EXPECT_EQ(b.foundBy(), (std::vector<std::string>{"Bing", "Brave", "Mojeek"}));
  EXPECT_EQ(FoundCount(b), 3);
  EXPECT_EQ(RelevanceUnits(b), 1500);
  EXPECT_EQ(Written(*back), Written(*p));
}

TEST(ProjectFile, ALongListOfEnginesReadsBackWithinTheField) {
  TempDir dir;
  auto p = CreateProject();
  auto e = Entry(0);
  std::vector<std::string> names;
  // Together the 200 names run to more than 3000 characters, so FoundByText has to shorten the
  // list and end it with "..." as its last name.
  for (int i = 0; i < 200; ++i) names.push_back("Engine number " + std::to_string(i));
  e->SetEngine(FoundByText(names));
  p->results.Append(std::move(e));
  ASSERT_EQ(WriteProject(dir.File("p.orv"), *p), kDone);
  auto back = CreateProject();
  ASSERT_EQ(ReadProject(dir.File("p.orv"), *back), kDone);
  const ResultEntry& b = *back->results.At(0);
  EXPECT_EQ(b.engine(), p->results.At(0)->engine());  // whole: within what a reader takes
  EXPECT_LE(b.engine().size(), ResultEntry::kTextCapacity);
  ASSERT_GT(b.foundBy().size(), 3u);
  EXPECT_EQ(b.foundBy().front(), "Engine number 0");
  EXPECT_EQ(b.foundBy().back(), "...");
  EXPECT_EQ(b.description(), "About item 0");  // the fields behind it are where they were
}

TEST(ProjectFile, OverLongStoredOptionsReadAsEmpty) {
  // Built by hand with a query of 200 characters and include words of 1000, each one more than the
  // reader accepts. Their bytes must still be skipped, or the modes and the exclude words would be
  // read from the middle of them.
  std::string bytes = std::string(kProjectSignature) + Le16(0) + Le16(0) +
                      Prefixed(std::string(200, 'q')) + "\x01\x01\x01\x01" +
                      Prefixed(std::string(1000, 'i')) + Prefixed("ex") + std::string(10, '\0');
  auto p = CreateProject();
  ASSERT_EQ(ReadProject(*ReaderOver(bytes), *p), kDone);
  EXPECT_EQ(p->query, "");
  EXPECT_EQ(p->merge, 1);  // the following fields are where they belong
  EXPECT_EQ(p->includeWords, "");
  EXPECT_EQ(p->excludeWords, "ex");
}

TEST(ProjectFile, RefusesOtherFilesAndLeavesTheProjectUntouched) {
  TempDir dir;
  EngineList engines = CreateEngineList();
  // A well-formed file of the program's other format, so the refusal has to come from the
  // signature rather than from damage.
  ASSERT_EQ(WriteCatalogue(engines, dir.File("catalogue"), 1), kDone);
  WriteFileBytes(dir.File("short"), "\x1aQXRM");
  for (const char* name : {"catalogue", "short", "missing"}) {
    auto p = CreateProject();
    p->query = "mine";
    EXPECT_EQ(ReadProject(dir.File(name), *p), kFailed) << name;
    EXPECT_EQ(p->query, "mine") << name;
    EXPECT_EQ(p->results.Count(), 0) << name;
  }
}

TEST(ProjectFile, TruncatedFilesKeepWhatWasRead) {
  auto full = CreateProject();
  for (int i = 0; i < 3; ++i) full->results.Append(Entry(i));
  full->query = "kept?";
  full->filterMode = 2;
  std::string bytes = Written(*full);

  // Cut right after the signature: no results, default options.
  auto p = CreateProject();
  // A file that ends right after a valid signature still counts as read.
  EXPECT_EQ(ReadProject(*ReaderOver(bytes.substr(0, 15)), *p), kDone);
  EXPECT_EQ(p->results.Count(), 0);
  EXPECT_EQ(p->duplicateMode, 3);
  EXPECT_EQ(p->current, 0);

  // Cut inside the second record: the first entry whole, the second with
  // what came, nothing made up for the third; options at their defaults.
  size_t second = bytes.find("Title 1");
  auto q = CreateProject();
  EXPECT_EQ(ReadProject(*ReaderOver(bytes.substr(0, second + 20)), *q), kDone);
  ASSERT_EQ(q->results.Count(), 2);
  EXPECT_EQ(q->results.At(0)->description(), "About item 0");
  EXPECT_EQ(q->results.At(1)->title(), "Title 1");
  EXPECT_EQ(q->results.At(1)->url(), "");
  EXPECT_EQ(q->query, "");
  EXPECT_EQ(q->filterMode, 0);
}

// A file cut short says so, with the number of results it gave; a result of
// which nothing came is no empty row.
TEST(ProjectFile, ACutFileSaysSoAndMakesNoEmptyRow) {
  auto full = CreateProject();
  for (int i = 0; i < 3; ++i) full->results.Append(Entry(i));
  full->query = "kept?";
  const std::string bytes = Written(*full);
  // Steps back over the two-byte length, so third is the offset where the record itself begins.
  const std::size_t third = bytes.find("Title 2") - 2;  // its title's length
  struct Case {
    const char* what;
    std::size_t length;
    int results;
    bool cut;
  };
  // The count in the file stays 3 in each case, so a shortfall shows even when the cut falls
  // exactly between two records. A lost byte among the closing zeros counts as a cut too. A record
  // with a whole title but a broken address still counts as a result.
  const std::vector<Case> cases{
      {"whole", bytes.size(), 3, false},
      {"the options' last byte missing", bytes.size() - 1, 3, true},
      {"one byte of the third record", third + 1, 2, true},
      {"right before the third record", third, 2, true},
      {"inside the second record's address", bytes.find("Title 1") + 20, 2, true},
      {"right after the signature", 15, 0, true},
  };
  for (const Case& c : cases) {
    auto p = CreateProject();
    ProjectReading reading;
    ASSERT_EQ(ReadProject(*ReaderOver(bytes.substr(0, c.length)), *p, &reading), kDone) << c.what;
    EXPECT_EQ(p->results.Count(), c.results) << c.what;
    EXPECT_EQ(reading.resultsRead, c.results) << c.what;
    EXPECT_EQ(reading.cutShort, c.cut) << c.what;
    for (const auto& entry : p->results)
      EXPECT_FALSE(entry->title().empty() && entry->url().empty()) << c.what;
  }
  EXPECT_EQ(ProjectCutShortText(ProjectReading{true, 2}),
            "the project file is cut short; 2 results read");
  EXPECT_EQ(ProjectCutShortText(ProjectReading{true, 1}),
            "the project file is cut short; 1 result read");
}

TEST(ProjectFile, FailedSaveReportsFailureAndKeepsThePreviousFile) {
  TempDir dir;
  std::string path = dir.File("p.orv");
  auto p = CreateProject();
  p->results.Append(Entry(1));
  ASSERT_EQ(WriteProject(path, *p), kDone);
  std::string previous = ReadFileBytes(path);
  // Some 200 more records take far more than the 4096 bytes allowed below, so the second save
  // cannot complete.
  for (int i = 0; i < 200; ++i) p->results.Append(Entry(i));
  {
    FileSizeLimit limit(4096);
    EXPECT_EQ(WriteProject(path, *p), kFailed);
  }
  EXPECT_EQ(ReadFileBytes(path), previous);

  // The same through a stream whose device fails after 100 bytes.
  FailingDevice::Log log;
  auto s = OpenRecordStream(std::make_unique<FailingDevice>(log, 100), true);
  WriteProject(*s, *p);
  // The result of WriteProject is not looked at here: an earlier write failure has to come out of
  // the close. The log lives outside the device, so it can be read after the stream is gone.
  EXPECT_EQ(CloseRecordStream(std::move(s)), kFailed);
  EXPECT_TRUE(log.abandoned);
}

}  // namespace
}  // namespace orvine::test
