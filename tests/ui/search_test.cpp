// Searching from the main window against loopback engine servers: a whole
// search started with Enter, hits arriving while it runs, Stop during a slow
// engine, merging, the empty query, New Search, sorting, the description
// window, closing during a search, and the capture and replay switches.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QtTest>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "store/builtin_texts.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "ui/description_window.h"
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

// Three hits with no address or title in common, so none is dropped as a duplicate. The number 3
// is built into the tests that wait for the fast engine's hits, so adding or removing an entry
// means changing those conditions too.
const std::vector<TestHit> kFastHits = {
    {"http://one.example/a", "Apple one", "first <b>red</b> fruit"},
    {"http://two.example/b", "Apple two", "second"},
    {"http://three.example/c", "Apple three", ""},
};
// Together with the fast hits these make 5 results. The engine is listed second, so they take rows
// 3 and 4 of the list.
const std::vector<TestHit> kSlowHits = {
    {"http://four.example/d", "Apple four", "fourth"},
    {"http://five.example/e", "Apple five", "fifth"},
};

// Calls fn every 10 ms while a search runs in the window (the event loop
// steps the search and serves the timer) until fn answers false.
class DuringSearch {
 public:
  // The timer's lambda holds this object and the window by reference, so the window must outlive
  // the watch; the tests declare the watch after the window, which destroys it first. The QTimer
  // member also keeps the object from being copied or moved.
  DuringSearch(const TFMain& window, std::function<bool()> fn) : fn_(std::move(fn)) {
    QObject::connect(&timer_, &QTimer::timeout, [this, &window] {
      // While no search runs, a tick neither calls fn nor stops the timer, so a watch can be set
      // up before Enter is pressed. Once fn answers false the timer stays stopped, and a later
      // search in the same test goes unwatched.
      if (window.searchBusy && !fn_()) timer_.stop();
    });
    timer_.start(10);
  }

 private:
  QTimer timer_;
  std::function<bool()> fn_;
};

// Takes the wording from the built-in text, so a test checks the number and the use of the format
// without repeating the phrase.
std::string EntryCountText(int n) {
  return FormatText(BuiltInText(TextId::kEntryCountFormat), {std::to_string(n)});
}

// Starts a search the way a user does and returns when it is over, so a DuringSearch watch does
// its work inside this call. A failing QVERIFY leaves this helper but not its caller, which goes
// on with the failure recorded.
void TypeQueryAndPressEnter(TFMain& window, const QString& query) {
  QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
  // Without this, a second search for "apple" in the same window would type behind the old text
  // and ask for "appleapple".
  edit->clear();
  QTest::keyClicks(edit, query);
  QTest::keyClick(edit, Qt::Key_Return);
  QVERIFY(test::WaitForSearchEnd(window));
}

// Every control SetSearchBusy switches (by object name), with its state
// while idle (the opposite while a search runs).
struct BusyControl {
  // Object name, looked up among the widgets first and then among the actions.
  const char* name;
  bool idle;
};
// BStop is the one entry that is off while idle. A control added to SetSearchBusy needs a row here
// to be checked.
constexpr BusyControl kBusyControls[] = {
    {"NewItem", true},
    {"OpenItem", true},
    {"ReopenMenuItem", true},
    {"StartSearchItem", true},
    {"UpdateEnginesItem", true},
    {"SBNew", true},
    {"SBOpen", true},
    {"SBProc", true},
    {"CBQuery", true},
    {"RBAllwords", true},
    {"RBAnyWord", true},
    {"RBPhrase", true},
    {"RBBoolean", true},
    {"CBDup", true},
    {"CBFil", true},
    {"EdInclude", true},
    {"EdExclude", true},
    {"BStart", true},
    {"BNew", true},
    {"BStop", false},
};

// Menu items are QAction objects and not widgets, so they fall through to the second lookup. An
// unknown name ends the program in qFatal instead of passing for a disabled control; the return
// after it just completes the function.
bool ControlEnabled(TFMain& window, const char* name) {
  if (auto* w = window.findChild<QWidget*>(name)) return w->isEnabled();
  if (auto* a = window.findChild<QAction*>(name)) return a->isEnabled();
  qFatal("no control %s", name);
  return false;
}

// What a search leaves alone: merge, saving and the other tool bar buttons.
bool UntouchedControlsEnabled(TFMain& m) {
  return Child<QCheckBox>(m, "CBMerge")->isEnabled() &&
         Child<QAction>(m, "SaveItem")->isEnabled() &&
         Child<QAction>(m, "SaveAsItem")->isEnabled() &&
         Child<QAction>(m, "PreferencesItem")->isEnabled() &&
         Child<QToolButton>(m, "SBSave")->isEnabled() &&
         Child<QToolButton>(m, "SBView")->isEnabled();
}

}  // namespace

// Drives TFMain with key strokes, clicks and actions, and compares what the list shows with the
// results held by the current project. Qt Test calls init before and cleanup after each test slot,
// so home, server and message recorder start fresh. A slot scripts the server's routes and writes
// the engine list first and then builds its window. Checks made while a search runs go through
// DuringSearch, because the slot itself is waiting inside TypeQueryAndPressEnter.
class SearchTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::ProgramHome> home_;
  // Answers boxes in the tests that make no recorder of their own. A local recorder is created
  // after this one and destroyed before cleanup resets it.
  std::unique_ptr<test::MessageBoxRecorder> anyBox_;
  // Must exist before the engines are written, as their addresses come from Url().
  std::unique_ptr<HttpTestServer> server_;

  // Two engines on one server: "Fast" answers at once, "Slow" as scripted.
  void WriteFastAndSlow() {
    // The order decides the list order: Fast's hits come before Slow's. The placeholder __QUERY__
    // is replaced by the query, so "apple" is requested as /fast?q=apple and served by the route
    // /fast.
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), "fast"},
                        {"Slow", server_->Url("/"), server_->Url("/slow?q=__QUERY__"), "slow"}});
  }

 private slots:
  // No route for /slow is set here; a test that uses the Slow engine scripts it before its search.
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    server_ = std::make_unique<HttpTestServer>();
    server_->Route("/", Reply(200, "<html>home</html>"));
    server_->Route("/fast", Reply(200, ResultPage(kFastHits)));
    // A search over unsaved results asks first; tests that look at the
    // messages answer them with their own recorder.
    anyBox_ = std::make_unique<test::MessageBoxRecorder>();
    // "No" to the save question lets a second search without merge go ahead and drop the unsaved
    // results.
    anyBox_->answer = kIdNo;
  }
  // Takes things down in the reverse order of init. The window is a local of the test slot and is
  // already gone by now.
  void cleanup() {
    anyBox_.reset();
    server_.reset();
    home_.reset();
  }

  // Samples the window all through one search, then checks the state it is left in. The watch only
  // counts and sets flags; the verdicts come after the search, in the slot itself, where a failed
  // check can end the test.
  void WholeSearchFromTheWindow() {
    // At one tick every 10 ms, the 700 ms delay leaves room for about 70 samples while only the
    // fast engine has answered.
    server_->Route("/slow", Reply(200, ResultPage(kSlowHits)).DelayedBy(700));
    WriteFastAndSlow();
    test::MessageBoxRecorder boxes;
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The place at rest, read before the search because the picture moves while one runs.
    const QPoint home = Child<QLabel>(window, "BusyImage")->pos();
    // ReopenMenu is hidden without recent files, and a hidden item is disabled
    // too; the others start as the table says.
    std::vector<bool> before;
    for (const auto& c : kBusyControls) {
      before.push_back(ControlEnabled(window, c.name));
      if (std::string(c.name) != "ReopenMenuItem") QVERIFY2(before.back() == c.idle, c.name);
    }

    // The flags that start true are cleared by one bad sample; animated starts false and needs one
    // good one.
    int samples = 0, mismatches = 0, seenWhileSlowPending = 0;
    bool busyStateRight = true, animated = false, editWorks = true;
    DuringSearch watch(window, [&] {
      ++samples;
      int items = Child<ResultListView>(window, "LVResult")->Count();
      int results = window.State().currentProject->results.Count();
      if (items != results ||
          Child<QLabel>(window, "LBNEntries")->text().toStdString() != EntryCountText(results))
        ++mismatches;
      // Exactly 3 items means that Fast's hits are in and none of Slow's, so one such sample
      // proves that hits are shown engine by engine and not all at the end.
      if (items == 3 && server_->RequestCount() >= 2) ++seenWhileSlowPending;
      // Equal to the idle state is the wrong state during a run. A hidden ReopenMenuItem passes,
      // since disabled is what the table asks for here.
      for (const auto& c : kBusyControls)
        if (ControlEnabled(window, c.name) == c.idle) busyStateRight = false;
      if (!UntouchedControlsEnabled(window)) busyStateRight = false;
      // The search's duplicate indexes are its own: Cut and Delete work on
      // the hits shown so far.
      if (items > 0 && (!Child<QAction>(window, "CutItem")->isEnabled() ||
                        !Child<QAction>(window, "PopupDelete")->isEnabled()))
        editWorks = false;
      if (Child<QLabel>(window, "BusyImage")->pos() != home) animated = true;
      return true;
    });
    TypeQueryAndPressEnter(window, "apple");

    // The project was unchanged when the search began, so no save question was due, and neither
    // engine failed.
    QVERIFY(boxes.shown.empty());
    // Guards the checks below: with no samples, mismatches would be 0 and the flags still true
    // without anything having been looked at.
    QVERIFY(samples > 10);
    QCOMPARE(mismatches, 0);
    QVERIFY2(seenWhileSlowPending > 0,
             "the fast engine's hits showed before the slow one answered");
    QVERIFY(busyStateRight);
    QVERIFY(editWorks);
    QVERIFY(animated);
    // Over: every hit in list order, the controls back, the animation home.
    QCOMPARE(test::ItemCaptions(window),
             (std::vector<std::string>{"Apple one", "Apple two", "Apple three", "Apple four",
                                       "Apple five"}));
    QCOMPARE(test::ResultTitles(window), test::ItemCaptions(window));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(3, 1),
             QString("http://four.example/d"));
    // Columns are title, address, position and engine, counted from 0. Row 4 is "Apple five", the
    // second hit of its engine: positions start again with each engine and are shown from 1, hence
    // "2" and not "5".
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(4, 2), QString("2"));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(4, 3), QString("Slow"));
    QCOMPARE(Child<QLabel>(window, "LBNEntries")->text().toStdString(), EntryCountText(5));
    // Compared with the state noted before the search and not with the table, because
    // ReopenMenuItem may have been disabled from the start.
    for (std::size_t i = 0; i < std::size(kBusyControls); ++i)
      QVERIFY2(ControlEnabled(window, kBusyControls[i].name) == before[i], kBusyControls[i].name);
    QVERIFY(Child<QAction>(window, "CutItem")->isEnabled() &&
            Child<QAction>(window, "PopupDelete")->isEnabled() &&
            Child<QAction>(window, "ViewEntry")->isEnabled());
    QVERIFY(!Child<QTimer>(window, "AnimationTimer")->isActive());
    QCOMPARE(Child<QLabel>(window, "BusyImage")->pos(), home);
    // The project is named after its query and marked, though not written.
    const auto& st = window.State();
    QVERIFY(st.projectModified);
    QCOMPARE(std::filesystem::path(st.currentFileName).filename().string(),
             std::string("apple.") + std::string(BuiltInText(TextId::kProjectFileExtension)));
    QVERIFY(!std::filesystem::exists(st.currentFileName));
    QVERIFY(window.windowTitle().contains("apple."));
    // The newest query stands first both in the drop-down list and in the stored preferences.
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->itemText(0), QString("apple"));
    QCOMPARE(QString::fromStdString(*st.preferences.recentQueries.At(0)), QString("apple"));
    bool askedForApple = false;
    // Looks through the whole request log, since other requests, such as those for the home page,
    // are in it as well.
    for (const auto& r : server_->Requests())
      if (r.target == "/fast?q=apple") askedForApple = true;
    QVERIFY(askedForApple);
  }

  // Presses Stop from inside the running search and checks that the run ends soon, keeps the hits
  // it has, and leaves the window fit for another search.
  void StopDuringASlowEngineEndsTheRun() {
    server_->Route("/slow", test::Silent());
    WriteFastAndSlow();
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QElapsedTimer sinceStop;
    bool stopped = false;
    DuringSearch watch(window, [&] {
      // Waits for both the fast hits and a second request at the server. Pressing Stop earlier
      // could end the run before the 3 hits counted below have come in.
      if (Child<ResultListView>(window, "LVResult")->Count() < 3 || !server_->WaitForRequests(2, 0))
        return true;
      // The click is sent from a timer tick, in the event loop that also steps the search, just as
      // a user's click would arrive. Answering false afterwards makes it a single click.
      QTest::mouseClick(Child<QPushButton>(window, "BStop"), Qt::LeftButton);
      sinceStop.start();
      stopped = true;
      return false;
    });
    // If the condition for the click is not met, this ends the run after 10 s; stopped is then
    // still false and the test fails with a clear message.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] { window.StopSearch(); });
    safety.start(10000);
    TypeQueryAndPressEnter(window, "apple");
    QVERIFY2(stopped, "Stop was pressed while the slow engine kept silent");
    // Read after the check on stopped, because the clock is started by the click and has no valid
    // time before it.
    QVERIFY(sinceStop.elapsed() < 2000);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    QVERIFY(!Child<QPushButton>(window, "BStop")->isEnabled());
    QVERIFY(Child<QPushButton>(window, "BStart")->isEnabled());
    QVERIFY(Child<QComboBox>(window, "CBQuery")->isEnabled());
    QVERIFY(!Child<QTimer>(window, "AnimationTimer")->isActive());
    QVERIFY(!window.searchBusy);
    // The next search runs normally.
    server_->Route("/slow", Reply(200, ResultPage(kSlowHits)));
    // The watch has ended, so nothing presses Stop this time. The first run left unsaved results;
    // the recorder from init answers the question with No, and the list starts over with 3 + 2 = 5
    // hits.
    TypeQueryAndPressEnter(window, "apple");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 5);
  }

  // Runs three searches with the same query: one to fill the list, one merged into it, and one
  // that replaces it.
  void MergeKeepsOldEntriesAndDropsTheirDuplicates() {
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""}});
    TFMain window({});
    TypeQueryAndPressEnter(window, "apple");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);

    // The second answer repeats an address and a title of the first.
    server_->Route("/fast",
                   Reply(200, ResultPage({{"http://three.example/c", "Other", ""},
                                          {"http://six.example/f", "Apple one", ""},
                                          {"http://seven.example/g", "Apple seven", ""}})));
    // Of the three new hits, one repeats the address three.example/c under another title and one
    // repeats the title "Apple one" at another address. Either match is enough to drop a hit, so
    // just "Apple seven" is added: 3 + 1 = 4.
    Child<QCheckBox>(window, "CBMerge")->setChecked(true);
    TypeQueryAndPressEnter(window, "apple");
    const std::vector<std::string> merged = {"Apple one", "Apple two", "Apple three",
                                             "Apple seven"};
    QCOMPARE(test::ResultTitles(window), merged);
    QCOMPARE(test::ItemCaptions(window), merged);
    // An item's data is the index of its result. Merging must keep the two in step, or an item
    // would lead to the wrong result.
    for (int i = 0; i < Child<ResultListView>(window, "LVResult")->Count(); ++i)
      QCOMPARE(Child<ResultListView>(window, "LVResult")->Data(i), i);
    QCOMPARE(Child<QLabel>(window, "LBNEntries")->text().toStdString(), EntryCountText(4));

    // Without merge the list starts over.
    Child<QCheckBox>(window, "CBMerge")->setChecked(false);
    // The same page now gives all 3 hits: the older entries are gone, so "Apple one" at
    // six.example repeats nothing.
    TypeQueryAndPressEnter(window, "apple");
    QCOMPARE(test::ItemCaptions(window),
             (std::vector<std::string>{"Other", "Apple one", "Apple seven"}));
  }

  void EmptyQueryIsRefusedAndChangesNothing() {
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""}});
    test::MessageBoxRecorder boxes;
    TFMain window({});
    // Gives the refused search something it could damage: this entry has to survive in the list
    // and in the project, which must stay unmarked and unnamed.
    test::FillResults(window, {{"kept", "http://kept.example/", "E", 0, ""}});
    Child<QComboBox>(window, "CBQuery")->setEditText("");
    QTest::mouseClick(Child<QPushButton>(window, "BStart"), Qt::LeftButton);
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].flags, int(kMbInformation));  // a hint, not a failure
    QCOMPARE(boxes.shown[0].caption, std::string(BuiltInText(TextId::kApplicationTitle)));
    QCOMPARE(boxes.shown[0].text, std::string(BuiltInText(TextId::kEmptyQuery)));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 1);
    QCOMPARE(window.State().currentProject->results.Count(), 1);
    QVERIFY(!window.State().projectModified);
    QVERIFY(window.State().currentFileName.empty());
    // The refusal comes before any engine is contacted; not even a home page is fetched.
    QCOMPARE(server_->RequestCount(), 0);
    QVERIFY(Child<QPushButton>(window, "BStart")->isEnabled());
  }

  // Enter has to start a search from CBFil and CBDup as well as from the query box. The query is
  // set directly, so the key press in the other box is the only trigger.
  void EnterInTheFilterListsStartsTheSearch() {
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""}});
    TFMain window({});
    Child<QComboBox>(window, "CBQuery")->setEditText("apple");
    QTest::keyClick(Child<QComboBox>(window, "CBFil"), Qt::Key_Return);
    QVERIFY(test::WaitForSearchEnd(window));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    // With merge on, the second run meets the same three addresses and adds none, so the count
    // stays at 3.
    Child<QCheckBox>(window, "CBMerge")->setChecked(true);
    QTest::keyClick(Child<QComboBox>(window, "CBDup"),
                    Qt::Key_Return);  // all three are duplicates now
    QVERIFY(test::WaitForSearchEnd(window));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
  }

  // Answers the save question first with Cancel and then with No, in the same window, to show that
  // nothing is emptied until the answer allows it.
  void NewSearchEmptiesViewAndResultsAfterTheSaveQuestion() {
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""}});
    test::MessageBoxRecorder boxes;
    TFMain window({});
    TypeQueryAndPressEnter(window, "apple");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    QVERIFY(!window.StatusText().isEmpty());  // the search's summary

    boxes.answer = kIdCancel;  // keeps everything
    QTest::mouseClick(Child<QPushButton>(window, "BNew"), Qt::LeftButton);
    // The one box comes from BNew; the search before it asked nothing, as there were no unsaved
    // results yet.
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].text, std::string(BuiltInText(TextId::kSaveChangesQuestion)));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->currentText(), QString("apple"));

    // No drops the results without saving, and New then goes through.
    boxes.answer = kIdNo;
    QTest::mouseClick(Child<QPushButton>(window, "BNew"), Qt::LeftButton);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 0);
    QCOMPARE(window.State().currentProject->results.Count(), 0);
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->currentText(), QString());
    QVERIFY(Child<QComboBox>(window, "CBQuery")->isEnabled());
    QCOMPARE(Child<QLabel>(window, "LBNEntries")->text().toStdString(), EntryCountText(0));
    QVERIFY(!Child<QAction>(window, "CopyItem")->isEnabled());
    QCOMPARE(window.StatusText(), QString());  // nothing told of the search that went

    // A merged search now lines its items up with its results again.
    Child<QCheckBox>(window, "CBMerge")->setChecked(true);
    TypeQueryAndPressEnter(window, "apple");
    QCOMPARE(test::ResultTitles(window), test::ItemCaptions(window));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
  }

  // For every column, sorts by header clicks in both directions and then by the menu item, and
  // checks list, project results and header arrow together.
  void SortByEachColumnAndByTheArrangeMenu() {
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""}});
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Fields are title, address, engine, position from 0, and description. Engines and positions
    // both come in pairs, so those two columns need a second key. The starting order matches none
    // of the expected ones, so a click without effect is noticed.
    const std::vector<test::TestEntry> entries = {
        {"cherry", "http://b.example/", "Beta", 1, ""},
        {"apple", "http://c.example/", "Alpha", 0, ""},
        {"banana", "http://a.example/", "Beta", 0, ""},
        {"date", "http://d.example/", "Alpha", 1, ""},
    };
    struct Case {
      int column;
      const char* menuItem;
      std::vector<std::string> titles;
    };
    // Sorting by position gives position 0 first, apple (Alpha) before banana (Beta), then
    // position 1, date (Alpha) before cherry (Beta). With the second key no two entries tie, so
    // descending order is the exact reverse.
    const Case cases[] = {
        {0, "SortByNameItem", {"apple", "banana", "cherry", "date"}},
        {1, "SortByAddressItem", {"banana", "cherry", "apple", "date"}},
        {2, "SortByPositionItem", {"apple", "banana", "date", "cherry"}},  // position, engine
        {3, "SortByEngineItem", {"apple", "date", "banana", "cherry"}},    // engine, position
    };
    QHeaderView* header = Child<ResultListView>(window, "LVResult")->DetailsView()->header();
    for (const Case& c : cases) {
      // Refills in each round, because the round before left the results sorted its own way.
      test::FillResults(window, entries);
      // Sets a viewed mark and clears the changed mark, so the checks after the click can show
      // that sorting resets the first and does not set the second.
      Child<ResultListView>(window, "LVResult")->SetImageIndex(0, 1);
      window.State().projectModified = false;
      // The middle of the column header in viewport coordinates: a section that starts at 100 and
      // is 80 wide is clicked at 140. The middle also keeps clear of the edges, where a press
      // would resize the column.
      int x = header->sectionViewportPosition(c.column) + header->sectionSize(c.column) / 2;
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
      QCOMPARE(test::ResultTitles(window), c.titles);
      QCOMPARE(test::ItemCaptions(window), c.titles);
      // Sorting changes no result and marks nothing; the refill forgets views.
      QVERIFY(!window.State().projectModified);
      for (int i = 0; i < Child<ResultListView>(window, "LVResult")->Count(); ++i)
        QCOMPARE(Child<ResultListView>(window, "LVResult")->ImageIndex(i), 0);
      // The header shows the sort; clicking the sorted column again sorts
      // the other way, and once more back; the menu item sorts ascending.
      QVERIFY(header->isSortIndicatorShown());
      QCOMPARE(header->sortIndicatorSection(), c.column);
      QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
      const std::vector<std::string> reversed(c.titles.rbegin(), c.titles.rend());
      QCOMPARE(test::ResultTitles(window), reversed);
      QCOMPARE(test::ItemCaptions(window), reversed);
      QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
      QCOMPARE(test::ItemCaptions(window), c.titles);
      QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
      // The fourth click leaves the header descending. Without it the arrow would already be
      // ascending, and the check after the menu item would prove nothing.
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
      test::FillResults(window, entries);
      Child<QAction>(window, c.menuItem)->trigger();
      QCOMPARE(test::ItemCaptions(window), c.titles);
      QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
      QCOMPARE(header->sortIndicatorSection(), c.column);
    }
    // The last round sorted by engine, so row 3 is cherry, whose position 1 is shown as 2.
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(3, 2), QString("2"));  // position + 1
  }

  void SortedListIsShownFromItsTop() {
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""}});
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::vector<test::TestEntry> entries;
    // Sixty rows are meant to overflow the view so that it can scroll. The titles run down from
    // t100 to t41, so sorting by name has to move rows.
    for (int i = 0; i < 60; ++i)
      entries.push_back(
          {"t" + std::to_string(100 - i), "http://e.example/" + std::to_string(i), "Alpha", i, ""});
    test::FillResults(window, entries);
    QTreeView* view = Child<ResultListView>(window, "LVResult")->DetailsView();
    // The user has scrolled down to the end of the list, then sorts.
    view->scrollToBottom();
    // Gives the event loop a turn to lay out and scroll the view before the scroll bar is read.
    QTest::qWait(1);
    // Makes sure that the view has left the top; otherwise the value 0 after the sort would say
    // nothing.
    QVERIFY(view->verticalScrollBar()->value() > 0);
    Child<QAction>(window, "SortByNameItem")->trigger();
    QTest::qWait(1);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    // Checks the row actually found at the top left corner; an empty spot would give row -1.
    QCOMPARE(view->indexAt(QPoint(4, 4)).row(), 0);
  }

  void DescriptionFollowsTheFocusedResult() {
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), ""}});
    TFMain window({});
    // Borrowed pointer: the window's smart pointer keeps the object, so desc must not be used
    // after the window is gone.
    TFDesc* desc = window.descriptionWindow.get();
    QVERIFY(desc != nullptr);
    // The first text shows that outer spaces are trimmed and &amp; is decoded; the second is empty
    // and must bring up the built-in text for a missing description.
    test::FillResults(window, {{"a", "http://a.example/", "E", 0, "  fish &amp; chips  "},
                               {"b", "http://b.example/", "E", 1, ""}});
    Child<ResultListView>(window, "LVResult")->SetFocusedItem(0);
    QCOMPARE(desc->Text(), QString("fish & chips"));
    Child<ResultListView>(window, "LVResult")->SetFocusedItem(1);
    QCOMPARE(desc->Text().toStdString(), std::string(BuiltInText(TextId::kMissingDescription)));
    // Past the last result the last one is shown; without results nothing.
    window.ShowEntryDescription(7);
    QCOMPARE(desc->Text().toStdString(), std::string(BuiltInText(TextId::kMissingDescription)));
    // Clears the project's results directly and not through the list, so the call below meets an
    // index for which there is no result at all.
    window.State().currentProject->results.Clear();
    window.ShowEntryDescription(0);
    QCOMPARE(desc->Text(), QString());
    // A refill (sort, open, reopen) leaves no result in focus, and New
    // leaves none at all: the text of a result no longer shown goes.
    test::FillResults(window, {{"c", "http://c.example/", "E", 0, "cherries"}});
    Child<ResultListView>(window, "LVResult")->SetFocusedItem(0);
    QCOMPARE(desc->Text(), QString("cherries"));
    Child<QAction>(window, "SortByNameItem")->trigger();
    QCOMPARE(desc->Text(), QString());
    Child<ResultListView>(window, "LVResult")->SetFocusedItem(0);
    QCOMPARE(desc->Text(), QString("cherries"));
    // With the mark cleared, New has no unsaved changes to ask about.
    window.State().projectModified = false;
    Child<QAction>(window, "NewItem")->trigger();
    QCOMPARE(desc->Text(), QString());
  }

  // Calls close() in the middle of a run and follows it to the end: the window first stays open,
  // the search stops, then the save question appears once and the window closes.
  void ClosingDuringASearchStopsItThenAsksThenCloses() {
    server_->Route("/slow", test::Silent());
    WriteFastAndSlow();
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool visibleAfterClose = false;
    // Starts at -1, so that 0 below means that close() was really tried and brought up no
    // question.
    int questionsDuringRun = -1;
    DuringSearch watch(window, [&] {
      if (Child<ResultListView>(window, "LVResult")->Count() < 3 || !server_->WaitForRequests(2, 0))
        return true;
      // Both values are read straight after close() returns, while the search is still on the
      // stack of events; they show the window still open and nothing asked yet.
      window.close();
      visibleAfterClose = window.isVisible();
      questionsDuringRun = int(boxes.shown.size());
      return false;
    });
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] { window.StopSearch(); });
    safety.start(10000);
    TypeQueryAndPressEnter(window, "apple");
    // The close waited for the search, which it stopped ...
    QVERIFY(visibleAfterClose);
    QCOMPARE(questionsDuringRun, 0);
    QVERIFY(window.isVisible());
    // A single-shot timer is inactive once it has fired. Still active means that close() ended the
    // run and not the 10 s safety stop.
    QVERIFY(safety.isActive());
    // ... and comes back once the search is over: the question, then closing.
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].text, std::string(BuiltInText(TextId::kSaveChangesQuestion)));
  }

  // Runs with the replay switch, where pages come from the search folder under the home directory
  // instead of from the server.
  void ReplaySwitchHarvestsStoredPagesWithoutTheNetwork() {
    // The last field is the stem of the stored file names: "st" leads to st1.htm. Nothing is
    // stored for "none", and that engine must add no hits and raise no message.
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), "st"},
                        {"Missing", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), "none"}});
    std::filesystem::create_directories(home_->Dir() / "search");
    test::WriteFileBytes(home_->Dir() / "search" / "st1.htm",
                         ResultPage({{"http://stored.example/1", "Stored one", ""},
                                     {"http://stored.example/2", "Stored two", ""}}));
    test::MessageBoxRecorder boxes;
    TFMain window({QString::fromStdString(std::string(BuiltInText(TextId::kSwitchReplay)))});
    TypeQueryAndPressEnter(window, "anything");
    QCOMPARE(test::ItemCaptions(window), (std::vector<std::string>{"Stored one", "Stored two"}));
    // The engine addresses point to a live server that would have answered, so a count of 0 proves
    // that the pages were read from disk.
    QCOMPARE(server_->RequestCount(), 0);
    QVERIFY(boxes.shown.empty());
    QVERIFY(Child<QPushButton>(window, "BStart")->isEnabled());
  }

  void CaptureSwitchStoresThePagesItHarvests() {
    test::WriteEngines(*home_,
                       {{"Fast", server_->Url("/"), server_->Url("/fast?q=__QUERY__"), "cap"}});
    TFMain window({QString::fromStdString(std::string(BuiltInText(TextId::kSwitchCapture)))});
    TypeQueryAndPressEnter(window, "apple");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    const auto dir = home_->Dir() / "search";
    // The digit after the stem tells the pages apart: 0 is the engine's home page and 1 its result
    // page, the same naming that replay reads. Both must match the served bytes exactly.
    QCOMPARE(test::ReadFileBytes(dir / "cap0.htm"), std::string("<html>home</html>"));
    QCOMPARE(test::ReadFileBytes(dir / "cap1.htm"), ResultPage(kFastHits));
  }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(SearchTest)
#include "search_test.moc"
