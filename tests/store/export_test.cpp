/*
 * Checks the three forms in which the results of a project are exported: an HTML page, a plain
 * listing and comma-delimited records. The functions ending in Text return the content as a
 * string, and their namesakes write it to a path. Each form treats the same result differently:
 * HTML escapes markup, the listing decodes the description and joins broken lines, and the
 * comma-delimited form doubles quotes and marks texts that a spreadsheet could take for a formula.
 */
#include "store/export.h"

#include <gtest/gtest.h>

#include "store/builtin_texts.h"
#include "support/temp_dir.h"

namespace orvine::test {
namespace {

constexpr std::string_view kCsvHeader = "\"Title\",\"URL\",\"Pos\",\"Engine\",\"Description\"\r\n";

// position counts from 0 and is narrowed to 16 bits, so callers have to pass numbers that fit.
std::unique_ptr<ResultEntry> Entry(std::string title, std::string url, std::string engine,
                                   int position, std::string description) {
  auto e = std::make_unique<ResultEntry>();
  e->SetTitle(std::move(title));
  e->SetUrl(std::move(url));
  e->SetEngine(std::move(engine));
  e->position = static_cast<int16_t>(position);
  e->SetDescription(std::move(description));
  return e;
}

TEST(Export, EmptyProjectGivesHeaderAndFooterOrNothing) {
  TempDir dir;
  auto p = CreateProject();
  ASSERT_EQ(ExportHtml(dir.File("p.htm"), *p), kDone);
  EXPECT_EQ(ReadFileBytes(dir.File("p.htm")), std::string(BuiltInText(TextId::kHtmlHeader)) +
                                                  std::string(BuiltInText(TextId::kHtmlFooter)));
  // The listing has neither header nor footer, so a project without results gives an empty file
  // and not an error.
  ASSERT_EQ(ExportListing(dir.File("l.txt"), *p), kDone);
  EXPECT_EQ(ReadFileBytes(dir.File("l.txt")), "");
  ASSERT_EQ(ExportCommaDelimited(dir.File("c.txt"), *p), kDone);
  EXPECT_EQ(ReadFileBytes(dir.File("c.txt")), std::string(kCsvHeader));
}

TEST(Export, HtmlPageDeclaresUtf8BeforeAnyText) {
  TempDir dir;
  auto p = CreateProject();
  p->results.Append(
      Entry("Caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve", "http://x.example/", "E", 0, ""));
  ASSERT_EQ(ExportHtml(dir.File("p.htm"), *p), kDone);
  const std::string page = ReadFileBytes(dir.File("p.htm"));
  // A browser reads the titles as the UTF-8 they are only when the page
  // says so before the first text it shows.
  const std::size_t charset =
      page.find("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">");
  ASSERT_NE(charset, std::string::npos);
  // find returns npos, the largest value, for a tag that is missing, so a page without a head
  // fails here.
  EXPECT_LT(page.find("<HEAD>"), charset);
  EXPECT_LT(charset, page.find("<TITLE>"));
  // The title must appear as the same UTF-8 bytes, not turned into entities.
  EXPECT_NE(page.find("Caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve"), std::string::npos);
}

TEST(Export, HtmlSeparatorAndEscaping) {
  std::string_view entry = BuiltInText(TextId::kHtmlEntry);
  struct Case {
    const char* description;
    const char* separator;
  };
  // The separator is a blank only when the description has text and does not bring its own blank.
  // An empty description gets none, so the entry does not end in a stray blank.
  for (const Case& c :
       {Case{" starts with a blank", ""}, Case{"starts with a letter", " "}, Case{"", ""}}) {
    auto p = CreateProject();
    p->results.Append(Entry("T", "http://u/", "E", 0, c.description));
    std::string expected = std::string(BuiltInText(TextId::kHtmlHeader)) +
                           FormatText(entry, {"http://u/", "T", c.separator, c.description}) +
                           "<P>\n" + std::string(BuiltInText(TextId::kHtmlFooter));
    EXPECT_EQ(ExportHtmlText(*p), expected) << c.description;
  }

  auto p = CreateProject();
  // The address sits inside a quoted HREF, so its quote has to be escaped too, or it would end the
  // attribute and the rest would be read as markup.
  p->results.Append(Entry("A <b>&</b>", "http://x/\"><script>", "E", 0, "1 > 0 & \"q\""));
  std::string html = ExportHtmlText(*p);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("http://x/&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_NE(html.find("A &lt;b&gt;&amp;&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find("1 &gt; 0 &amp; &quot;q&quot;"), std::string::npos);
}

TEST(Export, ListingDecodesAndTrimsTheDescriptionOnly) {
  auto p = CreateProject();
  // Decoding has to come before trimming: &#32; turns into a blank, which would stay at the end if
  // the text had been trimmed first. The title keeps its &amp; as it stands.
  p->results.Append(Entry("Fish &amp; chips", "http://f/", "E", 0, "  cod &amp; hake&#32; "));
  EXPECT_EQ(ExportListingText(*p), FormatText(BuiltInText(TextId::kListingEntry),
                                              {"Fish &amp; chips", "http://f/", "cod & hake"}));
}

TEST(Export, CommaDelimitedFields) {
  auto p = CreateProject();
  // The description is decoded before its quotes are doubled, otherwise the quotes made from
  // &quot; would end the field early. Unlike in the listing, its trailing blank stays.
  p->results.Append(Entry("Say \"hi\"", "http://q/?a=\"b\"", "Eng \"X\"", 0, "&quot;d&quot; "));
  p->results.Append(Entry("t", "u", "e", 41, ""));
  // RFC 4180: '"' doubled in every field, CR LF after each record, the
  // position counted from 1 as the list shows it.
  EXPECT_EQ(
      ExportCommaDelimitedText(*p),
      std::string(kCsvHeader) +
          "\"Say \"\"hi\"\"\",\"http://q/?a=\"\"b\"\"\",\"1\",\"Eng \"\"X\"\"\",\"\"\"d\"\" \"\r\n"
          "\"t\",\"u\",\"42\",\"e\",\"\"\r\n");
}

// A project as a hostile page leaves it: a formula for a spreadsheet, a link
// that runs script, a title that breaks the listing's lines.
TEST(Export, HostileResultsStayText) {
  auto p = CreateProject();
  p->results.Append(Entry("=cmd|' /C calc'!A0", "javascript:alert(document.cookie)", "E", 0,
                          "+1 line one\r\nline two"));
  p->results.Append(Entry("Two\nlines", "data:text/html,<script>x</script>", "-E", 1, "@SUM(A1)"));
  // This description starts with an ampersand and becomes a leading carriage return only when
  // decoded, so the comma-delimited form has to look at the decoded text. HTML does not decode it
  // and escapes the ampersand.
  p->results.Append(Entry("\tTab", "http://ok.example/", "E", 2, "&#13;CR first"));

  const std::string html = ExportHtmlText(*p);
  // Such an address may still be shown as text, but not as a link. The unlinked entry takes the
  // title before the address, the other way round from the linked one.
  EXPECT_EQ(html.find("HREF=\"javascript:"), std::string::npos);
  EXPECT_EQ(html.find("HREF=\"data:"), std::string::npos);
  EXPECT_NE(html.find(FormatText(BuiltInText(TextId::kHtmlEntryUnlinked),
                                 {"=cmd|' /C calc'!A0", "javascript:alert(document.cookie)", " ",
                                  "+1 line one\r\nline two"})),
            std::string::npos)
      << html;
  EXPECT_NE(html.find(FormatText(BuiltInText(TextId::kHtmlEntry),
                                 {"http://ok.example/", "\tTab", " ", "&amp;#13;CR first"})),
            std::string::npos);

  // A field that begins with =, +, -, @, a tab or a carriage return gets an apostrophe in front,
  // the engine name included. Line breaks inside a field stay, since the quotes around it hold it
  // together.
  EXPECT_EQ(
      ExportCommaDelimitedText(*p),
      std::string(kCsvHeader) +
          "\"'=cmd|' /C calc'!A0\",\"javascript:alert(document.cookie)\",\"1\",\"E\","
          "\"'+1 line one\r\nline two\"\r\n"
          "\"Two\nlines\",\"data:text/html,<script>x</script>\",\"2\",\"'-E\",\"'@SUM(A1)\"\r\n"
          "\"'\tTab\",\"http://ok.example/\",\"3\",\"E\",\"'\rCR first\"\r\n");

  // An entry relies on its line breaks, so those inside a text become blanks, with CR LF giving a
  // single one. The carriage return at the front of the last description is trimmed away, while
  // the tab before the title stays.
  std::string_view listing = BuiltInText(TextId::kListingEntry);
  EXPECT_EQ(
      ExportListingText(*p),
      FormatText(listing, {"=cmd|' /C calc'!A0", "javascript:alert(document.cookie)",
                           "+1 line one line two"}) +
          FormatText(listing, {"Two lines", "data:text/html,<script>x</script>", "@SUM(A1)"}) +
          FormatText(listing, {"\tTab", "http://ok.example/", "CR first"}));
}

TEST(Export, TextFormsShareTheFileAndTheLastOneWins) {
  TempDir dir;
  auto p = CreateProject();
  p->results.Append(Entry("t", "u", "e", 0, "d"));
  std::string path = ReplaceExtension(dir.File("proj.orv"), ".txt");
  ASSERT_EQ(ExportListing(path, *p), kDone);
  ASSERT_EQ(ExportCommaDelimited(path, *p), kDone);
  EXPECT_EQ(ReadFileBytes(path), ExportCommaDelimitedText(*p));
  EXPECT_EQ(ExportHtml(dir.File("missing/dir/p.htm"), *p), kFailed);
}

TEST(Export, ReplaceExtensionAndQuotes) {
  struct Case {
    const char* path;
    const char* out;
  };
  // Only a dot in the last part of the path starts an extension, and not when it is the first
  // character there: the dot in a.d stays, and .hidden is a whole name. With several dots, just
  // the text from the last one is replaced.
  for (const Case& c : {Case{"/a/b/proj.orv", "/a/b/proj.htm"}, Case{"proj", "proj.htm"},
                        Case{"/a.d/proj", "/a.d/proj.htm"}, Case{"/a/x.tar.orv", "/a/x.tar.htm"},
                        Case{"/a/.hidden", "/a/.hidden.htm"}, Case{"dir/", "dir/.htm"}})
    EXPECT_EQ(ReplaceExtension(c.path, ".htm"), c.out) << c.path;
  // The limit of 3 counts characters of the text, so the second quote falls outside it.
  EXPECT_EQ(QuotesToApostrophes("a\"b\"c", 3), "a'b");
}

}  // namespace
}  // namespace orvine::test
