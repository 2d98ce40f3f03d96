#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

const std::string kData = ORVINE_TEST_DATA_DIR "/extract/";
const std::string kDefs = kData + "engines.txt";

ProcessResult Extract(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ORVINE_CLI_PATH, "extract"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv);
}

TEST(ExtractCli, PrintsTheHitsInPageOrderThenTheNextPage) {
  // The page has CR LF line ends: those next to tags are removed before the
  // pattern is applied, the one inside the second description becomes one
  // blank with the blanks around it, as a browser shows it, and the item
  // whose address is not quoted is no hit.
  ProcessResult r = Extract({"--defs", kDefs, "--engine", "List Engine", "--base",
                             "http://search.example/find?q=cats", kData + "list.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "One & only\thttp://search.example/r/one.html\tfirst hit\n"
            "Two parts\thttp://search.example/two.html\tsecond line\n"
            "Three\thttp://other.example/3\t\n"
            "next\tGET\thttp://search.example/find?page=2&sid=s42\n");
  EXPECT_EQ(r.err, "");
}

TEST(ExtractCli, APostNextPageShowsItsParametersApart) {
  // The engine name is found ignoring letter case.
  ProcessResult r = Extract({"--defs", kDefs, "--engine", "post engine", "--base",
                             "http://post.example/cgi/find", kData + "post.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Cats\thttp://post.example/doc/1\tAll about cats\n"
            "Dogs\thttp://else.example/\t\n"
            "next\tPOST\thttp://post.example/cgi/find\tq=cats&token=t-9\n");
}

TEST(ExtractCli, NoNextLineWithoutEveryVariableOrMarker) {
  // A page without the variables: no hits, no next line, and the missing
  // variables are named on standard error.
  ProcessResult missing = Extract({"--defs", kDefs, "--engine", "List Engine", "--base",
                                   "http://search.example/", kData + "empty.html"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("name=sid"), std::string::npos);

  // MORE names a marker no VA line defines: the search would not go on.
  ProcessResult broken = Extract({"--defs", kDefs, "--engine", "Broken More", "--base",
                                  "http://search.example/", kData + "list.html"});
  EXPECT_EQ(broken.status, 0);
  EXPECT_EQ(broken.out.find("next"), std::string::npos);
  EXPECT_EQ(broken.out.substr(0, 11), "One & only\t");
}

TEST(ExtractCli, ProblemsAreOneLineErrors) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* named;
  };
  const std::string page = kData + "list.html";
  const std::vector<Case> cases = {
      {"unknown engine",
       {"--defs", kDefs, "--engine", "Nope", "--base", "http://h/", page},
       "no engine named 'Nope'"},
      {"unreadable page",
       {"--defs", kDefs, "--engine", "List Engine", "--base", "http://h/", kData + "missing.html"},
       "missing.html"},
      {"page is a directory",
       {"--defs", kDefs, "--engine", "List Engine", "--base", "http://h/", kData},
       "cannot read"},
      {"unreadable definitions",
       {"--defs", kData + "nope.txt", "--engine", "List Engine", "--base", "http://h/", page},
       "nope.txt"},
      {"missing --base", {"--defs", kDefs, "--engine", "List Engine", page}, "missing --base"},
      {"missing --engine", {"--defs", kDefs, "--base", "http://h/", page}, "missing --engine"},
      {"missing --defs", {"--engine", "x", "--base", "http://h/", page}, "missing --defs"},
      {"missing page",
       {"--defs", kDefs, "--engine", "List Engine", "--base", "http://h/"},
       "missing PAGE"},
      {"option without value", {"--defs", kDefs, "--engine"}, "--engine needs a value"},
      {"two pages",
       {"--defs", kDefs, "--engine", "List Engine", "--base", "http://h/", page, page},
       "more than one PAGE"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Extract(c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
  }
}

ProcessResult EnginesTest(const std::string& defs, const std::string& dir) {
  return RunProcess({ORVINE_CLI_PATH, "engines", "test", "--defs", defs, dir});
}

int HitLines(const std::string& out) {
  int n = 0;
  for (std::size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) ++n;
  return n - (out.find("next\t") != std::string::npos ? 1 : 0);
}

// What a search takes from a page, extract shows: both read the page through
// the same routine, also where a capture fails and the page goes on, and
// across the pieces a long page is read in.
TEST(ExtractCli, ExtractAndEnginesTestAgree) {
  TempDir dir;
  // Crafted: the first item's link is longer than any value may be, the
  // rest spans several pieces.
  std::string crafted = "<ul>\n<li><a href=\"/" + std::string(4200, 'l') + "\">Long</a>x</li>\n";
  for (int i = 0; i < 300; ++i)
    crafted += "<li><a href=\"/h/" + std::to_string(i) + "\">Hit " + std::to_string(i) + "</a>" +
               std::string(static_cast<std::size_t>(i % 90), 'd') + "</li>\n";
  std::filesystem::create_directory(dir.path() / "crafted");
  WriteFileBytes(dir.path() / "crafted" / "list1.htm", crafted);
  const std::string craftedDefs = dir.File("defs.txt");
  WriteFileBytes(craftedDefs,
                 "[List]\nFILE=list\nACTION=http://search.example/find?q=__QUERY__\n"
                 "FORMAT=<li><a href=\"__URL__\">__TITLE__</a>__PREVIEW__</li>\n");
  // Real: a DuckDuckGo result page of ten hits (from the eino-ext tests,
  // Apache-2.0), read with the definitions we ship.
  const std::string realPage = ORVINE_TEST_DATA_DIR "/definitions/real/ddg1.htm";
  std::filesystem::create_directory(dir.path() / "real");
  std::filesystem::copy_file(realPage, dir.path() / "real" / "ddg1.htm");
  const std::string shipped = std::string(ORVINE_SOURCE_DIR) + "/data/engines.txt";

  struct Case {
    const char* what;
    std::string defs;
    const char* engine;
    std::string page;
    std::string dir;
    int hits;
  };
  const Case cases[] = {
      {"crafted", craftedDefs, "List", (dir.path() / "crafted" / "list1.htm").string(),
       (dir.path() / "crafted").string(), 300},
      {"real", shipped, "DuckDuckGo", realPage, (dir.path() / "real").string(), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult extracted = Extract(
        {"--defs", c.defs, "--engine", c.engine, "--base", "http://search.example/", c.page});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(HitLines(extracted.out), c.hits) << extracted.out;
    ProcessResult tested = EnginesTest(c.defs, c.dir);
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_NE(tested.out.find(std::string(c.engine) + "\t" + std::to_string(c.hits) + " hits"),
              std::string::npos)
        << tested.out;
  }
}

// A page that named its encoding only in its answer's header: the charset
// comes from --charset, or from the file a capture keeps beside the page;
// engines test reads the same file.
TEST(ExtractCli, ThePageIsReadInTheCharsetGivenOrKeptBesideIt) {
  TempDir dir;
  const std::string gbk = "\xd6\xd0\xce\xc4";  // two Chinese characters in GBK
  const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87";
  const std::string page = dir.File("list1.htm");
  WriteFileBytes(page, "<ul><li><a href=\"/w/" + gbk + "\">" + gbk + "</a>x</li></ul>\n");
  const std::string defs = dir.File("defs.txt");
  WriteFileBytes(defs,
                 "[List]\nFILE=list\nACTION=http://search.example/find?q=__QUERY__\n"
                 "FORMAT=<li><a href=\"__URL__\">__TITLE__</a>__PREVIEW__</li>\n");
  auto extract = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--defs", defs,     "--engine",
                                     "List",   "--base", "http://search.example/find"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(page);
    return Extract(args);
  };

  const ProcessResult detected = extract({});
  ASSERT_EQ(detected.status, 0) << detected.err;
  EXPECT_EQ(detected.out.find(utf8), std::string::npos) << detected.out;

  const ProcessResult given = extract({"--charset", "GBK"});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out.substr(0, utf8.size() + 1), utf8 + "\t") << given.out;

  WriteFileBytes(page + ".charset", "GBK\n");
  const ProcessResult kept = extract({});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, given.out);
  // The option speaks for a page whose companion is wrong.
  EXPECT_EQ(extract({"--charset", "windows-1252"}).out, detected.out);

  const ProcessResult unknown = extract({"--charset", "no-such-charset"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no-such-charset"), std::string::npos) << unknown.err;

  // engines test reads the companion too: its hit's address is the one
  // extract gives in that charset.
  ProcessResult tested = RunProcess({ORVINE_CLI_PATH, "engines", "test", "--defs", defs,
                                     "--write-expected", dir.path().string()});
  ASSERT_EQ(tested.status, 0) << tested.err;
  const std::string url =
      given.out.substr(utf8.size() + 1, given.out.find('\t', utf8.size() + 1) - utf8.size() - 1);
  EXPECT_NE(url.find("/w/"), std::string::npos) << url;
  EXPECT_EQ(ReadFileBytes(dir.path() / "list1.expected"), url + "\n");
}

TEST(ExtractCli, ExplainTellsWhereEachPlaceFailed) {
  TempDir dir;
  // Offsets count in the cleaned page: the line breaks next to tags go.
  const std::string page =
      "<ul>\n"
      "<li><a href=\"/1\">One</a>first</li>\n"  // at 4
      "<li><a href=\"/" +
      std::string(4200, 'l') +
      "\">Long</a>x</li>\n"
      // A description runs to the next "</li>", swallowing the fourth item.
      "<li><a href=\"/3\">Three</a>no end\n"
      "<li><a href=\"/4\">Four</a>last</li>\n";
  const std::string path = dir.File("page.html");
  WriteFileBytes(path, page);
  ProcessResult r = Extract({"--explain", "--defs", kDefs, "--engine", "List Engine", "--base",
                             "http://search.example/", path});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t second = 4 + std::string("<li><a href=\"/1\">One</a>first</li>").size();
  const std::size_t third = second + std::string("<li><a href=\"/").size() + 4200 +
                            std::string("\">Long</a>x</li>").size();
  EXPECT_EQ(r.out, "4\thit\tOne\thttp://search.example/1\tfirst\n" + std::to_string(second) +
                       "\tno hit\tcapture URL failed at " + std::to_string(second + 13) +
                       ": no '\">' within 4000 characters\n" + std::to_string(third) +
                       "\thit\tThree\thttp://search.example/3\tno endFourlast\n");

  // A page where the leading text is nowhere.
  ProcessResult none = Extract({"--explain", "--defs", kDefs, "--engine", "List Engine", "--base",
                                "http://search.example/", kData + "empty.html"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("leading text '<li><a href=\"' is not on the page"), std::string::npos)
      << none.err;
}

TEST(ExtractCli, HelpExplainsTheOutput) {
  ProcessResult r = Extract({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: orvine-cli extract --defs FILE --engine NAME --base URL PAGE"),
            std::string::npos);
}

}  // namespace
}  // namespace orvine::test
