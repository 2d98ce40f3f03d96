#include "core/learn.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/extract.h"
#include "core/markup_tree.h"
#include "core/query.h"
#include "core/result_list.h"

namespace orvine {
namespace {

struct Hit {
  std::string url;
  std::string title;
  std::string description;
};

// Every hit a format reads from a cleaned page, going on behind a place
// where a capture failed, as the search does.
std::vector<Hit> Read(const std::string& format, std::string_view text, const std::string& base,
                      const std::string& required = {}) {
  SearchEngine engine;
  engine.format = format;
  engine.required = required;
  EngineRequest request;
  request.address = base;
  std::vector<Hit> hits;
  std::size_t position = 0;
  while (hits.size() < 500) {
    ResultEntry entry = CreateResultEntry();
    HitAttempt attempt;
    if (ExtractHit(text, position, engine, entry, request, &attempt)) {
      if (!entry.url().empty())
        hits.push_back({std::string(entry.url()), std::string(entry.title()),
                        std::string(entry.description())});
    } else if (attempt.leadAt == std::string_view::npos) {
      break;
    }
  }
  return hits;
}

std::string Record(const std::string& open, const std::string& close, int i,
                   const std::string& site = "https://site") {
  const std::string n = std::to_string(i);
  return open + "<h3><a href=\"" + site + n + ".example/page" + n + "\">Result title " + n +
         "</a></h3><p class=\"s\">The snippet of result number " + n +
         " says something about cats.</p>" + close;
}

std::string Records(const std::string& open, const std::string& close, int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += Record(open, close, i);
  return out;
}

const std::string kNav =
    "<ul class=\"nav\"><li><a href=\"/about\">About</a></li><li><a href=\"/help\">Help</a></li>"
    "<li><a href=\"/prefs\">Settings</a></li><li><a href=\"https://social.example/\">Follow</a>"
    "</li></ul>";

const std::string kBase = "https://search.example/find?q=cats";

struct ShapeCase {
  const char* name;
  std::string page;
  int records;
};

TEST(Learn, FindsTheRecordsOfEveryShapeAndReadsThemBack) {
  const std::vector<ShapeCase> cases = {
      {"list items",
       "<html><body>" + kNav + "<ol id=\"results\">" +
           Records("<li class=\"result\">", "</li>", 6) + "</ol></body></html>",
       6},
      {"divs without a close on the items",
       "<body>" + kNav + "<div id=r>" + Records("<div class='hit'>", "</div>", 5) + "</div>", 5},
      {"table rows",
       "<body>" + kNav + "<table>" + Records("<tr><td class=\"cell\">", "</td></tr>", 7) +
           "</table></body>",
       7},
      {"sections with data marks",
       "<main>" + Records("<section data-kind=\"web\" data-pos=\"x\">", "</section>", 4) +
           "</main>" + kNav,
       4},
      {"classes that number the records",
       "<body>" + kNav + "<ul class=\"results\">" + Record("<li class=\"r1\">", "</li>", 1) +
           Record("<li class=\"r2 extra\">", "</li>", 2) + Record("<li class=\"r3\">", "</li>", 3) +
           Record("<li class=\"r4\">", "</li>", 4) + "</ul></body>",
       4},
      {"three records", "<body>" + Records("<div class=\"r\">", "</div>", 3) + kNav + "</body>", 3},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.page;
    StripTagWhitespace(text);
    LearnOptions options;
    options.base = kBase;
    options.query = "cats";
    const LearnedDefinition learned = LearnDefinition(text, options);
    ASSERT_TRUE(learned.found) << learned.why;
    EXPECT_EQ(static_cast<int>(learned.records.size()), c.records);
    const std::vector<Hit> hits = Read(learned.format, text, kBase);
    ASSERT_EQ(static_cast<int>(hits.size()), c.records) << learned.format;
    for (int i = 0; i < c.records; ++i) {
      const std::string n = std::to_string(i + 1);
      EXPECT_EQ(hits[i].url, "https://site" + n + ".example/page" + n);
      EXPECT_EQ(hits[i].title, "Result title " + n);
      EXPECT_EQ(hits[i].description,
                "The snippet of result number " + n + " says something about cats.")
          << learned.format;
    }
    EXPECT_EQ(CountResultRecords(text, options), c.records);
  }
}

// A number that every record of one page carries in a data-* mark (a rank
// tier, a position) is no mark of the kind: the engine's next page numbers
// its records otherwise, and the section still reads it.
TEST(Learn, ANumberAllRecordsShareIsNoMarkOfTheirKind) {
  const auto page = [](const std::string& rank) {
    std::string text =
        "<body>" + kNav + "<div id=\"results\">" +
        Records("<section data-rank=\"" + rank + "\" class=\"card hit\">", "</section>", 5) +
        "</div></body>";
    StripTagWhitespace(text);
    return text;
  };
  LearnOptions options;
  options.base = kBase;
  options.query = "cats";
  const LearnedDefinition learned = LearnDefinition(page("5"), options);
  ASSERT_TRUE(learned.found) << learned.why;
  EXPECT_EQ(learned.format.find("data-rank"), std::string::npos) << learned.format;
  for (const char* rank : {"5", "1", "12"}) {
    SCOPED_TRACE(rank);
    EXPECT_EQ(Read(learned.format, page(rank), kBase).size(), 5u) << learned.format;
  }
}

TEST(Learn, LeavesAdsAndRelatedSearchesOut) {
  // Ads link out through the engine's click address and related searches
  // link back to the engine: both sit in blocks of their own kind, and the
  // ads come first, so a pattern keyed on the wrong mark would read them.
  std::string ads;
  for (int i = 1; i <= 2; ++i)
    ads +=
        "<li class=\"result ad\"><h3><a href=\"https://search.example/aclk?u=https%3A%2F%2Fshop" +
        std::to_string(i) +
        ".example%2F&amp;id=99\">Buy cats now</a></h3><p class=\"s\">Cheap cats, "
        "the best cats, every cat you ever wanted.</p></li>";
  std::string related = "<div class=\"related\"><h2>Related searches</h2><ul>";
  for (const char* q : {"cat food", "cat toys", "cat beds", "cat trees"})
    related += std::string("<li><a href=\"/find?q=") + q + "\">" + q + " for every cat</a></li>";
  related += "</ul></div>";
  std::string text = "<body>" + kNav + "<ol>" + ads + Records("<li class=\"result\">", "</li>", 5) +
                     "</ol>" + related + "</body>";
  StripTagWhitespace(text);
  LearnOptions options;
  options.base = kBase;
  options.query = "cats";
  const LearnedDefinition learned = LearnDefinition(text, options);
  ASSERT_TRUE(learned.found) << learned.why;
  const std::vector<Hit> hits = Read(learned.format, text, kBase);
  ASSERT_EQ(hits.size(), 5u) << learned.format;
  for (const Hit& hit : hits) EXPECT_EQ(hit.url.find("search.example"), std::string::npos);
}

TEST(Learn, AShownAddressLinkAndAdsOfTheSameClassAreToldApart) {
  // Each result shows its address as a link of its own in front of the
  // title link; ads wear the results' class and differ only in a data mark.
  std::string text = "<body><div>";
  for (int i = 1; i <= 6; ++i) {
    const std::string n = std::to_string(i);
    const bool ad = i == 1 || i == 4;
    const std::string url = (ad ? "https://ads.example/" : "https://site") + n + ".example/p";
    text += std::string("<div data-testid=\"") + (ad ? "adResult" : "webResult") +
            "\" class=\"box\"><a href=\"" + url + "\"><span>site" + n +
            ".example</span><span> \xE2\x80\xBA p</span></a><div><a href=\"" + url +
            "\" class=\"t\">Title " + n + "</a></div><p>Some words about page " + n +
            " here.</p></div>";
  }
  text += "</div></body>";
  LearnOptions options;
  options.base = kBase;
  const LearnedDefinition learned = LearnDefinition(text, options);
  ASSERT_TRUE(learned.found) << learned.why;
  const std::vector<Hit> hits = Read(learned.format, text, kBase);
  ASSERT_EQ(hits.size(), 4u) << learned.format;
  EXPECT_EQ(hits[0].url, "https://site2.example/p");
  EXPECT_EQ(hits[0].title, "Title 2") << learned.format;
  EXPECT_EQ(hits[3].url, "https://site6.example/p");
}

TEST(Learn, AnExpectedAddressChoosesBetweenTwoLikelyGroups) {
  // Two lists of the same weight: the one holding a known hit wins.
  std::string first, second;
  for (int i = 1; i <= 4; ++i) {
    first += Record("<div class=\"a\">", "</div>", i, "https://alpha");
    second += Record("<div class=\"b\">", "</div>", i, "https://beta");
  }
  std::string text = "<body><div>" + first + "</div><div>" + second + "</div></body>";
  LearnOptions options;
  options.base = kBase;
  options.expect = {"https://beta3.example/page3"};
  const LearnedDefinition learned = LearnDefinition(text, options);
  ASSERT_TRUE(learned.found);
  const std::vector<Hit> hits = Read(learned.format, text, kBase);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].url, "https://beta1.example/page1");
}

TEST(Learn, RedirectWrappedLinksAreUnwrappedByTheWayMostOfThemHold) {
  struct WrapCase {
    const char* name;
    std::string link;
    const char* unwrap;
  };
  const std::vector<WrapCase> cases = {
      {"parameter", "/l/?uddg=https%3A%2F%2FsiteN.example%2F&amp;rut=abc", "param uddg"},
      {"path segment",
       "https://r.search.example/_ylt=x/RV=2/RU=https%3a%2f%2fsiteN.example%2f/RK=2", "path RU"},
      // base64url of "https://siteN.example/" behind "a1"
      {"base64", "/ck/a?p=1&amp;u=a1aHR0cHM6Ly9zaXRlTi5leGFtcGxlLw&amp;ntb=1", "base64url u a1"},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "<body><ol>";
    for (int i = 1; i <= 4; ++i) {
      std::string link = c.link;
      link.replace(link.find("siteN") != std::string::npos ? link.find("siteN") + 4 : 0,
                   link.find("siteN") != std::string::npos ? 1 : 0,
                   link.find("siteN") != std::string::npos ? std::to_string(i) : "");
      // Each record's own link (the base64 one names the same site each time).
      link += "&amp;nr=" + std::to_string(i);
      text += "<li class=\"r\"><a href=\"" + link + "\">Result " + std::to_string(i) +
              "</a><p>Text of result " + std::to_string(i) + ", long enough.</p></li>";
    }
    text += "</ol></body>";
    LearnOptions options;
    options.base = kBase;
    const LearnedDefinition learned = LearnDefinition(text, options);
    ASSERT_TRUE(learned.found) << learned.why;
    EXPECT_TRUE(learned.wrappedLinks);
    EXPECT_EQ(learned.unwrap, c.unwrap);
    EXPECT_NE(LearnedSectionText(learned, "X", nullptr).find(std::string("UNWRAP=") + c.unwrap),
              std::string::npos);
  }
}

// Four blocks of one kind, every one linking to the same shop.
std::string ShopItems() {
  std::string items;
  for (int i = 1; i <= 4; ++i)
    items += "<li class=\"shop\"><h3><a href=\"https://shop.example/item" + std::to_string(i) +
             "\">Item " + std::to_string(i) + "</a></h3><p>Buy item " + std::to_string(i) +
             " of our shop today.</p></li>";
  return items;
}

TEST(Learn, PagesWithoutRecordsLearnNothing) {
  const std::vector<std::pair<const char*, std::string>> pages = {
      {"no results",
       "<body>" + kNav + "<div class=\"none\">No results for <b>cats</b>.</div></body>"},
      {"two records are not a list",
       "<body>" + Records("<div class=\"r\">", "</div>", 2) + "</body>"},
      {"a block page",
       "<html><body><h1>Please confirm you are not a robot</h1><form action=\"/captcha\">"
       "<input name=\"c\"><button>Go</button></form><p><a href=\"https://help.example/\">Why "
       "am I seeing this?</a></p></body></html>"},
      {"a box whose links all lead to one other site", "<body><ul>" + ShopItems() + "</ul></body>"},
      {"links without text",
       "<ul>" +
           std::string("<li><a href=\"https://a.example/\"><img src=x></a></li>"
                       "<li><a href=\"https://b.example/\"><img src=x></a></li>"
                       "<li><a href=\"https://c.example/\"><img src=x></a></li>"
                       "<li><a href=\"https://d.example/\"><img src=x></a></li>") +
           "</ul>"},
  };
  for (const auto& [name, page] : pages) {
    SCOPED_TRACE(name);
    LearnOptions options;
    options.base = kBase;
    const LearnedDefinition learned = LearnDefinition(page, options);
    EXPECT_FALSE(learned.found) << learned.format;
    EXPECT_FALSE(learned.why.empty());
    EXPECT_EQ(CountResultRecords(page, options), 0);
  }
}

TEST(Learn, ClassesWithDoubleUnderscoresAndIndentedTagsStayOneLine) {
  // "__" in a class would start a capture, and the line breaks inside a
  // start tag would end the definition's line.
  std::string text = "<body>";
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    text += "<div\n   class=\"card__box\"><a class=\"card__link\" href=\"https://s" + n +
            ".example/\">Card " + n + "</a><span>some text of card " + n + " here</span></div>";
  }
  text += "</body>";
  LearnOptions options;
  options.base = kBase;
  const LearnedDefinition learned = LearnDefinition(text, options);
  ASSERT_TRUE(learned.found) << learned.why;
  EXPECT_EQ(learned.format.find('\n'), std::string::npos);
  const std::vector<Hit> hits = Read(learned.format, text, kBase);
  ASSERT_EQ(hits.size(), 4u) << learned.format;
  EXPECT_EQ(hits[3].title, "Card 4");

  // The title in a heading of its own whose start tag holds "__" too.
  std::string headed = "<body>";
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    headed += "<div data-test=\"hit\"><a href=\"https://s" + n +
              ".example/\"><h2 class=\"x__title___ab1\">Card " + n + "</h2><div>s" + n +
              ".example</div></a><div>some text of card " + n + " here</div></div>";
  }
  headed += "</body>";
  const LearnedDefinition learnedHeaded = LearnDefinition(headed, options);
  ASSERT_TRUE(learnedHeaded.found) << learnedHeaded.why;
  const std::vector<Hit> headedHits = Read(learnedHeaded.format, headed, kBase);
  ASSERT_EQ(headedHits.size(), 4u) << learnedHeaded.format;
  EXPECT_EQ(headedHits[2].title, "Card 3") << learnedHeaded.format;

  // The snippet's paragraph inside containers whose classes hold "__",
  // behind a block whose class starts alike (as Ecosia writes them): the
  // paragraph, which a literal can key on, is the snippet, and every hit
  // keeps its description.
  std::string wrapped = "<body>";
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    wrapped += "<article class=\"hit\"><h2><a href=\"https://s" + n + ".example/\">Card " + n +
               "</a></h2><div class=\"hit__source\"><a href=\"https://s" + n + ".example/\">s" + n +
               ".example</a></div><div class=\"hit__outer\"><div class=\"hit__inner\">"
               "<p class=\"desc\">"
               "some text of card " +
               n + " here, long enough</p></div></div></article>";
  }
  wrapped += "</body>";
  const LearnedDefinition learnedWrapped = LearnDefinition(wrapped, options);
  ASSERT_TRUE(learnedWrapped.found) << learnedWrapped.why;
  const std::vector<Hit> wrappedHits = Read(learnedWrapped.format, wrapped, kBase);
  ASSERT_EQ(wrappedHits.size(), 4u) << learnedWrapped.format;
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(wrappedHits[i].description,
              "some text of card " + std::to_string(i + 1) + " here, long enough")
        << learnedWrapped.format;
}

TEST(Learn, FindsTheNextPageLinkOrForm) {
  const std::string records = Records("<li class=\"result\">", "</li>", 4);
  {
    std::string text = "<body><ol>" + records +
                       "</ol><a class=\"prev\" href=\"/find?q=cats&amp;p=0\">Back</a>"
                       "<a class=\"pager-next\" href=\"/find?q=cats&amp;p=2\">Next</a></body>";
    LearnOptions options;
    options.base = kBase;
    const LearnedDefinition learned = LearnDefinition(text, options);
    ASSERT_TRUE(learned.found);
    ASSERT_EQ(learned.variables.size(), 1u);
    EXPECT_EQ(learned.more, "__NEXT__");
    // The pattern keys on the link's mark, not its words.
    EXPECT_EQ(learned.variables[0].find("Next"), std::string::npos) << learned.variables[0];
    EXPECT_NE(learned.variables[0].find("pager-next"), std::string::npos);
  }
  {
    std::string text = "<body><ol>" + records +
                       "</ol><form action=\"/find\" method=\"post\"><input type=\"submit\" "
                       "value=\"Next\"><input type=\"hidden\" name=\"q\" value=\"cats\">"
                       "<input type=\"hidden\" name=\"s\" value=\"30\"></form></body>";
    LearnOptions options;
    options.base = kBase;
    const LearnedDefinition learned = LearnDefinition(text, options);
    ASSERT_TRUE(learned.found);
    EXPECT_EQ(learned.variables,
              (std::vector<std::string>{"<input type=\"hidden\" name=\"q\" value=\"__Q__\"",
                                        "<input type=\"hidden\" name=\"s\" value=\"__S__\""}));
    EXPECT_EQ(learned.more, "posts://search.example/find?q=__Q__&s=__S__");
    EXPECT_EQ(learned.escapeVariables, 1);
  }
}

TEST(Learn, TheSectionKeepsTheEngineRequestAndReadsBack) {
  std::string text = "<body><ol>" + Records("<li class=\"result\">", "</li>", 4) + "</ol></body>";
  LearnOptions options;
  options.base = kBase;
  const LearnedDefinition learned = LearnDefinition(text, options);
  ASSERT_TRUE(learned.found);
  EngineList shipped(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(shipped,
                         "[Cats]\nURL=https://search.example/\nFILE=cats\n"
                         "ACTION=https://search.example/find?q=__QUERY__\nFORMAT=<old>__URL__\n"
                         "UNWRAP=param u\nSKIPLINK=https://search.example/ad\n"
                         "OPERATORS=\" AND \" \" OR \" \" -\" \"(\" \")\"\n");
  const std::string section = LearnedSectionText(learned, "Cats", shipped[0].get());
  EngineList read(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(read, section);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read[0]->name, "Cats");
  EXPECT_EQ(read[0]->url, shipped[0]->url);
  EXPECT_EQ(read[0]->file, "cats");
  EXPECT_EQ(read[0]->action, shipped[0]->action);
  EXPECT_EQ(read[0]->operators, shipped[0]->operators);
  EXPECT_EQ(read[0]->format, learned.format);
  // The page's links were not wrapped: the engine's redirect and its ads'
  // links are read as before.
  EXPECT_EQ(read[0]->unwraps, shipped[0]->unwraps);
  EXPECT_EQ(read[0]->skipLinks, shipped[0]->skipLinks);
  SearchEngine& engine = *read[0];
  EngineRequest request;
  request.address = kBase;
  std::string wrapped =
      "<body><ol>" +
      Record("<li class=\"result\">", "</li>", 1, "https://search.example/l?u=https%3A%2F%2Fsite") +
      "</ol></body>";
  std::size_t position = 0;
  ResultEntry entry = CreateResultEntry();
  ASSERT_TRUE(ExtractHit(wrapped, position, engine, entry, request));
  EXPECT_EQ(entry.url(), "https://site1.example/page1") << engine.format;
}

TEST(Learn, ASectionReplacesItsNamesakeAndLeavesTheOthers) {
  const std::string defs = "; top\n\n; about A\n[A]\nURL=a\nFORMAT=old\n\n; about B\n[B]\nURL=b\n";
  EXPECT_EQ(ReplaceDefinitionSection(defs, "A", "[A]\nFORMAT=new\n"),
            "; top\n\n[A]\nFORMAT=new\n\n; about B\n[B]\nURL=b\n");
  EXPECT_EQ(ReplaceDefinitionSection(defs, "B", "[B]\nFORMAT=new\n"),
            "; top\n\n; about A\n[A]\nURL=a\nFORMAT=old\n\n[B]\nFORMAT=new\n");
  EXPECT_EQ(ReplaceDefinitionSection(defs, "C", "[C]\nURL=c"), defs + "\n[C]\nURL=c\n");
  EXPECT_EQ(ReplaceDefinitionSection("", "C", "[C]\n"), "[C]\n");
  // An empty section removes it.
  EXPECT_EQ(ReplaceDefinitionSection(defs, "A", ""), "; top\n\n; about B\n[B]\nURL=b\n");
}

std::string ReadData(const std::string& name, const std::string& folder = "learn/") {
  std::ifstream in(std::string(ORVINE_TEST_DATA_DIR) + "/" + folder + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    if (end > from) lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// The hits of the first of formats that finds one on the page, with
// REQUIRE=TITLE as a section of several patterns has it.
std::vector<Hit> ReadFirst(const std::vector<std::string>& formats, std::string_view text,
                           const std::string& base) {
  for (const std::string& format : formats) {
    std::vector<Hit> hits = Read(format, text, base, "TITLE");
    if (!hits.empty()) return hits;
  }
  return {};
}

// hits hold the expected addresses (lines of "address" or
// "address<TAB>title") at recall 0.9, precision 0.95 and, where a title
// is given, exact titles 0.95.
void ExpectReads(const std::vector<Hit>& hits, const std::vector<std::string>& expected,
                 const std::string& format) {
  std::map<std::string, std::string> want;
  std::size_t titled = 0;
  for (const std::string& line : expected) {
    const std::size_t tab = line.find('\t');
    want[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    titled += tab == std::string::npos ? 0 : 1;
  }
  std::size_t found = 0, titles = 0;
  std::string wrong;
  for (const Hit& hit : hits) {
    auto it = want.find(hit.url);
    if (it == want.end()) continue;
    ++found;
    if (!it->second.empty() && VisibleText(hit.title, 0, hit.title.size()) == it->second)
      ++titles;
    else if (!it->second.empty())
      wrong += "\n" + hit.url + ": " + hit.title;
    want.erase(it);
  }
  EXPECT_GE(found * 10, expected.size() * 9) << format;     // recall 0.9
  EXPECT_GE(found * 100, hits.size() * 95) << format;       // precision 0.95
  EXPECT_GE(titles * 100, titled * 95) << format << wrong;  // exact titles 0.95
}

TEST(Learn, ASectionLearntFromOneRealPageReadsAnotherOfTheSameEngine) {
  struct RealCase {
    const char* engine;
    const char* learnBase;
    const char* query;
    const char* readBase;
    // The pages, when another test has them already (below tests/data);
    // else learn/ENGINE-a.htm and learn/ENGINE-b.htm.
    const char* learnPage = nullptr;
    const char* readPage = nullptr;
  };
  const std::vector<RealCase> cases = {
      {"brave", "https://search.brave.com/search?q=tina+daunt", "tina daunt",
       "https://search.brave.com/search?q=testimonies+project&source=desktop"},
      {"ecosia", "https://www.ecosia.org/search?q=8+ft+to+cm", "8 ft to cm",
       "https://www.ecosia.org/search?q=game+changer+classic"},
      {"ddg", "https://html.duckduckgo.com/html/",
       "graphology javascript graph library typescript browser features",
       "https://html.duckduckgo.com/html/"},
      // The title in the link itself, ads in the results' own markup; read
      // on a page that puts the title in a heading inside the link.
      {"qwant", "https://www.qwant.com/?q=sporting+stadium&t=all", "sporting stadium",
       "https://www.qwant.com/?q=anna+sottilotta&t=all"},
      // CSS-module classes of two builds of the engine's pages, a shown
      // path as a link of its own in front of the title link on one.
      {"qwant2022", "https://www.qwant.com/?q=%2BSacred+Age+Odysseria&client=ext-firefox-sb&t=web",
       "+Sacred Age Odysseria",
       "https://www.qwant.com/?q=%2Ftv%2F+horror+movies+chart&client=opensearch&t=web", nullptr,
       "definitions/real/qwant21.htm"},
      // A results' class that question-and-answer boxes wear too, and a
      // result whose title is not in the block most of them have.
      {"bing", "https://www.bing.com/search?q=harukazewakaba0&FORM=HDRSC1", "harukazewakaba0",
       "https://www.bing.com/search?q=Dan+Robitzski", "definitions/real2/bing1.htm"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.engine);
    const std::string name = c.engine;
    LearnOptions options;
    options.base = c.learnBase;
    options.query = c.query;
    auto page = [&](const char* suffix) {
      const char* given = std::string(suffix) == "-a" ? c.learnPage : c.readPage;
      return given != nullptr ? ReadData(given, "") : ReadData(name + suffix + ".htm");
    };
    const LearnedDefinition learned = LearnDefinition(LearningText(page("-a")), options);
    ASSERT_TRUE(learned.found) << learned.why;
    for (const char* suffix : {"-a", "-b"}) {
      SCOPED_TRACE(suffix);
      const std::vector<std::string> expected = Lines(ReadData(name + suffix + ".expected"));
      const std::string base = std::string(suffix) == "-a" ? c.learnBase : c.readBase;
      ExpectReads(Read(learned.format, LearningText(page(suffix)), base), expected, learned.format);
    }
  }
}

// Several pages of one engine in two markups: one FORMAT line for each,
// and every page read by the first that finds a hit on it, as the search
// reads a page; pages of one markup give one line.
TEST(Learn, PagesOfTwoMarkupsGiveAPatternEach) {
  // Real: a site search whose results lost their class within a year;
  // the block inside them that holds the title kept its class, so a
  // pattern keyed on it reads both and one line serves, whichever page
  // comes first.
  {
    const std::string aBase =
        "https://zh.wikipedia.org/w/index.php?title=Special:%E6%90%9C%E7%B4%A2&search=%E6%8B%89%E9%"
        "9B%BB%E5%AD%90%E5%9F%BA";
    const std::string bBase =
        "https://zh.wikipedia.org/w/"
        "index.php?search=prob&title=Special%3A%E6%90%9C%E7%B4%A2&profile=default&fulltext=1";
    const std::string a = LearningText(ReadData("wikimedia-a.htm"));
    const std::string b = LearningText(ReadData("wikipedia1.htm", "definitions/real/"));
    const LearnPage pageA{a, {aBase, "\xE6\x8B\x89\xE9\x9B\xBB\xE5\xAD\x90\xE5\x9F\xBA", {}}};
    const LearnPage pageB{b, {bBase, "prob", {}}};
    for (const auto& pages :
         {std::vector<LearnPage>{pageA, pageB}, std::vector<LearnPage>{pageB, pageA}}) {
      const LearnedDefinition learned = LearnDefinitionFromPages(pages);
      ASSERT_TRUE(learned.found) << learned.why;
      EXPECT_TRUE(learned.alternateFormats.empty()) << learned.alternateFormats.front();
      EXPECT_EQ(learned.patternOfPage, (std::vector<int>{0, 0}));
      EXPECT_FALSE(learned.wrappedLinks);  // the site's own articles
      ExpectReads(Read(learned.format, a, aBase), Lines(ReadData("wikimedia-a.expected")),
                  learned.format);
      ExpectReads(Read(learned.format, b, bBase), Lines(ReadData("wikimedia-b.expected")),
                  learned.format);
    }
  }
  // Real: a search engine whose new markup shows the site inside the title
  // link: a pattern each.
  {
    const std::string aBase =
        "http://au.search.yahoo.com/search?p=Bill+Callahan+(American+football)&ei=UTF-8";
    const std::string bBase =
        "http://search.yahoo.com/search?fr=sbcfp&p=%22castle+heights%22+angeles";
    const std::string cBase =
        "https://search.yahoo.com/search?p=dunwells+army+of+friends&fr=iphone";
    const std::string a = LearningText(ReadData("yahoo-a.htm"));
    const std::string b = LearningText(ReadData("yahoo-b.htm"));
    const LearnedDefinition learned =
        LearnDefinitionFromPages({{a, {aBase, "Bill Callahan (American football)", {}}},
                                  {b, {bBase, "\"castle heights\" angeles", {}}}});
    ASSERT_TRUE(learned.found) << learned.why;
    ASSERT_EQ(learned.alternateFormats.size(), 1u) << learned.format;
    EXPECT_EQ(learned.patternOfPage, (std::vector<int>{0, 1}));
    const std::vector<std::string> formats = {learned.format, learned.alternateFormats.front()};
    ExpectReads(ReadFirst(formats, a, aBase), Lines(ReadData("yahoo-a.expected")), formats[0]);
    ExpectReads(ReadFirst(formats, b, bBase), Lines(ReadData("yahoo-b.expected")), formats[1]);
    const std::string section = LearnedSectionText(learned, "Yahoo", nullptr);
    EXPECT_NE(section.find("FORMAT=" + formats[0] + "\nFORMAT=" + formats[1] + "\n"),
              std::string::npos)
        << section;
    EXPECT_NE(section.find("\nREQUIRE=TITLE\n"), std::string::npos) << section;
  }
  // Crafted: the order matters where one markup's pattern reads the
  // other's pages wrongly.
  auto shown = [](int i) {  // the title link shows the site in front of the title
    const std::string n = std::to_string(i);
    return "<div class=\"r\"><a href=\"https://site" + n +
           ".example/p\"><span class=\"u\">www.site" + n + ".example</span>Title " + n +
           "</a><p>Snippet number " + n + " about cats and more.</p></div>";
  };
  auto plain = [](int i) {
    const std::string n = std::to_string(i);
    return "<div class=\"r\"><a href=\"https://site" + n + ".example/p\">Title " + n +
           "</a><p>Snippet number " + n + " about cats and more.</p></div>";
  };
  auto listed = [](int i) {
    const std::string n = std::to_string(i);
    return "<li class=\"hit\"><h3><a href=\"https://site" + n + ".example/p\">Title " + n +
           "</a></h3><p>Snippet number " + n + " about cats and more.</p></li>";
  };
  auto page = [](const std::function<std::string(int)>& record) {
    std::string text = "<body>" + kNav + "<main>";
    for (int i = 1; i <= 5; ++i) text += record(i);
    text += "</main></body>";
    StripTagWhitespace(text);
    return text;
  };
  struct OrderCase {
    const char* name;
    std::function<std::string(int)> first, second;
    std::size_t formats;
    std::vector<int> patternOfPage;
  };
  const std::vector<OrderCase> cases = {
      {"two markups", plain, listed, 2, {0, 1}},
      {"one markup", plain, plain, 1, {0, 0}},
      {"the second markup's pattern first", plain, shown, 2, {1, 0}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string one = page(c.first), two = page(c.second);
    const LearnedDefinition learned =
        LearnDefinitionFromPages({{one, {kBase, "cats", {}}}, {two, {kBase, "cats", {}}}});
    ASSERT_TRUE(learned.found) << learned.why;
    EXPECT_EQ(1 + learned.alternateFormats.size(), c.formats) << learned.format;
    EXPECT_EQ(learned.patternOfPage, c.patternOfPage) << LearnedSectionText(learned, "X", nullptr);
    std::vector<std::string> formats = {learned.format};
    formats.insert(formats.end(), learned.alternateFormats.begin(), learned.alternateFormats.end());
    for (const std::string* text : {&one, &two}) {
      const std::vector<Hit> hits = ReadFirst(formats, *text, kBase);
      ASSERT_EQ(hits.size(), 5u);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(hits[i].title, "Title " + std::to_string(i + 1));
    }
  }
  // A page without records fails and says which.
  const LearnedDefinition none = LearnDefinitionFromPages(
      {{page(plain), {kBase, "", {}}}, {"<p>nothing</p>", {kBase, "", {}}}});
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.why.rfind("page 2: ", 0), 0u) << none.why;
}

TEST(MarkupTree, ClosesWhatPagesLeaveOpenAndSkipsScripts) {
  const std::string text =
      "<ul><li>one<li>two</ul><script>if (a<b) document.write('<div>')</script>"
      "<p>para<div>block</div><!-- <li> -->";
  const MarkupTree tree = ReadMarkupTree(text);
  std::vector<std::string> tags;
  std::vector<int> depths;
  for (const MarkupElement& e : tree.elements) {
    tags.push_back(e.tag);
    depths.push_back(e.depth);
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"", "ul", "li", "li", "script", "p", "div"}));
  // The second item and the div are siblings of what came before, not children.
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 2, 1, 1, 1}));
  EXPECT_EQ(VisibleText(text, 0, text.size()), "onetwoparablock");
  EXPECT_EQ(VisibleText("<b>A &amp;\n B</b>", 0, 18), "A & B");
}

// What a learnt next-page pattern captures on the page ("" for none).
std::string NextOf(const LearnedDefinition& learned, std::string_view text) {
  if (learned.variables.size() != 1) return {};
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  ParseEngineDefinitions(engines, "[X]\nFORMAT=" + learned.format + "\nVA=" + learned.variables[0] +
                                      "\nMORE=" + learned.more + "\n");
  if (engines.Count() != 1) return {};
  CapturedVariables values;
  ResetVariables(*engines[0], values);
  if (!CaptureVariables(text, *engines[0], values) || values.empty() || !values[0]) return {};
  return *values[0];
}

// A next link without a mark of its own is known by its word and by leading
// to the same search with another page number; any other link with a next
// word gives no next page.
TEST(Learn, AnUnmarkedNextLinkIsKnownByItsWordAndWhereItLeads) {
  const std::string records = Records("<li class=\"result\">", "</li>", 4);
  struct Case {
    const char* name;
    std::string link;  // the pager behind the records
    std::string base;
    std::string next;  // what the learnt pattern captures, "" for no next page
  };
  const std::vector<Case> cases = {
      {"a number added", "<a href=\"/find?q=cats&amp;p=2\">Next</a>", kBase,
       "/find?q=cats&amp;p=2"},
      {"a sign, the number changed, among page numbers",
       "<a href=\"/find?q=cats&amp;p=1\">1</a><b>2</b><a href=\"/find?q=cats&amp;p=3\">3</a>"
       "<a href=\"/find?q=cats&amp;p=3\">›</a>",
       kBase + "&p=2", "/find?q=cats&amp;p=3"},
      {"the page's address without the query", "<a href=\"/find?q=cats&amp;s=11\">Next page</a>",
       "https://search.example/find", "/find?q=cats&amp;s=11"},
      {"another path", "<a href=\"/news?q=cats&amp;p=2\">Next</a>", kBase, ""},
      {"another query", "<a href=\"/find?q=dogs&amp;p=2\">Next</a>", kBase, ""},
      {"no page number", "<a href=\"/find?q=cats&amp;sort=new\">Next</a>", kBase, ""},
      {"another site", "<a href=\"https://other.example/find?q=cats&amp;p=2\">Next</a>", kBase, ""},
      {"another word", "<a href=\"/find?q=cats&amp;p=2\">2</a>", kBase, ""},
  };
  for (const Case& c : cases) {
    const std::string text = "<body><ol>" + records + "</ol><div>" + c.link + "</div></body>";
    LearnOptions options;
    options.base = c.base;
    options.query = "cats";
    const LearnedDefinition learned = LearnDefinition(text, options);
    ASSERT_TRUE(learned.found) << c.name;
    EXPECT_EQ(NextOf(learned, text), c.next) << c.name;
    if (!c.next.empty()) EXPECT_EQ(learned.more, "__NEXT__") << c.name;
    if (c.next.empty()) EXPECT_TRUE(learned.variables.empty()) << c.name;
  }

  // Mojeek's real page: a bare "Next" behind the numbered page links.
  const std::string mojeek = ReadData("mojeek1.htm", "definitions/recent/");
  ASSERT_FALSE(mojeek.empty());
  LearnOptions options;
  options.base = "https://www.mojeek.com/search?q=python+asyncio+vs+threading";
  options.query = "python asyncio vs threading";
  const LearnedDefinition learned = LearnDefinition(mojeek, options);
  ASSERT_TRUE(learned.found) << learned.why;
  EXPECT_EQ(learned.variables, std::vector<std::string>{"<a href=\"__NEXT__\">Next</a>"});
  EXPECT_EQ(learned.more, "__NEXT__");
  EXPECT_EQ(NextOf(learned, mojeek), "/search?q=python+asyncio+vs+threading&amp;s=11");
}

}  // namespace
}  // namespace orvine
