// Start-up and shutdown of the main window: preferences present or not, the
// missing catalogue, the command-line switches, the view switches across a
// restart and the list view style.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTreeView>
#include <QtTest/QtTest>

#include <arpa/inet.h>

#include <QTextBrowser>
#include <filesystem>

#include "net/name_lookup.h"
#include "net/socket_layer.h"
#include "store/preferences.h"
#include "ui/description_window.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using test::Child;

// Builds the main window inside a temporary program directory and compares its state, its controls
// and the files on disk with what start-up and shutdown should leave. The directory is made before
// any window, so it is in place during construction and still there when the window's end writes
// the preferences. Tests about a restart put the first window in an inner block: the closing brace
// ends it, and a second window then starts from what it stored. Most checks read the shared state
// through State() or look up controls by object name.
class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void WithoutPreferencesEveryEngineIsEnabledAndListed() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha", "beta", "Gamma"});
    TFMain window({});
    const auto& st = window.State();
    // False means start-up ran to its end. The missing-catalogue test below gets true from the
    // same call.
    QVERIFY(!window.CloseAfterCreate());
    QCOMPARE(st.engineCatalogue.Count(), 3);
    for (int i = 0; i < 3; ++i) QCOMPARE(int(st.engineCatalogue[i]->enabled), 1);
    // With no stored preferences the selection is filled from the catalogue, so the names come
    // back in catalogue order with their letter case kept.
    const StringList& names = st.preferences.selectedEngines;
    QCOMPARE(names.Count(), 3);
    QCOMPARE(QString::fromStdString(*names.At(0)), QString("Alpha"));
    QCOMPARE(QString::fromStdString(*names.At(1)), QString("beta"));
    QCOMPARE(QString::fromStdString(*names.At(2)), QString("Gamma"));
    QCOMPARE(int(st.preferences.timeoutSeconds), 60);
    QCOMPARE(int(st.preferences.maxHitsPerEngine), 100);
    QCOMPARE(int(st.preferences.maxHitsTotal), 500);
    QVERIFY(st.currentFileName.empty());
    QVERIFY(!window.searchBusy);  // no search, and none stopped, at start-up
    QVERIFY(!st.projectModified);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 0);
    QVERIFY(!Child<QPushButton>(window, "BStop")->isEnabled());
    QVERIFY(Child<QRadioButton>(window, "RBAllwords")->isChecked());
    QCOMPARE(Child<QStatusBar>(window, "StatusBar")->currentMessage(),
             QString("For Help Press F1"));
    QVERIFY(window.windowTitle().startsWith("Orvine "));
  }

  void WithPreferencesTheStoredSelectionIsApplied() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha", "Beta", "Gamma"});
    Preferences prefs;
    // Fills the other fields first, so the file differs from the defaults only in the selection
    // and the total limit set below.
    SetPreferenceDefaults(prefs);
    prefs.selectedEngines.Append(std::string("Gamma"));
    prefs.selectedEngines.Append(std::string("alpha"));  // letter case counts
    prefs.maxHitsTotal = 77;
    // Must be on disk before the window is built, since construction is what reads it.
    QCOMPARE(WritePreferences(prefs, home.PreferencesPath()), kDone);
    TFMain window({});
    const auto& st = window.State();
    // The stored "alpha" does not match the catalogue's "Alpha", so this engine stays off just
    // like "Beta", which was not stored at all.
    QCOMPARE(int(st.engineCatalogue[0]->enabled), 0);
    QCOMPARE(int(st.engineCatalogue[1]->enabled), 0);
    QCOMPARE(int(st.engineCatalogue[2]->enabled), 1);
    QCOMPARE(int(st.preferences.maxHitsTotal), 77);
    // A stored name without a matching engine is kept: "alpha" enables nothing, yet the list still
    // holds both names.
    QCOMPARE(st.preferences.selectedEngines.Count(), 2);
  }

  void MissingCatalogueIsReportedWithItsPathAndNothingIsWritten() {
    test::ProgramHome home;
    // Has to exist before the window, because the error box appears during construction and needs
    // an answer there.
    test::MessageBoxRecorder boxes;
    {
      TFMain window({});
      QVERIFY(window.CloseAfterCreate());
      // QCOMPARE leaves the test function when it fails, so shown[0] below is not reached with an
      // empty list.
      QCOMPARE(int(boxes.shown.size()), 1);
      QCOMPARE(boxes.shown[0].flags, int(kMbError));
      QCOMPARE(QString::fromStdString(boxes.shown[0].caption), QString("Orvine"));
      QVERIFY(boxes.shown[0].text.find(home.CataloguePath()) != std::string::npos);
    }
    // Checked after the block because a normal window writes its preferences when it ends. One
    // whose start-up failed must not.
    QVERIFY(!std::filesystem::exists(home.PreferencesPath()));
  }

  void ShutdownWritesThePreferences() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    { TFMain window({}); }
    QVERIFY(std::filesystem::exists(home.PreferencesPath()));
  }

  void BuildCatalogueSwitchNeedsFourArguments() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    std::string defs = home.Path("defs.txt");
    test::WriteFileBytes(defs,
                         "[One]\nURL=http://one.example/\n\n[Two]\nURL=http://two.example/\n");
    std::string out = home.Path("built.dat");
    {
      // The switch and two paths make three arguments. Without the version the switch is passed
      // over and no output file appears.
      TFMain window(
          {"--build-catalogue", QString::fromStdString(defs), QString::fromStdString(out)});
      QVERIFY(!window.CloseAfterCreate());  // the window opens normally
    }
    QVERIFY(!std::filesystem::exists(out));
    {
      // The fourth argument is the catalogue version. Its leading digits count and the rest is
      // dropped, so "42abc" is stored as 42.
      TFMain window({"--build-catalogue", QString::fromStdString(defs), QString::fromStdString(out),
                     "42abc"});
      QVERIFY(!window.CloseAfterCreate());
    }
    EngineList engines = CreateEngineList();
    int32_t version = 0;
    // Reads the built file back into an empty list. The version starts at 0, so the 42 below can
    // only come from the file.
    QCOMPARE(ReadCatalogue(engines, version, out), kDone);
    QCOMPARE(version, 42);
    QCOMPARE(engines.Count(), 2);
  }

  void CaptureAndReplaySwitches() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    struct Case {
      QStringList args;
      bool capture, replay;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"--capture"}, true, false},
        {{"--replay"}, false, true},
        {{"--REPLAY"}, false, false},            // compared exactly
        {{"extra", "--capture"}, false, false},  // only the first argument counts
    };
    for (const Case& c : cases) {
      // The windows share one home, so each later one starts with the preferences its predecessor
      // left. The last two rows, which expect both modes off, also show that a mode does not carry
      // over to the next start.
      TFMain window(c.args);
      QCOMPARE(window.State().captureMode, c.capture);
      QCOMPARE(window.State().replayMode, c.replay);
    }
  }

  void ViewSwitchesSurviveARestart() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    {
      TFMain window({});
      // A child counts as visible only when its window is shown, so without this the hidden tool
      // bar check would pass for the wrong reason.
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY(Child<QAction>(window, "ViewToolbarItem")->isChecked());
      Child<QAction>(window, "ViewToolbarItem")->trigger();  // hide the tool bar
      QVERIFY(!Child<QAction>(window, "ViewToolbarItem")->isChecked());
      QVERIFY(!Child<QFrame>(window, "BB")->isVisible());
      Child<QAction>(window, "ViewDescriptionItem")->trigger();  // show the description
      QVERIFY(window.descriptionWindow->isVisible());
      // Unlike triggering the menu item, this unchecks the item but leaves the stored preference
      // alone, so the next window shows the description again.
      window.descriptionWindow->close();  // its own close button
      QVERIFY(!Child<QAction>(window, "ViewDescriptionItem")->isChecked());
      window.State().projectModified = false;
    }
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!Child<QAction>(window, "ViewToolbarItem")->isChecked());
    QVERIFY(!Child<QFrame>(window, "BB")->isVisible());
    QCOMPARE(Child<QFrame>(window, "PanSearch")->y(), 0);  // the search box moved up
    QVERIFY(Child<QAction>(window, "ViewStatusBarItem")->isChecked());
    // Closed with its own button: the preference kept "shown".
    QVERIFY(Child<QAction>(window, "ViewDescriptionItem")->isChecked());
    QVERIFY(window.descriptionWindow->isVisible());
  }

  void ListViewAlwaysStartsInDetails() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    {
      TFMain window({});
      Child<QAction>(window, "LargeIconsItem")->trigger();
      QCOMPARE(Child<ResultListView>(window, "LVResult")->Style(), ResultListView::kIcon);
      QVERIFY(Child<QAction>(window, "LargeIconsItem")->isChecked());
      QVERIFY(!Child<QAction>(window, "DetailsItem")->isChecked());
    }
    TFMain window({});
    // The first window ended in large icons, so this shows that the style is not taken over from
    // the previous run.
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Style(), ResultListView::kReport);
    QVERIFY(Child<QAction>(window, "DetailsItem")->isChecked());
    QVERIFY(!Child<QAction>(window, "LargeIconsItem")->isChecked() &&
            !Child<QAction>(window, "SmallIconsItem")->isChecked() &&
            !Child<QAction>(window, "ListItem")->isChecked());
  }

  void ViewStylesSwitchTheView() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    TFMain window({});
    struct Case {
      QAction* item;
      ResultListView::ViewStyle style;
      bool details;
    };
    // Details comes last because a new window already starts in it. Coming from the list style,
    // its trigger has to make a real change.
    const Case cases[] = {
        {Child<QAction>(window, "LargeIconsItem"), ResultListView::kIcon, false},
        {Child<QAction>(window, "SmallIconsItem"), ResultListView::kSmallIcon, false},
        {Child<QAction>(window, "ListItem"), ResultListView::kList, false},
        {Child<QAction>(window, "DetailsItem"), ResultListView::kReport, true}};
    for (const Case& c : cases) {
      c.item->trigger();
      QCOMPARE(Child<ResultListView>(window, "LVResult")->Style(), c.style);
      // Only the report style uses the details view. The other three must have a different view
      // active.
      QCOMPARE(Child<ResultListView>(window, "LVResult")->ActiveView() ==
                   Child<ResultListView>(window, "LVResult")->DetailsView(),
               c.details);
      QCOMPARE(Child<QActionGroup>(window, "ViewStyleGroup")->checkedAction(), c.item);
    }
  }

  void LastProjectReopensAtFirstActivation() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    std::string file = home.Path("last.orv");
    {
      TFMain window({});
      auto e = CopyResultEntry(CreateResultEntry());
      e->SetTitle("kept");
      e->SetUrl("http://kept.example/");
      window.State().currentProject->results.Append(std::move(e));
      window.State().currentFileName = file;
      // The file name set above tells it where to write. The second window can learn that name
      // only from what this one leaves in the home directory.
      QVERIFY(window.WriteProjectFile());
    }
    TFMain window({});
    // Construction alone does not load the project. The list stays empty until the first
    // activation.
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 0);
    window.FormActivate();
    QCOMPARE(QString::fromStdString(window.State().currentFileName), QString::fromStdString(file));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 1);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Text(0, 0), QString("kept"));
    QVERIFY(window.windowTitle().endsWith("last.orv"));
    window.FormActivate();  // only once
  }

  void LookupsCompleteThroughTheWindowsEventLoop() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    {
      TFMain window({});
      // A stepped lookup: its completion wakes the window's event loop.
      NameLookup lookup;
      QCOMPARE(LookupStart(lookup, "localhost", nullptr), 0);
      Status r = kNotYet;
      // Each poll advances the lookup by one step and keeps its status in r, while qWaitFor serves
      // the event loop in between. It gives up after 5000 ms.
      QVERIFY(QTest::qWaitFor([&] { return (r = LookupStep(lookup)) != kNotYet; }, 5000));
      QCOMPARE(r, kDone);
      // The address is held in network byte order while INADDR_LOOPBACK is in host order, hence
      // htonl.
      QCOMPARE(lookup.address, htonl(INADDR_LOOPBACK));
    }
    // A waiting lookup (a fresh cache): the network pumps the window while
    // the worker runs.
    TFMain window({});
    QCOMPARE(ResolveBlocking("localhost", nullptr).address, htonl(INADDR_LOOPBACK));
  }

  void HelpIndexAndWebLinks() {
    test::ProgramHome home;
    home.WriteCatalogue({"Alpha"});
    TFMain window({});
    Child<QAction>(window, "HelpIndexItem")->trigger();
    // The help window is reached through its own function, not as a child of the main window, so
    // Child cannot find the browser.
    auto* browser = HelpWindow()->findChild<QTextBrowser*>("HelpBrowser");
    QVERIFY(browser->source().toString().endsWith("help/index.html#index"));
    QVERIFY(browser->toPlainText().contains("Index"));
    CloseHelpWindow();
    // Nothing can open a web page here: the address is shown instead.
    std::string oldPath = std::getenv("PATH");
    // Programs are now looked up by name in the test's own directory only, which holds no browser
    // to start.
    qputenv("PATH", home.Dir().c_str());
    test::MessageBoxRecorder boxes;
    Child<QAction>(window, "ProgramHomePageItem")->trigger();
    Child<QAction>(window, "OnlineHelpItem")->trigger();
    // Restored before the checks, because a failing one leaves the function at once and later
    // tests would run with the changed path.
    qputenv("PATH", oldPath.c_str());
    // One box for each trigger, in the order triggered: the home page first, then the online help.
    QCOMPARE(int(boxes.shown.size()), 2);
    QCOMPARE(boxes.shown[0].flags, int(kMbInformation));
    QVERIFY(boxes.shown[0].text.find(BuiltInText(TextId::kProgramHomePage)) != std::string::npos);
    QVERIFY(boxes.shown[1].text.find(BuiltInText(TextId::kOnlineHelpPage)) != std::string::npos);
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
