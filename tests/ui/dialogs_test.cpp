// The small windows: message boxes, the replace question, Find, About, the
// description window, the progress dialog, and help from a dialog.
#include "base/version.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest/QtTest>

#include "ui/about_box.h"
#include "ui/description_window.h"
#include "ui/find_dialog.h"
#include "ui/help.h"
#include "ui/progress_dialog.h"
#include "ui_fixture.h"

using namespace orvine;

// QTEST_MAIN runs each private slot as a test of its own on one object without fields, so nothing
// passes from slot to slot except process-wide state. The help window is such state, and the slots
// that open it end with CloseHelpWindow. A modal window holds up the call that opens it, so its
// checks are set up beforehand: in a zero timer for message boxes, in a DialogAnswerer callback
// for dialogs.
class DialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void MessageBoxesMapFlagsAndButtons() {
    struct Case {
      int flags;
      QMessageBox::StandardButton press;
      QMessageBox::Icon icon;
      int answer;
    };
    const Case cases[] = {
        {kMbError, QMessageBox::Ok, QMessageBox::Critical, kIdOk},
        {kMbInformation, QMessageBox::Ok, QMessageBox::Information, kIdOk},
        {kMbQuestion, QMessageBox::Yes, QMessageBox::Question, kIdYes},
        {kMbQuestion, QMessageBox::No, QMessageBox::Question, kIdNo},
        {kMbQuestionCancel, QMessageBox::Cancel, QMessageBox::Question, kIdCancel},
    };
    for (const Case& c : cases) {
      // NoIcon appears in no case, so if the timer's code never reaches the box, the icon
      // comparison below fails.
      QMessageBox::Icon seen = QMessageBox::NoIcon;
      QString caption;
      // Queued before ShowMessageBox because that call returns only once the box is answered. The
      // box's own event loop fires the timer, and the captured locals are still alive then.
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = box->icon();
        caption = box->windowTitle();
        // button() gives null for a button the box does not have, so this also proves that the
        // flags put the expected button there.
        QVERIFY(box->button(c.press));
        box->button(c.press)->click();
      });
      // The answer is one of the kId values, not Qt's button number.
      QCOMPARE(ShowMessageBox(c.flags, "Orvine", "text"), c.answer);
      QCOMPARE(seen, c.icon);
      QCOMPARE(caption, QString("Orvine"));
    }
  }

  void MessageTextsAreCutAndValuesStayValues() {
    // With the recorder in place the calls return without anybody pressing a button. Their
    // arguments are kept in call order: the long text is shown[0], the format test shown[1].
    test::MessageBoxRecorder boxes;
    ShowMessageBox(kMbError, "Orvine", std::string(5000, 'x'));
    QCOMPARE(int(boxes.shown[0].text.size()), 3999);
    // The value contains directives of its own. It replaces the one %s and is not scanned again; a
    // second pass would look for values that were never given.
    ShowMessageBox(kMbError, "Orvine", "Cannot open %s.", {"%s%d%n"});
    QCOMPARE(QString::fromStdString(boxes.shown[1].text), QString("Cannot open %s%d%n."));
  }

  void AllFilesFiltersListProgramsWithoutAnExtension() {
    // The browse dialog of the preferences and the project dialogs; most
    // programs here have no extension ("firefox"), which "*.*" would hide.
    struct Case {
      const char* filter;
      const char* file;
      int matchingFilter;  // index among the ";;"-separated filters, or -1
    };
    const Case cases[] = {
        {"All files (*.*)|*", "firefox", 0},
        {"All files (*.*)|*.*", "google-chrome-stable", 0},
        {"Orvine projects (*.orv)|*.orv|All files (*.*)|*.*", "notes", 1},
        {"Orvine projects (*.orv)|*.orv|All files (*.*)|*.*", "apple.orv", 0},
        {"Orvine projects (*.orv)|*.orv", "notes", -1},
    };
    for (const Case& c : cases) {
      // Pairs of label and pattern become Qt's ";;" list, so the third case yields two filters:
      // index 0 does not match "notes", index 1 does.
      const QStringList filters = ConvertFileFilter(c.filter).split(";;");
      int matching = -1;
      // The search ends at the first match. "apple.orv" fits both filters of its case and must
      // give 0, the projects filter.
      for (int i = 0; i < filters.size() && matching < 0; ++i) {
        // The patterns Qt's file dialog takes from a filter: those in its brackets.
        QString inside = filters[i].section('(', -1).section(')', 0, 0);
        // The text after the last "(" and up to the next ")" is split at blanks, and one matching
        // pattern is enough. "All files (*)" leaves "*", which matches "firefox"; "*.*" would need
        // a dot in the name.
        if (QDir::match(inside.split(' ', Qt::SkipEmptyParts), c.file)) matching = i;
      }
      QVERIFY2(matching == c.matchingFilter,
               qPrintable(QString("%1 in %2").arg(c.file, ConvertFileFilter(c.filter))));
    }
  }

  void ConfirmReplaceAsksOnlyForAnExistingFile() {
    test::TempDir dir;
    test::MessageBoxRecorder boxes;
    // With no file in the way the answer is kReplace without a question, so a caller can treat a
    // new file and a confirmed replacement alike.
    QCOMPARE(ConfirmReplaceFile(dir.File("new.orv"), "Replace?", "Orvine"),
             ReplaceAnswer::kReplace);
    QVERIFY(boxes.shown.empty());
    test::WriteFileBytes(dir.File("old.orv"), "x");
    struct Case {
      int answer;
      ReplaceAnswer result;
    };
    for (Case c : {Case{kIdYes, ReplaceAnswer::kReplace}, Case{kIdNo, ReplaceAnswer::kKeep},
                   Case{kIdCancel, ReplaceAnswer::kCancel}}) {
      // Set before each call, since the recorder hands this value back as the button pressed.
      boxes.answer = c.answer;
      QCOMPARE(ConfirmReplaceFile(dir.File("old.orv"), "Replace?", "Orvine"), c.result);
    }
    // The question needs its Cancel button; without it the user could not give the answer that
    // leads to kCancel.
    QCOMPARE(boxes.shown.back().flags, int(kMbQuestionCancel));
  }

  // text and select go in as the starting values and come back changed only when the dialog is
  // accepted. The three runs follow on from each other: a rejected one, one confirmed with nothing
  // typed, and one with too long a text.
  void FindDialogKeepsTextAndFlagUnlessConfirmed() {
    std::string text = "previous";
    bool select = true;
    {
      // Each answerer lives in its own block, so it is gone before the next one is made. The cast
      // below is unchecked and holds only because RunFindDialog opens a TFFind.
      test::DialogAnswerer answer(QDialog::Rejected, [](QDialog& d) {
        auto& f = static_cast<TFFind&>(d);
        QCOMPARE(f.EdFind->text(), QString("previous"));
        QVERIFY(f.CBSelect->isChecked());
        QCOMPARE(f.property("helpContext").toInt(), 1201);
        QCOMPARE(f.size(), QSize(340, 86));
        // Both controls are changed before the rejection. A dialog that wrote straight through to
        // the caller's variables would be caught by the checks after the block.
        f.EdFind->setText("changed");
        f.CBSelect->setChecked(false);
      });
      QVERIFY(!RunFindDialog(text, select));
    }
    QCOMPARE(QString::fromStdString(text), QString("previous"));
    QVERIFY(select);
    {
      test::DialogAnswerer answer(QDialog::Accepted, [](QDialog& d) {
        auto& f = static_cast<TFFind&>(d);
        f.EdFind->setText("");
        f.CBSelect->setChecked(false);
      });
      QVERIFY(RunFindDialog(text, select));  // confirmed with an empty text
    }
    // An empty text is a valid confirmed answer and replaces the old one; it is not taken for a
    // cancel.
    QVERIFY(text.empty());
    QVERIFY(!select);
    {
      test::DialogAnswerer answer(QDialog::Accepted, [](QDialog& d) {
        static_cast<TFFind&>(d).EdFind->setText(QString(150, 'a') + QString(60, QChar(0xe9)));
      });
      QVERIFY(RunFindDialog(text, select));
    }
    QVERIFY(text.size() <= kFindTextCapacity);
    // The limit counts UTF-8 bytes: 150 letters of one byte and 60 accented ones of two make 270.
    // The cut keeps 150 + 24 * 2 = 198, as one more accented letter would make 200.
    QCOMPARE(int(text.size()), 198);  // never half a character
  }

  void AboutBox() {
    std::string about = AboutText();
    QVERIFY(about.size() < kAboutTextCapacity);
    QVERIFY(about.find("\n\n") != std::string::npos);
    // Must exist before ShowAboutBox, which runs the box. The checks below therefore run during
    // the last line of this test, with about still alive.
    test::DialogAnswerer answer(QDialog::Accepted, [&](QDialog& d) {
      auto& box = static_cast<TFAboutBox&>(d);
      QCOMPARE(box.windowTitle(), QString("About Orvine"));
      QCOMPARE(box.property("helpContext").toInt(), 100);
      QCOMPARE(box.LBAboutText->text(), QString::fromStdString(about));
      QVERIFY(box.LBAboutText->wordWrap());
      QCOMPARE(box.size(), QSize(248, 292));
      QVERIFY(box.BOk->isDefault());
      // What is installed, below the about text.
      const QString info = box.Version->text();
      QVERIFY(info.contains(QString("Version ") + kProgramVersion));
      // The 7 is the argument of ShowAboutBox below, passed through to the label.
      QVERIFY(info.contains("Engine catalogue version 7"));
      // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
      // against.
      QVERIFY(info.contains(QString("Qt ") + qVersion()));
      QVERIFY(info.contains(QString("Licence: ") + kProgramLicence));
      // Both labels hold text that can grow, so their places are checked: the version lines may
      // touch neither the about text nor the button.
      QVERIFY(!box.Version->geometry().intersects(box.LBAboutText->geometry()));
      QVERIFY(!box.Version->geometry().intersects(box.BOk->geometry()));
    });
    ShowAboutBox(7);
  }

  void DescriptionWindowClosingUnticksItsItem() {
    QWidget owner;
    QAction item("Show D&escription");
    item.setCheckable(true);
    // Ticked from the start, so that the unticking by the window can be seen.
    item.setChecked(true);
    // Declared last and so destroyed first: it leaves its owner before the owner deletes its
    // children, and its pointer to the item never outlives the item.
    TFDesc desc(&owner);
    // A tool window of its owner, not above every other program.
    QVERIFY(!(desc.windowFlags() & Qt::WindowStaysOnTopHint));
    // The type is compared under the mask because Qt::Tool shares bits with Qt::Dialog and
    // Qt::Popup; a plain & test would accept those too.
    QCOMPARE(desc.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(desc.LBText->wordWrap());
    QCOMPARE(desc.windowTitle(), QString("Description"));
    QCOMPARE(desc.Text(), QString());
    desc.SetText("a long description");
    QCOMPARE(desc.LBText->text(), QString("a long description"));
    desc.show();
    desc.close();  // without a menu item: just hides
    QVERIFY(item.isChecked());
    desc.descriptionMenuItem = &item;
    desc.show();
    QVERIFY(desc.isVisible());
    desc.close();
    QVERIFY(!desc.isVisible());
    QVERIFY(!item.isChecked());
  }

  void DescriptionWindowStandsBesideItsOwnerWithinTheScreen() {
    // The available area leaves out panels and docks, so the window must keep clear of them as
    // well.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
      QRect owner;
      bool roomBeside;  // there is a free place outside the owner
    };
    // Each owner covers the window's designed spot (454, 318).
    const int low = area.bottom() - 400;
    // The low owners start 400 above the bottom and are 380 high, so 21 rows stay free below them
    // and the window has to go sideways. The third one also ends 21 columns short of the right
    // edge, which leaves the left. The last one spans all but 40 columns on each side, so only
    // above or below is free.
    const Case cases[] = {
        {QRect(area.left() + 300, area.top() + 100, 400, 300), true},  // below
        {QRect(area.left() + 100, low, 360, 380), true},               // right
        {QRect(area.right() - 380, low, 360, 380), true},              // left
        {area, false},                                                 // no room
        {QRect(area.left() + 40, area.top() + 250, area.width() - 80, 200), true}};
    for (const Case& c : cases) {
      QWidget owner;
      owner.setGeometry(c.owner);
      TFDesc desc(&owner);
      // The start-up shows the window before its owner.
      desc.show();
      owner.show();
      QVERIFY(QTest::qWaitForWindowExposed(&owner));
      // Frame geometry includes the title bar and borders; without them a window could pass while
      // its frame hangs over the edge.
      const QRect placed = desc.frameGeometry();
      QVERIFY2(area.contains(placed), qPrintable(QString("%1,%2 %3x%4")
                                                     .arg(placed.x())
                                                     .arg(placed.y())
                                                     .arg(placed.width())
                                                     .arg(placed.height())));
      // An owner that fills the area leaves no free place, so there only the containment above is
      // asked for.
      if (c.roomBeside) QVERIFY(!placed.intersects(owner.frameGeometry()));
      // Once placed, the window stays where it is put.
      desc.move(placed.topLeft() + QPoint(0, -5));
      desc.hide();
      desc.show();
      QCOMPARE(desc.frameGeometry().topLeft(), placed.topLeft() + QPoint(0, -5));
    }
  }

  void ProgressCancelConfirmedEndsTheWork() {
    ProgressRun progress;
    int asked = 0;
    int passes = 0;
    int r = progress.Run(
        [&] {
          progress.SetCaption("Downloading %s", {"engines"});
          QCOMPARE(progress.Window()->windowTitle(), QString("Downloading engines"));
          QVERIFY(progress.Window()->windowFlags() & Qt::WindowStaysOnTopHint);
          progress.SetStatus("%d bytes", {"10"});
          auto* dialog = static_cast<TFProgress*>(progress.Window());
          QCOMPARE(dialog->LBStatus->text(), QString("10 bytes"));
          // Both numbers exceed a 32-bit int, so they have to be scaled to the bar's range before
          // they are set. The check compares the ratio and leaves that range open.
          progress.SetProgress(5000000000LL, 10000000000LL);  // beyond int: still the half
          QCOMPARE(dialog->PBar->value() * 2, dialog->PBar->maximum());
          // A nested run does nothing and answers 1.
          QCOMPARE(progress.Run([] {}, {}), 1);
          // Ends when the confirmed cancel makes Running() zero. The limit of 100 keeps a lost
          // cancel from hanging the test and shows up in the passes check.
          while (progress.Running() && passes < 100) {
            ++passes;
            // The first click makes asked 1 and the confirm function returns 0, so the work goes
            // on. The click in pass 6 makes it 2 and returns 1, so the loop ends with passes at 6.
            if (passes == 3) dialog->BCancel->click();  // refused
            if (passes == 6) dialog->BCancel->click();  // confirmed
            QCoreApplication::processEvents();
          }
        },
        [&] { return ++asked == 2 ? 1 : 0; });
    QCOMPARE(r, 1);
    QCOMPARE(asked, 2);
    QCOMPARE(passes, 6);
    // The window belongs to the run and is gone after it, so pointers taken from Window() are good
    // only inside the work function.
    QVERIFY(progress.Window() == nullptr);
    QCOMPARE(progress.Running(), 0);
    // Without a cancel: 0.
    QCOMPARE(progress.Run([&] { progress.SetProgress(1, 2); }, {}), 0);
  }

  // With an empty confirm function nobody is asked, so closing the window counts as a cancel at
  // once and Run returns 1.
  void ProgressCloseWithoutConfirmKeepsTheWindow() {
    ProgressRun progress;
    int r = progress.Run(
        [&] {
          auto* dialog = static_cast<TFProgress*>(progress.Window());
          // Closing only ends the running state. The window has to stay, because the work function
          // may still use its pointer until it returns.
          dialog->close();
          QCOMPARE(progress.Running(), 0);
          QVERIFY(dialog->isVisible());  // stays until the run releases it
        },
        {});
    QCOMPARE(r, 1);
  }

  void F1InADialogOpensItsHelpContext() {
    test::ProgramHome home;  // holds the manual
    TFFind dialog;
    SetDialogHelpContext(dialog, kHelpFindDialog);
    dialog.show();
    // The key press needs a window that is really on screen, so the test waits for that first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F1);
    QWidget* help = HelpWindow();
    QVERIFY(help && help->isVisible());
    auto* browser = help->findChild<QTextBrowser*>("HelpBrowser");
    QVERIFY(browser->source().toString().endsWith("find.html#context-1201"));
    // The address alone would look right even if the page had not loaded, so its text is checked
    // too.
    QVERIFY(browser->toPlainText().contains("Select matching results"));
    CloseHelpWindow();
  }

  void HelpFromAModalDialogCanBeUsedAndOutlivesIt() {
    test::ProgramHome home;  // holds the manual
    QWidget main;
    main.show();
    // Round 0 closes the help window with its own button while the modal dialog is up. Round 1
    // leaves it open and ends the dialog instead.
    for (int round = 0; round < 2; ++round) {
      // The second round finds the help window already open.
      TFFind dialog(&main);
      SetDialogHelpContext(dialog, kHelpFindDialog);
      dialog.setWindowModality(Qt::ApplicationModal);  // as exec() shows it
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QTest::keyClick(&dialog, Qt::Key_F1);
      // A QPointer turns null when its window is deleted, so the checks after the closing can be
      // made whether the window was hidden or destroyed.
      QPointer<QWidget> help = HelpWindow();
      QVERIFY(help && help->isVisible());
      QVERIFY(QTest::qWaitForWindowExposed(help));
      auto* browser = help->findChild<QTextBrowser*>("HelpBrowser");
      QVERIFY(browser->source().toString().endsWith("find.html#context-1201"));
      if (round == 0) {
        // The dialog does not block it: its own buttons work. (A click on
        // the window goes through the platform, which drops clicks on
        // windows that a modal dialog blocks.)
        auto* close = help->findChild<QPushButton*>("HelpClose");
        QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {},
                          close->mapTo(help, close->rect().center()));
        // Polled, because the click and the closing may need further turns of the event loop.
        QTRY_VERIFY(!help || !help->isVisible());
        continue;
      }
      // The help window stays open when the dialog that asked for it ends.
      dialog.reject();
      QVERIFY(help);
      QVERIFY(help->isVisible());
      // A parent would delete the help window along with itself, so it must have none.
      QVERIFY(help->parentWidget() == nullptr);
    }
    CloseHelpWindow();
  }

  void EveryHelpContextHasItsAnchor() {
    for (int context : {1, 2, 10, 100, 1201, 1301}) {
      QString target = HelpTarget(context);
      // A target such as "find.html#context-1201" splits into the page and the anchor. One without
      // "#" gives an empty anchor and needs only the page.
      QString page = target.section('#', 0, 0);
      QString anchor = target.section('#', 1);
      QString html = QString::fromStdString(
          test::ReadFileBytes(std::string(ORVINE_SOURCE_DIR) + "/data/help/" + page.toStdString()));
      QVERIFY2(!html.isEmpty(), qPrintable(page));
      if (!anchor.isEmpty())
        QVERIFY2(html.contains("<a name=\"" + anchor + "\">"), qPrintable(target));
    }
    // A missing help file is said in the help window.
    qputenv(kProgramHomeVariable, "/nonexistent");
    // False tells the caller that the page was not found, yet the help window opens all the same
    // and names the path it tried.
    QVERIFY(!ShowHelp(nullptr, kHelpIndex));
    // The environment belongs to the whole process, so the false home is taken away again.
    qunsetenv(kProgramHomeVariable);
    auto* browser = HelpWindow()->findChild<QTextBrowser*>("HelpBrowser");
    QVERIFY(browser->toPlainText().contains("/nonexistent/help/index.html"));
    CloseHelpWindow();
  }
};

// Creates the QApplication that widgets need. The .moc file is included because the Q_OBJECT class
// stands in a source file, not in a header.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
