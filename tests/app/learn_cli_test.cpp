/*
 * Runs the engine-learning command over small result pages built in the code, and checks the
 * section it prints, the hits it reads back with that section and the definitions file it writes.
 * The pages come from two generators whose markup differs, so that one or two patterns have to be
 * learnt. The last test goes the other way: it gives engines a pattern that matches nothing and
 * checks how search and the engine test tell a changed page from an empty one. Each test keeps its
 * files in its own temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

ProcessResult Learn(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ORVINE_CLI_PATH, "engines", "learn"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

// Builds four li.hit records beside a menu item that is also an li with a link. Learning has to
// settle on the repeated records and leave the menu out, and the link below them is the only one
// that leads to a next page.
std::string Page() {
  std::string page =
      "<html><body><ul class=\"menu\"><li><a href=\"/about\">About</a></li></ul><ol>";
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    page += "<li class=\"hit\"><a href=\"https://s" + n + ".example/\">Hit " + n +
            "</a><p>What hit " + n + " is about, in a sentence.</p></li>\n";
  }
  return page + "</ol><a class=\"next\" href=\"/find?q=x&amp;page=2\">More</a></body></html>";
}

TEST(LearnCli, PrintsTheSectionThenTheHitsItReadsAndWritesIt) {
  TempDir dir;
  WriteFileBytes(dir.File("page.htm"), Page());
  // Finder's old FORMAT matches nothing on the page, so the hits printed can only come from the
  // learnt one. Its URL, FILE and ACTION lines are to be carried over.
  WriteFileBytes(dir.File("defs.txt"),
                 "; mine\n[Finder]\nURL=https://find.example/\nFILE=find\n"
                 "ACTION=https://find.example/find?q=__QUERY__\nFORMAT=<gone>__URL__\n\n"
                 "[Other]\nURL=https://other.example/\n");
  // The name "finder" must find [Finder] whatever the case. The same file is read by --defs and
  // replaced by --write, so its old content is needed before the writing starts.
  ProcessResult r =
      Learn({"--base", "https://find.example/find?q=x", "--engine", "finder", "--defs",
             dir.File("defs.txt"), "--write", dir.File("defs.txt"), dir.File("page.htm")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The pattern starts at class="hit", which the menu item lacks. The comment "; mine" above the
  // old section is replaced along with it.
  const std::string section =
      "; Learnt from one result page: 4 records of the kind li.hit.\n"
      "[Finder]\nURL=https://find.example/\nFILE=find\n"
      "ACTION=https://find.example/find?q=__QUERY__\n"
      "FORMAT=class=\"hit\"__A__href=\"__URL__\"__X__>__TITLE__</a>__Y__<p>__PREVIEW__</p>\n"
      "VA=<a class=\"next\" href=\"__NEXT__\"\nMORE=__NEXT__\n";
  // A blank line parts the section from the hits, each printed as title, address and preview.
  EXPECT_EQ(r.out, section +
                       "\nHit 1\thttps://s1.example/\tWhat hit 1 is about, in a sentence.\n"
                       "Hit 2\thttps://s2.example/\tWhat hit 2 is about, in a sentence.\n"
                       "Hit 3\thttps://s3.example/\tWhat hit 3 is about, in a sentence.\n"
                       "Hit 4\thttps://s4.example/\tWhat hit 4 is about, in a sentence.\n");
  EXPECT_NE(r.err.find("reads 4 hits and a next page"), std::string::npos) << r.err;
  // The section took the old one's place; the other engine is as it was.
  EXPECT_EQ(ReadFileBytes(dir.File("defs.txt")),
            section + "\n[Other]\nURL=https://other.example/\n");
}

// Two pages of the engine in two markups: one FORMAT line each, every
// page's hits printed in turn; --base once per page or once for all.
TEST(LearnCli, TwoPagesOfTwoMarkupsGiveTwoFormatLines) {
  TempDir dir;
  WriteFileBytes(dir.File("one.htm"), Page());
  // These records are div.res with an h3 and a span, so the pattern for li.hit cannot read them.
  // Their numbers run from 5 to 8, after the first page's 1 to 4, so each hit shows which page it
  // came from.
  std::string other = "<html><body><div id=\"r\">";
  for (int i = 5; i <= 8; ++i) {
    const std::string n = std::to_string(i);
    other += "<div class=\"res\"><h3><a href=\"https://s" + n + ".example/\">Hit " + n +
             "</a></h3><span>What hit " + n + " is about, in a sentence.</span></div>";
  }
  WriteFileBytes(dir.File("two.htm"), other + "</div></body></html>");
  // The first --base goes with one.htm and the second with two.htm. The file named by --write does
  // not exist yet and is created.
  ProcessResult r =
      Learn({"--base", "https://find.example/find?q=x", "--base", "https://find.example/find?q=y",
             "--write", dir.File("defs.txt"), dir.File("one.htm"), dir.File("two.htm")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("FORMAT=class=\"hit\"__A__href=\"__URL__\"__X__>__TITLE__</a>__Y__<p>"
                       "__PREVIEW__</p>\nFORMAT=class=\"res\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nREQUIRE=TITLE\n"), std::string::npos) << r.out;
  for (int i = 1; i <= 8; ++i)
    EXPECT_NE(r.out.find("Hit " + std::to_string(i) + "\thttps://s" + std::to_string(i)),
              std::string::npos)
        << r.out;
  EXPECT_NE(r.err.find("2 FORMAT lines for 2 pages"), std::string::npos) << r.err;
  EXPECT_NE(ReadFileBytes(dir.File("defs.txt")).find("FORMAT=class=\"res\""), std::string::npos);
  // One --base serves both pages; two --base for three pages is a mistake.
  EXPECT_EQ(
      Learn({"--base", "https://find.example/", dir.File("one.htm"), dir.File("two.htm")}).status,
      0);
  // Two --base for three pages is neither one for all nor one for each. Naming one.htm twice
  // counts as two pages.
  ProcessResult wrong = Learn({"--base", "https://find.example/", "--base", "https://find.example/",
                               dir.File("one.htm"), dir.File("two.htm"), dir.File("one.htm")});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("once for each PAGE"), std::string::npos) << wrong.err;
}

TEST(LearnCli, APageWithoutRecordsFailsAndSaysWhy) {
  TempDir dir;
  WriteFileBytes(dir.File("page.htm"), "<html><body><p>No results.</p></body></html>");
  ProcessResult r = Learn({"--base", "https://find.example/", dir.File("page.htm")});
  EXPECT_EQ(r.status, 1);
  // On failure nothing goes to standard output, so a script cannot take an error for a section.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no result records found"), std::string::npos) << r.err;
  EXPECT_EQ(Learn({dir.File("page.htm")}).status, 1);  // no --base
}

// An engine whose pattern finds nothing on a page of result records ends
// "markup changed?", in the search's account and in engines test alike.
TEST(LearnCli, AnEngineWhoseMarkupChangedIsToldApart) {
  TempDir home;
  std::filesystem::create_directory(home.path() / "search");
  // Replay looks in the search directory under ORVINE_HOME for the engine's FILE value followed by
  // the page number, so FILE=find and page 1 give find1.htm.
  WriteFileBytes(home.path() / "search" / "find1.htm", Page());
  WriteFileBytes(home.path() / "search" / "empty1.htm", "<html><body>Nothing.</body></html>");
  WriteFileBytes(home.File("defs.txt"),
                 "[Finder]\nURL=https://find.example/\nFILE=find\n"
                 "ACTION=https://find.example/find?q=__QUERY__\nFORMAT=<gone>__URL__\n"
                 "[Empty]\nURL=https://empty.example/\nFILE=empty\n"
                 "ACTION=https://empty.example/find?q=__QUERY__\nFORMAT=<gone>__URL__\n");
  const std::string catalogue = home.File("engines.dat");
  // Search reads a built catalogue and not the text definitions, so this step has to come before
  // it.
  ASSERT_EQ(
      RunProcess({ORVINE_CLI_PATH, "catalogue", "build", home.File("defs.txt"), catalogue, "1"})
          .status,
      0);
  ProcessResult search =
      RunProcess({ORVINE_CLI_PATH, "search", "--replay", "--catalogue", catalogue, "x"}, "",
                 {"ORVINE_HOME=" + home.path().string()});
  EXPECT_EQ(search.status, 0) << search.err;
  // Neither pattern finds a hit. Finder's page still holds four repeated records, which points to
  // changed markup, while Empty's page has none and simply ends as done.
  EXPECT_NE(search.err.find("Finder\t1\t0\tmarkup changed?\n"), std::string::npos) << search.err;
  EXPECT_NE(search.err.find("Empty\t1\t0\tdone\n"), std::string::npos) << search.err;

  // The engine test takes the text definitions and the directory of pages directly, so it needs
  // neither the catalogue nor ORVINE_HOME. For the empty page it says "no hits" where search says
  // "done".
  ProcessResult test = RunProcess({ORVINE_CLI_PATH, "engines", "test", "--defs",
                                   home.File("defs.txt"), (home.path() / "search").string()});
  EXPECT_EQ(test.out,
            "Finder\t0 hits\tno next page\tmarkup changed?\n"
            "Empty\t0 hits\tno next page\tno hits\n");
}

}  // namespace
}  // namespace orvine::test
