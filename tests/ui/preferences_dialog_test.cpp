// The preferences dialog: what it shows, what OK keeps, what Cancel drops,
// the engine list's ticks, the up-down ranges, the proxy fields and the
// search-history switch.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest/QtTest>

#include <filesystem>

#include "store/engine_record.h"
#include "store/preferences.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui_fixture.h"

using namespace orvine;
using test::Child;

namespace {

// The ticks the dialog shows, as a string of 0 and 1.
QString Ticks(const TFOptions& d) {
  QString s;
  // The tick is kept as a number in the item's UserRole data, not as a Qt check state, so it is
  // read from there. The digits follow the rows: with Alpha, Beta and Gamma, 010 means that Beta
  // alone is ticked.
  for (int i = 0; i < d.LVEngines->count(); ++i)
    s += d.LVEngines->item(i)->data(Qt::UserRole).toInt() ? '1' : '0';
  return s;
}

// The same notation for the catalogue's own flags, so that a test can compare what the list shows
// with what the engines hold.
QString Enabled(const EngineList& engines) {
  QString s;
  for (const auto& e : engines) s += e->enabled ? '1' : '0';
  return s;
}

// Sets the current row and the selection: key presses act on the current row, while
// ToggleSelectedEngine does nothing when no row is selected.
void SelectEngine(TFOptions& d, int row) {
  d.LVEngines->setCurrentRow(row);
  d.LVEngines->item(row)->setSelected(true);
}

}  // namespace

class PreferencesDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // A new home for each test keeps preferences written by one from reaching the next. The tests
    // that read ticks by position rely on this order: Alpha is row 0, Beta row 1, Gamma row 2.
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"Alpha", "Beta", "Gamma"});
  }
  // Each test's window is a local and is destroyed before this runs, so the home outlives it.
  void cleanup() { home_.reset(); }

  void ShowsThePreferences() {
    TFMain window({});
    // The values are set in the live state, not in a file; the dialog has to take them from there
    // when it opens.
    Preferences& p = window.State().preferences;
    p.browserCommand = "/usr/bin/browser --new";
    p.showAboutAtStart = 1;
    p.useProxy = 0;
    p.proxyHost = "proxy.example";
    p.proxyPort = 3128;
    p.maxConnections = 7;
    p.timeoutSeconds = 60;
    p.selectedEngines.Clear();
    p.selectedEngines.Append(std::string("Beta"));
    // The answerer has to be in place before PreferencesClick opens the dialog. Its function makes
    // the checks while the dialog exists, and a failed QCOMPARE inside it returns from that
    // function only.
    test::DialogAnswerer answer(QDialog::Rejected, [](QDialog& dialog) {
      auto& d = static_cast<TFOptions&>(dialog);
      QCOMPARE(d.windowTitle(), QString("Preferences"));
      QCOMPARE(d.OptionPages->currentWidget(), d.TabGeneral);
      QCOMPARE(d.OptionPages->count(), 5);
      QCOMPARE(d.EdWebBrowser->text(), QString("/usr/bin/browser --new"));
      QVERIFY(d.CBAbout->isChecked());
      QVERIFY(d.CBSearchHist->isChecked());
      QCOMPARE(d.LVEngines->count(), 3);
      QCOMPARE(d.LVEngines->item(0)->text(), QString("Alpha"));
      QCOMPARE(Ticks(d), QString("010"));
      // This limit and the next, like the search-history tick above, are not set by the test, so
      // they show the defaults: 100 hits for one engine and 500 in all.
      QCOMPARE(d.EdMaxRes->text(), QString("100"));
      QCOMPARE(d.EdMaxResAll->text(), QString("500"));
      QVERIFY(!d.CBProxy->isChecked());
      QCOMPARE(d.EdProxyAdd->text(), QString("proxy.example"));
      QCOMPARE(d.EdProxyPort->text(), QString("3128"));
      // With the proxy off its fields still show the stored values but cannot be edited. A click
      // on the box enables them at once, without waiting for OK.
      QVERIFY(!d.EdProxyAdd->isEnabled() && !d.EdProxyPort->isEnabled());
      d.CBProxy->click();
      QVERIFY(d.EdProxyAdd->isEnabled() && d.EdProxyPort->isEnabled());
      QCOMPARE(d.EdCnx->text(), QString("7"));
      QCOMPARE(d.EdTimeOut->text(), QString("60"));
      QVERIFY(d.EdCnx->isReadOnly() && d.EdTimeOut->isReadOnly());
      QCOMPARE(d.property("helpContext").toInt(), 1301);
    });
    window.PreferencesClick();
  }

  void TheEnginePageShowsEachEnginesRecord() {
    EngineRecordBook record;
    // Three answered searches with 4, 6 and 8 hits give a median of 6. Each first page took 200
    // ms, so that median is 200.
    for (int hits : {4, 6, 8}) {
      EngineSearchRecord search;
      search.engine = "Beta";
      search.at = 1'800'000'000;
      search.answered = true;
      search.hits = hits;
      search.firstPageMs = 200;
      AddEngineSearch(record, search);
    }
    QCOMPARE(int(WriteEngineRecord(EngineRecordPath(), record)), int(kDone));
    TFMain window({});
    test::DialogAnswerer answer(QDialog::Rejected, [](QDialog& dialog) {
      auto& d = static_cast<TFOptions&>(dialog);
      QCOMPARE(d.LVEngines->item(1)->text(), QString("Beta"));
      QCOMPARE(d.EngineRecordText(1),
               QString("answered 3 of 3, median 6 hits, first page in 200 ms (median)"));
      QVERIFY(d.LVEngines->item(1)->toolTip().contains("median 6 hits"));
      QVERIFY(d.EngineRecordText(0).isEmpty());  // Alpha has no record
      // Beta's line, its record included, fits the list: nothing is cut.
      d.OptionPages->setCurrentWidget(d.LVEngines->parentWidget());
      // The list has its real width only once its page is current and the dialog has been shown
      // and laid out. The size hint of column 0 is the width its widest row asks for.
      d.show();
      QVERIFY(QTest::qWaitForWindowExposed(&d));
      const int line = d.LVEngines->sizeHintForColumn(0);
      QVERIFY2(d.LVEngines->viewport()->width() >= line,
               qPrintable(QString("the list is %1 px in a dialog of %2, its line %3")
                              .arg(d.LVEngines->viewport()->width())
                              .arg(d.width())
                              .arg(line)));
    });
    window.PreferencesClick();
  }

  void CancelDropsEveryChangeTheTicksIncluded() {
    TFMain window({});
    auto& st = window.State();
    st.preferences.selectedEngines.Clear();
    st.preferences.selectedEngines.Append(std::string("Alpha"));
    // Brings the catalogue's flags into line with the selection, so the test starts from 100 in
    // both places.
    ApplyEngineSelection(st.engineCatalogue, st.preferences.selectedEngines);
    test::DialogAnswerer answer(QDialog::Rejected, [](QDialog& dialog) {
      auto& d = static_cast<TFOptions&>(dialog);
      d.EnableAllClick();
      QCOMPARE(Ticks(d), QString("111"));
      // Ticks reach the catalogue's flags while the dialog is still open, so Cancel has to put
      // them back and not merely discard the widgets.
      QCOMPARE(Enabled(*d.catalogue), QString("111"));
      d.EdMaxResAll->setText("9");
      d.CBSearchHist->setChecked(false);
    });
    // Accepting with the history switched off erases the recent queries. This one is here to show
    // that Cancel does not.
    st.preferences.recentQueries.Add("kept query");
    window.PreferencesClick();
    QCOMPARE(Enabled(st.engineCatalogue), QString("100"));
    QCOMPARE(st.preferences.selectedEngines.Count(), 1);
    QCOMPARE(int(st.preferences.maxHitsTotal), 500);
    QCOMPARE(int(st.preferences.showSearchHistory), 1);
    QCOMPARE(st.preferences.recentQueries.Count(), 1);
    QVERIFY(!std::filesystem::exists(home_->PreferencesPath()));  // nothing written
  }

  void OkKeepsTheValuesAndWritesThemAtOnce() {
    TFMain window({});
    auto& st = window.State();
    // A known start for the step below: one step down from 7 gives 6. The timeout starts from its
    // default of 60, and one step up gives 65.
    st.preferences.maxConnections = 7;
    test::DialogAnswerer answer(QDialog::Accepted, [](QDialog& dialog) {
      auto& d = static_cast<TFOptions&>(dialog);
      d.DisableAllClick();
      // Row 2 is Gamma. After everything is unticked, one toggle leaves it as the only engine,
      // which the saved selection must show by name.
      SelectEngine(d, 2);
      d.ToggleSelectedEngine();
      QCOMPARE(Ticks(d), QString("001"));
      d.EdWebBrowser->setText("my-browser --private");
      d.CBAbout->setChecked(true);
      d.EdMaxRes->setText(" 25 ");
      d.EdMaxResAll->setText("70000");  // more than 16 bits hold: the old value stays
      // The host is cut to 200 characters when it is kept, so 50 of these 250 are dropped.
      d.EdProxyAdd->setText(QString(250, 'h'));
      d.EdProxyPort->setText("x");  // no digits: 0
      d.CBProxy->setChecked(true);
      d.UpDownTime->Step(1);
      d.UpDownCnx->Step(-1);
    });
    window.PreferencesClick();
    const Preferences& p = st.preferences;
    QCOMPARE(QString::fromStdString(p.browserCommand), QString("my-browser --private"));
    QCOMPARE(int(p.showAboutAtStart), 1);
    QCOMPARE(int(p.maxHitsPerEngine), 25);
    QCOMPARE(int(p.maxHitsTotal), 500);
    QCOMPARE(int(p.proxyHost.size()), 200);
    QCOMPARE(int(p.proxyPort), 0);
    QCOMPARE(int(p.useProxy), 1);
    QCOMPARE(int(p.timeoutSeconds), 65);
    QCOMPARE(int(p.maxConnections), 6);
    QCOMPARE(p.selectedEngines.Count(), 1);
    QCOMPARE(QString::fromStdString(*p.selectedEngines.At(0)), QString("Gamma"));
    // Written at once.
    Preferences read;
    // The defaults are filled in first and the file is read over them. The default limit for one
    // engine is 100, so the 25 below can only have come from the file.
    SetPreferenceDefaults(read);
    QCOMPARE(ReadPreferences(read, home_->PreferencesPath()), kDone);
    QCOMPARE(int(read.maxHitsPerEngine), 25);
  }

  // Connections: the User-Agent the engines are told. Empty means the
  // program's own (a current desktop browser), which the field shows in
  // grey; what the user types is kept and written, without line breaks.
  void TheUserAgentIsChangedOnTheConnectionsPage() {
    TFMain window({});
    auto& st = window.State();
    QCOMPARE(QString::fromStdString(st.preferences.userAgent), QString());
    test::DialogAnswerer answer(QDialog::Accepted, [](QDialog& dialog) {
      auto& d = static_cast<TFOptions&>(dialog);
      QCOMPARE(d.EdUserAgent->parentWidget(), d.TabConnections);
      QCOMPARE(d.EdUserAgent->text(), QString());
      QVERIFY(d.EdUserAgent->placeholderText().startsWith("Mozilla/5.0 ("));
      // The outer spaces are trimmed and the line break is removed with nothing put in its place,
      // so the two parts join. A header value ends at a line break, and the rest would otherwise
      // be sent as a header of its own.
      d.EdUserAgent->setText("  MyAgent/2.0 (X11; Linux)\r\nX-Injected: 1 ");
    });
    window.PreferencesClick();
    QCOMPARE(QString::fromStdString(st.preferences.userAgent),
             QString("MyAgent/2.0 (X11; Linux)X-Injected: 1"));
    Preferences read;
    SetPreferenceDefaults(read);
    QCOMPARE(ReadPreferences(read, home_->PreferencesPath()), kDone);
    QCOMPARE(QString::fromStdString(read.userAgent),
             QString("MyAgent/2.0 (X11; Linux)X-Injected: 1"));

    // The default typed in full is no choice of the user's.
    test::DialogAnswerer again(QDialog::Accepted, [](QDialog& dialog) {
      auto& d = static_cast<TFOptions&>(dialog);
      QCOMPARE(d.EdUserAgent->text(), QString("MyAgent/2.0 (X11; Linux)X-Injected: 1"));
      // The placeholder is the program's own text. Typed as a value it is stored as empty, so the
      // preference goes on meaning the default and does not fix today's wording.
      d.EdUserAgent->setText(d.EdUserAgent->placeholderText());
    });
    window.PreferencesClick();
    QCOMPARE(QString::fromStdString(st.preferences.userAgent), QString());
  }

  void ProxyPortsAboveThe16BitSignedRangeShowAsTyped() {
    TFMain window({});
    Preferences& p = window.State().preferences;
    p.useProxy = 1;
    // 60000 does not fit a signed 16-bit number and is held as 60000 - 65536 = -5536. The dialog
    // must read it back as unsigned to show 60000.
    p.proxyPort = static_cast<int16_t>(static_cast<uint16_t>(60000));  // stored in 16 bits
    test::DialogAnswerer answer(QDialog::Accepted, [](QDialog& dialog) {
      QCOMPARE(static_cast<TFOptions&>(dialog).EdProxyPort->text(), QString("60000"));
    });
    window.PreferencesClick();
    // OK turns the field's text back into the same 16 bits, so the comparison is made unsigned as
    // well.
    QCOMPARE(static_cast<uint16_t>(p.proxyPort), uint16_t(60000));  // OK keeps it
  }

  void UpDownRanges() {
    struct Case {
      int start, steps, direction, expected;
    };
    // UpDownCnx: 1..20 by 1; UpDownTime: 5..500 by 5.
    TFOptions d;
    d.UpDownCnx->SetRange(1, 20, 1);
    d.UpDownTime->SetRange(5, 500, 5);
    // Steps past an end stop there and do not wrap: 30 steps up from 7 would reach 37 and stay at
    // 20, and 30 down stay at 1.
    const Case cnx[] = {{7, 30, 1, 20}, {7, 30, -1, 1}, {1, 1, 1, 2}};
    for (const Case& c : cnx) {
      d.UpDownCnx->SetPosition(c.start);
      for (int i = 0; i < c.steps; ++i) d.UpDownCnx->Step(c.direction);
      QCOMPARE(d.UpDownCnx->Position(), c.expected);
      QCOMPARE(d.EdCnx->text(), QString::number(c.expected));
    }
    // Here a step is 5: 200 steps up from 60 stop at 500, 200 down stop at 5, and a single step
    // gives 65.
    const Case time[] = {{60, 200, 1, 500}, {60, 200, -1, 5}, {60, 1, 1, 65}};
    for (const Case& c : time) {
      d.UpDownTime->SetPosition(c.start);
      for (int i = 0; i < c.steps; ++i) d.UpDownTime->Step(c.direction);
      QCOMPARE(d.UpDownTime->Position(), c.expected);
      QCOMPARE(d.EdTimeOut->text(), QString::number(c.expected));
    }
    // The arrow buttons step too, and so do the Up and Down keys in the
    // read-only edit (the buttons take no focus).
    d.UpDownCnx->SetPosition(3);
    d.UpDownCnx->up->click();
    QCOMPARE(d.EdCnx->text(), QString("4"));
    QTest::keyClick(d.EdCnx, Qt::Key_Up);
    QCOMPARE(d.EdCnx->text(), QString("5"));
    QTest::keyClick(d.EdTimeOut, Qt::Key_Down);
    // The last case above left the timeout at 65, so one Down key brings it to 60.
    QCOMPARE(d.UpDownTime->Position(), 60);
    QCOMPARE(d.EdTimeOut->text(), QString("60"));
  }

  void EngineListDoubleClickAndSpace() {
    TFMain window({});
    test::DialogAnswerer answer(QDialog::Accepted, [](QDialog& dialog) {
      auto& d = static_cast<TFOptions&>(dialog);
      // With no selection made by the test, all three engines start ticked.
      QCOMPARE(Ticks(d), QString("111"));
      d.LVEngines->clearSelection();
      d.ToggleSelectedEngine();  // nothing selected: nothing happens
      QCOMPARE(Ticks(d), QString("111"));
      SelectEngine(d, 1);
      QTest::keyClick(d.LVEngines, Qt::Key_Space);
      QCOMPARE(Ticks(d), QString("101"));
      // The signal is emitted directly, so the test needs no shown list or mouse position. It
      // toggles the item it carries.
      emit d.LVEngines->itemDoubleClicked(d.LVEngines->item(1));
      QCOMPARE(Ticks(d), QString("111"));
      QTest::keyClick(d.LVEngines, Qt::Key_Space);
      // Three toggles of Beta in all, 111 to 101 to 111 to 101, and the catalogue's flag has
      // followed the last.
      QCOMPARE(Enabled(*d.catalogue), QString("101"));
    });
    window.PreferencesClick();
    QCOMPARE(Enabled(window.State().engineCatalogue), QString("101"));
    // OK turns the ticks into the saved selection, here Alpha and Gamma.
    QCOMPARE(window.State().preferences.selectedEngines.Count(), 2);
  }

  void SearchHistorySwitch() {
    TFMain window({});
    auto& prefs = window.State().preferences;
    prefs.recentQueries.Add("first");
    prefs.recentQueries.Add("second");
    // The queries were added straight to the preferences, so the drop-down list has to be
    // refilled. It lists the newest first.
    window.FillQueryHistory();
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->count(), 2);
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->itemText(0), QString("second"));
    Child<QComboBox>(window, "CBQuery")->setEditText("typed");
    // Makes the dialog's answer for either position of the switch. The flag is captured by value,
    // as the returned function runs only after setHistory has returned.
    auto setHistory = [](bool on) {
      return
          [on](QDialog& dialog) { static_cast<TFOptions&>(dialog).CBSearchHist->setChecked(on); };
    };
    {
      // The block ends this answerer before the next one is set up for the opposite answer.
      test::DialogAnswerer answer(QDialog::Accepted, setHistory(false));
      window.PreferencesClick();
    }
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->count(), 0);  // the drop-down list is empty
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->currentText(),
             QString("typed"));                // the text stays
    QCOMPARE(prefs.recentQueries.Count(), 0);  // and the history is erased
    prefs.recentQueries.Add("while off");      // still recorded
    // One query is recorded by now, yet refilling the list while the switch is off leaves it
    // empty.
    window.FillQueryHistory();
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->count(), 0);
    {
      test::DialogAnswerer answer(QDialog::Accepted, setHistory(true));
      window.PreferencesClick();
    }
    // The test does not refill the list itself this time: accepting with the switch on has brought
    // back the query recorded meanwhile.
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->count(), 1);
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->itemText(0), QString("while off"));
  }

  void EveryAccessKeyOfALabelLeadsToItsField() {
    // A label's '&' is an access key only with a buddy; without one Qt
    // shows the '&' itself ("Max &Results") and Alt+key does nothing.
    TFMain window({});
    TFOptions dialog;
    for (QWidget* top : std::initializer_list<QWidget*>{&dialog, &window})
      for (QLabel* label : top->findChildren<QLabel*>()) {
        const QString text = label->text();
        // An ampersand followed by another character counts as an access key. Text with a '<' is
        // passed over, since in rich text an ampersand begins a character reference.
        const bool key = text.contains(QRegularExpression("&[^&]")) && !text.contains('<');
        if (key)
          QVERIFY2(label->buddy() != nullptr,
                   qPrintable(label->objectName() + ": \"" + text + "\" has no field"));
      }
  }

  void EditNumbers() {
    struct Case {
      const char* text;
      int value;
    };
    // Leading spaces and a sign are accepted, and reading stops at the first character that is not
    // a digit; no digits give 0. The result is a signed 16-bit number, so 65535 becomes -1 and
    // 32768 becomes -32768.
    const Case cases[] = {{"42", 42}, {"  -7x", -7}, {"+3", 3},         {"", 0},
                          {"abc", 0}, {"65535", -1}, {"32768", -32768}, {" 12 34", 12}};
    for (const Case& c : cases) QCOMPARE(int(EditNumber(c.text)), c.value);
  }

  void BrowseAndDetect() {
    TFOptions d;
    d.EdWebBrowser->setText("old");
    {
      test::FileDialogRecorder files;
      files.answers.push_back("/opt/My Browser/run");
      d.BGetBrowserClick();
      // The dialog opens on the command already in the field, and as a dialog for opening a file,
      // not for saving one.
      QCOMPARE(files.requests[0].initialFile, QString("old"));
      QVERIFY(!files.requests[0].save);
    }
    // Quoted, as the command is split into words when it starts.
    QCOMPARE(d.EdWebBrowser->text(), QString("\"/opt/My Browser/run\""));
    // Nothing registered in the test's desktop: unchanged, and said so.
    test::MessageBoxRecorder boxes;
    d.BDetectClick();
    QCOMPARE(d.EdWebBrowser->text(), QString("\"/opt/My Browser/run\""));
    // The count is checked first, because shown[0] exists only if a box was shown.
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].flags, int(kMbInformation));
    QCOMPARE(boxes.shown[0].text, std::string(BuiltInText(TextId::kNoBrowserDetected)));
  }

 private:
  std::unique_ptr<test::ProgramHome> home_;
};

QTEST_MAIN(PreferencesDialogTest)
#include "preferences_dialog_test.moc"
