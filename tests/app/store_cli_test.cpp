// The catalogue, project and export commands of orvine-cli, run as a user
// runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

// Runs the built orvine-cli as a child process and judges it by exit status, standard output,
// standard error and the files it leaves. Cli puts the program path in front of a command's
// arguments; files a test makes live in its own TempDir, which the commands then read from or
// write to. The sample project and the engine definitions come from the source tree and are only
// read. Where a command must fail, a test often puts known text at the target first and reads it
// back afterwards. Expected output is spelled out in full, so a change to the sample or to a
// message has to be followed here.
const std::string kSample = std::string(ORVINE_TEST_DATA_DIR) + "/store/sample.orv";
const std::string kEngines = std::string(ORVINE_SOURCE_DIR) + "/data/engines.txt";

// Takes args by value, so the insertion does not touch the caller's list: {"catalogue", "list", f}
// runs as {ORVINE_CLI_PATH, "catalogue", "list", f}. It sets no environment; a test that needs
// ORVINE_HOME calls RunProcess itself.
ProcessResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), ORVINE_CLI_PATH);
  return RunProcess(args);
}

TEST(StoreCli, CatalogueBuildThenListReproducesEnginesCheck) {
  TempDir dir;
  std::string defs = dir.File("defs.txt");
  // First repeats VA, so repeated keys and their order have to survive the round trip. Second has
  // an ACTION of 1010 characters, more than a catalogue keeps.
  WriteFileBytes(defs,
                 "[First]\nURL=http://first.example/\nFILE=first\n"
                 "ACTION=http://first.example/s?q=__QUERY__\nMORE=http://first.example/?p=__P__\n"
                 "VA=<a href=\"?p=__P__\">\nVA=<b>__N__</b>\nVAESCAPE=1\n"
                 "FORMAT=<a href=\"__URL__\">__TITLE__</a>\nOPERATORS=AND OR NOT ( )\n"
                 "[Second]\nURL=http://second.example/\nACTION=" +
                     std::string(1010, 'a') + "\n");
  for (const std::string& text : {defs, kEngines}) {
    std::string out = dir.File("engines.dat");
    ProcessResult build = Cli({"catalogue", "build", text, out, "17"});
    ASSERT_EQ(build.status, 0) << build.err;
    ProcessResult list = Cli({"catalogue", "list", out});
    ProcessResult check = Cli({"engines", "check", text});
    ASSERT_EQ(list.status, 0) << list.err;
    ASSERT_EQ(check.status, 0);
    // engines check works from the definitions text and catalogue list from the built file, so
    // equal output means nothing was lost in between. The listing has one more line in front, with
    // the version 17 given to build.
    std::string expected = "version 17\n" + check.out;
    if (text == defs) {
      // A value longer than the catalogue keeps comes back cut to 999 characters.
      size_t at = expected.find(std::string(1010, 'a'));
      // Erasing at npos would throw std::out_of_range, so the test has to stop here if the long
      // value is missing.
      ASSERT_NE(at, std::string::npos);
      // 1010 - 999 = 11 characters go. The run is one repeated letter, so taking them from its
      // front gives the same text as cutting its end.
      expected.erase(at, 11);
    }
    EXPECT_EQ(list.out, expected) << text;
    EXPECT_EQ(list.err, check.err);
  }
}

TEST(StoreCli, CatalogueListOfOtherFilesAndErrors) {
  TempDir dir;
  // A readable file of another kind counts as a catalogue of version 0 without engines and exits
  // with 0; a file that cannot be read, as in the next case, exits with 1.
  ProcessResult other = Cli({"catalogue", "list", kSample});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.out, "version 0\n");
  EXPECT_EQ(other.err, "0 engines\n");

  ProcessResult missing = Cli({"catalogue", "list", dir.File("none.dat")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.out.empty());
  EXPECT_NE(missing.err.find(dir.File("none.dat")), std::string::npos);

  ProcessResult no_defs = Cli({"catalogue", "build", dir.File("none.txt"), dir.File("o"), "1"});
  EXPECT_EQ(no_defs.status, 1);
  // A build that cannot read its definitions must not leave an empty output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("o")));
  // A text without engines (here: lines that end in a lone CR) leaves an
  // existing catalogue as it is.
  WriteFileBytes(dir.File("cr.txt"),
                 "[A]\rURL=http://a.example/\rACTION=http://a.example/?q=__QUERY__\r");
  WriteFileBytes(dir.File("keep.dat"), "previous");
  ProcessResult empty = Cli({"catalogue", "build", dir.File("cr.txt"), dir.File("keep.dat"), "1"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("defines no engine"), std::string::npos) << empty.err;
  EXPECT_EQ(ReadFileBytes(dir.File("keep.dat")), "previous");
  // The folder x was never made, so it is the write that fails, and the message has to name the
  // output instead of the definitions.
  ProcessResult no_dir = Cli({"catalogue", "build", kEngines, dir.File("x/o"), "1"});
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_NE(no_dir.err.find(dir.File("x/o")), std::string::npos);
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would become the believable version 1, so it has to
  // be refused before anything is written.
  ProcessResult too_big = Cli({"catalogue", "build", kEngines, dir.File("o"), "4294967297"});
  EXPECT_EQ(too_big.status, 1);
  EXPECT_NE(too_big.err.find("does not fit in 32 bits"), std::string::npos) << too_big.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("o")));
}

TEST(StoreCli, CatalogueLimitsAreTold) {
  TempDir dir;
  // Signature, version 2, a count of 16380 and nothing behind it.
  const std::string tiny = dir.File("tiny.dat");
  // The length 24 is given because the bytes contain zeros, where a plain C string would end: 18
  // for the signature, 4 for the version, 2 for the count. The count is little-endian, so fc 3f
  // reads as 0x3ffc = 16380.
  WriteFileBytes(tiny, std::string("\x1aQXRMFGqvtEngines\x1a\x02\0\0\0\xfc\x3f", 24));
  ProcessResult listed = Cli({"catalogue", "list", tiny});
  // A count larger than what the file holds is no error: the listing gives the engines that could
  // be read, here none.
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "version 2\n");
  EXPECT_EQ(listed.err, "0 engines\n");

  const std::string defs = dir.File("many.txt");
  std::string text;
  // The names run from E0 to E16380, which is one engine more than fits.
  for (int i = 0; i < 16381; ++i) text += "[E" + std::to_string(i) + "]\nFORMAT=<b>__TITLE__</b>\n";
  WriteFileBytes(defs, text);
  const std::string out = dir.File("many.dat");
  ProcessResult built = Cli({"catalogue", "build", defs, out, "1"});
  // Dropping engines is only a notice on standard error; the build still succeeds.
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err,
            "orvine-cli: catalogue build: kept the first 16380 of the 16381 engines of '" + defs +
                "' (a catalogue holds at most 16380)\n16380 engines\n");
  ProcessResult back = Cli({"catalogue", "list", out});
  EXPECT_EQ(back.err, "16380 engines\n");
  // The count alone would not tell which engine was dropped. These two checks pin it to the last
  // one and show that its neighbour was kept.
  EXPECT_EQ(back.out.find("[E16380]"), std::string::npos);
  EXPECT_NE(back.out.find("[E16379]"), std::string::npos);
}

TEST(StoreCli, StaleTemporaryFilesOfTheProgramFolderGoAtStart) {
  TempDir home;
  // Both names have the same shape: a dot, the final file name, eight characters and .tmp. What
  // sets them apart for the tidying is their age.
  const std::string stale = home.File(".orvine-prefs.dat.k3j2h1g0.tmp");
  const std::string fresh = home.File(".orvine-engines.dat.00aa11bb.tmp");
  WriteFileBytes(stale, "killed save");
  WriteFileBytes(fresh, "a save still running");
  // Two hours back, for both access and modification time, while the other file keeps the time of
  // its writing. The test shows that two hours is old enough and a moment is not; it does not pin
  // the limit between them.
  const timespec old{::time(nullptr) - 2 * 3600, 0};
  const timespec times[2] = {old, old};
  ::utimensat(AT_FDCWD, stale.c_str(), times, 0);
  ProcessResult r = RunProcess({ORVINE_CLI_PATH, "catalogue", "list", home.File("none.dat")}, "",
                               {"ORVINE_HOME=" + home.path().string()});
  EXPECT_EQ(r.status, 1);  // the command itself fails; the folder was tidied first
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));
}

TEST(StoreCli, ProjectShowPrintsOptionsThenResults) {
  ProcessResult show = Cli({"project", "show", kSample});
  ASSERT_EQ(show.status, 0) << show.err;
  // Eight option lines come first, then one line per result with title, address, position, engine,
  // description and time between tabs. A control character inside a field is shown as a space, so
  // a result stays on one line: the tab in the first title gives one space, the CR LF in the
  // second description gives two. The entity &amp; is shown as stored, whereas the txt and csv
  // exports turn it into &.
  EXPECT_EQ(show.out,
            "query=cats dogs\nduplicateMode=3\nfilterMode=1\nqueryMode=3\nmerge=1\n"
            "includeWords=cat*\nexcludeWords=spam\ncurrent=1\n"
            "Orvine home\thttp://orvine.example.org/?a=\"b\"&c=<d>\t1\tAlpha\t"
            "The \"meta\" search &amp; more\t1999-12-31 23:59:58\n"
            "Second hit\thttp://second.example/\t7\tBeta\t  line one  line two\t"
            "2024-02-01 03:04:05\n");
}

// A project file cut short shows what it holds and says that it is cut,
// with the number of results read; the result cut off is no empty row.
TEST(StoreCli, ProjectShowOfACutFileSaysSo) {
  TempDir dir;
  const std::string whole = ReadFileBytes(kSample);
  const std::string cut = dir.File("cut.orv");
  // Cuts one byte ahead of the second title, so the first result is whole and no text of the
  // second is left.
  WriteFileBytes(cut, whole.substr(0, whole.find("Second hit") - 1));
  ProcessResult show = Cli({"project", "show", cut});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.err, "orvine-cli: project show: '" + cut +
                          "': the project file is cut short; 1 result read\n");
  // Eight option lines and one result; a row for the result cut off would make it 10.
  EXPECT_EQ(std::count(show.out.begin(), show.out.end(), '\n'), 8 + 1) << show.out;
  EXPECT_EQ(Cli({"project", "show", kSample}).err, "");
}

TEST(StoreCli, ProjectCopyIsByteIdentical) {
  TempDir dir;
  ProcessResult copy = Cli({"project", "copy", kSample, dir.File("copy.orv")});
  ASSERT_EQ(copy.status, 0) << copy.err;
  // Comparing bytes also catches a loss that show would hide, such as the tab in the first title
  // turning into a space.
  EXPECT_EQ(ReadFileBytes(dir.File("copy.orv")), ReadFileBytes(kSample));
}

TEST(StoreCli, ProjectCommandsRefuseWhatIsNotAProject) {
  TempDir dir;
  // These are the opening bytes of a catalogue, so the file belongs to the same program but is of
  // the wrong kind.
  WriteFileBytes(dir.File("not.orv"), "\x1aQXRMFGqvtEngines\x1a");
  WriteFileBytes(dir.File("out.orv"), "precious");
  struct Case {
    std::vector<std::string> args;
    // The text the error has to contain: the path at fault or, for an unknown export form, that
    // form.
    std::string names;
  };
  // The two copy cases fail on different sides. The first has a bad source and an existing target
  // that must survive; the second has a good source and a target in a folder that does not exist.
  const std::vector<Case> cases{
      {{"project", "show", dir.File("not.orv")}, dir.File("not.orv")},
      {{"project", "show", dir.File("missing.orv")}, dir.File("missing.orv")},
      {{"project", "copy", dir.File("not.orv"), dir.File("out.orv")}, dir.File("not.orv")},
      {{"project", "copy", kSample, dir.File("no/dir.orv")}, dir.File("no/dir.orv")},
      {{"export", "html", dir.File("not.orv")}, dir.File("not.orv")},
      {{"export", "pdf", kSample}, "pdf"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1] << " " << c.args[2];
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    // One newline means one line of error, with no usage text or second message after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(ReadFileBytes(dir.File("out.orv")), "precious");
  // The place where the refused html export of not.orv would have been written.
  EXPECT_FALSE(std::filesystem::exists(dir.File("not.htm")));
}

TEST(StoreCli, CopyOntoAFullDiskKeepsTheExistingFile) {
  TempDir dir;
  WriteFileBytes(dir.File("out.orv"), "previous");
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. An ignored signal
  // stays ignored in the program started below, so its write fails with an error instead, much as
  // on a full disk.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // Only the soft limit is lowered, since a process without privileges could not raise the hard
  // one again. At 100 bytes the copy can start but not finish.
  limit.rlim_cur = 100;  // the sample is 232 bytes
  setrlimit(RLIMIT_FSIZE, &limit);
  ProcessResult r = Cli({"project", "copy", kSample, dir.File("out.orv")});
  // The limit holds for the test process as well, so it is put back before the checks, which may
  // write output of their own.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir.File("out.orv")), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(dir.File("out.orv")), "previous");
  // out.orv has to be the only entry; a half-written temporary file left behind would make it 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(StoreCli, ExportWritesBesideTheProjectAndPrintsThePath) {
  TempDir dir;
  std::string project = dir.File("search.orv");
  // Exports land in the folder of the project, so the sample is copied first to keep them out of
  // the source tree.
  WriteFileBytes(project, ReadFileBytes(kSample));
  ProcessResult html = Cli({"export", "html", project});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_EQ(html.out, dir.File("search.htm") + "\n");
  std::string page = ReadFileBytes(dir.File("search.htm"));
  // HTML has to escape the quotes, the ampersand and the angle brackets of the address; the text
  // export below keeps such characters plain.
  EXPECT_NE(page.find("http://orvine.example.org/?a=&quot;b&quot;&amp;c=&lt;d&gt;"),
            std::string::npos);

  ProcessResult txt = Cli({"export", "txt", project});
  ASSERT_EQ(txt.status, 0) << txt.err;
  EXPECT_EQ(txt.out, dir.File("search.txt") + "\n");
  EXPECT_NE(ReadFileBytes(dir.File("search.txt")).find("The \"meta\" search & more"),
            std::string::npos);

  ProcessResult csv = Cli({"export", "csv", project});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, dir.File("search.csv") + "\n");
  std::string rows = ReadFileBytes(dir.File("search.csv"));
  // The 2 steps over CR LF to the start of the first result. Without a line end, npos + 2 would
  // wrap round to 1 and the header check would fail.
  const std::size_t first = rows.find("\r\n") + 2;
  EXPECT_EQ(rows.substr(0, first), "\"Title\",\"URL\",\"Pos\",\"Engine\",\"Description\"\r\n");
  // Quotes inside a field are doubled, so a="b" becomes a=""b"". The tab in the title is kept,
  // unlike in project show.
  EXPECT_EQ(rows.substr(first, rows.find("\r\n", first) - first),
            "\"Orvine\thome\",\"http://orvine.example.org/?a=\"\"b\"\"&c=<d>\",\"1\",\"Alpha\","
            "\"The \"\"meta\"\" search & more\"");
}

// The CSV as a program that follows RFC 4180 reads it: Python's csv module
// gives back the header and every field as the project holds it, a quote
// and a line break inside a field included. --output puts it anywhere.
TEST(StoreCli, CsvExportReadsBackWithPythonsCsvModule) {
  TempDir dir;
  const std::string project = dir.File("search.orv");
  WriteFileBytes(project, ReadFileBytes(kSample));
  const std::string out = dir.File("elsewhere/table.csv");
  std::filesystem::create_directory(dir.File("elsewhere"));
  ProcessResult csv = Cli({"export", "csv", project, "--output", out});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, out + "\n");
  // --output replaces the usual place beside the project; it does not add a second copy.
  EXPECT_FALSE(std::filesystem::exists(dir.File("search.csv")));
  // strict=True makes the reader raise an error on malformed input, and newline='' keeps Python
  // from changing the CR LF inside a field.
  ProcessResult read = RunProcess({"/usr/bin/python3", "-c",
                                   "import csv, json, sys\n"
                                   "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                   "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                                   out});
  ASSERT_EQ(read.status, 0) << read.err;
  // JSON writes controls as escapes, so the tab in the first title and the CR LF in the last
  // description can be compared exactly.
  EXPECT_EQ(
      read.out,
      "[[\"Title\", \"URL\", \"Pos\", \"Engine\", \"Description\"], "
      "[\"Orvine\\thome\", \"http://orvine.example.org/?a=\\\"b\\\"&c=<d>\", \"1\", \"Alpha\", "
      "\"The \\\"meta\\\" search & more\"], "
      "[\"Second hit\", \"http://second.example/\", \"7\", \"Beta\", "
      "\"  line one\\r\\nline two\"]]\n");

  // Never over the project itself; the project stays as it was.
  ProcessResult self = Cli({"export", "csv", project, "--output", project});
  EXPECT_EQ(self.status, 1);
  EXPECT_NE(self.err.find("the project itself"), std::string::npos) << self.err;
  EXPECT_EQ(ReadFileBytes(project), ReadFileBytes(kSample));
}

// A project whose name has the export's extension keeps its file: the
// export goes beside it with "-export" in front of the extension.
TEST(StoreCli, AnExportNeverReplacesItsProject) {
  const struct {
    const char* form;
    const char* project;
    // The name expected in the project's folder. The html form writes .htm, so r.htm is the name
    // that clashes.
    const char* written;
  } cases[] = {{"html", "r.htm", "r-export.htm"},
               {"txt", "r.txt", "r-export.txt"},
               {"csv", "r.csv", "r-export.csv"}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string project = dir.File(c.project);
    WriteFileBytes(project, ReadFileBytes(kSample));
    ProcessResult r = Cli({"export", c.form, project});
    ASSERT_EQ(r.status, 0) << c.form << ": " << r.err;
    EXPECT_EQ(r.out, dir.File(c.written) + "\n") << c.form;
    EXPECT_EQ(ReadFileBytes(project), ReadFileBytes(kSample)) << c.form;
    EXPECT_FALSE(ReadFileBytes(dir.File(c.written)).empty()) << c.form;
  }
}

}  // namespace
}  // namespace orvine::test
