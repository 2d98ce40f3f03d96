// Ordinary actions that must never lose the user's work: a long query that
// names one of the program's files, New Search then Save, Reopen and a
// search over unsaved results, editing keys in the text fields, Undo of Cut
// and Delete, the ranges of the number fields, exports beside the project,
// the last-project field and the catalogue switch's version.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QtTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "result_fixture.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/preferences.h"
#include "store/program_data.h"
#include "store/project_file.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::HttpTestServer;
using orvine::test::Reply;
using orvine::test::ResultPage;
using orvine::test::TestEntry;
using test::Child;

namespace {

const std::vector<test::TestHit> kHits = {
    {"http://one.example/a", "Apple one", "first"},
    {"http://two.example/b", "Apple two", "second"},
};

void SearchFor(TFMain& window, const QString& query) {
  QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
  edit->clear();
  QTest::keyClicks(edit, query);
  QTest::keyClick(edit, Qt::Key_Return);
  QVERIFY(test::WaitForSearchEnd(window));
}

std::string Bytes(const std::string& path) {
  return test::ReadFileBytes(path);
}

std::vector<TestEntry> ThreeEntries() {
  return {{"a", "http://a.example/", "E", 0, ""},
          {"b", "http://b.example/", "E", 1, ""},
          {"c", "http://c.example/", "E", 2, ""}};
}

}  // namespace

class WorkTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    server_ = std::make_unique<HttpTestServer>();
    server_->Route("/", Reply(200, "<html>home</html>"));
    server_->Route("/s", Reply(200, ResultPage(kHits)));
    test::WriteEngines(*home_, {{"Local", server_->Url("/"), server_->Url("/s?q=__QUERY__"), ""}});
  }
  void cleanup() {
    server_.reset();
    home_.reset();
  }

  void ALongQueryNeverNamesAProgramFile() {
    const std::string catalogue = home_->CataloguePath();
    const std::string before = Bytes(catalogue);
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;
    test::FileDialogRecorder files;  // a Save As would be cancelled
    TFMain window({});
    // 250 characters typed: the box keeps 199, so the tail that names the
    // catalogue is not even there; the name ends in the extension anyway.
    const QString query =
        QString(250 - 19, 'q') + "/" +
        QString::fromStdString(std::string(BuiltInText(TextId::kCatalogueFileName)));
    SearchFor(window, query);
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->currentText().size(), 199);
    QCOMPARE(window.State().currentProject->query.size(), std::size_t(199));
    const std::string named = window.State().currentFileName;
    QVERIFY(named.ends_with(".orv"));
    QCOMPARE(window.State().currentProject->results.Count(), 2);
    Child<QAction>(window, "SaveItem")->trigger();
    QCOMPARE(Bytes(catalogue), before);
    QVERIFY(std::filesystem::exists(named));

    // A short query naming the catalogue itself: the project goes beside it.
    SearchFor(window,
              "x/" + QString::fromStdString(std::string(BuiltInText(TextId::kCatalogueFileName))));
    QCOMPARE(window.State().currentFileName, catalogue + ".orv");
    Child<QAction>(window, "SaveItem")->trigger();
    QCOMPARE(Bytes(catalogue), before);
    QCOMPARE(ReadProject(catalogue + ".orv", *CreateProject()), kDone);
  }

  void ANameTakenByAnotherFileIsNeverUsed() {
    const std::string notes = home_->Path("notes.orv");
    test::WriteFileBytes(notes, "my own notes");
    QCOMPARE(ProjectNameFromQuery("notes"), home_->Path("notes (2).orv"));
    std::filesystem::create_directory(home_->Path("notes (2).orv"));
    QCOMPARE(ProjectNameFromQuery("notes"), home_->Path("notes (3).orv"));
    // A project of that name may be named (Save then asks, below).
    QCOMPARE(ProjectNameFromQuery("apple"), home_->Path("apple.orv"));
  }

  void SaveOfANameFromTheQueryNeverReplacesAnEarlierProject() {
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;
    test::FileDialogRecorder files;
    const std::string apple = home_->Path("apple.orv");
    {
      TFMain first({});
      SearchFor(first, "apple");
      QVERIFY(first.SaveProject());  // no file of that name yet: written at once
      QVERIFY(files.requests.empty());
      first.State().projectModified = false;
    }
    const std::string earlier = Bytes(apple);
    TFMain window({});
    Child<QComboBox>(window, "CBDup")->setCurrentIndex(0);  // a different project of the same query
    SearchFor(window, "apple");
    QCOMPARE(window.State().currentFileName, apple);
    // Save goes through Save As; cancelled, the earlier project stays.
    QVERIFY(!window.SaveProject());
    QCOMPARE(int(files.requests.size()), 1);
    QVERIFY(files.requests[0].save);
    QCOMPARE(Bytes(apple), earlier);
    QVERIFY(window.State().projectModified);
    // Chosen again in the dialog and confirmed: now it is replaced, and the
    // next Save writes without asking.
    files.answers = {QString::fromStdString(apple)};
    boxes.answers = {kIdYes};
    QVERIFY(window.SaveProject());
    QVERIFY(Bytes(apple) != earlier);
    QVERIFY(window.SaveProject());
    QCOMPARE(int(files.requests.size()), 2);
  }

  void NewSearchThenSaveKeepsTheSavedProject() {
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;
    test::FileDialogRecorder files;
    TFMain window({});
    SearchFor(window, "apple");
    const std::string saved = window.State().currentFileName;
    QVERIFY(window.SaveProject());
    const std::string bytes = Bytes(saved);
    QTest::mouseClick(Child<QPushButton>(window, "BNew"), Qt::LeftButton);
    QVERIFY(window.State().currentFileName.empty());
    QVERIFY(!window.windowTitle().contains("apple"));
    // Save asks for a file (cancelled): the saved project is untouched.
    Child<QAction>(window, "SaveItem")->trigger();
    QCOMPARE(int(files.requests.size()), 1);
    QCOMPARE(Bytes(saved), bytes);
  }

  void ASearchOverUnsavedResultsAsksFirst() {
    test::MessageBoxRecorder boxes;
    TFMain window({});
    SearchFor(window, "apple");
    QCOMPARE(window.State().currentProject->results.Count(), 2);
    // Cancel: no search, the results and their query stay.
    boxes.answer = kIdCancel;
    SearchFor(window, "pear");
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].text, std::string(BuiltInText(TextId::kSaveChangesQuestion)));
    QCOMPARE(server_->RequestCount(), 1);  // only the first search went out
    QCOMPARE(window.State().currentProject->query, std::string("apple"));
    QCOMPARE(window.State().currentProject->results.Count(), 2);
    // Yes saves the old results under their own query, then searches.
    test::FileDialogRecorder files;
    boxes.answer = kIdYes;
    SearchFor(window, "pear");
    QCOMPARE(files.requests.size(), std::size_t(0));  // apple.orv did not exist yet
    auto saved = CreateProject();
    QCOMPARE(ReadProject(home_->Path("apple.orv"), *saved), kDone);
    QCOMPARE(saved->query, std::string("apple"));
    QCOMPARE(saved->results.Count(), 2);
    QCOMPARE(window.State().currentFileName, home_->Path("pear.orv"));

    // With Merge on, the project keeps its file instead of the query's name.
    QVERIFY(window.SaveProject());
    Child<QCheckBox>(window, "CBMerge")->setChecked(true);
    const int shown = int(boxes.shown.size());
    SearchFor(window, "plum");
    QCOMPARE(int(boxes.shown.size()), shown);  // nothing is thrown away
    QCOMPARE(window.State().currentFileName, home_->Path("pear.orv"));
  }

  // Typing the start of an earlier query and pressing Enter searches what
  // was typed: the history waits in the drop-down list.
  void TheQueryHistoryNeverCompletesInline() {
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;  // the first search's results need not be saved
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SearchFor(window, "second");
    // Completion acts only in the focused box, as the user types.
    QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, "sec");
    QCOMPARE(edit->text(), QString("sec"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(test::WaitForSearchEnd(window));
    QCOMPARE(window.State().currentProject->query, std::string("sec"));
    const auto requests = server_->Requests();
    QCOMPARE(int(requests.size()), 2);
    QCOMPARE(requests[1].target, std::string("/s?q=sec"));
    QVERIFY(Child<QComboBox>(window, "CBQuery")->findText("second") >= 0);
  }

  void EditingKeysInTextFieldsActOnTheText() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    test::FillResults(window, ThreeEntries());
    Child<ResultListView>(window, "LVResult")->SetSelected(1, true);
    Child<ResultListView>(window, "LVResult")->SetFocusedItem(1);
    struct Case {
      QWidget* field;
      QLineEdit* edit;
    };
    const Case cases[] = {
        {Child<QComboBox>(window, "CBQuery"), Child<QComboBox>(window, "CBQuery")->lineEdit()},
        {Child<QLineEdit>(window, "EdInclude"), Child<QLineEdit>(window, "EdInclude")}};
    for (const Case& c : cases) {
      Child<QTabWidget>(window, "PanBox")->setCurrentWidget(c.field->parentWidget());
      c.edit->setText("one two");
      c.field->setFocus();
      QVERIFY(QTest::qWaitForWindowActive(&window));
      c.edit->setCursorPosition(3);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
      QCOMPARE(c.edit->text(), QString("onetwo"));  // up to the next word
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(c.edit->text(), QString("one two"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier);
      QCOMPARE(c.edit->text(), QString());
      QCOMPARE(window.State().currentProject->results.Count(), 3);
      QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
      QVERIFY(!window.State().projectModified);
    }
    // In the list, Ctrl+Del is the menu's Delete.
    Child<ResultListView>(window, "LVResult")->ActiveView()->setFocus();
    QTest::keyClick(Child<ResultListView>(window, "LVResult")->ActiveView(), Qt::Key_Delete,
                    Qt::ControlModifier);
    QCOMPARE(window.State().currentProject->results.Count(), 2);
    window.State().projectModified = false;
  }

  void UndoTakesBackCutAndDeleteStepByStep() {
    TFMain window({});
    test::FillResults(window, {{"a", "http://a.example/", "E", 0, ""},
                               {"b", "http://b.example/", "E", 1, ""},
                               {"c", "http://c.example/", "E", 2, ""},
                               {"d", "http://d.example/", "E", 3, ""},
                               {"e", "http://e.example/", "E", 4, ""}});
    QVERIFY(!Child<QAction>(window, "UndoItem")->isEnabled());
    Child<ResultListView>(window, "LVResult")->SetSelected(1, true);
    Child<ResultListView>(window, "LVResult")->SetSelected(3, true);
    Child<QAction>(window, "CutItem")->trigger();
    QCOMPARE(test::ResultTitles(window), (std::vector<std::string>{"a", "c", "e"}));
    Child<ResultListView>(window, "LVResult")->SetSelected(0, true);
    Child<ResultListView>(window, "LVResult")->SetSelected(1, true);
    Child<ResultListView>(window, "LVResult")->SetSelected(2, true);
    Child<QAction>(window, "DeleteItem")->trigger();  // the last result too
    QCOMPARE(window.State().currentProject->results.Count(), 0);
    QVERIFY(!Child<QAction>(window, "CopyItem")->isEnabled());
    QVERIFY(Child<QAction>(window, "UndoItem")->isEnabled());
    QVERIFY(window.State().projectModified);

    Child<QAction>(window, "UndoItem")->trigger();
    QCOMPARE(test::ResultTitles(window), (std::vector<std::string>{"a", "c", "e"}));
    QCOMPARE(test::ItemCaptions(window), test::ResultTitles(window));
    QVERIFY(Child<QAction>(window, "CopyItem")->isEnabled());
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);  // the shortcut
    Child<QAction>(window, "UndoItem")->trigger();
    QCOMPARE(test::ResultTitles(window), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    QCOMPARE(test::ItemCaptions(window), test::ResultTitles(window));
    QCOMPARE(Child<ResultListView>(window, "LVResult")->SelectedItems(), (std::vector<int>{1, 3}));
    QVERIFY(!Child<QAction>(window, "UndoItem")->isEnabled());
    // Everything taken back, nothing written: as unchanged as before.
    QVERIFY(!window.State().projectModified);

    // New forgets what could be taken back.
    Child<ResultListView>(window, "LVResult")->SetSelected(0, true);
    Child<QAction>(window, "DeleteItem")->trigger();
    QVERIFY(Child<QAction>(window, "UndoItem")->isEnabled());
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;
    Child<QAction>(window, "NewItem")->trigger();
    QVERIFY(!Child<QAction>(window, "UndoItem")->isEnabled());
    Child<QAction>(window, "UndoItem")->trigger();
    QCOMPARE(window.State().currentProject->results.Count(), 0);
  }

  void NumberFieldsRefuseWhatTheirFieldsCannotHold() {
    TFMain window({});
    Preferences& p = window.State().preferences;
    struct Case {
      const char* total;
      const char* perEngine;
      const char* port;
      bool accepted;
    };
    const Case cases[] = {
        {"40000", "10", "80", false},  // would be stored as -25536
        {"500", "32768", "80", false},
        {"500", "10", "70000", false},
        {"32767", "0", "65535", true},
    };
    for (const Case& c : cases) {
      TFOptions dialog;
      dialog.CBProxy->setChecked(true);
      dialog.CBProxyClick();
      dialog.EdMaxResAll->setText(c.total);
      dialog.EdMaxRes->setText(c.perEngine);
      dialog.EdProxyPort->setText(c.port);
      test::MessageBoxRecorder boxes;
      QCOMPARE(dialog.CheckNumberFields(), c.accepted);
      QCOMPARE(boxes.shown.empty(), c.accepted);
      if (!c.accepted) QCOMPARE(boxes.shown[0].flags, int(kMbError));
    }
    // What a field refuses never reaches the preferences.
    test::DialogAnswerer answer(QDialog::Accepted, [](QDialog& d) {
      static_cast<TFOptions&>(d).EdMaxResAll->setText("40000");
    });
    window.PreferencesClick();
    QCOMPARE(int(p.maxHitsTotal), 500);
    // The field takes no more digits than its largest number has.
    TFOptions dialog;
    dialog.EdMaxResAll->clear();
    QTest::keyClicks(dialog.EdMaxResAll, "1234567");
    QCOMPARE(dialog.EdMaxResAll->text(), QString("12345"));
  }

  void ExportsNeverOverwriteTheirProject() {
    // The HTML export shows its page: through a stand-in that does nothing.
    test::TempDir bin;
    test::WriteFileBytes(bin.path() / "xdg-open", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(bin.path().c_str()) + ":" + path);
    test::MessageBoxRecorder boxes;
    TFMain window({});
    test::FillResults(window, ThreeEntries());
    struct Case {
      const char* project;
      QAction* command;
      const char* written;
    };
    // The dialog is taken as it comes: the name it offers.
    const FileDialogResponder previous = SetFileDialogResponder(
        [](const FileDialogRequest& r) -> std::optional<QString> { return r.initialFile; });
    const Case cases[] = {
        {"x.htm", Child<QAction>(window, "ExportHtmlItem"), "x-export.htm"},
        {"x.txt", Child<QAction>(window, "ExportTextItem"), "x-export.txt"},
        {"x.csv", Child<QAction>(window, "ExportCommaItem"), "x-export.csv"},
        {"y.orv", Child<QAction>(window, "ExportCommaItem"), "y.csv"},
    };
    for (const Case& c : cases) {
      window.State().currentFileName = home_->Path(c.project);
      QVERIFY(window.WriteProjectFile());
      const std::string project = Bytes(home_->Path(c.project));
      c.command->trigger();
      QCOMPARE(Bytes(home_->Path(c.project)), project);
      QVERIFY2(std::filesystem::exists(home_->Path(c.written)), c.written);
    }
    SetFileDialogResponder(previous);
    qputenv("PATH", path);
  }

  // An export that cannot be written says so, whichever form it is.
  void AFailedExportSaysSo() {
    test::MessageBoxRecorder boxes;
    TFMain window({});
    test::FillResults(window, ThreeEntries());
    window.State().currentFileName = home_->Path("p.orv");
    QVERIFY(window.WriteProjectFile());
    const std::pair<const char*, const char*> cases[] = {
        {"ExportHtmlItem", "p.htm"}, {"ExportTextItem", "p.txt"}, {"ExportCommaItem", "p.csv"}};
    test::FileDialogRecorder files;
    for (const auto& [command, written] : cases) {
      // A folder where the export's file would go, chosen in the dialog
      // (which does not ask about a folder: the export finds it).
      std::filesystem::create_directory(home_->Path(written));
      boxes.shown.clear();
      boxes.answers = {kIdYes};
      files.answers = {QString::fromStdString(home_->Path(written))};
      Child<QAction>(window, command)->trigger();
      QVERIFY(!boxes.shown.empty());
      QCOMPARE(boxes.shown.back().flags, int(kMbError));
      QVERIFY2(boxes.shown.back().text.starts_with(
                   FormatText("The results could not be exported to %s: ", {home_->Path(written)})),
               boxes.shown.back().text.c_str());
    }
  }

  // A Save As that cannot write keeps the project's file: the next Save
  // writes there, not to the place that failed.
  void AFailedSaveAsKeepsTheProjectsFile() {
    test::MessageBoxRecorder boxes;
    test::FileDialogRecorder files;
    TFMain window({});
    test::FillResults(window, ThreeEntries());
    const std::string saved = home_->Path("kept.orv");
    window.State().currentFileName = saved;
    QVERIFY(window.WriteProjectFile());
    const std::string missing = home_->Path("gone/other.orv");
    files.answers = {QString::fromStdString(missing)};
    QVERIFY(!window.SaveProjectAs());
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].text,
             FormatText(BuiltInText(TextId::kSaveFailed), {missing, std::strerror(ENOENT)}));
    QCOMPARE(window.State().currentFileName, saved);
    QVERIFY(!window.windowTitle().contains("other"));
    window.State().currentProject->results.RemoveAt(0);
    window.State().projectModified = true;
    QVERIFY(window.SaveProject());
    auto reread = CreateProject();
    QCOMPARE(ReadProject(saved, *reread), kDone);
    QCOMPARE(reread->results.Count(), 2);
  }

  // Preferences that cannot be written are still in use, and the user is
  // told where they could not go.
  void PreferencesThatCannotBeSavedSaySo() {
    test::MessageBoxRecorder boxes;
    TFMain window({});
    // A folder in the place of the preferences file: no write can replace it.
    std::filesystem::remove(PreferencesPath());
    std::filesystem::create_directory(PreferencesPath());
    test::DialogAnswerer accept(QDialog::Accepted, [](QDialog&) {});
    window.ShowPreferences(false);
    QCOMPARE(int(boxes.shown.size()), 1);
    // With the reason: a folder stands where the file would go.
    QCOMPARE(boxes.shown[0].text, FormatText(BuiltInText(TextId::kPreferencesSaveFailed),
                                             {PreferencesPath(), std::strerror(EISDIR)}));
    std::filesystem::remove(PreferencesPath());
  }

  void ALastProjectPathTooLongForItsFieldIsStoredEmpty() {
    TFMain window({});
    test::FillResults(window, ThreeEntries());
    const std::string dir = home_->Path(std::string(120, 'd'));
    std::filesystem::create_directories(dir + "/" + std::string(120, 'e'));
    const std::string longPath = dir + "/" + std::string(120, 'e') + "/p.orv";
    QVERIFY(longPath.size() > std::size_t(Preferences::kLastProjectFileLength));
    window.State().currentFileName = longPath;
    QVERIFY(window.WriteProjectFile());
    QCOMPARE(window.State().preferences.lastProjectFile, std::string());
    window.State().currentFileName = home_->Path("short.orv");
    QVERIFY(window.WriteProjectFile());
    QCOMPARE(window.State().preferences.lastProjectFile, home_->Path("short.orv"));
  }

  void CatalogueSwitchRefusesAVersionBeyond32Bits() {
    test::TempDir dir;
    const std::string definitions = dir.File("engines.txt");
    test::WriteFileBytes(definitions,
                         test::ReadFileBytes(std::string(ORVINE_SOURCE_DIR) + "/data/engines.txt"));
    struct Case {
      const char* version;
      bool built;
    };
    const Case cases[] = {
        {"2147483647", true}, {"2147483648", false}, {"99999999999999999999", false}};
    for (const Case& c : cases) {
      const std::string out = dir.File(std::string("cat-") + c.version + ".dat");
      TFMain window(
          {QString::fromStdString(std::string(BuiltInText(TextId::kSwitchBuildCatalogue))),
           QString::fromStdString(definitions), QString::fromStdString(out), c.version});
      QCOMPARE(std::filesystem::exists(out), c.built);
    }
    // Nor does a text without engines replace a catalogue.
    const std::string none = dir.File("none.txt");
    const std::string kept = dir.File("kept.dat");
    test::WriteFileBytes(none, "not a definition text\n");
    test::WriteFileBytes(kept, "previous");
    TFMain window({QString::fromStdString(std::string(BuiltInText(TextId::kSwitchBuildCatalogue))),
                   QString::fromStdString(none), QString::fromStdString(kept), "1"});
    QCOMPARE(test::ReadFileBytes(kept), std::string("previous"));
  }

 private:
  std::unique_ptr<test::ProgramHome> home_;
  std::unique_ptr<HttpTestServer> server_;
};

QTEST_MAIN(WorkTest)
#include "work_test.moc"
