// The window's search runs in the window's own event loop: a timer keeps
// its time while twenty engines answer, Delete works on the hits shown
// while others still come, a close or the window's end in the middle of a
// search ends it cleanly, and the window and orvine-cli give the same hits
// in the same order for the same stored pages.
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QtTest/QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "store/builtin_texts.h"
#include "support/http_test_server.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::HttpTestServer;
using orvine::test::Reply;
using orvine::test::ResultPage;
using orvine::test::TestEngine;
using orvine::test::TestHit;
using test::Child;

namespace {

void StartSearchFor(TFMain& window, const QString& query) {
  QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
  edit->clear();
  QTest::keyClicks(edit, query);
  QTest::keyClick(edit, Qt::Key_Return);
}

std::vector<TestHit> Hits(const std::string& tag, int count) {
  std::vector<TestHit> hits;
  for (int i = 0; i < count; ++i)
    hits.push_back({"http://" + tag + ".example/" + std::to_string(i),
                    tag + " hit " + std::to_string(i), "about " + tag});
  return hits;
}

// A 20 ms timer that counts its ticks while the window searches and keeps
// the longest gap between two of them: a step that held the event loop
// shows as a gap.
struct SearchTicks {
  explicit SearchTicks(const TFMain& window) {
    QObject::connect(&timer, &QTimer::timeout, [this, &window] {
      if (!window.searchBusy) return;
      const qint64 now = clock.elapsed();
      if (last >= 0) longestGap = std::max(longestGap, now - last);
      last = now;
      ++count;
    });
    clock.start();
    timer.start(20);
  }
  QElapsedTimer clock;
  QTimer timer;
  qint64 last = -1;
  qint64 longestGap = 0;
  int count = 0;
};

}  // namespace

class SteppedSearchTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::ProgramHome> home_;
  std::unique_ptr<test::MessageBoxRecorder> anyBox_;
  std::unique_ptr<HttpTestServer> server_;

 private slots:
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    server_ = std::make_unique<HttpTestServer>();
    server_->Route("/", Reply(200, "<html>home</html>"));
    anyBox_ = std::make_unique<test::MessageBoxRecorder>();
    anyBox_->answer = kIdNo;
  }
  void cleanup() {
    anyBox_.reset();
    server_.reset();
    home_.reset();
  }

  // Twenty engines with 300 hits each keep the search busy; a 20 ms timer
  // of the window's loop must keep firing all along. Before, the search ran
  // the loop from inside itself at most every 30 ms of work; now the window
  // runs between two slices of at most 10 ms.
  void ATimerKeepsItsTimeWhileTwentyEnginesAnswer() {
    std::vector<TestEngine> engines;
    for (int i = 0; i < 20; ++i) {
      const std::string tag = "e" + std::to_string(i);
      server_->Route("/" + tag, Reply(200, ResultPage(Hits(tag, 300))));
      engines.push_back({tag, server_->Url("/"), server_->Url("/" + tag + "?q=__QUERY__"), ""});
    }
    test::WriteEngines(*home_, engines);
    TFMain window({});
    window.State().preferences.maxHitsTotal = 32767;
    window.State().preferences.maxHitsPerEngine = 1000;
    Child<QComboBox>(window, "CBDup")->setCurrentIndex(0);  // every hit is kept
    SearchTicks ticks(window);
    const qint64 began = ticks.clock.elapsed();
    StartSearchFor(window, "apple");
    QVERIFY(test::WaitForSearchEnd(window));
    const qint64 lasted = ticks.clock.elapsed() - began;
    ticks.timer.stop();
    QCOMPARE(window.State().currentProject->results.Count(), 6000);
    // A search quicker than a few periods of the timer has little room for
    // its ticks; a longer one must have let them through.
    if (lasted >= 200)
      QVERIFY2(ticks.count >= 2,
               qPrintable(QString("only %1 ticks in %2 ms").arg(ticks.count).arg(lasted)));
    // Generous for a loaded machine; a search that held the loop for its
    // whole length would miss it by far.
    QVERIFY2(ticks.longestGap < 500, qPrintable(QString("a gap of %1 ms").arg(ticks.longestGap)));
  }

  // Delete while the slow engine has yet to answer: the entry goes at once,
  // the search goes on, and the same hit offered again later is still a
  // duplicate (the search's indexes keep what they saw).
  void DeleteDuringASearchRemovesTheEntryAndTheSearchGoesOn() {
    server_->Route("/fast", Reply(200, ResultPage({{"http://one.example/a", "Apple one", "x"},
                                                   {"http://two.example/b", "Apple two", "y"}})));
    server_->Route("/slow", Reply(200, ResultPage({{"http://one.example/a", "Apple one", "x"},
                                                   {"http://three.example/c", "Apple three", ""}}))
                                .DelayedBy(600));
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""},
                        {"Slow", server_->Url("/"), server_->Url("/slow?q=__QUERY__"), ""}});
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Child<QComboBox>(window, "CBDup")->setCurrentIndex(1);  // duplicate addresses go
    StartSearchFor(window, "apple");
    auto* list = Child<ResultListView>(window, "LVResult");
    QVERIFY(QTest::qWaitFor([&] { return list->Count() == 2; }, 10000));
    QVERIFY(window.searchBusy);
    QVERIFY(Child<QAction>(window, "DeleteItem")->isEnabled());
    list->SetFocusedItem(0);
    list->SetSelected(0, true);
    Child<QAction>(window, "DeleteItem")->trigger();
    QCOMPARE(list->Count(), 1);
    QVERIFY(window.searchBusy);
    QVERIFY(test::WaitForSearchEnd(window));
    QCOMPARE(test::ResultTitles(window), (std::vector<std::string>{"Apple two", "Apple three"}));
    QCOMPARE(test::ItemCaptions(window), test::ResultTitles(window));
    window.State().projectModified = false;
  }

  // Closing during a search stops it and closes the window; a window that
  // goes in the middle of a search (its owner deletes it) ends the search's
  // connections with it.
  void AWindowClosedOrGoneDuringASearchEndsIt() {
    server_->Route("/fast", Reply(200, ResultPage(Hits("fast", 3))));
    server_->Route("/slow", test::Silent());
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""},
                        {"Slow", server_->Url("/"), server_->Url("/slow?q=__QUERY__"), ""}});
    {
      TFMain window({});
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      StartSearchFor(window, "apple");
      QVERIFY(QTest::qWaitFor([&] { return server_->WaitForRequests(2, 0); }, 10000));
      QVERIFY(window.searchBusy);
      QElapsedTimer took;
      took.start();
      window.close();
      QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
      QVERIFY(!window.searchBusy);
      QVERIFY(took.elapsed() < 5000);
    }
    {
      auto window = std::make_unique<TFMain>(QStringList{});
      StartSearchFor(*window, "apple");
      QVERIFY(QTest::qWaitFor([&] { return server_->WaitForRequests(4, 0); }, 10000));
      QVERIFY(window->searchBusy);
      window->State().projectModified = false;
      window.reset();
      QTest::qWait(20);  // nothing of the search is left to fire
    }
  }

  // A capture is a search like any other: while its engines' home pages and
  // result pages come slowly, a 20 ms timer of the window keeps firing, and
  // the pages are stored as they came.
  void ATimerKeepsItsTimeWhileACaptureWaitsOnSlowPages() {
    const std::string page = ResultPage(Hits("cap", 5));
    server_->Route("/home", Reply(200, "<html>slow home</html>").DelayedBy(600));
    server_->Route("/c1", Reply(200, page).SplitAt({100, 400}, 300));
    server_->Route("/c2", Reply(200, page).DelayedBy(600));
    test::WriteEngines(*home_,
                       {{"One", server_->Url("/home"), server_->Url("/c1?q=__QUERY__"), "one"},
                        {"Two", server_->Url("/home"), server_->Url("/c2?q=__QUERY__"), "two"}});
    TFMain window({QString::fromStdString(std::string(BuiltInText(TextId::kSwitchCapture)))});
    Child<QComboBox>(window, "CBDup")->setCurrentIndex(0);  // every hit is kept
    SearchTicks ticks(window);
    StartSearchFor(window, "apple");
    QVERIFY(test::WaitForSearchEnd(window));
    ticks.timer.stop();
    QCOMPARE(window.State().currentProject->results.Count(), 10);
    const std::filesystem::path stored = home_->Dir() / "search";
    for (const char* stem : {"one", "two"}) {
      QCOMPARE(test::ReadFileBytes(stored / (std::string(stem) + "0.htm")),
               std::string("<html>slow home</html>"));
      QCOMPARE(test::ReadFileBytes(stored / (std::string(stem) + "1.htm")), page);
    }
    // The two engines one after the other take over two seconds: the timer
    // had plenty of room, and no step waited for one of the 600 ms pauses
    // (generous for a loaded machine).
    QVERIFY2(ticks.count >= 10, qPrintable(QString("only %1 ticks").arg(ticks.count)));
    QVERIFY2(ticks.longestGap < 400, qPrintable(QString("a gap of %1 ms").arg(ticks.longestGap)));
    window.State().projectModified = false;
  }

  // The same stored pages read by the window and by orvine-cli: the same
  // hits, in the same order, with the same positions and engines.
  void TheWindowAndTheTerminalGiveTheSameHitsForTheSamePages() {
    test::WriteEngines(*home_,
                       {{"Alpha", server_->Url("/"), server_->Url("/a?q=__QUERY__"), "al"},
                        {"Beta", server_->Url("/"), server_->Url("/b?q=__QUERY__"), "be"},
                        {"Gamma", server_->Url("/"), server_->Url("/c?q=__QUERY__"), "ga"}});
    std::filesystem::create_directories(home_->Dir() / "search");
    std::vector<TestHit> alpha = Hits("alpha", 4), beta = Hits("beta", 3), gamma = Hits("gamma", 2);
    beta.push_back(alpha[1]);  // a duplicate address for the duplicate test
    gamma.push_back(beta[0]);
    test::WriteFileBytes(home_->Dir() / "search" / "al1.htm", ResultPage(alpha));
    test::WriteFileBytes(home_->Dir() / "search" / "be1.htm", ResultPage(beta));
    test::WriteFileBytes(home_->Dir() / "search" / "ga1.htm", ResultPage(gamma));

    TFMain window({QString::fromStdString(std::string(BuiltInText(TextId::kSwitchReplay)))});
    Child<QComboBox>(window, "CBDup")->setCurrentIndex(1);  // duplicate addresses go
    StartSearchFor(window, "anything");
    QVERIFY(test::WaitForSearchEnd(window));
    // The terminal prints a hit the moment it is accepted, before another
    // engine's duplicate credits it: the engine that delivered it is the
    // first of the window's engines.
    std::vector<std::string> fromWindow;
    for (const auto& entry : window.State().currentProject->results)
      fromWindow.push_back(std::string(entry->title()) + "|" + std::string(entry->url()) + "|" +
                           std::to_string(entry->position + 1) + "|" +
                           std::string(entry->engine().substr(0, entry->engine().find(", "))));
    QCOMPARE(int(fromWindow.size()), 9);

    QProcess cli;
    cli.start(QString(ORVINE_BIN_DIR) + "/orvine-cli",
              {"search", "--replay", "--duplicates", "1", "anything"});
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 0);
    std::vector<std::string> fromTerminal;
    std::istringstream lines(cli.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(lines, line);) {
      // title, address, position, engine, description: tab-separated.
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
      QVERIFY(fields.size() >= 4);
      fromTerminal.push_back(fields[0] + "|" + fields[1] + "|" + fields[2] + "|" + fields[3]);
    }
    for (std::size_t i = 0; i < std::max(fromTerminal.size(), fromWindow.size()); ++i)
      if (i >= fromTerminal.size() || i >= fromWindow.size() || fromTerminal[i] != fromWindow[i])
        qWarning("%zu: window %s, terminal %s", i,
                 i < fromWindow.size() ? fromWindow[i].c_str() : "-",
                 i < fromTerminal.size() ? fromTerminal[i].c_str() : "-");
    QCOMPARE(fromTerminal, fromWindow);
    window.State().projectModified = false;
  }
};

QTEST_MAIN(SteppedSearchTest)
#include "stepped_search_test.moc"
