// Real result pages, cut down to a few of their hits (tests/data/page_text):
// what `orvine-cli extract` prints with the shipped definitions is the text
// a browser shows (checked by people), and no link keeps a character
// reference ("&amp;" in a link is a "&", "&#39;" an apostrophe).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

const std::string kShipped = std::string(ORVINE_SOURCE_DIR) + "/data/engines.txt";
const std::string kPages = std::string(ORVINE_TEST_DATA_DIR) + "/page_text/";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

struct PageCase {
  const char* file;
  const char* engine;
  const char* base;
};

TEST(PageTextCli, RealPagesReadAsABrowserShowsThem) {
  const std::regex reference("&(#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);");
  for (const PageCase& c : {
           // Titles with &#39; and links with &amp; and &#39;.
           PageCase{"brave_otto", "Brave",
                    "https://search.brave.com/search?q=fastest+otto+guide&source=desktop"},
           // &#233; in a title.
           PageCase{"bing_heron", "Bing",
                    "https://www.bing.com/search?q=great+blue+heron+sound&FORM=QSRE1"},
           // A link with &amp; between its parameters.
           PageCase{"brave_masi", "Brave",
                    "https://search.brave.com/search?q=masi+uno+riser+chain+cover"},
       }) {
    SCOPED_TRACE(c.file);
    ProcessResult r = RunProcess({ORVINE_CLI_PATH, "extract", "--defs", kShipped, "--engine",
                                  c.engine, "--base", c.base, kPages + c.file + ".htm"},
                                 "", {});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> hits;
    for (const std::string& line : Lines(r.out)) {
      if (line.rfind("next\t", 0) == 0) continue;
      const std::vector<std::string> f = Fields(line);
      ASSERT_EQ(f.size(), 3u) << line;
      EXPECT_FALSE(std::regex_search(f[1], reference)) << f[1];
      EXPECT_FALSE(std::regex_search(f[0], reference)) << f[0];
      hits.push_back(f[0] + "\t" + f[1]);
    }
    EXPECT_EQ(hits, Lines(ReadFileBytes(kPages + c.file + ".expected")));
  }
}

}  // namespace
}  // namespace orvine::test
