// Draws the main window after a search in which one engine failed, on the
// offscreen platform, and saves the picture (tools/screenshot.sh keeps it as docs/main-window.png).
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QtTest/QtTest>

#include "result_fixture.h"
#include "support/http_test_server.h"
#include "ui/engine_panel.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui_fixture.h"

using namespace orvine;
using test::Child;

// Runs one search in a real TFMain window and saves a grab of it. The checks on hit count and
// engine state come before the grab, so a run with wrong contents fails and saves no picture. The
// loopback server answers for two engines and the third has a host name that cannot resolve, so
// the result needs no outside network.
class ScreenshotTest : public QObject {
  Q_OBJECT
 private slots:
  void MainWindowPicture() {
    test::ProgramHome home;
    // A real search from the window: two engines answer, the third cannot
    // be resolved, and the engine panel says so.
    test::HttpTestServer server;
    server.Route("/", test::Reply(200, "<html>home</html>"));
    // The two pages give 3 + 2 = 5 hits with no address or title in common, so duplicate dropping
    // takes none away and the list must show exactly 5.
    server.Route("/ddg", test::Reply(200, test::ResultPage({
                                              {"https://en.example.org/wiki/Metasearch_engine",
                                               "Meta-search engine - an overview", "An overview."},
                                              {"https://research.example.net/compare",
                                               "Comparing result lists of web search engines", ""},
                                              {"https://help.example.org/operators",
                                               "Search operators explained", ""},
                                          })));
    server.Route(
        "/mojeek",
        test::Reply(
            200, test::ResultPage({
                     {"https://docs.example.com/ranking.html", "How search engines rank pages", ""},
                     {"https://wiby.example/", "A small web directory", ""},
                 })));
    // The row in the engine panel follows this order from 0, so Wiby is row 2. The top-level name
    // "invalid" is reserved and has no hosts, which makes the failure repeatable.
    test::WriteEngines(
        home, {{"DuckDuckGo", server.Url("/"), server.Url("/ddg?q=__QUERY__"), ""},
               {"Mojeek", server.Url("/"), server.Url("/mojeek?q=__QUERY__"), ""},
               {"Wiby", "http://wiby.invalid/", "http://wiby.invalid/search?q=__QUERY__", ""}});
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
    QTest::keyClicks(edit, "metasearch engines");
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(test::WaitForSearchEnd(window));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 5);
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->Text(2, EnginePanel::kStateColumn),
             QString("cannot resolve"));
    // Runs the event loop for a moment so that pending repaints are done before the list is
    // changed and grabbed.
    QTest::qWait(50);
    Child<ResultListView>(window, "LVResult")->SetSelected(1, true);
    Child<ResultListView>(window, "LVResult")->SetFocusedItem(1);
    // Two hits already opened in the browser, the selected one among them.
    Child<ResultListView>(window, "LVResult")->SetImageIndex(1, 1);
    Child<ResultListView>(window, "LVResult")->SetImageIndex(3, 1);
    QImage picture = window.grab().toImage();
    // A grab is measured in device pixels and the window in logical ones, so this holds at a scale
    // factor of 1; at 2 the picture would be twice as wide and the test would fail.
    QCOMPARE(picture.width(), window.width());
    const char* out = std::getenv("ORVINE_SCREENSHOT_OUT");
    // An empty variable counts as unset; the picture then goes to main.png under the test's own
    // home.
    QString path = out && *out ? QString(out) : QString::fromStdString(home.Path("main.png"));
    QVERIFY(picture.save(path));
    // The other pages and the preferences dialog, for a look at them.
    if (const char* extra = std::getenv("ORVINE_SCREENSHOT_EXTRA_DIR")) {
      // Starts at 1, so page 0 gets no file here: with three pages the names are page-1.png and
      // page-2.png.
      for (int page = 1; page < Child<QTabWidget>(window, "PanBox")->count(); ++page) {
        Child<QTabWidget>(window, "PanBox")->setCurrentIndex(page);
        QTest::qWait(20);
        QVERIFY(window.grab().save(QString("%1/page-%2.png").arg(extra).arg(page)));
      }
      // Must exist before PreferencesClick, so that it is in place when the dialog opens. The
      // static_cast is unchecked and relies on that dialog being TFOptions.
      test::DialogAnswerer answer(QDialog::Rejected, [extra](QDialog& d) {
        auto& options = static_cast<TFOptions&>(d);
        options.show();
        QTest::qWait(20);
        for (int page = 0; page < options.OptionPages->count(); ++page) {
          options.OptionPages->setCurrentIndex(page);
          QTest::qWait(20);
          // A failing QVERIFY returns from the lambda, not from the test; the failure is still
          // recorded.
          QVERIFY(options.grab().save(QString("%1/options-%2.png").arg(extra).arg(page)));
        }
      });
      window.PreferencesClick();
    }
    // The search left the project marked as changed. The mark goes before the window does, as no
    // recorder here would answer a save question.
    window.State().projectModified = false;
  }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
