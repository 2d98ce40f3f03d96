// The engine definitions we ship, tried on small result pages of our own
// that follow each engine's markup (tests/data/definitions/<FILE>1.htm):
// every engine must find its hits, skip what is not a hit (ads, news, sister
// projects) and find its next page where it has one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

const std::string kShipped = std::string(ORVINE_SOURCE_DIR) + "/data/engines.txt";
const std::string kPages = std::string(ORVINE_TEST_DATA_DIR) + "/definitions";

ProcessResult Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {ORVINE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, "", env);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What every shipped engine reads from its page, in catalogue order. A new
// engine without a page of its own shows up here as "no page".
const char kShippedOnTheirPages[] =
    "DuckDuckGo\t2 hits\tnext page\n"
    "Bing\t3 hits\tnext page\n"
    "Brave\t2 hits\tno next page\n"
    "Wikipedia\t3 hits\tnext page\n"
    "Mojeek\t3 hits\tnext page\n"
    "Marginalia\t2 hits\tno next page\n";

TEST(Definitions, EveryShippedEngineReadsItsPage) {
  ProcessResult r = Cli({"engines", "test", "--defs", kShipped, kPages});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kShippedOnTheirPages);
  EXPECT_EQ(r.err, "");
}

struct Hit {
  const char* title;
  const char* url;
};

struct PageCase {
  const char* engine;
  const char* page;
  const char* base;  // the address the page was fetched from
  std::vector<Hit> hits;
  const char* next;  // the next-page line, or "" when there is none
};

// Titles and addresses of every hit in page order, and the exact request
// of the next page, as the search would send it.
TEST(Definitions, HitsAndNextPageOfEachEngine) {
  const std::vector<PageCase> cases = {
      {"DuckDuckGo",
       "ddg1.htm",
       "https://html.duckduckgo.com/html/",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Orvine & friends", "https://wiki.example.net/Orvine"}},
       "next\tPOST\thttps://html.duckduckgo.com/html/\tq=orvine+test&s=10&nextParams=&v=l&o=json&"
       "dc=11&api=d.js&vqd=4%2D1234567890&kl=wt-wt"},
      // The page is the second one: the link back to page 1 comes first and
      // must not be taken for the next page.
      {"Bing",
       "bing1.htm",
       "https://www.bing.com/search?q=orvine+test&first=11",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Orvine & friends", "https://wiki.example.net/Orvine"},
        {"Orvine, the old page", "http://old.example.com/orvine.html"}},
       "next\tGET\thttps://www.bing.com/search?q=orvine+test&first=21&FORM=PORE"},
      {"Brave",
       "brave1.htm",
       "https://search.brave.com/search?q=orvine+test&source=web",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Orvine & friends", "https://wiki.example.net/Orvine"}},
       ""},
      // Also a second page: the previous-page link comes first. The offset
      // carries the rest of its link, %-encoded inside the one parameter.
      {"Wikipedia",
       "wikipedia1.htm",
       "https://en.wikipedia.org/w/"
       "index.php?search=orvine+test&title=Special:Search&profile=default&fulltext=1&ns0=1&"
       "offset=20",
       {{"Software testing", "https://en.wikipedia.org/wiki/Software_testing"},
        {"Metasearch engine", "https://en.wikipedia.org/wiki/Metasearch_engine"},
        {"Unit testing", "https://en.wikipedia.org/wiki/Unit_testing"}},
       "next\tGET\thttps://en.wikipedia.org/w/"
       "index.php?search=orvine+test&title=Special%3ASearch&profile=default&fulltext=1&ns0=1&"
       "offset=40%26profile%3Ddefault%26search%3Dorvine%2Btest%22+title%3D%22Next+20+results%22"},
      {"Mojeek",
       "mojeek1.htm",
       "https://www.mojeek.com/search?q=orvine+test&s=11",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Orvine & friends", "https://wiki.example.net/Orvine"},
        {"Orvine, the old page", "http://old.example.com/orvine.html"}},
       "next\tGET\thttps://www.mojeek.com/search?q=orvine+test&s=21"},
      {"Marginalia",
       "marginalia1.htm",
       "https://search.marginalia.nu/search?query=orvine+test&profile=default&js=default",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Notes on Orvine & other tools", "http://small.example.com/~ann/orvine.html"}},
       ""},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.engine);
    ProcessResult r = Cli({"extract", "--defs", kShipped, "--engine", c.engine, "--base", c.base,
                           kPages + "/" + c.page});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    std::string next;
    if (!lines.empty() && lines.back().rfind("next\t", 0) == 0) {
      next = lines.back();
      lines.pop_back();
    }
    ASSERT_EQ(lines.size(), c.hits.size()) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string prefix = std::string(c.hits[i].title) + "\t" + c.hits[i].url + "\t";
      EXPECT_EQ(lines[i].substr(0, prefix.size()), prefix) << "hit " << i;
      // Every hit also brings its description.
      EXPECT_GT(lines[i].size(), prefix.size()) << "hit " << i;
    }
    EXPECT_EQ(next, c.next);
  }
}

// A real result page is many times the search's 10000-byte buffer and is
// read in pieces, of which only the first half is mined before the next
// piece arrives: no hit may be lost or found twice at a piece boundary, and
// the next-page values behind the hits are still found.
TEST(Definitions, LongPagesAreReadInPieces) {
  struct Case {
    const char* page;
    const char* from;  // the hits run from the first of these...
    const char* to;    // ...up to this
    int hitsPerCopy;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"ddg1.htm", "      <div class=\"result results_links results_links_deep web-result \">",
       "      <div class=\"nav-link\">", 2, "DuckDuckGo\t60 hits\tnext page\n"},
      {"brave1.htm", "          <div class=\"snippet fdb\"", "      </div>\n    </main>", 2,
       "Brave\t60 hits\tno next page\n"},
      {"wikipedia1.htm", "<li class='mw-search-result'>",
       "</ul></div><div id=\"mw-search-interwiki\">", 3, "Wikipedia\t90 hits\tnext page\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    TempDir dir;
    const std::string page = ReadFileBytes(kPages + "/" + c.page);
    const std::size_t from = page.find(c.from);
    const std::size_t to = page.find(c.to);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    std::string hits;
    for (int i = 0; i < 30; ++i) hits += page.substr(from, to - from);
    const std::string longPage = page.substr(0, from) + hits + page.substr(to);
    ASSERT_GT(longPage.size(), 3u * 10000u);
    WriteFileBytes(dir.File(c.page), longPage);
    ProcessResult r = Cli({"engines", "test", "--defs", kShipped, dir.path().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  }
}

// The same pages replayed by a search: each engine's page is its stored
// first result page in the program directory's search folder, and its hits
// reach the result list through the search's filters and duplicate test.
TEST(Definitions, AReplayedSearchFindsEveryEnginesHits) {
  TempDir home;
  std::filesystem::create_directory(home.path() / "search");
  for (const auto& entry : std::filesystem::directory_iterator(kPages)) {
    if (entry.is_regular_file() && entry.path().extension() == ".htm")
      std::filesystem::copy_file(entry.path(), home.path() / "search" / entry.path().filename());
  }
  const std::string catalogue = home.File("engines.dat");
  ProcessResult built = Cli({"catalogue", "build", kShipped, catalogue, "1"});
  ASSERT_EQ(built.status, 0) << built.err;

  ProcessResult r =
      Cli({"search", "--replay", "--catalogue", catalogue, "--duplicates", "0", "orvine", "test"},
          {"ORVINE_HOME=" + home.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  struct Account {
    const char* engine;
    int hits;
    const char* firstUrl;
  };
  const std::vector<Account> accounts = {
      {"DuckDuckGo", 2, "https://docs.example.org/testing/"},
      {"Bing", 3, "https://docs.example.org/testing/"},
      {"Brave", 2, "https://docs.example.org/testing/"},
      {"Wikipedia", 3, "https://en.wikipedia.org/wiki/Software_testing"},
      {"Mojeek", 3, "https://docs.example.org/testing/"},
      {"Marginalia", 2, "https://docs.example.org/testing/"},
  };
  for (const Account& a : accounts) {
    SCOPED_TRACE(a.engine);
    const std::string line = std::string(a.engine) + "\t1\t" + std::to_string(a.hits) + "\tdone\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    // Every engine's first hit is at position 1.
    const std::string first = std::string("\t") + a.firstUrl + "\t1\t" + a.engine + "\t";
    EXPECT_NE(r.out.find(first), std::string::npos) << r.out;
  }
  EXPECT_EQ(Lines(r.out).size(), 15u) << r.out;
}

// Pages with no hit: the ones that turn automated queries away or ask for a
// CAPTCHA are marked, an honest "no more results" page is not, and neither
// is a page whose hits merely speak of CAPTCHAs. Engines without a page in
// the directory say so.
TEST(Definitions, BlockPagesAreMarkedAndMissingPagesNamed) {
  const std::string dir = kPages + "/blocked";
  ProcessResult r = Cli({"engines", "test", "--defs", kShipped, dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "DuckDuckGo\t0 hits\tno next page\n"
            "Bing\t0 hits\tno next page\tblocked?\n"
            "Brave\t1 hit\tno next page\n"
            "Wikipedia\tno page " +
                dir + "/wikipedia1.htm\n" +
                "Mojeek\t0 hits\tno next page\tblocked?\n"
                "Marginalia\tno page " +
                dir + "/marginalia1.htm\n");
}

// Engines whose page cannot be read at all get a line of their own; a file
// stem that would leave the directory is not followed.
TEST(Definitions, EnginesWithoutAUsablePage) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder1.htm");
  WriteFileBytes(dir.File("defs.txt"),
                 "[No File]\nFORMAT=<li><a href=\"__URL__\">__TITLE__</a>\n"
                 "[Folder]\nFILE=folder\nFORMAT=<li><a href=\"__URL__\">__TITLE__</a>\n"
                 "[Outside]\nFILE=../outside\nFORMAT=<li><a href=\"__URL__\">__TITLE__</a>\n");
  ProcessResult r = Cli({"engines", "test", "--defs", dir.File("defs.txt"), dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "No File\tno FILE\n"
            "Folder\tcannot read " +
                dir.File("folder1.htm") +
                ": Is a directory\n"
                "Outside\tFILE ../outside not usable\n");
}

// Without --defs the engines are the program's own catalogue: the one the
// build compiled from the shipped text reads the pages as the text does.
TEST(Definitions, WithoutDefsTheProgramCatalogueIsTested) {
  TempDir home;
  const std::string env = "ORVINE_HOME=" + home.path().string();
  ProcessResult missing = Cli({"engines", "test", kPages}, {env});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // The message names the catalogue the program looked for.
  const std::string marker = "engine catalogue '";
  const std::size_t at = missing.err.find(marker);
  ASSERT_NE(at, std::string::npos) << missing.err;
  const std::size_t from = at + marker.size();
  const std::string catalogue = missing.err.substr(from, missing.err.find('\'', from) - from);
  ASSERT_EQ(catalogue.rfind(home.path().string() + "/", 0), 0u) << catalogue;

  ProcessResult built = Cli({"catalogue", "build", kShipped, catalogue, "1"});
  ASSERT_EQ(built.status, 0) << built.err;
  ProcessResult r = Cli({"engines", "test", kPages}, {env});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kShippedOnTheirPages);
}

TEST(Definitions, WrongArgumentsAreOneErrorLine) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  const std::vector<Case> cases = {
      {{"engines", "test"}, "missing DIR"},
      {{"engines", "test", "--defs"}, "--defs needs a value"},
      {{"engines", "test", "--frob", kPages}, "unknown option '--frob'"},
      {{"engines", "test", kPages, kPages}, "expects one DIR"},
      {{"engines", "test", "--defs", kPages + "/missing.txt", kPages}, "missing.txt"},
      // A mistyped DIR is named, not reported as a missing page per engine.
      {{"engines", "test", "--defs", kShipped, kPages + "/no-such-dir"}, "no-such-dir"},
      {{"engines", "test", "--defs", kShipped, kShipped}, "Not a directory"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Cli(c.args);
    EXPECT_EQ(r.status, 1) << c.named;
    EXPECT_EQ(r.out, "") << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace orvine::test
