// Draws the main window with a few results on the offscreen platform and
// saves the picture (tools/screenshot.sh keeps it as docs/main-window.png).
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QtTest/QtTest>

#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui_fixture.h"

using namespace orvine;

class ScreenshotTest : public QObject {
  Q_OBJECT
 private slots:
  void MainWindowPicture() {
    test::ProgramHome home;
    home.WriteCatalogue({"DuckDuckGo", "Mojeek", "Wiby"});
    TFMain window({});
    struct Hit {
      const char* title;
      const char* url;
      const char* engine;
      int pos;
    };
    const Hit hits[] = {
        {"Meta-search engine - an overview", "https://en.example.org/wiki/Metasearch_engine",
         "DuckDuckGo", 0},
        {"How search engines rank pages", "https://docs.example.com/ranking.html", "Mojeek", 0},
        {"Comparing result lists of web search engines", "https://research.example.net/compare",
         "DuckDuckGo", 1},
        {"A small web directory", "https://wiby.example/", "Wiby", 0},
        {"Search operators explained", "https://help.example.org/operators", "Mojeek", 1},
    };
    for (const Hit& h : hits) {
      auto e = CopyResultEntry(CreateResultEntry());
      e->title = h.title;
      e->url = h.url;
      e->engine = h.engine;
      e->position = static_cast<int16_t>(h.pos);
      window.State().currentProject->results.Append(std::move(e));
    }
    window.FillResultView();
    window.EnableResultCommands();
    window.CBQuery->setEditText("metasearch engines");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    window.LVResult->SetSelected(1, true);
    window.LVResult->SetFocusedItem(1);
    // Two hits already opened in the browser, the selected one among them.
    window.LVResult->SetImageIndex(1, 1);
    window.LVResult->SetImageIndex(3, 1);
    QImage picture = window.grab().toImage();
    QCOMPARE(picture.width(), window.width());
    const char* out = std::getenv("ORVINE_SCREENSHOT_OUT");
    QString path = out && *out ? QString(out) : QString::fromStdString(home.Path("main.png"));
    QVERIFY(picture.save(path));
    // The other pages and the preferences dialog, for a look at them.
    if (const char* extra = std::getenv("ORVINE_SCREENSHOT_EXTRA_DIR")) {
      for (int page = 1; page < window.PanBox->count(); ++page) {
        window.PanBox->setCurrentIndex(page);
        QTest::qWait(20);
        QVERIFY(window.grab().save(QString("%1/page-%2.png").arg(extra).arg(page)));
      }
      test::DialogAnswerer answer(QDialog::Rejected, [extra](QDialog& d) {
        auto& options = static_cast<TFOptions&>(d);
        options.show();
        QTest::qWait(20);
        for (int page = 0; page < options.PageControl1->count(); ++page) {
          options.PageControl1->setCurrentIndex(page);
          QTest::qWait(20);
          QVERIFY(options.grab().save(QString("%1/options-%2.png").arg(extra).arg(page)));
        }
      });
      window.Options1Click();
    }
    window.State().projectModified = false;
  }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
