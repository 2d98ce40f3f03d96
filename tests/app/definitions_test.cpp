// The engine definitions we ship, tried on small result pages of our own
// that follow each engine's markup (tests/data/definitions/<FILE>1.htm):
// every engine must find its hits, skip what is not a hit (ads, news, sister
// projects) and find its next page where it has one.
#include <gtest/gtest.h>

#include <algorithm>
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

// What every shipped engine reads from its page, in catalogue order. The
// engines added since these pages were made are tried on real pages only
// (see RealPagesMeetTheirExpectations), so they have no page here.
// The lines of the engines that have no page in dir.
// The catalogue's engines in order, with their file stems; `lines` gives
// the line of an engine that has a page in dir, and every other engine gets
// its "no page" line.
const std::vector<std::pair<const char*, const char*>> kShippedEngines = {
    {"DuckDuckGo", "ddg"},
    {"DuckDuckGo Lite", "ddglite"},
    {"Bing", "bing"},
    {"Brave", "brave"},
    {"Wikipedia", "wikipedia"},
    {"Mojeek", "mojeek"},
    {"Marginalia", "marginalia"},
    {"Yahoo", "yahoo"},
    {"Ecosia", "ecosia"},
    {"Qwant", "qwantapi"},
    {"Baidu", "baidu"},
    {"Wiby", "wiby"},
    {"Mwmbl", "mwmbl"},
    {"Yandex", "yandex"}};

std::string EngineLines(const std::string& dir,
                        const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string out;
  for (const auto& [name, file] : kShippedEngines) {
    auto line =
        std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == name; });
    if (line != lines.end())
      out += std::string(name) + "\t" + line->second + "\n";
    else
      out += std::string(name) + "\tno page " + dir + "/" + file + "1.htm\n";
  }
  return out;
}

std::string ShippedOnTheirPages() {
  return EngineLines(kPages, {{"DuckDuckGo", "2 hits\tnext page\tok"},
                              {"Bing", "3 hits\tnext page\tok"},
                              {"Brave", "2 hits\tno next page\tok"},
                              {"Wikipedia", "3 hits\tnext page\tok"},
                              {"Mojeek", "3 hits\tnext page\tok"},
                              {"Marginalia", "2 hits\tno next page\tok"}});
}

TEST(Definitions, EveryShippedEngineReadsItsPage) {
  ProcessResult r = Cli({"engines", "test", "--defs", kShipped, kPages});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ShippedOnTheirPages());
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
      // The page is the second one: the link back to page 1 comes first,
      // with the same FORM code, and must not be taken for the next page.
      // The attribute behind the next link's address rides along in FORM.
      {"Bing",
       "bing1.htm",
       "https://www.bing.com/search?q=orvine+test&first=11",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Orvine & friends", "https://wiki.example.net/Orvine"},
        {"Orvine, the old page", "http://old.example.com/orvine.html"}},
       "next\tGET\thttps://www.bing.com/search?q=orvine+test&first=21&FORM=PORE\" "
       "h=\"ID=SERP,5309.1\""},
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
      // Pages of our own that follow what maintained readers of Lite, Brave,
      // Yahoo and Qwant's API take of their markup in 2025 (no real page of
      // theirs is at hand): Brave's "snippet" blocks of data-type "web" (a
      // video block between), Yahoo's "compTitle" h3 with its RU= redirect
      // read back, Qwant's JSON items with escaped text.
      // DuckDuckGo Lite's sponsored rows as other projects' fixtures show
      // them: the same cells, an ad redirect for a link.
      {"DuckDuckGo Lite",
       "described/ddglite1.htm",
       "https://lite.duckduckgo.com/lite/",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"}},
       ""},
      {"Brave",
       "described/brave1.htm",
       "https://search.brave.com/search?q=orvine+test&source=web",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Orvine & friends", "https://wiki.example.net/Orvine"}},
       ""},
      {"Yahoo",
       "described/yahoo1.htm",
       "https://search.yahoo.com/search?p=orvine+test",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Orvine & friends", "https://wiki.example.net/Orvine"}},
       "next\tGET\thttps://search.yahoo.com/search?p=orvine+test&b=8&pz=7"},
      {"Qwant",
       "described/qwantapi1.htm",
       "https://api.qwant.com/v3/search/web?q=orvine+test",
       {{"Testing guide - Example Docs", "https://docs.example.org/testing/"},
        {"Orvine & friends", "https://wiki.example.net/Orvine"}},
       ""},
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

// Qwant's answer holds, besides its web items, blocks of ads (through Bing's
// ad redirect), images and more in one "mainline" list, every item with a
// title and an address: only the web items are hits. The answer is a real
// one's (a result page of 2021 carried it whole).
TEST(Definitions, QwantsAnswerGivesOnlyItsWebItems) {
  ProcessResult r = Cli({"extract", "--defs", kShipped, "--engine", "Qwant", "--base",
                         "https://api.qwant.com/v3/search/web?q=%22Allad%C3%A8s%22",
                         kPages + "/answers/qwantapi-allades.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> urls;
  for (const std::string& line : Lines(r.out)) {
    const std::size_t from = line.find('\t') + 1;
    urls.push_back(line.substr(from, line.find('\t', from) - from));
  }
  const std::vector<std::string> web = {
      "https://www.arkadias.fr/3-rome-la-fondationde-ascagne-aux-gents-romaines.html",
      "http://dictionnaire.sensagent.leparisien.fr/Albe-la-Longue/fr-fr/",
      "https://www.pinterest.fr/allads6193/zelda/",
      "https://wikimonde.com/article/Albe_la_Longue",
      "https://www.geneanet.org/genealogie/latium/LATIUM",
      "https://www.quizz.biz/quizz-412422.html",
      "https://gw.geneanet.org/gherveleu?lang=fr&m=P&v=ne",
      "https://www.pinterest.com/pin/434104851585629342/",
      "https://archive.org/stream/DictionnaireClassiqueDesNomsPropres/"
      "Dictionnaire_classique_des_noms_propres_djvu.txt",
      "http://archive.org/stream/bulletindubibli15nodigoog/bulletindubibli15nodigoog_djvu.txt",
  };
  EXPECT_EQ(urls, web) << r.out;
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
       "      <div class=\"nav-link\">", 2, "DuckDuckGo\t60 hits\tnext page\tok\n"},
      {"brave1.htm", "          <div class=\"snippet fdb\"", "      </div>\n    </main>", 2,
       "Brave\t60 hits\tno next page\tok\n"},
      {"wikipedia1.htm", "<li class='mw-search-result'>",
       "</ul></div><div id=\"mw-search-interwiki\">", 3, "Wikipedia\t90 hits\tnext page\tok\n"},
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
// the directory say so. The Ecosia page is a real one.
TEST(Definitions, BlockPagesAreMarkedAndMissingPagesNamed) {
  const std::string dir = kPages + "/blocked";
  ProcessResult r = Cli({"engines", "test", "--defs", kShipped, dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, EngineLines(dir, {{"DuckDuckGo", "0 hits\tno next page\tno hits"},
                                     {"Bing", "0 hits\tno next page\tblocked?"},
                                     {"Brave", "1 hit\tno next page\tok"},
                                     {"Mojeek", "0 hits\tno next page\tblocked?"},
                                     {"Ecosia", "0 hits\tno next page\tblocked?"}}));
}

// A search gives the same verdict in its account of each engine: a replayed
// search over the same pages marks the engines whose page turned the query
// away, and not the one whose page only echoes the query's words.
TEST(Definitions, TheSearchAccountMarksBlockPages) {
  TempDir home;
  std::filesystem::create_directory(home.path() / "search");
  for (const auto& entry : std::filesystem::directory_iterator(kPages + "/blocked")) {
    if (entry.is_regular_file() && entry.path().extension() == ".htm")
      std::filesystem::copy_file(entry.path(), home.path() / "search" / entry.path().filename());
  }
  WriteFileBytes(home.path() / "search" / "wikipedia1.htm",
                 "<html><head><title>Search results for \"RecaptchaLogo.svg\" - Wikipedia"
                 "</title></head><body><input name='search' value='RecaptchaLogo.svg'>\n"
                 "<p class=\"mw-search-nonefound\">There were no results matching the query."
                 "</p></body></html>\n");
  const std::string catalogue = home.File("engines.dat");
  ProcessResult built = Cli({"catalogue", "build", kShipped, catalogue, "1"});
  ASSERT_EQ(built.status, 0) << built.err;
  ProcessResult r = Cli({"search", "--replay", "--catalogue", catalogue, "--engines",
                         "DuckDuckGo,Bing,Brave,Wikipedia,Mojeek,Ecosia", "RecaptchaLogo.svg"},
                        {"ORVINE_HOME=" + home.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* line : {"DuckDuckGo\t1\t0\tdone\n", "Bing\t1\t0\tdone\tblocked?\n",
                           "Brave\t1\t1\tdone\n", "Wikipedia\t1\t0\tdone\n",
                           "Mojeek\t1\t0\tdone\tblocked?\n", "Ecosia\t1\t0\tdone\tblocked?\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
}

// The comparison with the expectation takes memory in proportion to the two
// lists, not to their product: 30,000 expected URLs against a page of
// 10,000 hits (a table of 1.2 GB) are compared under an address-space limit
// of 600 MB, with the counts of a whole comparison.
TEST(Definitions, ALongExpectationIsComparedInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#else
  TempDir dir;
  WriteFileBytes(dir.File("defs.txt"),
                 "[Long]\nFILE=long\nFORMAT=<li><a href=\"__URL__\">__TITLE__</a>\n");
  std::string page = "<html><body><ul>\n";
  for (int i = 0; i < 10000; ++i)
    page += "<li><a href=\"https://x.example/" + std::to_string(i) + "\">t</a>\n";
  page += "</ul></body></html>\n";
  WriteFileBytes(dir.File("long1.htm"), page);
  // Every hit in its place among two expected URLs the page lacks, and two
  // hits swapped: one of them counts as missing and as extra.
  std::vector<int> order(10000);
  for (int i = 0; i < 10000; ++i) order[i] = i;
  std::swap(order[5000], order[5001]);
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    expected += "https://x.example/" + std::to_string(order[i]) + "\n";
    expected += "https://x.example/gone-" + std::to_string(i) + "a\n";
    expected += "https://x.example/gone-" + std::to_string(i) + "b\n";
  }
  WriteFileBytes(dir.File("long1.expected"), expected);
  ProcessResult r = RunProcess({"/bin/sh", "-c", "ulimit -v 600000 && exec \"$0\" \"$@\"",
                                ORVINE_CLI_PATH, "engines", "test", "--defs", dir.File("defs.txt"),
                                "--min-recall", "0", dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Long\t10000 hits\tno next page\trecall 0.33 (9999/30000)\tprecision 0.99 "
            "(9999/10000)\tok\n");
#endif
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
  EXPECT_EQ(r.out, ShippedOnTheirPages());
}

// Real result pages of every engine, cut down to their markup (scripts,
// styles and inline images removed), with the hits a person checked, in
// page order: every engine finds exactly those, and its next page where the
// page has one. recent holds a page of 2025-2026 per engine (Brave, Yahoo,
// Qwant and Wikipedia have none there); real, real2 and real3 the markups
// before, which the engines' older patterns still read: real2 a second Bing
// page, of the markup with a "b_title" wrapper and target links, real3 the
// older Ecosia markup of 2020.
TEST(Definitions, RealPagesMeetTheirExpectations) {
  struct Dir {
    const char* name;
    std::size_t withPages;
    // The engines whose page shows no next page the definition reads.
    std::vector<std::string> withoutNext;
  };
  const std::vector<Dir> dirs = {
      {"recent", 10, {"Marginalia", "Mwmbl"}},
      {"real", 7, {"Brave", "Ecosia"}},
      {"real2", 1, {}},
      {"real3", 1, {"Ecosia"}},
  };
  for (const Dir& d : dirs) {
    SCOPED_TRACE(d.name);
    const std::string dir = kPages + "/" + d.name;
    ProcessResult r = Cli({"engines", "test", "--defs", kShipped, dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), kShippedEngines.size()) << r.out;
    std::size_t withPages = 0;
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      if (line.find("\tno page ") != std::string::npos) continue;
      ++withPages;
      const std::string name = line.substr(0, line.find('\t'));
      const bool next =
          std::find(d.withoutNext.begin(), d.withoutNext.end(), name) == d.withoutNext.end();
      EXPECT_NE(line.find(next ? "\tnext page\t" : "\tno next page\t"), std::string::npos);
      // recall 1.00 (N/N) and precision 1.00 (N/N), N > 0, and the verdict.
      const std::size_t hits = std::stoul(line.substr(name.size() + 1));
      ASSERT_GT(hits, 0u);
      const std::string all = std::to_string(hits) + "/" + std::to_string(hits);
      EXPECT_NE(line.find("\trecall 1.00 (" + all + ")\tprecision 1.00 (" + all + ")\tok"),
                std::string::npos);
    }
    EXPECT_EQ(withPages, d.withPages) << r.out;
  }
}

// What unwrapping is for: a search replaying DuckDuckGo's page of 2025 and
// a Wiby page that links the same page directly keeps that page once when
// duplicate URLs are removed, and "one hit per server" counts go.dev once,
// not DuckDuckGo's redirect host for all of its hits.
TEST(Definitions, UnwrappedLinksAreDuplicatesOfTheDestination) {
  TempDir home;
  std::filesystem::create_directory(home.path() / "search");
  std::filesystem::copy_file(kPages + "/recent/ddg1.htm", home.path() / "search" / "ddg1.htm");
  WriteFileBytes(home.path() / "search" / "wiby1.htm",
                 "<html><body>\n<blockquote> \n"
                 "<a class=\"tlink\" href=\"https://go.dev/\">The Go Programming Language</a><br>"
                 "<p class=\"url\">https://go.dev/</p><p> Go is an open source language.</p>\n"
                 "</blockquote>\n</body></html>\n");
  const std::string catalogue = home.File("engines.dat");
  ProcessResult built = Cli({"catalogue", "build", kShipped, catalogue, "1"});
  ASSERT_EQ(built.status, 0) << built.err;
  struct Case {
    const char* duplicates;
    std::size_t lines;
  };
  // DuckDuckGo's ten hits on eight servers (go.dev/ and go.dev/learn/, two
  // on geeksforgeeks.org) and Wiby's one, go.dev/ again.
  for (const Case& c : {Case{"0", 11}, Case{"1", 10}, Case{"4", 8}}) {
    SCOPED_TRACE(c.duplicates);
    ProcessResult r = Cli({"search", "--replay", "--catalogue", catalogue, "--engines",
                           "DuckDuckGo,Wiby", "--duplicates", c.duplicates, "golang"},
                          {"ORVINE_HOME=" + home.path().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("duckduckgo.com/l/"), std::string::npos) << r.out;
    EXPECT_EQ(Lines(r.out).size(), c.lines) << r.out;
  }
}

// Pages of today's engines that hold no result: DuckDuckGo's last page,
// whose one block is an "EOF" pseudo-result leading to another engine, and
// its "No more results." page; the empty pages of Ecosia, Yandex and Baidu.
// None gives a hit.
TEST(Definitions, RecentPagesWithoutResultsGiveNoHit) {
  const std::vector<std::pair<const char*, const char*>> pages = {
      {"DuckDuckGo", "ddg-eof.htm"},
      {"DuckDuckGo", "ddg-noresults.htm"},
      {"Ecosia", "ecosia-noresults.htm"},
      {"Yandex", "yandex-noresults.htm"},
      {"Baidu", "baidu-noresults.htm"}};
  for (const auto& [engine, page] : pages) {
    SCOPED_TRACE(page);
    ProcessResult r = Cli({"extract", "--defs", kShipped, "--engine", engine, "--base",
                           "https://search.example/", kPages + "/recent/empty/" + page});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Links of today's pages are the destinations, never an engine's redirect:
// DuckDuckGo's are read out of "duckduckgo.com/l/?uddg=".
TEST(Definitions, RecentLinksAreTheDestinations) {
  for (const char* page : {"ddg1.htm", "ddglite1.htm"}) {
    SCOPED_TRACE(page);
    const std::string engine = std::string(page) == "ddg1.htm" ? "DuckDuckGo" : "DuckDuckGo Lite";
    ProcessResult r = Cli({"extract", "--defs", kShipped, "--engine", engine, "--base",
                           "https://html.duckduckgo.com/html/", kPages + "/recent/" + page});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 11u) << r.out;  // ten hits and the next page
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find("duckduckgo.com/l/"), std::string::npos) << lines[i];
      EXPECT_NE(lines[i].find("\thttps://"), std::string::npos) << lines[i];
    }
  }
  const ProcessResult go = Cli({"extract", "--defs", kShipped, "--engine", "DuckDuckGo", "--base",
                                "https://html.duckduckgo.com/html/", kPages + "/recent/ddg1.htm"});
  EXPECT_EQ(Lines(go.out)[0].substr(
                0, std::string("The Go Programming Language\thttps://go.dev/\t").size()),
            "The Go Programming Language\thttps://go.dev/\t");
}

// The shipped text with one change: what an engine author does by mistake.
std::string ShippedWith(const std::string& from, const std::string& to) {
  std::string text = ReadFileBytes(kShipped);
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A definition broken by an edit fails the check: the exit status is 1, the
// engine's line says how far below its expectation it fell, and --verbose
// names the URLs it lost or gained. The other engines stay ok.
TEST(Definitions, ABrokenDefinitionIsNamedWithItsUrls) {
  TempDir dir;
  const std::string real = kPages + "/real";
  struct Case {
    const char* engine;
    const char* from;  // the edit
    const char* to;
    const char* file;
    const char* verdict;  // the end of the engine's line
    int missing;
    int extra;
  };
  const std::vector<Case> cases = {
      // The item marker mistyped: no hit at all.
      {"Bing", "FORMAT=<li class=\"b_algo", "FORMAT=<li class=\"b-algo", "bing",
       "\trecall 0.00 (0/6)\tprecision 1.00 (0/0)\tbelow expectation", 6, 0},
      // The link looked for behind the heading instead of inside it, in
      // the pattern that reads this page, and CONFINE left out: the pattern
      // runs from one hit into the next.
      {"Yahoo",
       "<h3__B__<a__C__ href=\"__URL__\"__D__>__TITLE__</a></h3>__E__<p__F__>__PREVIEW__</p>\n"
       "REQUIRE=TITLE\nCONFINE=1\n",
       "<h3__B__</h3>__C__ href=\"__URL__\"__D__>__TITLE__</a></h3>__E__<p__F__>__PREVIEW__</p>\n"
       "REQUIRE=TITLE\n",
       "yahoo", "\trecall 0.16 (1/6)\tprecision 1.00 (1/1)\tbelow expectation", 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    WriteFileBytes(dir.File("defs.txt"), ShippedWith(c.from, c.to));
    ProcessResult r = Cli({"engines", "test", "--verbose", "--defs", dir.File("defs.txt"), real});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(std::string(c.engine) + "\t", 0) == 0;
    });
    ASSERT_NE(line, lines.end()) << r.out;
    EXPECT_EQ(line->substr(line->size() - std::string(c.verdict).size()), c.verdict) << *line;
    // The lines below it name what went astray.
    const std::vector<std::string> expected =
        Lines(ReadFileBytes(real + "/" + c.file + "1.expected"));
    int missing = 0;
    int extra = 0;
    for (auto below = line + 1; below != lines.end() && below->rfind("\t", 0) == 0; ++below) {
      if (below->rfind("\tmissing\t", 0) == 0) {
        ++missing;
        const std::string url = below->substr(9);
        EXPECT_NE(std::find(expected.begin(), expected.end(), url), expected.end()) << url;
      } else {
        EXPECT_EQ(below->rfind("\textra\t", 0), 0u) << *below;
        ++extra;
      }
    }
    EXPECT_EQ(missing, c.missing) << r.out;
    EXPECT_EQ(extra, c.extra) << r.out;
    // Every other engine with a page is still ok.
    int ok = 0;
    for (const std::string& l : lines)
      if (l.size() > 3 && l.compare(l.size() - 3, 3, "\tok") == 0) ++ok;
    EXPECT_EQ(ok, 6) << r.out;
  }
}

// Recall and precision follow the page order: a hit found out of its place
// counts as missing where it was expected and extra where it was found. The
// crafted Bing page gives A, B, C in that order.
TEST(Definitions, ExpectationsAreComparedInOrder) {
  const std::string a = "https://docs.example.org/testing/";
  const std::string b = "https://wiki.example.net/Orvine";
  const std::string c = "http://old.example.com/orvine.html";
  const std::string x = "https://not.example.com/";
  struct Case {
    const char* name;
    std::string expected;  // the .expected file
    std::vector<std::string> options;
    std::string line;   // after "Bing\t3 hits\tnext page"
    std::string below;  // the --verbose lines
    int status;
  };
  const std::vector<Case> cases = {
      {"all in order",
       a + "\n" + b + "\r\n\n  " + c + "  \n",
       {},
       "\trecall 1.00 (3/3)\tprecision 1.00 (3/3)\tok\n",
       "",
       0},
      {"two swapped, one never found",
       b + "\n" + a + "\n" + c + "\n" + x + "\n",
       {},
       "\trecall 0.50 (2/4)\tprecision 0.66 (2/3)\tbelow expectation\n",
       "\tmissing\t" + a + "\n\tmissing\t" + x + "\n\textra\t" + a + "\n",
       1},
      {"the same, with a lower bar",
       b + "\n" + a + "\n" + c + "\n" + x + "\n",
       {"--min-recall", "0.5"},
       "\trecall 0.50 (2/4)\tprecision 0.66 (2/3)\tok\n",
       "\tmissing\t" + a + "\n\tmissing\t" + x + "\n\textra\t" + a + "\n",
       0},
      {"fewer expected than found",
       b + "\n",
       {},
       "\trecall 1.00 (1/1)\tprecision 0.33 (1/3)\tok\n",
       "\textra\t" + a + "\n\textra\t" + c + "\n",
       0},
      {"an empty expectation",
       "",
       {},
       "\trecall 1.00 (0/0)\tprecision 0.00 (0/3)\tok\n",
       "\textra\t" + a + "\n\textra\t" + b + "\n\textra\t" + c + "\n",
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    std::filesystem::copy_file(kPages + "/bing1.htm", dir.File("bing1.htm"));
    WriteFileBytes(dir.File("bing1.expected"), k.expected);
    std::vector<std::string> args = {"engines", "test", "--verbose", "--defs", kShipped};
    args.insert(args.end(), k.options.begin(), k.options.end());
    args.push_back(dir.path().string());
    ProcessResult r = Cli(args);
    EXPECT_EQ(r.status, k.status) << r.err;
    const std::string bing = "Bing\t3 hits\tnext page" + k.line + k.below;
    EXPECT_NE(r.out.find(bing), std::string::npos) << r.out;
  }
}

// --write-expected records the hits as they are, and the next run holds
// them against the page: ok with recall 1.
TEST(Definitions, WriteExpectedRecordsTheHits) {
  TempDir dir;
  std::filesystem::copy_file(kPages + "/ddg1.htm", dir.File("ddg1.htm"));
  std::filesystem::copy_file(kPages + "/blocked/brave1.htm", dir.File("brave1.htm"));
  ProcessResult written =
      Cli({"engines", "test", "--write-expected", "--defs", kShipped, dir.path().string()});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(ReadFileBytes(dir.File("ddg1.expected")),
            "https://docs.example.org/testing/\nhttps://wiki.example.net/Orvine\n");
  ProcessResult r = Cli({"engines", "test", "--defs", kShipped, dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find("DuckDuckGo\t2 hits\tnext page\trecall 1.00 (2/2)\tprecision 1.00 (2/2)\tok\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Brave\t1 hit\tno next page\trecall 1.00 (1/1)\tprecision 1.00 (1/1)\tok\n"),
            std::string::npos)
      << r.out;

  // A directory that cannot take the file is an error, after the lines.
  TempDir other;
  std::filesystem::copy_file(kPages + "/ddg1.htm", other.File("ddg1.htm"));
  std::filesystem::create_directory(other.path() / "ddg1.expected");
  ProcessResult failed =
      Cli({"engines", "test", "--write-expected", "--defs", kShipped, other.path().string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("ddg1.expected"), std::string::npos) << failed.err;
}

// A search for a word that holds one of the block-page phrases gets a page
// that repeats the word everywhere; with the query given, those echoes are
// not taken for a block page. A real block page stays one.
TEST(Definitions, TheQuerysOwnWordsAreNoBlockPage) {
  TempDir dir;
  WriteFileBytes(dir.File("wikipedia1.htm"),
                 "<html><head><title>Search results for \"RecaptchaLogo.svg\" - Wikipedia"
                 "</title></head><body><form action=\"/w/index.php\"><input type=\"search\" "
                 "name='search' value='RecaptchaLogo.svg'></form>\n"
                 "<p class=\"mw-search-nonefound\">There were no results matching the query "
                 "RecaptchaLogo.svg.</p><a href=\"/w/index.php?search=RecaptchaLogo.svg&amp;"
                 "fulltext=1&amp;ns6=1\">Search the files</a></body></html>\n");
  std::filesystem::copy_file(kPages + "/blocked/mojeek1.htm", dir.File("mojeek1.htm"));
  struct Case {
    std::vector<std::string> query;
    const char* wikipedia;
    const char* mojeek;
  };
  const std::vector<Case> cases = {
      {{}, "\tblocked?\n", "\tblocked?\n"},
      {{"--query", "RecaptchaLogo.svg"}, "\tno hits\n", "\tblocked?\n"},
      {{"--query", "recaptchalogo.svg files"}, "\tno hits\n", "\tblocked?\n"},
      // Only the query's own words are taken out, not the phrase around them.
      {{"--query", "Recaptcha"}, "\tno hits\n", "\tblocked?\n"},
      {{"--query", "logo"}, "\tblocked?\n", "\tblocked?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.empty() ? "no query" : c.query[1]);
    std::vector<std::string> args = {"engines", "test", "--defs", kShipped};
    args.insert(args.end(), c.query.begin(), c.query.end());
    args.push_back(dir.path().string());
    ProcessResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("Wikipedia\t0 hits\tno next page") + c.wikipedia),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string("Mojeek\t0 hits\tno next page") + c.mojeek), std::string::npos)
        << r.out;
  }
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
      {{"engines", "test", "--min-recall", "1.5", kPages}, "--min-recall expects a number"},
      {{"engines", "test", "--min-recall", "high", kPages}, "'high'"},
      {{"engines", "test", "--query", kPages}, "missing DIR"},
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
