// What the window shows of real result pages: titles, addresses and
// descriptions with character references decoded, and a page in GBK shown in
// its own characters, searched from the window against a loopback server.
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QtTest>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "ui/description_window.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::HttpTestServer;
using orvine::test::Reply;
using test::Child;

namespace {

// Sends real key events, so the query takes the path of a user's typing. A failed QVERIFY returns
// from this helper alone; the calling test runs on with the failure recorded.
void TypeQueryAndPressEnter(TFMain& window, const QString& query) {
  QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
  edit->clear();
  QTest::keyClicks(edit, query);
  QTest::keyClick(edit, Qt::Key_Return);
  QVERIFY(test::WaitForSearchEnd(window));
}

// Decodes UTF-8, with the length taken from the string so that a zero byte would not cut the text
// short.
QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

class PageTextTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::ProgramHome> home_;
  std::unique_ptr<HttpTestServer> server_;

 private slots:
  // Runs before each test, so the engine is in the catalogue before the test constructs its
  // window. The request template points at /find, which each test routes itself.
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    server_ = std::make_unique<HttpTestServer>();
    server_->Route("/", Reply(200, "<html>home</html>"));
    test::WriteEngines(*home_,
                       {{"Web", server_->Url("/"), server_->Url("/find?q=__QUERY__"), "web"}});
  }
  void cleanup() {
    server_.reset();
    home_.reset();
  }

  void ReferencesAreShownAsTheirCharacters() {
    // Between them the items hold decimal, hexadecimal and named references. In the third, AT&T
    // and &unknown; name no character and must come through unchanged.
    server_->Route(
        "/find",
        Reply(200,
              "<html><head><meta charset=\"utf-8\"></head><body><ul>\n"
              "<li><a href=\"/r?a=1&amp;b=2\">Apple&#39;s T2 chip</a>"
              "How the T2 chip&#x27;s &ldquo;secure enclave&rdquo; works</li>\n"
              "<li><a href=\"/wiki/Caf&#233;:Paris\">Caf&eacute; &amp; bar</a>"
              "&Eacute;t&eacute; &ndash; menu&hellip;</li>\n"
              "<li><a href=\"https://ar.example/&#1580;\">&#1575;&#1604;&#1593;&#1585;&#1576;"
              "&#1610;&#1577;</a>&#1580;&#1605;&#1604;&#1577; AT&T &unknown;</li>\n"
              "</ul></body></html>\n",
              {"Content-Type: text/html"}));
    TFMain window({});
    TypeQueryAndPressEnter(window, "apple");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    // The first two links are relative and must be shown resolved: the first becomes this base
    // followed by /r?a=1&b=2. The third is absolute and keeps its own host, with reference 1580
    // shown as U+062C.
    const std::string base = server_->Url("");
    const std::vector<std::vector<std::string>> expected = {
        {"Apple's T2 chip", base + "/r?a=1&b=2",
         "How the T2 chip's \u201csecure enclave\u201d works"},
        {"Caf\u00e9 & bar", base + "/wiki/Caf\u00e9:Paris", "\u00c9t\u00e9 \u2013 menu\u2026"},
        {"\u0627\u0644\u0639\u0631\u0628\u064a\u0629", "https://ar.example/\u062c",
         "\u062c\u0645\u0644\u0629 AT&T &unknown;"},
    };
    TFDesc* desc = window.descriptionWindow.get();
    QVERIFY(desc != nullptr);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(i, 0), Q(expected[i][0]));
      QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(i, 1), Q(expected[i][1]));
      // The description window follows the focused row, so the focus moves before its text is
      // read.
      Child<ResultListView>(window, "LVResult")->SetFocusedItem(i);
      QCOMPARE(desc->Text(), Q(expected[i][2]));
    }
  }

  void GbkPageIsShownInItsOwnCharacters() {
    const std::filesystem::path data = std::filesystem::path(ORVINE_TEST_DATA_DIR) / "encoding";
    // The bytes are served as stored and the header names their charset, so the texts match only
    // if the program converts them from GBK.
    server_->Route("/find", Reply(200, test::ReadFileBytes(data / "wiki_zh_gbk.htm"),
                                  {"Content-Type: text/html; charset=GBK"}));
    std::vector<std::vector<std::string>> expected;
    std::istringstream lines(test::ReadFileBytes(data / "wiki_zh_gbk.txt"));
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream in(line);
      // A line of title, tab and description gives two fields. getline yields no empty field after
      // a final tab, so each line needs a description for expected[i][1] to exist below.
      for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
      expected.push_back(fields);
    }
    TFMain window({});
    TypeQueryAndPressEnter(window, "prob");
    // A mismatch ends the test here, which keeps i within expected in the loop below.
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), static_cast<int>(expected.size()));
    TFDesc* desc = window.descriptionWindow.get();
    for (int i = 0; i < Child<ResultListView>(window, "LVResult")->Count(); ++i) {
      QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(i, 0), Q(expected[i][0]));
      Child<ResultListView>(window, "LVResult")->SetFocusedItem(i);
      QCOMPARE(desc->Text(), Q(expected[i][1]));
    }
  }
};

QTEST_MAIN(PageTextTest)
#include "page_text_test.moc"
