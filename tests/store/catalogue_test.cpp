/*
 * Pins the byte layout of an engine catalogue and how its reader, writer and checker treat damaged
 * or oversized input. A typical case builds engines with Engine, turns them into bytes through
 * WriteCatalogue, and compares those bytes or hands them to ReadCatalogue or CheckCatalogueBytes.
 * The two differ in strictness: the reader takes what it can from a cut catalogue and still
 * reports kDone, while the checker refuses one whose announced records are not complete. Cases
 * that change single bytes count on a 24-byte head: 18 bytes of signature, 4 of version and 2 of
 * engine count.
 */
#include "store/catalogue.h"

#include <gtest/gtest.h>

#include "store/ciphers.h"
#include "support/store/test_streams.h"
#include "support/store/update_bytes.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// Fills the fields a record stores and derives the addresses from the name, so engines with
// different names differ in their bytes. The later keys, such as headers and pageKind, keep their
// defaults, so a catalogue made of these engines alone gets no block behind its records. Each page
// variable carries its own index in the pattern, which makes a swapped or lost one visible.
std::unique_ptr<SearchEngine> Engine(const std::string& name, int variables = 0) {
  auto e = CreateEngine();
  e->name = name;
  e->url = "http://" + name + ".example/";
  e->file = e->url;
  e->action = "http://" + name + ".example/s?q=__QUERY__&n=__HITS__";
  e->more = "http://" + name + ".example/s?p=__P__";
  for (int i = 0; i < variables; ++i) {
    auto v = CreatePageVariable();
    v->pattern = "<a href=\"?p=__P" + std::to_string(i) + "__\">next</a>";
    e->variables.Append(std::move(v));
  }
  e->escapeVariables = 1;
  e->format = "<li><a href=\"__URL__\">__TITLE__</a>__PREVIEW__</li>";
  e->operators = "AND@OR@NOT@(@)";
  e->closeness = "NEAR";
  return e;
}

// Encodes its own copy in place, with one buffer as both source and destination, so the caller's
// text stays as it was. The layout test uses it to work out the stored form of a text from its
// key.
std::string Shift(std::string text, std::string_view key) {
  ShiftEncode(reinterpret_cast<uint8_t*>(text.data()), reinterpret_cast<uint8_t*>(text.data()),
              text.size(), key);
  return text;
}

TEST(Catalogue, EmptyCatalogueIs24Bytes) {
  EngineList empty = CreateEngineList();
  std::string bytes =
      BytesWrittenBy([&](RecordStream& s) { WriteCatalogue(empty, s, 0x01020304); });
  // The length has to be given because the literal holds zero bytes, and without it the string
  // would end at the first of them. After the signature come the version 0x01020304, low byte
  // first, and a count of 0: 18 + 4 + 2 = 24.
  EXPECT_EQ(bytes, std::string("\x1aQXRMFGqvtEngines\x1a\x04\x03\x02\x01\x00\x00", 24));
}

TEST(Catalogue, WriteThenReadGivesTheSameEnginesAllDisabled) {
  TempDir dir;
  EngineList engines = CreateEngineList();
  engines.Append(Engine("alpha", 2));
  engines.Append(Engine("beta"));
  // One engine escapes its variables and the other does not, so a reader that filled in a constant
  // would fail the comparison below.
  engines.At(1)->escapeVariables = 0;
  // Set so that the check for 0 after reading shows that the catalogue does not carry which
  // engines are switched on.
  engines.At(0)->enabled = 1;
  ASSERT_EQ(WriteCatalogue(engines, dir.File("c.dat"), 42), kDone);

  EngineList back = CreateEngineList();
  int32_t version = -1;
  ASSERT_EQ(ReadCatalogue(back, version, dir.File("c.dat")), kDone);
  EXPECT_EQ(version, 42);
  // Stops the test on a wrong count, since the loop below dereferences both entries.
  ASSERT_EQ(back.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const SearchEngine& a = *engines.At(i);
    const SearchEngine& b = *back.At(i);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.url, a.url);
    EXPECT_EQ(b.file, a.file);
    EXPECT_EQ(b.action, a.action);
    EXPECT_EQ(b.more, a.more);
    EXPECT_EQ(b.escapeVariables, a.escapeVariables);
    EXPECT_EQ(b.format, a.format);
    EXPECT_EQ(b.operators, a.operators);
    EXPECT_EQ(b.closeness, a.closeness);
    ASSERT_EQ(b.variables.Count(), a.variables.Count());
    for (int v = 0; v < a.variables.Count(); ++v)
      EXPECT_EQ(b.variables.At(v)->pattern, a.variables.At(v)->pattern);
    EXPECT_EQ(b.enabled, 0);
  }
}

TEST(Catalogue, TheLaterKeysTravelInTheirBlockBehindTheRecords) {
  TempDir dir;
  EngineList engines = CreateEngineList();
  // The engine without later keys comes first, so the block has to say which engine its keys
  // belong to. If they were handed out from the front, the checks on plain below would fail.
  engines.Append(Engine("plain"));
  engines.Append(Engine("today", 1));
  SearchEngine& today = *engines.At(1);
  today.alternateFormats = {"<article>__TITLE__<a href=\"__URL__\"", "<li>__TITLE__"};
  today.unwraps = {"param uddg", "base64url u a1"};
  today.headers = {"Accept-Language: en", "Cookie: a=b"};
  today.pageKind = kPageJson;
  today.required = "TITLE PREVIEW";
  today.confine = 1;
  today.skipLinks = {"https://duckduckgo.com/y.js"};
  ASSERT_EQ(WriteCatalogue(engines, dir.File("c.dat"), 5), kDone);
  ASSERT_EQ(CheckCatalogueFile(dir.File("c.dat")), kDone);

  EngineList back = CreateEngineList();
  int32_t version = 0;
  ASSERT_EQ(ReadCatalogue(back, version, dir.File("c.dat")), kDone);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(version, 5);
  const SearchEngine& plain = *back.At(0);
  EXPECT_TRUE(plain.alternateFormats.empty());
  EXPECT_TRUE(plain.unwraps.empty());
  EXPECT_TRUE(plain.headers.empty());
  EXPECT_EQ(plain.pageKind, kPageHtml);
  const SearchEngine& b = *back.At(1);
  EXPECT_EQ(b.format, today.format);
  EXPECT_EQ(b.alternateFormats, today.alternateFormats);
  EXPECT_EQ(b.unwraps, today.unwraps);
  EXPECT_EQ(b.headers, today.headers);
  EXPECT_EQ(b.pageKind, kPageJson);
  EXPECT_EQ(b.required, "TITLE PREVIEW");
  EXPECT_EQ(b.confine, 1);
  EXPECT_EQ(b.skipLinks, today.skipLinks);
  EXPECT_EQ(plain.required, "");
  EXPECT_EQ(plain.confine, 0);

  // The records in front of the block are those of a catalogue without it:
  // a reader that stops behind the last record reads them all.
  EngineList old = CreateEngineList();
  old.Append(Engine("plain"));
  old.Append(Engine("today", 1));
  const std::string withBlock = ReadFileBytes(dir.File("c.dat"));
  const std::string without = BytesWrittenBy([&](RecordStream& s) { WriteCatalogue(old, s, 5); });
  // Has to hold before the signature is looked for: substr throws when its start lies past the end
  // of the string.
  ASSERT_GT(withBlock.size(), without.size());
  EXPECT_EQ(withBlock.substr(0, without.size()), without);
  EXPECT_EQ(withBlock.substr(without.size(), kCatalogueKeysSignature.size()),
            kCatalogueKeysSignature);

  // A block cut short fails the check an update makes.
  EXPECT_EQ(CheckCatalogueBytes(withBlock.substr(0, withBlock.size() - 3)), kFailed);
}

TEST(Catalogue, ACatalogueOfThePreviousVersionReadsUnchanged) {
  // The shipped catalogue of version 4, as that program wrote it.
  const std::string path = std::string(ORVINE_TEST_DATA_DIR) + "/store/catalogue-v4.dat";
  ASSERT_EQ(CheckCatalogueFile(path), kDone);
  EngineList engines = CreateEngineList();
  int32_t version = 0;
  ASSERT_EQ(ReadCatalogue(engines, version, path), kDone);
  EXPECT_EQ(version, 4);
  ASSERT_EQ(engines.Count(), 14);
  EXPECT_EQ(engines.At(0)->name, "DuckDuckGo");
  EXPECT_EQ(engines.At(0)->action, "posts://html.duckduckgo.com/html/?q=__QUERY__&b=&kl=wt-wt");
  EXPECT_EQ(engines.At(0)->variables.Count(), 4);
  EXPECT_EQ(engines.At(13)->name, "Ask (older pages)");
  // The previous version has no block, so the later keys must stay at their defaults in each
  // engine read from it.
  for (const auto& engine : engines) {
    EXPECT_FALSE(engine->format.empty()) << engine->name;
    EXPECT_TRUE(engine->alternateFormats.empty()) << engine->name;
    EXPECT_TRUE(engine->unwraps.empty()) << engine->name;
    EXPECT_TRUE(engine->headers.empty()) << engine->name;
    EXPECT_EQ(engine->pageKind, kPageHtml) << engine->name;
  }
  // Written again, it is the same file byte for byte.
  const std::string again =
      BytesWrittenBy([&](RecordStream& s) { WriteCatalogue(engines, s, version); });
  // Holds only if reading kept each stored field in full and the writer adds no block when no
  // engine has later keys.
  EXPECT_EQ(again, ReadFileBytes(path));
}

TEST(Catalogue, RecordLayoutWithTwoPageVariables) {
  EngineList engines = CreateEngineList();
  engines.Append(Engine("x", 2));
  const SearchEngine& e = *engines.At(0);
  const CatalogueKeys& k = BuiltInCatalogueKeys();
  std::string bytes = BytesWrittenBy([&](RecordStream& s) { WriteCatalogue(engines, s, 1); });
  // The order of the fields is the format: name, url, file, action, more, a two-byte number of
  // page variables, their patterns, one byte for escapeVariables, then format, operators and
  // closeness. Some keys serve two fields: operators are encoded with the key of more and
  // closeness with that of action, so changing either key alters both texts.
  std::string expected = std::string(kCatalogueSignature) + std::string("\x01\0\0\0", 4) + Le16(1) +
                         Prefixed(Shift(e.name, k.name)) + Prefixed(Shift(e.url, k.address)) +
                         Prefixed(Shift(e.file, k.address)) + Prefixed(Shift(e.action, k.action)) +
                         Prefixed(Shift(e.more, k.more)) + Le16(2) +
                         Prefixed(Shift(e.variables.At(0)->pattern, k.variable)) +
                         Prefixed(Shift(e.variables.At(1)->pattern, k.variable)) + "\x01" +
                         Prefixed(Shift(e.format, k.format)) +
                         Prefixed(Shift(e.operators, k.more)) +
                         Prefixed(Shift(e.closeness, k.action));
  EXPECT_EQ(bytes, expected);
  // url and file share a key, so equal texts are stored as equal bytes.
  EXPECT_EQ(Shift(e.url, k.address), Shift(e.file, k.address));
  EXPECT_EQ(bytes.find(e.action), std::string::npos);  // nothing in the clear
}

TEST(Catalogue, OtherSignatureReadsAsEmptyAndMissingFileFails) {
  TempDir dir;
  // Only the first byte differs from the real signature, 1b in place of 1a. The rest announces
  // version 5 and one engine, so a reader that ignored the difference would change the 77 or the
  // empty list.
  WriteFileBytes(dir.File("other"), std::string("\x1bQXRMFGqvtEngines\x1a\x05\0\0\0\x01\0", 24));
  EngineList engines = CreateEngineList();
  int32_t version = 77;
  EXPECT_EQ(ReadCatalogue(engines, version, dir.File("other")), kDone);
  EXPECT_EQ(engines.Count(), 0);
  EXPECT_EQ(version, 77);
  // A file that cannot be opened is an error, unlike one with foreign content, but it too must
  // leave the version alone.
  EXPECT_EQ(ReadCatalogue(engines, version, dir.File("missing")), kFailed);
  EXPECT_EQ(version, 77);
}

TEST(Catalogue, LongTextsAreCutAt999WithoutDisturbingTheNextFields) {
  EngineList engines = CreateEngineList();
  engines.Append(Engine("long", 1));
  SearchEngine& e = *engines.At(0);
  // 999 is the longest text kept whole: this pattern comes back unchanged, while the 1024
  // characters of action and format lose their last 25.
  e.variables.At(0)->pattern = std::string(999, 'v');
  e.action = std::string(1024, 'a');
  e.format = std::string(1024, 'f');
  std::string bytes = BytesWrittenBy([&](RecordStream& s) { WriteCatalogue(engines, s, 3); });
  EngineList back = CreateEngineList();
  int32_t version = 0;
  (void)ReadCatalogue(back, version, *ReaderOver(bytes));  // what it read is checked below
  ASSERT_EQ(back.Count(), 1);
  const SearchEngine& b = *back.At(0);
  EXPECT_EQ(b.variables.At(0)->pattern, std::string(999, 'v'));
  EXPECT_EQ(b.action, std::string(999, 'a'));
  // In the record, more follows action and operators follow format. Both come back intact only if
  // the length stored for the long text agrees with the bytes the reader steps over.
  EXPECT_EQ(b.more, e.more);
  EXPECT_EQ(b.format, std::string(999, 'f'));
  EXPECT_EQ(b.operators, e.operators);
  EXPECT_EQ(b.escapeVariables, 1);
}

TEST(Catalogue, TruncatedFileKeepsTheStoredCountWithEmptyTexts) {
  EngineList engines = CreateEngineList();
  engines.Append(Engine("first"));
  engines.Append(Engine("second"));
  std::string bytes = BytesWrittenBy([&](RecordStream& s) { WriteCatalogue(engines, s, 9); });
  // Operators and closeness end the record and take 16 and 6 bytes with their two-byte lengths.
  // Cutting 60 bytes removes both and 38 of the 51 characters of format, while the name at the
  // front stays readable.
  bytes.resize(bytes.size() - 60);  // into the second engine's record
  EngineList back = CreateEngineList();
  int32_t version = 0;
  EXPECT_EQ(ReadCatalogue(back, version, *ReaderOver(bytes)), kDone);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.At(0)->format, engines.At(0)->format);
  EXPECT_EQ(back.At(1)->name, "second");
  EXPECT_EQ(back.At(1)->closeness, "");
}

TEST(Catalogue, ACountPastTheEndOfTheFileStopsThere) {
  struct Case {
    const char* what;
    std::string bytes;
    int engines;
  };
  const std::string head = std::string(kCatalogueSignature) + std::string("\x02\0\0\0", 4);
  EngineList one = CreateEngineList();
  one.Append(Engine("only"));
  std::string whole = BytesWrittenBy([&](RecordStream& s) { WriteCatalogue(one, s, 2); });
  // The same engine under a count that promises 16380 of them.
  std::string promising = whole;
  // Bytes 22 and 23 hold the count, low byte first: fc and 3f make 0x3ffc, which is 16380. That is
  // positive as a signed 16-bit number, so a check of the sign does not catch it and the reader
  // has to notice the end of the bytes.
  promising[22] = '\xfc';
  promising[23] = '\x3f';
  const std::vector<Case> cases = {
      {"24 bytes that promise 16380 engines", head + Le16(16380), 0},
      {"one engine that promises 16380", promising, 1},
  };
  for (const Case& c : cases) {
    EngineList back = CreateEngineList();
    int32_t version = 0;
    EXPECT_EQ(ReadCatalogue(back, version, *ReaderOver(c.bytes)), kDone) << c.what;
    // A record that would start past the end adds no engine. In the truncated case above the
    // second record had begun, and so its engine was kept.
    EXPECT_EQ(back.Count(), c.engines) << c.what;
    EXPECT_EQ(version, 2) << c.what;
  }
}

TEST(CheckCatalogue, OnlyAWholeCatalogueWithAnEnginePasses) {
  std::string good = CatalogueBytes({"Alpha", "Beta"}, 4);
  EXPECT_EQ(CheckCatalogueBytes(good), kDone);
  // Bytes behind the last record do not make it less of a catalogue.
  EXPECT_EQ(CheckCatalogueBytes(good + "tail"), kDone);
  // Every record announced must be there to its last field.
  for (size_t cut = 0; cut < good.size(); ++cut)
    ASSERT_EQ(CheckCatalogueBytes(good.substr(0, cut)), kFailed) << "cut at " << cut;

  std::string wrongSignature = good;
  // Position 5 lies inside the 18 bytes of the signature.
  wrongSignature[5] ^= 1;
  std::string negativeCount = good;
  // Two bytes of ff read as -1 in a signed 16-bit count.
  negativeCount[22] = '\xFF';
  negativeCount[23] = '\xFF';
  std::string negativeLength = good;  // the first engine's name
  // Byte 25 is the high byte of the length that starts at 24, so 0x80 sets its sign bit.
  negativeLength[25] = '\x80';
  // A catalogue without engines is well formed and the writer produces it, but this check refuses
  // it as well.
  for (const std::string& bad : {CatalogueBytes({}, 4), wrongSignature, negativeCount,
                                 negativeLength, std::string("<html>502 Bad Gateway</html>")})
    EXPECT_EQ(CheckCatalogueBytes(bad), kFailed);

  // A text past what is kept is still whole.
  EngineList longer = CreateEngineList();
  longer.Append(Engine("long", 1));
  longer.At(0)->action = std::string(1024, 'a');
  longer.At(0)->variables.At(0)->pattern = std::string(1500, 'v');
  std::string longBytes = BytesWrittenBy([&](RecordStream& s) { WriteCatalogue(longer, s, 3); });
  EXPECT_EQ(CheckCatalogueBytes(longBytes), kDone);
  // Steps of 97 put several cuts into the 1500 characters of the pattern beyond the 999 that are
  // kept, so the check has to follow the stored length and not the kept one.
  for (size_t cut = 24; cut < longBytes.size(); cut += 97)
    ASSERT_EQ(CheckCatalogueBytes(longBytes.substr(0, cut)), kFailed) << "cut at " << cut;

  TempDir dir;
  WriteFileBytes(dir.File("c.dat"), good);
  EXPECT_EQ(CheckCatalogueFile(dir.File("c.dat")), kDone);
  EXPECT_EQ(CheckCatalogueFile(dir.File("none.dat")), kFailed);
  EXPECT_EQ(CheckCatalogueFile(dir.path().string()), kFailed);
}

TEST(Catalogue, FailedWriteKeepsThePreviousCatalogue) {
  TempDir dir;
  std::string path = dir.File("engines.dat");
  EngineList engines = CreateEngineList();
  engines.Append(Engine("kept"));
  ASSERT_EQ(WriteCatalogue(engines, path, 1), kDone);
  std::string previous = ReadFileBytes(path);
  for (int i = 0; i < 40; ++i) engines.Append(Engine("more" + std::to_string(i)));
  {
    // The added engines need far more than this: a single one of their records is already longer
    // than the 100 spare bytes, so the write cannot complete.
    FileSizeLimit limit(previous.size() + 100);
    EXPECT_EQ(WriteCatalogue(engines, path, 2), kFailed);
  }
  // The old bytes are all there, so a write must not touch the existing content before the new one
  // is complete.
  EXPECT_EQ(ReadFileBytes(path), previous);
  EXPECT_EQ(WriteCatalogue(engines, dir.File("no/dir/engines.dat"), 2), kFailed);
}

TEST(Catalogue, SelectionIsByExactName) {
  EngineList engines = CreateEngineList();
  for (const char* n : {"A", "B", "C"}) engines.Append(Engine(n));
  StringList names(10, 5);
  names.Append(std::string("B"));
  // Differs from the engine A only in case and must not select it. A name without an engine is
  // passed over.
  names.Append(std::string("a"));
  ApplyEngineSelection(engines, names);
  EXPECT_EQ(engines.At(0)->enabled, 0);
  EXPECT_EQ(engines.At(1)->enabled, 1);
  EXPECT_EQ(engines.At(2)->enabled, 0);
  // names still holds B and a at this point, so the count of 1 shows that the list is emptied
  // before the enabled engines are put in.
  CollectEngineSelection(engines, names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(*names.At(0), "B");

  SetAllEnginesEnabled(engines, 1);
  CollectEngineSelection(engines, names);
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(*names.At(2), "C");
}

}  // namespace
}  // namespace orvine::test
