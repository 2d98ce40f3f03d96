// The editing commands of the result list, View Result and the exports:
// the clipboard text and its bound, Cut, Delete by menu and by key, Copy,
// the selection commands, Find and Find Again, selecting the matches, the
// browser launch and the three export files with their messages.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "store/builtin_texts.h"
#include "store/export.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/clipboard_text.h"
#include "ui/dialogs.h"
#include "ui/find_dialog.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::TestEntry;
using test::Child;

namespace {

// Entry i carries the digit i in its title, address and description, so a test can tell from the
// titles alone which entries are left. The description holds a raw &amp;, and the clipboard tests
// show that it is passed on undecoded.
std::vector<TestEntry> TenEntries() {
  std::vector<TestEntry> entries;
  for (int i = 0; i < 10; ++i) {
    std::string n = std::to_string(i);
    entries.push_back({"title " + n, "http://e" + n + ".example/", "E", i, "about &amp; " + n});
  }
  return entries;
}

std::string ClipboardOf(const TestEntry& t) {
  return t.url + "\r\n" + t.title + "\r\n" + t.description + "\r\n\r\n";
}

std::string ClipboardText() {
  return QApplication::clipboard()->text().toStdString();
}

std::vector<int> Selected(TFMain& window) {
  return Child<ResultListView>(window, "LVResult")->SelectedItems();
}

// A program of our own, in a folder put first in PATH, that writes its
// arguments one per line to `record` and exits with `status`.
void WriteRecorder(const std::filesystem::path& program, const std::filesystem::path& record,
                   int status) {
  // The script writes to a ".part" file and renames it when complete, so a test that waits for the
  // record to exist reads all of it and not half. Quoting "$@" keeps an argument with spaces or &
  // on one line.
  test::WriteFileBytes(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                    record.string() + ".part\"\nmv \"" + record.string() +
                                    ".part\" \"" + record.string() + "\"\nexit " +
                                    std::to_string(status) + "\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// PATH with a folder in front for the test's life.
class PathFront {
 public:
  explicit PathFront(const std::filesystem::path& dir) {
    const char* old = std::getenv("PATH");
    // Copied into a string at once, because a later change of the environment may invalidate the
    // pointer from getenv. Null, for an unset PATH, becomes an empty string.
    old_ = old ? old : "";
    qputenv("PATH", (dir.string() + ":" + old_).c_str());
  }
  // The environment belongs to the whole process, so the old value is put back for the tests that
  // follow. The object must live until the last program of its test has been started.
  ~PathFront() { qputenv("PATH", old_.c_str()); }

 private:
  std::string old_;
};

}  // namespace

// Qt Test calls init before and cleanup after each test slot, so every test has a home folder and
// a main window of its own. The tests find actions and widgets by object name, work them, and
// compare the list, the project in State(), the clipboard, the files and the recorded message
// boxes. The clipboard and the dialog responder belong to no window, so a test that needs them
// sets them itself.
class EditTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::ProgramHome> home_;
  std::unique_ptr<TFMain> window_;

  TFMain& Window() { return *window_; }

 private slots:
  // The catalogue with its one engine is written before the window is constructed. The wait
  // matters to the tests that grab pixels or check the keyboard focus; if it fails, Qt Test skips
  // the test slot and goes on with the next.
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"E"});
    window_ = std::make_unique<TFMain>(QStringList{});
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Also runs after a failed test. The modified mark is cleared before the window is destroyed,
  // and the window goes before the home folder it was built on.
  void cleanup() {
    window_->State().projectModified = false;  // no save question on the way out
    window_.reset();
    home_.reset();
  }

  // Checks the exact text for an entry without a title, where a built-in text stands in, and then
  // the lengths reached near the bound of 59,998 characters. The bound is applied piece by piece,
  // so an entry may go in with some of its pieces left out.
  void ClipboardTextKeepsBelowItsBound() {
    ResultEntry e = CreateResultEntry();
    e.SetUrl("http://u/");
    e.SetTitle("");
    e.SetDescription("d &amp; e");
    std::string text;
    AppendEntryText(text, e);
    QCOMPARE(text, "http://u/\r\n" + std::string(BuiltInText(TextId::kMissingTitle)) +
                       "\r\nd &amp; e\r\n\r\n");

    // An entry takes its url length plus 10. From 59,979 with a url of 10, the first six pieces
    // reach 59,997 and the last break would make 59,999, so it stays out. From 59,000, a url of
    // 2,000 would reach 61,000 and is skipped, while the other 10 characters still fit and give
    // 59,010.
    struct Case {
      const char* what;
      std::size_t already;    // characters in the text before
      std::size_t urlLength;  // of the entry appended
      std::size_t expected;   // length afterwards
    };
    // An entry with title "t" and description "d": pieces url, 2, 1, 2, 1, 2, 2.
    const Case cases[] = {
        {"everything fits", 0, 10, 10 + 10},
        {"ends exactly at 59,998", 59998 - 20, 10, 59998},
        {"one more and the last break stays out", 59998 - 19, 10, 59998 - 1},
        {"a long url is left out, the short pieces after it go in", 59000, 2000, 59000 + 10},
    };
    for (const Case& c : cases) {
      ResultEntry entry = CreateResultEntry();
      entry.SetUrl(std::string(c.urlLength, 'u'));
      entry.SetTitle("t");
      entry.SetDescription("d");
      std::string t(c.already, 'x');
      AppendEntryText(t, entry);
      QVERIFY2(t.size() == c.expected, c.what);
      QVERIFY(t.size() <= 59998);
    }
  }

  // Takes Cut through three states of the list: three of ten selected, nothing selected, and all
  // that is left selected. Each step starts from what the one before left, so their order matters.
  void CutOfThreeOfTenLeavesSevenInOrder() {
    TFMain& w = Window();
    auto entries = TenEntries();
    test::FillResults(w, entries);
    // A known text, so that a Cut which failed to write the clipboard would show as "before" in
    // the next comparison.
    QApplication::clipboard()->setText("before");
    for (int i : {1, 4, 8}) Child<ResultListView>(w, "LVResult")->SetSelected(i, true);
    Child<QAction>(w, "CutItem")->trigger();
    QCOMPARE(ClipboardText(),
             ClipboardOf(entries[1]) + ClipboardOf(entries[4]) + ClipboardOf(entries[8]));
    const std::vector<std::string> left = {"title 0", "title 2", "title 3", "title 5",
                                           "title 6", "title 7", "title 9"};
    QCOMPARE(test::ResultTitles(w), left);
    QCOMPARE(test::ItemCaptions(w), left);
    QVERIFY(w.State().projectModified);
    QVERIFY(Selected(w).empty());
    QCOMPARE(Child<ResultListView>(w, "LVResult")->Count(), 7);

    // Cut with nothing selected keeps the clipboard and the results.
    Child<QAction>(w, "PopupCut")->trigger();
    QCOMPARE(Child<ResultListView>(w, "LVResult")->Count(), 7);
    QCOMPARE(ClipboardText(),
             ClipboardOf(entries[1]) + ClipboardOf(entries[4]) + ClipboardOf(entries[8]));
    // Cutting all of them disables the Edit and pop-up items.
    Child<QAction>(w, "SelectAllItem")->trigger();
    // The seven entries left are selected here. With the list empty, commands of both the Edit
    // menu and the pop-up must be disabled.
    Child<QAction>(w, "CutItem")->trigger();
    QCOMPARE(Child<ResultListView>(w, "LVResult")->Count(), 0);
    QVERIFY(!Child<QAction>(w, "CopyItem")->isEnabled() &&
            !Child<QAction>(w, "PopupFind")->isEnabled() &&
            !Child<QAction>(w, "ViewEntry")->isEnabled());
  }

  void CopyLeavesTheResultsAndTheModifiedMarkAlone() {
    TFMain& w = Window();
    auto entries = TenEntries();
    entries[3].title = "";
    test::FillResults(w, entries);
    QApplication::clipboard()->setText("kept");
    Child<QAction>(w, "CopyItem")->trigger();  // nothing selected
    QCOMPARE(ClipboardText(), std::string("kept"));
    // Row 3 is selected before row 0, yet the text expected below has entry 0 first: Copy follows
    // the order of the list and not that of the selecting.
    Child<ResultListView>(w, "LVResult")->SetSelected(3, true);
    Child<ResultListView>(w, "LVResult")->SetSelected(0, true);
    Child<QAction>(w, "PopupCopy")->trigger();
    TestEntry missing = entries[3];
    missing.title = std::string(BuiltInText(TextId::kMissingTitle));
    QCOMPARE(ClipboardText(), ClipboardOf(entries[0]) + ClipboardOf(missing));
    QCOMPARE(Child<ResultListView>(w, "LVResult")->Count(), 10);
    QVERIFY(!w.State().projectModified);
  }

  // Delete takes the selected entries, or the focused one when none is selected, and does nothing
  // when there is neither. The key and the menu item differ in one point: after the key the menus
  // stay as they were, after the menu item they are evaluated again.
  void DeleteByKeyAndByMenu() {
    TFMain& w = Window();
    test::FillResults(w, TenEntries());
    QWidget* view = Child<ResultListView>(w, "LVResult")->ActiveView();
    view->setFocus();
    // No selection, the focus on the last entry: the key deletes it.
    Child<ResultListView>(w, "LVResult")->ClearSelection();
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(9);
    // Cleared once more after the focus is set, in case moving the focus selects the row: the key
    // must meet a focused row and an empty selection.
    Child<ResultListView>(w, "LVResult")->ClearSelection();
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(Child<ResultListView>(w, "LVResult")->Count(), 9);
    QCOMPARE(w.State().currentProject->results.Count(), 9);
    // Entry 9 was the last, so the current index moves back to 8, the new last one.
    QCOMPARE(int(w.State().currentProject->current), 8);
    QCOMPARE(test::ItemCaptions(w).back(), std::string("title 8"));
    QVERIFY(w.State().projectModified);

    // Selected items go, the focused one is not what counts then.
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(0);
    // The focus is put on row 0 and the selection on rows 2 and 3. Only entry 9 is gone so far, so
    // row numbers still match the titles: "title 2" and "title 3" must go and "title 0" stays.
    Child<ResultListView>(w, "LVResult")->ClearSelection();
    Child<ResultListView>(w, "LVResult")->SetSelected(2, true);
    Child<ResultListView>(w, "LVResult")->SetSelected(3, true);
    Child<QAction>(w, "DeleteItem")->trigger();
    QCOMPARE(test::ItemCaptions(w),
             (std::vector<std::string>{"title 0", "title 1", "title 4", "title 5", "title 6",
                                       "title 7", "title 8"}));

    // Down to one entry: the key leaves the menus as they were ...
    test::FillResults(w, {{"only", "http://only.example/", "E", 0, ""}});
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(0);
    Child<ResultListView>(w, "LVResult")->ClearSelection();
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(Child<ResultListView>(w, "LVResult")->Count(), 0);
    QVERIFY(Child<QAction>(w, "CopyItem")->isEnabled());
    // ... the menu's Delete re-evaluates them.
    test::FillResults(w, {{"only", "http://only.example/", "E", 0, ""}});
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(0);
    Child<ResultListView>(w, "LVResult")->ClearSelection();
    Child<QAction>(w, "DeleteItem")->trigger();
    QCOMPARE(Child<ResultListView>(w, "LVResult")->Count(), 0);
    QVERIFY(!Child<QAction>(w, "CopyItem")->isEnabled() &&
            !Child<QAction>(w, "DeleteItem")->isEnabled() &&
            !Child<QAction>(w, "PopupDelete")->isEnabled());

    // Without a focused item nothing is deleted.
    test::FillResults(w, TenEntries());
    // Minus one stands for no focused item. The selection is cleared as well, so Delete finds
    // neither and the ten entries stay.
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(-1);
    Child<ResultListView>(w, "LVResult")->ClearSelection();
    Child<QAction>(w, "DeleteItem")->trigger();
    QCOMPARE(Child<ResultListView>(w, "LVResult")->Count(), 10);
  }

  void SelectAllAndInvert() {
    TFMain& w = Window();
    test::FillResults(w, TenEntries());
    Child<ResultListView>(w, "LVResult")->SetSelected(2, true);
    Child<ResultListView>(w, "LVResult")->SetSelected(5, true);
    Child<QAction>(w, "PopupInvertSelection")->trigger();
    QCOMPARE(Selected(w), (std::vector<int>{0, 1, 3, 4, 6, 7, 8, 9}));
    Child<QAction>(w, "PopupSelectAll")->trigger();
    QCOMPARE(int(Selected(w).size()), 10);
    Child<QAction>(w, "InvertSelectionItem")->trigger();
    QVERIFY(Selected(w).empty());
  }

  // The search starts from the focused row 1. "red apple" at 0 lies before it and must not be
  // found, 2 matches by its description and 3 by its address, while 1 and 4 do not match. The
  // stops are therefore 2, then 3, then none.
  void FindAndFindAgainStopAtTheLastMatch() {
    TFMain& w = Window();
    test::FillResults(w, {{"red apple", "http://a/", "E", 0, ""},
                          {"pear", "http://b/", "E", 1, ""},
                          {"green", "http://c/", "E", 2, "an apple a day"},
                          {"plum", "http://apple.example/", "E", 3, ""},
                          {"fig", "http://d/", "E", 4, ""}});
    test::MessageBoxRecorder boxes;
    // Answers the Find dialog in place of a user: it fills in the fields and returns the code the
    // dialog ends with. The cast is unchecked, so this responder may be in place only while no
    // other dialog can open.
    SetDialogResponder([](QDialog& d) {
      auto& find = static_cast<TFFind&>(d);
      find.EdFind->setText("apple");
      find.CBSelect->setChecked(false);
      return int(QDialog::Accepted);
    });
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(1);
    Child<ResultListView>(w, "LVResult")->SetSelected(1, true);
    Child<ResultListView>(w, "LVResult")->SetSelected(4, true);
    Child<QAction>(w, "FindItem")->trigger();  // from the focused item on
    SetDialogResponder({});
    QCOMPARE(w.findText, std::string("apple"));
    QCOMPARE(Child<ResultListView>(w, "LVResult")->FocusedItem(), 2);
    // Rows 1 and 4 were selected. The match takes the place of the first one, which gives {2, 4};
    // Find Again turns that into {3, 4} in the same way.
    QCOMPARE(Selected(w), (std::vector<int>{2, 4}));  // the first selected one gave way
    QVERIFY(boxes.shown.empty());

    Child<QAction>(w, "FindAgainItem")
        ->trigger();  // the url matches when title and description do not
    QCOMPARE(Child<ResultListView>(w, "LVResult")->FocusedItem(), 3);
    QCOMPARE(Selected(w), (std::vector<int>{3, 4}));

    Child<QAction>(w, "PopupFindAgain")->trigger();  // nothing after it, and no wrap-around
    // A failed search names the text it looked for, leaves focus and selection at the last match,
    // and gives the keyboard back to the list.
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].flags, int(kMbInformation));
    QCOMPARE(boxes.shown[0].caption, std::string(BuiltInText(TextId::kFindCaption)));
    QCOMPARE(boxes.shown[0].text,
             FormatText(BuiltInText(TextId::kFindNotFound), {std::string("apple")}));
    QCOMPARE(Child<ResultListView>(w, "LVResult")->FocusedItem(), 3);
    QCOMPARE(Selected(w), (std::vector<int>{3, 4}));
    QCOMPARE(QApplication::focusWidget(), Child<ResultListView>(w, "LVResult")->ActiveView());

    // Cancel in the dialog keeps the last text.
    SetDialogResponder([](QDialog& d) {
      static_cast<TFFind&>(d).EdFind->setText("other");
      return int(QDialog::Rejected);
    });
    Child<QAction>(w, "PopupFind")->trigger();
    SetDialogResponder({});
    QCOMPARE(w.findText, std::string("apple"));
  }

  // With CBSelect checked, Find selects the matching entries together instead of stopping at the
  // next one. The first run has two matches, one by title and one by description; the second has
  // none.
  void SelectMatchingResults() {
    TFMain& w = Window();
    test::FillResults(w, {{"one", "http://a/", "E", 0, ""},
                          {"cherry pie", "http://b/", "E", 1, ""},
                          {"two", "http://c/", "E", 2, ""},
                          {"three", "http://d/", "E", 3, "cherry tart"}});
    test::MessageBoxRecorder boxes;
    // Captured by reference, so that the same responder can look for another text in the second
    // run.
    std::string wanted = "cherry";
    SetDialogResponder([&wanted](QDialog& d) {
      auto& find = static_cast<TFFind&>(d);
      find.EdFind->setText(QString::fromStdString(wanted));
      find.CBSelect->setChecked(true);
      return int(QDialog::Accepted);
    });
    // The selected and focused row does not match, which shows that the old selection gives way to
    // rows 1 and 3 and that the focus goes to the first match.
    Child<ResultListView>(w, "LVResult")->SetSelected(0, true);
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(0);
    Child<QAction>(w, "FindItem")->trigger();
    QVERIFY(w.selectMatching);
    QCOMPARE(Selected(w), (std::vector<int>{1, 3}));
    QCOMPARE(Child<ResultListView>(w, "LVResult")->FocusedItem(), 1);
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].caption, std::string(BuiltInText(TextId::kApplicationTitle)));
    QCOMPARE(boxes.shown[0].text,
             FormatText(BuiltInText(TextId::kFindCount), {std::string("2"), wanted}));

    // No match: the selection the command took away comes back.
    wanted = "banana";
    Child<ResultListView>(w, "LVResult")->ClearSelection();
    Child<ResultListView>(w, "LVResult")->SetSelected(2, true);
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(2);
    Child<QAction>(w, "PopupFind")->trigger();
    SetDialogResponder({});
    QCOMPARE(Selected(w), (std::vector<int>{2}));
    QCOMPARE(Child<ResultListView>(w, "LVResult")->FocusedItem(), 2);
    QCOMPARE(boxes.shown.back().text, FormatText(BuiltInText(TextId::kFindNotFound), {wanted}));
  }

  // Checks how the browser command is taken apart: the quoted path with a space is the program,
  // --new its first argument, and the address comes last as one argument. The & in it arrives
  // unchanged, where an unquoted & in a shell would have ended the command.
  void ViewResultStartsTheBrowserCommandWithTheAddress() {
    TFMain& w = Window();
    test::TempDir bin;
    const auto record = bin.path() / "args.txt";
    WriteRecorder(bin.path() / "my browser", record, 0);
    w.State().preferences.browserCommand = "\"" + (bin.path() / "my browser").string() + "\" --new";
    test::FillResults(w, {{"a", "http://a.example/", "E", 0, ""},
                          {"b", "http://b.example/x?y=1&z=2", "E", 1, ""}});
    test::MessageBoxRecorder boxes;

    // A selection without a focused item opens nothing.
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(-1);
    Child<ResultListView>(w, "LVResult")->SetSelected(0, true);
    Child<QAction>(w, "ViewEntry")->trigger();
    QVERIFY(!std::filesystem::exists(record));

    Child<ResultListView>(w, "LVResult")->SetFocusedItem(1);
    QTest::keyClick(Child<ResultListView>(w, "LVResult")->ActiveView(), Qt::Key_Return);
    // The browser is a process of its own, so its record may appear some time after the key press.
    QVERIFY(test::WaitFor([&] { return std::filesystem::exists(record); }));
    QCOMPARE(test::ReadFileBytes(record), std::string("--new\nhttp://b.example/x?y=1&z=2\n"));
    QCOMPARE(Child<ResultListView>(w, "LVResult")->ImageIndex(1), 1);
    QCOMPARE(Child<ResultListView>(w, "LVResult")->ImageIndex(0), 0);
    QVERIFY(boxes.shown.empty());
  }

  // Tries a script address in two spellings, a data address, a file address and a bare path. The
  // configured browser and xdg-open write to the same record, so one check at the end covers a
  // start of either.
  void ViewResultRefusesWhatIsNoWebAddress() {
    TFMain& w = Window();
    test::TempDir bin;
    const auto record = bin.path() / "args.txt";
    WriteRecorder(bin.path() / "browser", record, 0);
    WriteRecorder(bin.path() / "xdg-open", record, 0);
    PathFront path(bin.path());
    w.State().preferences.browserCommand = (bin.path() / "browser").string();
    const std::vector<std::string> refused = {"javascript:alert(document.cookie)",
                                              "data:text/html,<script>alert(1)</script>",
                                              "file:///etc/passwd", "/etc/passwd", "JavaScript:x"};
    std::vector<test::TestEntry> rows;
    for (const std::string& address : refused) rows.push_back({"t", address, "E", 0, ""});
    test::FillResults(w, rows);
    for (int i = 0; i < static_cast<int>(refused.size()); ++i) {
      test::MessageBoxRecorder boxes;
      Child<ResultListView>(w, "LVResult")->SetFocusedItem(i);
      Child<QToolButton>(w, "SBView")->click();
      QCOMPARE(int(boxes.shown.size()), 1);
      QCOMPARE(boxes.shown[0].flags, int(kMbError));
      QCOMPARE(boxes.shown[0].text, FormatText(BuiltInText(TextId::kRefusedAddress), {refused[i]}));
      QCOMPARE(Child<ResultListView>(w, "LVResult")->ImageIndex(i), 0);
    }
    // A program started by mistake would need a moment to write its record, so the test waits
    // before it looks for the file.
    QTest::qWait(100);
    QVERIFY(!std::filesystem::exists(record));  // nothing was started
  }

  // Compares two rows with the same tick, one selected and one not, in a single picture of the
  // list. The plain row gives the measure for the selected one, so no fixed number of pixels is
  // needed.
  void ViewedImageKeepsItsGreenTickOnASelectedRow() {
    TFMain& w = Window();
    test::FillResults(
        w, {{"a", "http://a.example/", "E", 0, ""}, {"b", "http://b.example/", "E", 1, ""}});
    Child<ResultListView>(w, "LVResult")->SetImageIndex(0, 1);
    Child<ResultListView>(w, "LVResult")->SetImageIndex(1, 1);
    Child<ResultListView>(w, "LVResult")->SetSelected(0, true);
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(0);
    QTreeView* view = Child<ResultListView>(w, "LVResult")->DetailsView();
    const QImage shot = view->viewport()->grab().toImage();
    // Pixels of the tick's own green in the image part of a row.
    const QColor tick(0x2e, 0x9a, 0x48);
    // Counts pixels in the first 24 columns of a row whose red, green and blue together differ
    // from the tick by at most 24. The tick is (46, 154, 72): a pixel of (50, 160, 80) is off by 4
    // + 6 + 8 = 18 and counts, while (60, 160, 80) is off by 28 and does not. The test on the
    // width keeps x inside the picture.
    auto greens = [&](int row) {
      QRect r = view->visualRect(view->model()->index(row, 0));
      int n = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x < r.left() + 24 && x < shot.width(); ++x) {
          QColor c = shot.pixelColor(x, y);
          if (std::abs(c.red() - tick.red()) + std::abs(c.green() - tick.green()) +
                  std::abs(c.blue() - tick.blue()) <=
              24)
            ++n;
        }
      return n;
    };
    const int unselected = greens(1);
    // Without this, a plain row with no green at all would let the comparison below pass as 0 >=
    // 0.
    QVERIFY(unselected > 0);
    // The selection colour must not wash the mark out.
    QVERIFY2(greens(0) >= unselected / 2,
             qPrintable(QString("%1 of %2 green pixels").arg(greens(0)).arg(unselected)));
  }

  // Both ways to a browser fail: the configured program does not exist, and xdg-open runs but ends
  // with status 1. One box is expected for the two failures together, and the entry keeps image 0.
  void ViewResultReportsABrowserThatCannotStart() {
    TFMain& w = Window();
    test::TempDir bin;
    // Neither the configured command, nor xdg-open, nor a registered browser.
    WriteRecorder(bin.path() / "xdg-open", bin.path() / "opened.txt", 1);
    // Prints nothing and ends well, so a question to xdg-mime about the default browser gets an
    // empty answer and not the one set on the machine.
    test::WriteFileBytes(bin.path() / "xdg-mime", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(bin.path() / "xdg-mime", std::filesystem::perms::owner_all);
    PathFront path(bin.path());
    w.State().preferences.browserCommand = (bin.path() / "no-such-browser").string();
    test::FillResults(w, {{"a", "http://a.example/", "E", 0, ""}});
    test::MessageBoxRecorder boxes;
    Child<ResultListView>(w, "LVResult")->SetFocusedItem(0);
    Child<QToolButton>(w, "SBView")->click();
    // xdg-open is not waited for: its failure is told once it has ended.
    QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 5000);
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].flags, int(kMbError));
    // The message names the command that did not start.
    QCOMPARE(boxes.shown[0].text, FormatText(BuiltInText(TextId::kBrowserCommandFailed),
                                             {w.State().preferences.browserCommand}));
    QCOMPARE(Child<ResultListView>(w, "LVResult")->ImageIndex(0), 0);
    // xdg-open was asked, with the address as its only argument.
    QCOMPARE(test::ReadFileBytes(bin.path() / "opened.txt"), std::string("http://a.example/\n"));
  }

  // Takes the exports through these cases: cancelled, a suggested name, a file elsewhere, an
  // existing file, the open project, and a folder that does not exist. The steps share the two
  // recorders, so the boxes add up until a step clears them.
  void ExportsAskWhereAndOfferTheProjectsName() {
    TFMain& w = Window();
    test::TempDir bin;
    const auto opened = bin.path() / "opened.txt";
    WriteRecorder(bin.path() / "xdg-open", opened, 0);
    PathFront path(bin.path());
    test::MessageBoxRecorder boxes;
    test::FileDialogRecorder files;
    test::FillResults(w, {{"Say \"hi\"", "http://a.example/?q=\"x\"", "E", 0, " lead"},
                          {"b", "http://b.example/", "F", 3, "x &amp; y"}});

    // Cancelled dialogs write nothing and show nothing.
    for (const char* command : {"ExportHtmlItem", "ExportTextItem", "ExportCommaItem"}) {
      Child<QAction>(w, command)->trigger();
      QVERIFY(files.requests.back().save);
    }
    QCOMPARE(int(files.requests.size()), 3);
    QVERIFY(boxes.shown.empty());
    QVERIFY(!std::filesystem::exists(opened));

    // Each form offers the project's name with its own extension beside the
    // project, with its own filter and suffix.
    w.State().currentFileName = home_->Path("results.orv");
    struct Case {
      const char* command;
      const char* suggested;
      const char* suffix;
    };
    const Case cases[] = {{"ExportHtmlItem", "results.htm", "htm"},
                          {"ExportTextItem", "results.txt", "txt"},
                          {"ExportCommaItem", "results.csv", "csv"}};
    for (const Case& c : cases) {
      files.requests.clear();
      Child<QAction>(w, c.command)->trigger();
      QCOMPARE(int(files.requests.size()), 1);
      // The suggestion is the project's path with the extension exchanged: results.orv gives
      // results.htm, results.txt or results.csv in the same folder.
      QCOMPARE(files.requests[0].initialFile, QString::fromStdString(home_->Path(c.suggested)));
      QCOMPARE(files.requests[0].defaultSuffix, QString(c.suffix));
      QVERIFY(files.requests[0].filter.contains(QString("*.") + c.suffix));
    }
    QVERIFY(boxes.shown.empty());

    // Any folder: the file chosen is the one written.
    test::TempDir elsewhere;
    const std::string txt = elsewhere.File("listing.txt");
    const std::string csv = elsewhere.File("table.csv");
    const std::string htm = elsewhere.File("page.html");
    files.answers = {QString::fromStdString(txt)};
    Child<QAction>(w, "ExportTextItem")->trigger();
    // Compared with what the export function makes from the same project, so this checks that the
    // bytes reach the chosen file, not the format itself.
    QCOMPARE(test::ReadFileBytes(txt), ExportListingText(*w.State().currentProject));
    QCOMPARE(boxes.shown.back().flags, int(kMbInformation));
    QCOMPARE(boxes.shown.back().text, FormatText(BuiltInText(TextId::kExportDone), {txt}));
    files.answers = {QString::fromStdString(csv)};
    Child<QAction>(w, "ExportCommaItem")->trigger();
    QCOMPARE(test::ReadFileBytes(csv), ExportCommaDelimitedText(*w.State().currentProject));
    // In the comma form the title is put in quotes and its own quotes are doubled: Say "hi"
    // becomes "Say ""hi""".
    QVERIFY(test::ReadFileBytes(csv).find("\"Say \"\"hi\"\"\",") != std::string::npos);
    QCOMPARE(test::ReadFileBytes(txt), ExportListingText(*w.State().currentProject));
    // One box for the text file and one for the comma file. The HTML export below adds none,
    // because it opens the page through xdg-open instead.
    QCOMPARE(int(boxes.shown.size()), 2);

    files.answers = {QString::fromStdString(htm)};
    Child<QAction>(w, "ExportHtmlItem")->trigger();
    QCOMPARE(test::ReadFileBytes(htm), ExportHtmlText(*w.State().currentProject));
    QVERIFY(test::WaitFor([&] { return std::filesystem::exists(opened); }));
    QCOMPARE(test::ReadFileBytes(opened), htm + "\n");
    QCOMPARE(int(boxes.shown.size()), 2);
    QVERIFY(!w.State().projectModified);

    // A file that exists is replaced only after a Yes.
    test::WriteFileBytes(csv, "earlier");
    boxes.answers = {kIdNo};
    files.answers = {QString::fromStdString(csv)};
    Child<QAction>(w, "ExportCommaItem")->trigger();
    QCOMPARE(int(boxes.shown.size()), 3);
    QCOMPARE(boxes.shown.back().flags & kMbIconQuestion, int(kMbIconQuestion));
    QCOMPARE(boxes.shown.back().text, FormatText(BuiltInText(TextId::kReplaceFileQuestion), {csv}));
    QCOMPARE(test::ReadFileBytes(csv), std::string("earlier"));
    // Yes answers the question whether to replace the file, OK the message after the export.
    boxes.answers = {kIdYes, kIdOk};
    files.answers = {QString::fromStdString(csv)};
    Child<QAction>(w, "ExportCommaItem")->trigger();
    QCOMPARE(test::ReadFileBytes(csv), ExportCommaDelimitedText(*w.State().currentProject));

    // Never over the open project itself.
    test::WriteFileBytes(home_->Path("results.orv"), "the project");
    boxes.shown.clear();
    files.answers = {QString::fromStdString(home_->Path("results.orv"))};
    Child<QAction>(w, "ExportTextItem")->trigger();
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].flags, int(kMbError));
    QCOMPARE(test::ReadFileBytes(home_->Path("results.orv")), std::string("the project"));

    // A file that cannot be created: every form says so with its name and
    // the reason.
    const std::string reason = std::strerror(ENOENT);
    for (const char* command : {"ExportCommaItem", "ExportHtmlItem"}) {
      // The folder missing-dir is not created, so opening the file fails with ENOENT and the
      // message must carry that error's text. The command's name at the end keeps the two paths
      // apart.
      const std::string bad = home_->Path(std::string("missing-dir/results.") + command);
      boxes.shown.clear();
      files.answers = {QString::fromStdString(bad)};
      Child<QAction>(w, command)->trigger();
      QCOMPARE(int(boxes.shown.size()), 1);
      QCOMPARE(boxes.shown.back().flags, int(kMbError));
      QCOMPARE(boxes.shown.back().text,
               FormatText(BuiltInText(TextId::kExportFailed), {bad, reason}));
    }
  }

  // After New the project has no name, so the next search's export offers
  // the new query's name and asks before it replaces the earlier export.
  void NewForgetsTheNameAndTheExportAsks() {
    TFMain& w = Window();
    test::MessageBoxRecorder boxes;
    test::FileDialogRecorder files;
    test::FillResults(w, TenEntries());
    w.State().currentFileName = home_->Path("pizza.orv");
    const std::string earlier = home_->Path("pizza.txt");
    test::WriteFileBytes(earlier, "earlier export");
    // Cleared so that New has nothing to ask about; the single box counted at the end is then the
    // export's question.
    w.State().projectModified = false;
    QVERIFY(w.NewProject());
    QVERIFY(w.State().currentFileName.empty());
    QVERIFY(!w.windowTitle().contains("pizza"));
    test::FillResults(w, TenEntries());
    w.State().currentFileName = home_->Path("pizza.orv");  // as a search names it
    boxes.answers = {kIdNo};
    files.answers = {QString::fromStdString(earlier)};
    Child<QAction>(w, "ExportTextItem")->trigger();
    QCOMPARE(files.requests.back().initialFile, QString::fromStdString(earlier));
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].text, FormatText(BuiltInText(TextId::kReplaceFileQuestion), {earlier}));
    QCOMPARE(test::ReadFileBytes(earlier), std::string("earlier export"));
    w.State().projectModified = false;
  }
};

// Builds a main function with a QApplication that runs the slots. The .moc include below it is
// needed because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(EditTest)
#include "edit_test.moc"
