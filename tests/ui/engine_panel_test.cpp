// What the window says about a search: the engine panel's rows while the
// search runs and after it, against loopback engines that answer 404, cannot
// be resolved, send a block page or good hits; the status bar's summary
// line; a search with no engine enabled; the panel's switch in the Options
// menu.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QtTest>

#include <filesystem>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "store/builtin_texts.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/engine_panel.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::HttpTestServer;
using orvine::test::Reply;
using orvine::test::ResultPage;
using test::Child;

namespace {

// Served by /good. Expected counts follow from these two hits: 2 in the Hits column, three results
// together with the one from /slow, and a total limit of 2 that Good reaches alone.
const std::vector<test::TestHit> kHits = {
    {"http://one.example/a", "Apple one", "first"},
    {"http://two.example/b", "Apple two", "second"},
};

// Sent with status 200 like a page of results, so the status cannot tell that the engine is
// blocking; the content has to.
const char kBlockPage[] =
    "<html><body><h1>Sorry</h1><p>Our systems have detected unusual traffic from your "
    "computer network. Please solve the CAPTCHA below to show you are not a robot.</p>"
    "</body></html>";

// Types the query, starts the search with Return and waits until it has ended, so callers can read
// the panel at once. A failed QVERIFY returns from this helper only: the test is marked as failed
// but goes on.
void SearchFor(TFMain& window, const QString& query) {
  QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
  edit->clear();
  QTest::keyClicks(edit, query);
  QTest::keyClick(edit, Qt::Key_Return);
  QVERIFY(test::WaitForSearchEnd(window));
}

// One panel row in the order name, state, pages, hits, so that a whole row compares with a list
// such as Good, done, 1, 2.
QStringList Row(TFMain& window, int row) {
  QStringList out;
  for (int c = 0; c < 4; ++c) out << Child<EnginePanel>(window, "EnginePanel")->Text(row, c);
  return out;
}

// Makes an account without a search. The pages follow from the hits, one if there are some and
// none for 0. Marks such as blocked, inFlight or started keep their defaults, and a test sets
// those it needs.
EngineAccount Account(const char* name, EngineEnding ending, int hits,
                      NetFailure failure = NetFailure::kNone, int status = 0) {
  EngineAccount a;
  a.name = name;
  a.ending = ending;
  a.hits = hits;
  a.pages = hits > 0 ? 1 : 0;
  a.failure = failure;
  a.status = status;
  return a;
}

}  // namespace

// Each test gets a new home folder and a new loopback server from init. The tests that search
// write engines pointing at the server's routes and only then build a window of their own.
// SummaryLines and StatesThatSayWhatHappened need neither: they pass hand-made accounts to the
// functions that make the texts of the panel and the status bar.
class EnginePanelTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    server_ = std::make_unique<HttpTestServer>();
    server_->Route("/", Reply(200, "<html>home</html>"));
    server_->Route("/good", Reply(200, ResultPage(kHits)));
    // The delay of 400 ms keeps this engine at work for about 20 ticks of the 20 ms timer in the
    // first test, which has to see it there.
    server_->Route(
        "/slow",
        Reply(200, ResultPage({{"http://three.example/c", "Apple three", ""}})).DelayedBy(400));
    server_->Route("/missing", Reply(404, "<html>not here</html>"));
    server_->Route("/blocked", Reply(200, kBlockPage));
  }
  void cleanup() {
    server_.reset();
    home_.reset();
  }

  // One search over five engines: good hits, status 404, a host that does not resolve, a block
  // page and a slow answer. The .invalid domain is reserved, so Nowhere fails without a real host
  // being involved.
  void RowsAndEndingsOfAFailingAndAGoodEngine() {
    test::WriteEngines(*home_,
                       {{"Good", server_->Url("/"), server_->Url("/good?q=__QUERY__"), ""},
                        {"Missing", server_->Url("/"), server_->Url("/missing?q=__QUERY__"), ""},
                        {"Nowhere", "http://no-such-engine.invalid/",
                         "http://no-such-engine.invalid/search?q=__QUERY__", ""},
                        {"Blocked", server_->Url("/"), server_->Url("/blocked?q=__QUERY__"), ""},
                        {"Slow", server_->Url("/"), server_->Url("/slow?q=__QUERY__"), ""}});
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // While the search runs: the slow engine is at work, and the status bar
    // counts what is at work, done and failed.
    QStringList slowWhileRunning;
    QString statusWhileRunning;
    QTimer watch;
    // Runs from the event loop while SearchFor waits. It passes over ticks before the five rows
    // are there, and keeps the last row 4 and status line seen while that engine was at work. If
    // the row is still empty afterwards, no tick caught it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!window.searchBusy || Child<EnginePanel>(window, "EnginePanel")->RowCount() != 5) return;
      const QString state =
          Child<EnginePanel>(window, "EnginePanel")->Text(4, EnginePanel::kStateColumn);
      if (state == "connecting" || state == "waiting for answer" || state.startsWith("page")) {
        slowWhileRunning = Row(window, 4);
        statusWhileRunning = window.StatusText();
      }
    });
    watch.start(20);
    SearchFor(window, "apple");
    watch.stop();

    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 5);
    QCOMPARE(Row(window, 0), (QStringList{"Good", "done", "1", "2"}));
    // The refused answer counts no page, so Missing shows 0 pages. The block page was read and
    // counts as 1, although it gave no hit.
    QCOMPARE(Row(window, 1), (QStringList{"Missing", "status 404", "0", "0"}));
    QCOMPARE(Row(window, 2), (QStringList{"Nowhere", "cannot resolve", "0", "0"}));
    QCOMPARE(Row(window, 3), (QStringList{"Blocked", "blocked?", "1", "0"}));
    QCOMPARE(Row(window, 4), (QStringList{"Slow", "done", "1", "1"}));
    QVERIFY2(!slowWhileRunning.isEmpty(), "the slow engine was never seen at work");
    QVERIFY(statusWhileRunning.startsWith("Searching: "));
    QVERIFY(statusWhileRunning.contains("at work"));
    // Good and Slow are the 2 with hits, and the other three are grouped by their state, so the
    // numbers add up to five. The list below holds 2 + 1 = 3 results.
    QCOMPARE(window.StatusText(),
             QString("5 engines: 2 with hits, 1 status 404, 1 cannot resolve, 1 blocked?"));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    QCOMPARE(Child<QLabel>(window, "LBNEntries")->text(),
             QString::fromStdString(FormatText(BuiltInText(TextId::kEntryCountFormat), {"3"})));

    // The rows stay until the next search, which starts them afresh.
    window.State().projectModified = false;
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 5);
    // Leaves only Good enabled, so the next search must build the panel anew with 1 row instead of
    // adding to the 5.
    for (const auto& engine : window.State().engineCatalogue)
      engine->enabled = engine->name == "Good" ? 1 : 0;
    SearchFor(window, "apple");
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 1);
    QCOMPARE(window.StatusText(), QString("1 engine: 1 with hits"));
    window.State().projectModified = false;
  }

  void EveryEngineFailingIsSaidInPlainWords() {
    test::WriteEngines(*home_,
                       {{"Nowhere", "http://no-such-engine.invalid/",
                         "http://no-such-engine.invalid/search?q=__QUERY__", ""},
                        {"Missing", server_->Url("/"), server_->Url("/missing?q=__QUERY__"), ""}});
    TFMain window({});
    SearchFor(window, "apple");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 0);
    QVERIFY2(window.StatusText().startsWith("Every engine failed (1 cannot resolve, 1 status 404)"),
             qPrintable(window.StatusText()));
  }

  void SummaryLines() {
    struct Case {
      std::vector<EngineAccount> accounts;
      const char* line;
    };
    // Ended normally and without hits, yet the mark decides: the account counts as blocked and
    // failed, not as "without hits". The next account works the same way with markupChanged.
    auto blocked = Account("B", EngineEnding::kDone, 0);
    blocked.blocked = true;
    auto changed = Account("M", EngineEnding::kNoNextPage, 0);
    changed.markupChanged = true;
    // An engine with hits counts under "with hits" whatever its ending, so A to D with 5, 3, 100
    // and 7 hits make 4. "Every engine failed" needs each account to have failed; an engine that
    // merely found nothing or was stopped prevents it. The network advice comes when the failures
    // are of reaching the engines, while a status 503 with a block page ends in "so there are no
    // results".
    const Case cases[] = {
        // A page that shows results the definition cannot read is no
        // "without hits": it fails, and says why.
        {{Account("A", EngineEnding::kDone, 5), changed, Account("C", EngineEnding::kDone, 0)},
         "3 engines: 1 with hits, 1 markup changed?, 1 without hits"},
        {{changed, blocked},
         "Every engine failed (1 markup changed?, 1 blocked?), so there are no results."},
        {{Account("A", EngineEnding::kDone, 5), Account("B", EngineEnding::kNoNextPage, 3),
          Account("C", EngineEnding::kLimit, 100), Account("D", EngineEnding::kDone, 7),
          Account("E", EngineEnding::kNetFailure, 0, NetFailure::kCannotResolve), blocked},
         "6 engines: 4 with hits, 1 cannot resolve, 1 blocked?"},
        {{Account("A", EngineEnding::kDone, 0), Account("B", EngineEnding::kStopped, 0)},
         "2 engines: 1 without hits, 1 stopped"},
        // An engine that found hits counts as such, however it ended.
        {{Account("A", EngineEnding::kNetFailure, 4, NetFailure::kTimedOut)},
         "1 engine: 1 with hits"},
        {{Account("A", EngineEnding::kNetFailure, 0, NetFailure::kCannotResolve),
          Account("B", EngineEnding::kNetFailure, 0, NetFailure::kCannotResolve),
          Account("C", EngineEnding::kNetFailure, 0, NetFailure::kTimedOut)},
         "Every engine failed (2 cannot resolve, 1 timed out): none could be reached. Check the "
         "network connection, or the proxy in Preferences."},
        {{Account("A", EngineEnding::kStatus, 0, NetFailure::kNone, 503), blocked},
         "Every engine failed (1 status 503, 1 blocked?), so there are no results."},
        {{}, "No engine took part in the search."},
    };
    for (const Case& c : cases)
      QCOMPARE(QString::fromStdString(SearchSummaryText(c.accounts)), QString(c.line));
    QCOMPARE(QString::fromStdString(EngineRowOf(changed, false).state), QString("markup changed?"));
    QVERIFY(EngineRowOf(changed, false).failed);
    // While it runs.
    auto atWork = Account("C", EngineEnding::kStopped, 0);
    // This mark makes the account count as at work, although its ending already reads kStopped.
    atWork.inFlight = true;
    std::vector<EngineAccount> running = {
        Account("A", EngineEnding::kDone, 2), atWork,
        Account("D", EngineEnding::kNetFailure, 0, NetFailure::kCannotConnect),
        Account("E", EngineEnding::kNotStarted, 0)};
    QCOMPARE(QString::fromStdString(SearchProgressText(running)),
             QString("Searching: 1 engine at work, 1 done, 1 failed, 1 waiting"));
    QCOMPARE(QString::fromStdString(EngineRowOf(running[1], true).state), QString("connecting"));
    running[1].pages = 2;
    QCOMPARE(QString::fromStdString(EngineRowOf(running[1], true).state), QString("page 2"));
    // The second argument says whether the search still runs. An account that was not started is
    // "waiting" while it does and "not started" once it is over.
    QCOMPARE(QString::fromStdString(EngineRowOf(running[3], true).state), QString("waiting"));
    QCOMPARE(QString::fromStdString(EngineRowOf(running[3], false).state), QString("not started"));
    QVERIFY(EngineRowOf(running[2], false).failed);
    QVERIFY(!EngineRowOf(running[0], false).failed);
  }

  // The states say what happened: the request out and the answer awaited,
  // an engine the total limit kept from being asked, pages whose hits were
  // all in the list already.
  void StatesThatSayWhatHappened() {
    // A request in flight shows "connecting", then "waiting for answer" once awaitingAnswer is
    // set. With pages already read the page number wins, so awaiting with 2 pages gives "page 2".
    auto at = [](bool awaiting, int pages) {
      auto a = Account("A", EngineEnding::kStopped, 0);
      a.inFlight = a.started = true;
      a.awaitingAnswer = awaiting;
      a.pages = pages;
      return a;
    };
    // The ending kLimit covers two cases that started tells apart: an engine cut short by a limit,
    // and one that was not asked because the total had been reached.
    auto limit = [](bool started) {
      auto a = Account("L", EngineEnding::kLimit, 0);
      a.started = started;
      return a;
    };
    // The duplicate text needs as many hits dropped as offered: 12 of 12 gives "12 hits, all
    // duplicates", while 3 of 5 stays "done". A stopped engine reads "stopped" even with 4 of 4
    // dropped.
    auto duplicates = [](EngineEnding ending, int offered, int dropped) {
      auto a = Account("D", ending, 0);
      a.started = true;
      a.pages = 1;
      a.offered = offered;
      a.duplicates = dropped;
      return a;
    };
    const struct {
      EngineAccount account;
      bool running;
      const char* state;
    } cases[] = {
        {at(false, 0), true, "connecting"},
        {at(true, 0), true, "waiting for answer"},
        {at(true, 2), true, "page 2"},
        {limit(false), false, "not asked (total reached)"},
        {limit(false), true, "not asked (total reached)"},
        {limit(true), false, "limit"},
        {duplicates(EngineEnding::kDone, 12, 12), false, "12 hits, all duplicates"},
        {duplicates(EngineEnding::kNoNextPage, 1, 1), false, "1 hit, a duplicate"},
        {duplicates(EngineEnding::kDone, 5, 3), false, "done"},  // the others were filtered
        {duplicates(EngineEnding::kStopped, 4, 4), false, "stopped"},
    };
    for (const auto& c : cases)
      QCOMPARE(QString::fromStdString(EngineRowOf(c.account, c.running).state), QString(c.state));
    QCOMPARE(
        QString::fromStdString(
            SearchSummaryText({Account("A", EngineEnding::kDone, 2),
                               duplicates(EngineEnding::kDone, 3, 3), limit(false)})),
        QString("3 engines: 1 with hits, 1 with duplicates only, 1 not asked (total reached)"));
  }

  // The same, from real searches: a merge that brings only what the list
  // holds, a total limit that leaves an engine unasked; New and Open empty
  // the panel.
  void StatesOfRealSearchesAndThePanelAfterNewAndOpen() {
    // Both engines are served the same page, so Later can bring nothing that Good has not brought.
    test::WriteEngines(*home_,
                       {{"Good", server_->Url("/"), server_->Url("/good?q=__QUERY__"), ""},
                        {"Later", server_->Url("/"), server_->Url("/good?q=__QUERY__"), ""}});
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;
    TFMain window({});
    // One engine at a time: Later's turn would come after Good's.
    window.State().preferences.maxConnections = 1;
    // Good's two hits reach the total of 2, so with one connection Later is left unasked and shows
    // 0 pages.
    window.State().preferences.maxHitsTotal = 2;
    SearchFor(window, "apple");
    QCOMPARE(Row(window, 0), (QStringList{"Good", "limit", "1", "2"}));
    QCOMPARE(Row(window, 1), (QStringList{"Later", "not asked (total reached)", "0", "0"}));
    // Merged: the same two hits again, both already in the list.
    window.State().preferences.maxHitsTotal = 500;
    Child<QCheckBox>(window, "CBMerge")->setChecked(true);
    Child<QComboBox>(window, "CBDup")->setCurrentIndex(1);  // duplicate addresses go
    SearchFor(window, "apple");
    // The page was read, hence 1 page, but both hits were dropped, hence 0 hits. The merge is what
    // keeps the first search's results in the list for them to be duplicates of.
    QCOMPARE(Row(window, 0), (QStringList{"Good", "2 hits, all duplicates", "1", "0"}));
    QCOMPARE(Row(window, 1), (QStringList{"Later", "2 hits, all duplicates", "1", "0"}));
    QVERIFY2(window.StatusText().contains("2 with duplicates only"),
             qPrintable(window.StatusText()));
    QVERIFY(window.NewProject());
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 0);
    SearchFor(window, "apple");
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 2);
    const std::string file = home_->Path("kept.orv");
    window.State().currentFileName = file;
    // Written first, so that Open has a project file to read. The two rows counted just above must
    // be gone after it.
    QVERIFY(window.WriteProjectFile());
    test::FileDialogRecorder files;
    files.answers = {QString::fromStdString(file)};
    QVERIFY(window.OpenProject());
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 0);
  }

  void TheCountColumnsFollowTheirWidestNumber() {
    // The Pages and Hits columns are sized to their contents: a count that
    // grows from one digit to many widens them, one that shrinks narrows
    // them again.
    EnginePanel panel;
    panel.resize(400, 200);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QHeaderView* header = panel.View()->header();
    const QFontMetrics metrics = panel.View()->fontMetrics();
    const std::vector<EngineAccount> small = {Account("A", EngineEnding::kDone, 1),
                                              Account("B", EngineEnding::kDone, 2)};
    // The narrow widths are measured after processEvents has let the view carry out pending
    // layout. The same accounts are shown again at the end, so the widths must return to exactly
    // these values.
    panel.ShowAccounts(small, false);
    QCoreApplication::processEvents();
    const int narrowPages = header->sectionSize(2), narrowHits = header->sectionSize(3);
    auto many = Account("B", EngineEnding::kDone, 123456789);
    many.pages = 987654321;
    panel.ShowAccounts({Account("A", EngineEnding::kDone, 1), many}, false);
    QCoreApplication::processEvents();
    QVERIFY(header->sectionSize(2) >= metrics.horizontalAdvance("987654321"));
    QVERIFY(header->sectionSize(3) >= metrics.horizontalAdvance("123456789"));
    QVERIFY(header->sectionSize(3) > narrowHits);
    panel.ShowAccounts(small, false);
    QCoreApplication::processEvents();
    QCOMPARE(header->sectionSize(2), narrowPages);
    QCOMPARE(header->sectionSize(3), narrowHits);
  }

  void ABlockedEngineRestsAndIsAskedAnywayFromThePanel() {
    test::WriteEngines(*home_,
                       {{"Blocked", server_->Url("/"), server_->Url("/blocked?q=__QUERY__"), ""},
                        {"Good", server_->Url("/"), server_->Url("/good?q=__QUERY__"), ""}});
    // Counts the requests whose target begins with /blocked. Those for the home page or for /good
    // stay out, so the number tells how often the blocked engine was really searched.
    auto asked = [this] {
      int n = 0;
      for (const auto& request : server_->Requests())
        if (request.target.rfind("/blocked", 0) == 0) ++n;
      return n;
    };
    TFMain window({});
    test::MessageBoxRecorder boxes;  // each new search asks about saving the last one
    boxes.answer = kIdNo;
    SearchFor(window, "apple");
    QCOMPARE(asked(), 1);
    QCOMPARE(Row(window, 0)[1], QString("blocked?"));
    SearchFor(window, "apple");
    // The second search leaves the resting engine out, so the count stays at 1.
    QCOMPARE(asked(), 1);
    const QString state = Row(window, 0)[1];
    // The time in the middle changes from run to run, so only the two ends of the text are
    // compared.
    QVERIFY2(state.startsWith("resting until ") && state.endsWith(" (blocked)"), qPrintable(state));
    QVERIFY2(window.StatusText().contains(state), qPrintable(window.StatusText()));
    EnginePanel* panel = Child<EnginePanel>(window, "EnginePanel");
    QMenu* good = panel->ContextMenuFor(1);
    QVERIFY(good != nullptr);
    QVERIFY(!good->findChild<QAction*>("AskAnyway")->isEnabled());
    QMenu* menu = panel->ContextMenuFor(0);
    QAction* ask = menu->findChild<QAction*>("AskAnyway");
    QVERIFY(ask->isEnabled());
    ask->trigger();
    QCOMPARE(Row(window, 0)[1], QString("asked at the next search"));
    // The menu's permission lets a request through again, and the count goes from 1 to 2. The
    // answer is the same block page, so the state returns to "blocked?".
    SearchFor(window, "apple");
    QCOMPARE(asked(), 2);
    QCOMPARE(Row(window, 0)[1], QString("blocked?"));  // still blocked: it rests again
  }

  // Both engines give the same two addresses, four hits in all, which must become two rows that
  // name both engines with a found count of 2.
  void AHitOfTwoEnginesShowsOnceWithBoth() {
    test::WriteEngines(*home_,
                       {{"Good", server_->Url("/"), server_->Url("/good?q=__QUERY__"), ""},
                        {"Again", server_->Url("/"), server_->Url("/good?q=__QUERY__&x"), ""}});
    TFMain window({});
    SearchFor(window, "apple");
    ResultListView* list = Child<ResultListView>(window, "LVResult");
    QCOMPARE(list->Count(), 2);
    for (int i = 0; i < 2; ++i) {
      // In the order their pages came, which the two servers decide.
      const QString engines = list->Text(i, ResultListView::kEngineColumn);
      QVERIFY2(engines == "Good, Again" || engines == "Again, Good", qPrintable(engines));
      QCOMPARE(list->Text(i, ResultListView::kFoundColumn), QString("2"));
    }
    // Both rows hold 2 in this column, so sorting finds a tie and must leave the first hit on top.
    window.LVResultColumnClick(ResultListView::kFoundColumn);
    QCOMPARE(list->Text(0, ResultListView::kTitleColumn), QString("Apple one"));
  }

  // Return brings up a question instead of a search. With No there is no request, no modified mark
  // and no project name; with Yes the preferences open at the engines.
  void NoEngineEnabledOffersThePreferences() {
    test::WriteEngines(*home_,
                       {{"Good", server_->Url("/"), server_->Url("/good?q=__QUERY__"), ""}});
    TFMain window({});
    for (const auto& engine : window.State().engineCatalogue) engine->enabled = 0;
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;
    SearchFor(window, "apple");
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].flags, int(kMbQuestion));
    QCOMPARE(boxes.shown[0].text, std::string(BuiltInText(TextId::kNoEngineEnabled)));
    QCOMPARE(server_->RequestCount(), 0);
    QVERIFY(!window.State().projectModified);
    QVERIFY(window.State().currentFileName.empty());
    // Yes opens the preferences at the engine list.
    bool atEngines = false;
    // Looks at the preferences while they are open and then rejects them. The cast is unchecked
    // and relies on this being the dialog that Yes opens.
    test::DialogAnswerer answer(QDialog::Rejected, [&](QDialog& d) {
      auto& options = static_cast<TFOptions&>(d);
      atEngines = options.OptionPages->currentWidget() == options.TabEngines;
    });
    boxes.answer = kIdYes;
    SearchFor(window, "apple");
    QVERIFY(atEngines);
  }

  void WithCaptureADoubleClickShowsTheStoredPage() {
    test::WriteEngines(
        *home_, {{"Good", server_->Url("/"), server_->Url("/good?q=__QUERY__"), "good"},
                 {"Missing", server_->Url("/"), server_->Url("/missing?q=__QUERY__"), "miss"}});
    // The document opener: a stand-in that records what it was given.
    test::TempDir bin;
    const auto opened = bin.path() / "opened.txt";
    test::WriteFileBytes(bin.path() / "xdg-open",
                         "#!/bin/sh\nprintf '%s\\n' \"$@\" >" + opened.string() + "\n");
    std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    // xdg-open is looked up through PATH, so the recorder's folder goes first. The old value is
    // kept and put back at the end.
    qputenv("PATH", QByteArray(bin.path().c_str()) + ":" + path);
    test::MessageBoxRecorder boxes;
    TFMain window({QString::fromStdString(std::string(BuiltInText(TextId::kSwitchCapture)))});
    SearchFor(window, "apple");
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 2);
    window.EngineActivated("Good");
    QVERIFY(test::WaitFor([&] { return std::filesystem::exists(opened); }));
    // The stored page is named after the engine's fourth field, "good", with the number 1 and
    // .htm, in the folder search under the home.
    QCOMPARE(test::ReadFileBytes(opened), (home_->Dir() / "search" / "good1.htm").string() + "\n");
    QVERIFY(boxes.shown.empty());
    // An engine whose first page was refused stored none: said so.
    window.EngineActivated("Missing");
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].text, FormatText(BuiltInText(TextId::kNoStoredPageFor), {"Missing"}));
    qputenv("PATH", path);
    window.State().projectModified = false;
  }

  void ThePanelIsSwitchedFromTheOptionsMenuAndRemembered() {
    test::WriteEngines(*home_,
                       {{"Good", server_->Url("/"), server_->Url("/good?q=__QUERY__"), ""}});
    {
      // The block ends this window's life before the second one is built, so the hidden state must
      // come back from what was stored in the home folder.
      TFMain window({});
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY(Child<QAction>(window, "ViewEnginesItem")->isChecked());
      QVERIFY(Child<EnginePanel>(window, "EnginePanel")->isVisible());
      Child<QAction>(window, "ViewEnginesItem")->trigger();
      QVERIFY(!Child<EnginePanel>(window, "EnginePanel")->isVisible());
      QVERIFY(!Child<QAction>(window, "ViewEnginesItem")->isChecked());
    }
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!Child<QAction>(window, "ViewEnginesItem")->isChecked());
    QVERIFY(!Child<EnginePanel>(window, "EnginePanel")->isVisible());
    // Hidden, it is still filled by a search.
    SearchFor(window, "apple");
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 1);
    window.State().projectModified = false;
  }

 private:
  std::unique_ptr<test::ProgramHome> home_;
  std::unique_ptr<HttpTestServer> server_;
};

// Provides main for this test program; the .moc include after it holds the meta-object code
// through which Qt Test finds the private slots.
QTEST_MAIN(EnginePanelTest)
#include "engine_panel_test.moc"
