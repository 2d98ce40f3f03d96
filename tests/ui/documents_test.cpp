// The project document commands: save-changes question, Save and Save As,
// Reopen, loading, the caption, the options copied to and from the
// controls, and project names made from queries.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <QtTest/QtTest>

#include <filesystem>

#include "store/project_file.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using test::Child;

namespace {

// Puts a result straight into the project's list, past the commands of the window. It does not set
// projectModified, so tests that need the flag set it themselves. The title also makes the
// address, and the engine is the one that init() writes to the catalogue.
void AddResult(TFMain& w, const std::string& title) {
  auto e = CopyResultEntry(CreateResultEntry());
  e->SetTitle(title);
  e->SetUrl("http://" + title + ".example/");
  e->SetEngine("Alpha");
  // The list takes over the entry; e is empty afterwards.
  w.State().currentProject->results.Append(std::move(e));
}

// The captions in menu order, with their "&" marks as stored, so that tests can check both the
// shortcut digits and the doubled ampersands.
QStringList ReopenCaptions(TFMain& w) {
  QStringList out;
  for (QAction* a : Child<QMenu>(w, "ReopenMenu")->actions()) out << a->text();
  return out;
}

}  // namespace

// Drives a real TFMain through its commands, with recorders in place of message boxes and file
// dialogs. A file dialog takes the next path from answers and counts as cancelled when there is
// none. Every test gets a new program home, which its windows share, so what one window stores
// there can be found by a second window of the same test.
class DocumentsTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test. The catalogue has to be there before the test builds its
  // first window.
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"Alpha"});
  }
  // Called after each test, when the test's own windows are already gone, so the home outlives
  // them.
  void cleanup() { home_.reset(); }

  void SaveChangesIsAskedOnlyWhenModifiedAndNotEmpty() {
    struct Case {
      bool modified;
      int results;
      bool asked;
    };
    // All four combinations of the two conditions: only results that are both present and modified
    // are worth a question.
    const Case cases[] = {{false, 0, false}, {true, 0, false}, {false, 2, false}, {true, 2, true}};
    for (const Case& c : cases) {
      TFMain window({});
      for (int i = 0; i < c.results; ++i) AddResult(window, "r" + std::to_string(i));
      window.State().projectModified = c.modified;
      test::MessageBoxRecorder boxes;
      boxes.answer = kIdNo;
      // True means that the caller may go on. Here that is so either because nothing was asked or
      // because No gives the changes up.
      QVERIFY(window.QuerySaveChanges());
      QCOMPARE(!boxes.shown.empty(), c.asked);
      if (c.asked) QCOMPARE(boxes.shown[0].flags, int(kMbQuestionCancel));
      // Locals are destroyed in reverse order, so the recorder goes before the window. With the
      // flag cleared, the window has no changes left to ask about by then.
      window.State().projectModified = false;
    }
  }

  void SaveChangesAnswers() {
    TFMain window({});
    AddResult(window, "a");
    window.State().projectModified = true;
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdCancel;
    // False tells the caller to stop. NewProject() obeys it, so the single result is still there
    // afterwards.
    QVERIFY(!window.QuerySaveChanges());
    QVERIFY(!window.NewProject());  // cancelled: nothing changes
    QCOMPARE(window.State().currentProject->results.Count(), 1);
    // Yes saves; the unnamed project asks for a file, and a cancelled file
    // dialog means no.
    test::FileDialogRecorder files;
    boxes.answer = kIdYes;
    // The recorder has no path to give, so the file dialog counts as cancelled. The Yes then ends
    // as false, or the caller would throw away results that were not saved.
    QVERIFY(!window.QuerySaveChanges());
    QCOMPARE(int(files.requests.size()), 1);
    QVERIFY(files.requests[0].save);
    std::string target = home_->Path("saved.orv");
    files.answers.push_back(QString::fromStdString(target));
    // This time the path is there: the file is written, the modified flag is cleared and the
    // caller may go on.
    QVERIFY(window.QuerySaveChanges());
    QVERIFY(std::filesystem::exists(target));
    QVERIFY(!window.State().projectModified);
  }

  void SaveOnAnUnnamedProjectOpensSaveAs() {
    TFMain window({});
    AddResult(window, "a");
    test::FileDialogRecorder files;
    QVERIFY(!window.SaveProject());
    QCOMPARE(int(files.requests.size()), 1);
    QVERIFY(files.requests[0].save);
    // The file dialog adds this suffix to a name typed without an extension.
    QCOMPARE(files.requests[0].defaultSuffix, QString("orv"));
    // Without a current file the dialog starts in the program home.
    QCOMPARE(files.requests[0].initialDirectory, QString::fromStdString(home_->Dir().string()));
    // A cancelled dialog must not leave a name behind, or the next Save would write there without
    // asking.
    QVERIFY(window.State().currentFileName.empty());
  }

  void SaveAsOntoAnExistingFileAnsweredNo() {
    TFMain window({});
    AddResult(window, "a");
    std::string first = home_->Path("first.orv");
    std::string other = home_->Path("other.orv");
    test::WriteFileBytes(other, "keep me");
    test::FileDialogRecorder files;
    test::MessageBoxRecorder boxes;
    files.answers.push_back(QString::fromStdString(first));
    QVERIFY(window.SaveProjectAs());  // no such file: no question
    QVERIFY(boxes.shown.empty());
    files.answers.push_back(QString::fromStdString(other));
    // The No belongs to the replace question, which comes after the file dialog has already
    // returned the path.
    boxes.answer = kIdNo;
    QVERIFY(!window.SaveProjectAs());
    QCOMPARE(int(boxes.shown.size()), 1);
    QVERIFY(boxes.shown[0].text.find(other) != std::string::npos);
    QCOMPARE(test::ReadFileBytes(other), std::string("keep me"));
    // The new name is taken over only when the save goes through. Name and caption therefore still
    // belong to the first file after a No.
    QCOMPARE(window.State().currentFileName, first);
    QVERIFY(window.windowTitle().endsWith("first.orv"));
    // A later Save writes to the old file.
    AddResult(window, "b");
    window.State().projectModified = true;
    QVERIFY(window.SaveProject());
    // Read back into a separate project, to check the file itself and not the window's memory: "a"
    // from the first save and "b" from the second.
    auto read = CreateProject();
    QCOMPARE(ReadProject(first, *read), kDone);
    QCOMPARE(read->results.Count(), 2);
  }

  void AFailedSaveIsReportedAndTheProjectStaysModified() {
    TFMain window({});
    AddResult(window, "a");
    window.State().projectModified = true;
    // The folder does not exist, so the file cannot be created.
    window.State().currentFileName = home_->Path("no-such-folder/x.orv");
    test::MessageBoxRecorder boxes;
    QVERIFY(!window.SaveProject());
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].flags, int(kMbError));
    QVERIFY(boxes.shown[0].text.find("no-such-folder/x.orv") != std::string::npos);
    // The flag has to survive the failure; it is what makes the program ask about these results
    // later.
    QVERIFY(window.State().projectModified);
    // The status bar is back at its idle text and does not keep a message from the failed attempt.
    QCOMPARE(Child<QStatusBar>(window, "StatusBar")->currentMessage(),
             QString("For Help Press F1"));
    // Only files that were really written belong in the list, as the Reopen menu offers them for
    // loading.
    QVERIFY(window.State().preferences.recentFiles.Count() == 0);
    window.State().projectModified = false;
  }

  void ReopenCaptionsSkipTheCurrentFile() {
    TFMain window({});
    RecentList& recent = window.State().preferences.recentFiles;
    // Added from 10 down to 0 because the newest entry goes to the front, which leaves file0
    // first.
    for (int i = 10; i >= 0; --i) recent.Add("/p/file" + std::to_string(i) + ".orv");
    QCOMPARE(recent.Count(), 11);
    // No current file: ten items, the eleventh file not shown.
    window.RebuildReopenMenu();
    QStringList captions = ReopenCaptions(window);
    QCOMPARE(captions.size(), 10);
    QCOMPARE(captions.first(), QString("&0 /p/file0.orv"));
    QCOMPARE(captions.last(), QString("&9 /p/file9.orv"));
    QVERIFY(Child<QMenu>(window, "ReopenMenu")->menuAction()->isVisible());
    // The current file first in the list (letter case aside) is skipped.
    window.State().currentFileName = "/P/FILE0.orv";
    // The digits count the captions shown, not the places in the list. With file0 skipped, file1
    // gets 0 and the eleventh entry, file10, moves up to 9.
    window.RebuildReopenMenu();
    captions = ReopenCaptions(window);
    QCOMPARE(captions.size(), 10);
    QCOMPARE(captions.first(), QString("&0 /p/file1.orv"));
    QCOMPARE(captions.last(), QString("&9 /p/file10.orv"));
    // A single recent file that is the current one: nothing to show.
    while (recent.Count() > 1) recent.Entries().RemoveAt(1);
    // The loop above removes at index 1 until only file0 is left, and that one is the current
    // file.
    window.RebuildReopenMenu();
    QVERIFY(ReopenCaptions(window).isEmpty());
    // menuAction() is the submenu's entry in its parent menu. It is hidden as well, so that no
    // empty submenu is offered.
    QVERIFY(!Child<QMenu>(window, "ReopenMenu")->menuAction()->isVisible());
  }

  void ReopenAsksAboutUnsavedResultsThenLoads() {
    std::string a = home_->Path("a.orv");
    std::string b = home_->Path("b & c.orv");
    {
      // This window writes both files and ends with the block. The project is not cleared in
      // between, so a.orv holds one result and b & c.orv two.
      TFMain window({});
      AddResult(window, "one");
      window.State().currentFileName = a;
      Child<QComboBox>(window, "CBQuery")->setEditText("query one");
      QVERIFY(window.WriteProjectFile());
      window.State().currentFileName = b;
      AddResult(window, "two");
      Child<QComboBox>(window, "CBQuery")->setEditText("query two");
      QVERIFY(window.WriteProjectFile());
    }
    // The new window finds both files in its recent list, which came to it through the shared
    // program home.
    TFMain window({});
    window.State().projectModified = false;
    QStringList captions = ReopenCaptions(window);
    QCOMPARE(captions.size(), 2);
    // A single "&" in a menu text marks a shortcut letter, so the one in the file name is doubled
    // to be shown as it is.
    QCOMPARE(captions[0], QString::fromStdString("&0 " + home_->Path("b && c.orv")));
    AddResult(window, "unsaved");
    window.State().projectModified = true;
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdCancel;                                     // the unsaved results stay
    // b & c.orv was written last and stands first, which puts a.orv at index 1.
    Child<QMenu>(window, "ReopenMenu")->actions()[1]->trigger();  // a.orv
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].text, std::string(BuiltInText(TextId::kSaveChangesQuestion)));
    QCOMPARE(window.State().currentProject->results.Count(), 1);
    QVERIFY(window.State().currentFileName.empty());
    boxes.answer = kIdNo;
    // The same entry again: the cancelled attempt left the menu as it was. No gives up the unsaved
    // result and loads the file.
    Child<QMenu>(window, "ReopenMenu")->actions()[1]->trigger();
    QCOMPARE(int(boxes.shown.size()), 2);
    QCOMPARE(window.State().currentFileName, a);
    // One result means that the loaded project took the place of the unsaved one and was not added
    // to it.
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 1);
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->currentText(), QString("query one"));
    QApplication::processEvents();  // the old items go
    // a.orv is now first and current: the menu offers b & c.orv only.
    captions = ReopenCaptions(window);
    QCOMPARE(captions.size(), 1);
    Child<QMenu>(window, "ReopenMenu")->actions()[0]->trigger();
    QCOMPARE(window.State().currentFileName, b);
    // Two results, since the first window still held "one" when it wrote this file.
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 2);
    QApplication::processEvents();
  }

  void AnUnreadableFileLeavesAnEmptyProjectUnderItsName() {
    TFMain window({});
    std::string bad = home_->Path("bad.orv");
    test::WriteFileBytes(bad, "not a project");
    // LoadProjectFile() reads whatever currentFileName says. On failure it returns false and
    // leaves that name in place, which the caption below shows.
    window.State().currentFileName = bad;
    QVERIFY(!window.LoadProjectFile());
    window.UpdateCaption();
    QCOMPARE(window.State().currentProject->results.Count(), 0);
    QCOMPARE(window.windowTitle(), QString("Orvine - bad.orv"));
    // A file that did not load goes neither into the recent list nor into lastProjectFile, so the
    // next start does not try it again.
    QCOMPARE(window.State().preferences.recentFiles.Count(), 0);
    QVERIFY(window.State().preferences.lastProjectFile.empty());
  }

  void AFileThatIsNoProjectIsReportedAndNeverSavedOver() {
    const std::string notes = home_->Path("notes.txt");
    const std::string text = "my notes, not a project\n";
    // Open (with "All files"), Reopen and the start-up's reopening.
    enum How { kOpen, kReopen, kLastProject };
    for (How how : {kOpen, kReopen, kLastProject}) {
      // Written anew in each round, so that no round depends on what the one before left in the
      // file.
      test::WriteFileBytes(notes, text);
      TFMain window({});
      test::MessageBoxRecorder boxes;
      test::FileDialogRecorder files;
      if (how == kOpen) {
        files.answers.push_back(QString::fromStdString(notes));
        window.OpenProject();
      } else if (how == kReopen) {
        window.State().preferences.recentFiles.Add(notes);
        // The entry was put straight into the list, so the menu has to be rebuilt before it has an
        // item to trigger.
        window.RebuildReopenMenu();
        Child<QMenu>(window, "ReopenMenu")->actions().at(0)->trigger();
      } else {
        window.State().preferences.lastProjectFile = notes;
        // Activating the window is what reopens the last project at the start.
        window.FormActivate();
      }
      // Told, unless nobody asked for it; in no case its name kept.
      QCOMPARE(int(boxes.shown.size()), how == kLastProject ? 0 : 1);
      if (how != kLastProject) {
        QCOMPARE(boxes.shown[0].flags, int(kMbError));
        QVERIFY(boxes.shown[0].text.find(notes) != std::string::npos);
      }
      // With the name kept, Save would write the project over the user's notes without a question.
      QVERIFY(window.State().currentFileName.empty());
      QCOMPARE(window.windowTitle(), QString("Orvine (no project file)"));
      // Save asks where to save (cancelled here): the file stays as it was.
      const std::size_t asked = files.requests.size();
      QVERIFY(!window.SaveProject());
      QCOMPARE(files.requests.size(), asked + 1);
      QVERIFY(files.requests.back().save);
      QCOMPARE(test::ReadFileBytes(notes), text);
    }
  }

  void OpenAsksAndLoads() {
    std::string file = home_->Path("open.orv");
    {
      TFMain window({});
      AddResult(window, "x");
      window.State().currentFileName = file;
      QVERIFY(window.WriteProjectFile());
    }
    TFMain window({});
    window.State().currentFileName.clear();
    test::FileDialogRecorder files;
    // No path is waiting yet, so this call is cancelled. It still leaves a request, which is why
    // the real one below has index 1.
    QVERIFY(!window.OpenProject());  // cancelled
    files.answers.push_back(QString::fromStdString(file));
    QVERIFY(window.OpenProject());
    QVERIFY(!files.requests[1].save);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 1);
    QCOMPARE(window.windowTitle(), QString("Orvine - open.orv"));
    // No message box recorder is set up here: the project just loaded is unmodified, so nothing is
    // asked.
    window.NewProject();
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 0);
    QCOMPARE(window.windowTitle(), QString("Orvine (no project file)"));
  }

  // A project file cut short opens with what it holds, no empty row, and
  // the user is told.
  void ACutProjectFileOpensWithWhatItHoldsAndSaysSo() {
    const std::string file = home_->Path("cut.orv");
    {
      TFMain window({});
      AddResult(window, "first");
      AddResult(window, "second");
      window.State().currentFileName = file;
      QVERIFY(window.WriteProjectFile());
    }
    std::string bytes = test::ReadFileBytes(file);
    // Cut inside the second result's title length.
    const std::size_t second = bytes.find("second");
    QVERIFY(second != std::string::npos);
    test::WriteFileBytes(file, bytes.substr(0, second - 1));
    TFMain window({});
    window.State().currentFileName.clear();
    test::MessageBoxRecorder boxes;
    test::FileDialogRecorder files;
    files.answers.push_back(QString::fromStdString(file));
    // Opening a cut file counts as a success. The message only tells the user how much could be
    // read, and the half-read second result adds no row.
    QVERIFY(window.OpenProject());
    QCOMPARE(window.State().currentProject->results.Count(), 1);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 1);
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(QString::fromStdString(boxes.shown[0].text),
             QString("the project file is cut short; 1 result read"));
  }

  void OptionsGoToTheProjectAndBack() {
    TFMain window({});
    // Longer than a query may be: of the 250 letters, 199 reach the project.
    Child<QComboBox>(window, "CBQuery")->setEditText(QString(250, 'q'));
    Child<QComboBox>(window, "CBDup")->setCurrentIndex(4);
    Child<QComboBox>(window, "CBFil")->setCurrentIndex(2);
    Child<QCheckBox>(window, "CBMerge")->setChecked(true);
    Child<QRadioButton>(window, "RBPhrase")->setChecked(true);
    Child<QLineEdit>(window, "EdInclude")->setText("*linux*");
    Child<QLineEdit>(window, "EdExclude")->setText("*spam* ad?");
    // A reference to the window's own project, so the checks below see what ControlsToProject()
    // wrote.
    SearchProject& p = *window.State().currentProject;
    window.ControlsToProject(p);
    QCOMPARE(p.query, std::string(199, 'q'));
    QCOMPARE(int(p.duplicateMode), 4);
    QCOMPARE(int(p.filterMode), 2);
    QCOMPARE(int(p.merge), 1);
    QCOMPARE(int(p.queryMode), 2);
    QCOMPARE(p.includeWords, std::string("*linux*"));
    QCOMPARE(p.excludeWords, std::string("*spam* ad?"));
    struct ModeCase {
      int mode;
      QRadioButton* on;
    };
    // The numbers stored in the project, each with its button. 9 is none of the four modes and
    // falls back to RBBoolean, so a file with an odd value still leaves one button checked.
    const ModeCase modes[] = {{0, Child<QRadioButton>(window, "RBAllwords")},
                              {1, Child<QRadioButton>(window, "RBAnyWord")},
                              {2, Child<QRadioButton>(window, "RBPhrase")},
                              {3, Child<QRadioButton>(window, "RBBoolean")},
                              {9, Child<QRadioButton>(window, "RBBoolean")}};
    for (const ModeCase& m : modes) {
      auto q = CreateProject();
      q->queryMode = static_cast<uint8_t>(m.mode);
      q->query = "back";
      window.ProjectToControls(*q);
      QVERIFY(m.on->isChecked());
      // Each isChecked() adds 0 or 1. The sum must be 1, which shows that the button of the round
      // before was released.
      int checked = Child<QRadioButton>(window, "RBAllwords")->isChecked() +
                    Child<QRadioButton>(window, "RBAnyWord")->isChecked() +
                    Child<QRadioButton>(window, "RBPhrase")->isChecked() +
                    Child<QRadioButton>(window, "RBBoolean")->isChecked();
      QCOMPARE(checked, 1);
      QCOMPARE(Child<QComboBox>(window, "CBQuery")->currentText(), QString("back"));
      // The box stood at 4 from the first half of the test, so 3 proves that the project's value
      // was written to it.
      QCOMPARE(Child<QComboBox>(window, "CBDup")->currentIndex(), 3);  // a new project's mode
    }
  }

  void ProjectNamesFromQueries() {
    struct Case {
      const char* query;
      const char* name;
    };
    // Characters that file names cannot hold everywhere are dropped, and of a path only the part
    // after the last slash or backslash stays. A dot at the end goes too, so "end." does not
    // become "end..orv". An empty query leaves the bare extension.
    const Case cases[] = {
        {"a*b?", "ab.orv"},  {"x/y", "y.orv"}, {"\"<linux>\"", "linux.orv"},
        {"end.", "end.orv"}, {"", ".orv"},     {"dir\\file", "file.orv"},
    };
    for (const Case& c : cases)
      QCOMPARE(QString::fromStdString(ProjectNameFromQuery(c.query)),
               QString::fromStdString(home_->Path(c.name)));
    // A long name is cut so that the extension always fits and the save's
    // replacement file beside it (21 bytes longer: ".orvine-", the dot,
    // eight letters and ".tmp") still fits a file system's 255 bytes: 234
    // bytes in all.
    std::string longQuery(300, 'z');
    QCOMPARE(QString::fromStdString(ProjectNameFromQuery(longQuery)),
             QString::fromStdString(home_->Path(std::string(230, 'z') + ".orv")));
    // Cut in bytes and never inside a character (230 bytes before the
    // extension): CJK takes three bytes, an emoji four, an accent two.
    const struct {
      std::string character;
      // Whole characters that fit into 230 bytes: 76 * 3 = 228, 57 * 4 = 228 and 115 * 2 = 230.
      // One more would pass the limit in each case.
      int kept;
    } wide[] = {{"\xe4\xb8\xad", 76}, {"\xf0\x9f\x8d\x95", 57}, {"\xc3\xa9", 115}};
    for (const auto& w : wide) {
      std::string query, kept;
      // 150 characters make at least 300 bytes, so each of the three queries has to be cut.
      for (int i = 0; i < 150; ++i) query += w.character;
      for (int i = 0; i < w.kept; ++i) kept += w.character;
      const std::string name = ProjectNameFromQuery(query);
      QCOMPARE(QString::fromStdString(name), QString::fromStdString(home_->Path(kept + ".orv")));
      // And a project is saved there for real.
      auto project = CreateProject();
      // Comparing names cannot show whether the file system takes them. The real save also needs
      // room for its longer replacement file.
      QVERIFY2(WriteProject(name, *project) == kDone, name.c_str());
    }
  }

 private:
  // A pointer, so that init() and cleanup() can make and remove a home around each test; the test
  // object itself lives through all of them.
  std::unique_ptr<test::ProgramHome> home_;
};

QTEST_MAIN(DocumentsTest)
#include "documents_test.moc"
