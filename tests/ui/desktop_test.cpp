// What a user of other desktop programs expects of the window: the query
// box that holds what the project keeps, the standard keys (Ctrl+A, Ctrl+O,
// Ctrl+,, Esc, F5), the unsaved-changes mark in the caption and the status
// bar's word after a save.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QtTest>

#include <functional>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "store/builtin_texts.h"
#include "support/http_test_server.h"
#include "ui/description_window.h"
#include "ui/engine_panel.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::HttpTestServer;
using orvine::test::Reply;
using orvine::test::ResultPage;
using orvine::test::TestHit;
using test::Child;

namespace {

QString Repeat(const QString& piece, int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// The dialogs that came up, by object name, each answered Rejected.
struct DialogNames {
  std::vector<QString> names;
  test::DialogAnswerer answerer{QDialog::Rejected,
                                [this](QDialog& d) { names.push_back(d.objectName()); }};
};

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::ProgramHome> home_;

 private slots:
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"E"});
  }
  void cleanup() { home_.reset(); }

  // The box takes no more than the 199 bytes of UTF-8 that the project
  // keeps, never half a character, so what it shows is what is sent and
  // saved.
  void TheQueryBoxHoldsWhatTheProjectKeeps() {
    TFMain window({});
    QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
    const struct {
      const char* what;
      QString character;
      int fits;  // characters in 199 bytes
    } cases[] = {
        {"CJK", QString::fromUtf8("\xe4\xb8\xad"), 66},
        {"emoji", QString::fromUtf8("\xf0\x9f\x8d\x95"), 49},
        {"accent", QString::fromUtf8("\xc3\xa9"), 99},
        {"ASCII", "a", 199},
    };
    for (const auto& c : cases) {
      edit->clear();
      edit->insert(Repeat(c.character, 150 + c.fits));  // a paste: its front stays
      QCOMPARE(edit->text(), Repeat(c.character, c.fits));
      QVERIFY2(edit->text().toUtf8().size() <= 199, c.what);
      // One more character at the end adds nothing.
      edit->insert(c.character);
      QCOMPARE(edit->text(), Repeat(c.character, c.fits));
      // The project keeps the box's text whole.
      auto project = CreateProject();
      window.ControlsToProject(*project);
      QCOMPARE(QString::fromStdString(project->query), edit->text());
    }
    // Typing goes the same way: the key that would not fit is refused.
    edit->clear();
    QTest::keyClicks(edit, Repeat("k", 205));
    QCOMPARE(edit->text(), Repeat("k", 199));
    // A paste in front of earlier text keeps that text and as much of the
    // paste as fits before it.
    edit->clear();
    edit->insert(Repeat("b", 190));
    edit->setCursorPosition(0);
    edit->insert(Repeat(QString::fromUtf8("\xe4\xb8\xad"), 10));
    QCOMPARE(edit->text(), Repeat(QString::fromUtf8("\xe4\xb8\xad"), 3) + Repeat("b", 190));
    QCOMPARE(edit->cursorPosition(), 3);
  }

  void CtrlASelectsEveryResult() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    test::FillResults(window, {{"a", "http://a.example/", "E", 0, ""},
                               {"b", "http://b.example/", "E", 1, ""},
                               {"c", "http://c.example/", "E", 2, ""}});
    DialogNames dialogs;
    auto* list = Child<ResultListView>(window, "LVResult");
    list->ActiveView()->setFocus();
    QTest::keyClick(list->ActiveView(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list->SelectedItems(), (std::vector<int>{0, 1, 2}));
    QVERIFY(dialogs.names.empty());  // no About box
    // In the query box Ctrl+A selects its text, not the results.
    list->ClearSelection();
    QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
    edit->setText("some words");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->selectedText(), QString("some words"));
    QVERIFY(list->SelectedItems().empty());
  }

  void CtrlOOpensAndCtrlCommaShowsPreferences() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    test::FileDialogRecorder files;
    DialogNames dialogs;
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(int(files.requests.size()), 1);
    QVERIFY(!files.requests[0].save);
    QVERIFY(dialogs.names.empty());
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(dialogs.names, std::vector<QString>{"FOptions"});
    QCOMPARE(int(files.requests.size()), 1);
  }

  // Esc and Search > Stop end a running search; F5 runs the query again.
  void EscStopsAndF5SearchesAgain() {
    HttpTestServer server;
    const std::vector<TestHit> hits = {{"http://one.example/a", "Apple one", "first"}};
    server.Route("/", Reply(200, "<html>home</html>"));
    server.Route("/fast", Reply(200, ResultPage(hits)));
    server.Route("/slow", test::Silent());
    test::WriteEngines(*home_, {{"Fast", server.Url("/"), server.Url("/fast?q=__QUERY__"), ""},
                                {"Slow", server.Url("/"), server.Url("/slow?q=__QUERY__"), ""}});
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAction* stop = Child<QAction>(window, "StopItem");
    QVERIFY(!stop->isEnabled());
    for (int round = 0; round < 2; ++round) {
      bool stopped = false, stopWasOn = false;
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Child<ResultListView>(window, "LVResult")->Count() < 1 || !server.WaitForRequests(2, 0))
          return;
        watch.stop();
        stopWasOn = stop->isEnabled();
        if (round == 0)
          QTest::keyClick(&window, Qt::Key_Escape);
        else
          stop->trigger();
        stopped = true;
      });
      watch.start(10);
      QTimer safety;
      safety.setSingleShot(true);
      QObject::connect(&safety, &QTimer::timeout, [&] { window.StopSearch(); });
      safety.start(10000);
      QElapsedTimer took;
      took.start();
      if (round == 0) {
        Child<QComboBox>(window, "CBQuery")->setEditText("apple");
        window.StartSearch();
      } else {
        // The box emptied: F5 takes the project's own query again.
        Child<QComboBox>(window, "CBQuery")->setEditText("");
        QTest::keyClick(&window, Qt::Key_F5);
      }
      QVERIFY(test::WaitForSearchEnd(window));
      QVERIFY2(stopped, "the search was stopped while the slow engine kept silent");
      QVERIFY(stopWasOn);
      QVERIFY(took.elapsed() < 9000);
      QVERIFY(!window.searchBusy);
      QVERIFY(!stop->isEnabled());
      QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 1);
    }
    int asked = 0;
    for (const auto& r : server.Requests())
      if (r.target == "/fast?q=apple") ++asked;
    QCOMPARE(asked, 2);
    window.State().projectModified = false;
  }

  // About two thirds of the screen, at least 900 x 600, never more than
  // the screen.
  void TheFirstWindowTakesASensibleShareOfTheScreen() {
    const struct {
      QSize screen, window;
    } cases[] = {
        {{1600, 1000}, {1066, 666}}, {{1920, 1080}, {1280, 720}}, {{2560, 1440}, {1706, 960}},
        {{1280, 800}, {900, 600}},   {{1024, 600}, {900, 600}},   {{800, 480}, {800, 480}},
    };
    for (const auto& c : cases) QCOMPARE(FirstWindowSize(c.screen), c.window);
  }

  // At the first window's size on a 1600 x 1000 screen: Title and URL share
  // the list's width and both grow with it; the engine panel has about a
  // quarter of the height below the search box, the list never less than
  // half, all of it when the panel is hidden.
  void ColumnAndPanelSharesOfTheFirstWindow() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(FirstWindowSize({1600, 1000}));
    QTest::qWait(1);
    auto* list = Child<ResultListView>(window, "LVResult");
    QTreeView* details = list->DetailsView();
    int sum = 0;
    for (int c = 0; c < ResultListView::kColumnCount; ++c)
      if (!details->isColumnHidden(c)) sum += list->ColumnWidth(c);
    QCOMPARE(sum, details->viewport()->width());
    const int title = list->ColumnWidth(0), url = list->ColumnWidth(1);
    QVERIFY2(title > 400 && url > 300, qPrintable(QString("%1 %2").arg(title).arg(url)));
    window.resize(1500, 900);
    QTest::qWait(1);
    QVERIFY(list->ColumnWidth(0) > title + 150);
    QVERIFY(list->ColumnWidth(1) > url + 150);

    auto* splitter = Child<QSplitter>(window, "ResultSplitter");
    auto* panel = Child<EnginePanel>(window, "EnginePanel");
    const int total = splitter->height();
    QVERIFY(std::abs(panel->height() - total / 4) <= total / 20 + 2);
    window.resize(1500, 700);
    QTest::qWait(1);
    QVERIFY(std::abs(panel->height() - splitter->height() / 4) <= splitter->height() / 20 + 2);
    // Dragged up past half: the list keeps half.
    splitter->setSizes({splitter->height() / 5, splitter->height() * 4 / 5});
    window.ResultSplitterMoved();
    QVERIFY(list->height() >= splitter->height() / 2 - splitter->handleWidth());
    Child<QAction>(window, "ViewEnginesItem")->trigger();
    QTest::qWait(1);
    QVERIFY(!panel->isVisible());
    QCOMPARE(list->height(), splitter->height());
  }

  void ALongDescriptionScrolls() {
    TFMain window({});
    TFDesc* desc = window.descriptionWindow.get();
    window.SetDescriptionFloating(true);
    desc->resize(300, 120);
    desc->show();
    QVERIFY(QTest::qWaitForWindowExposed(desc));
    desc->SetText(Repeat("many words of a long description ", 80));
    QTest::qWait(1);
    QVERIFY(desc->Scroll->verticalScrollBar()->maximum() > 0);
    QVERIFY(desc->LBText->width() <= desc->Scroll->viewport()->width());
  }

  // The description is a pane below the list that floats as a tool window
  // of the main window and docks again; the View item shows and hides it in
  // either place, and a restart brings back where it was, its share of the
  // list's part and its place on the screen.
  void TheDescriptionDocksBelowTheListAndFloats() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint floatPlace(area.left() + 70, area.top() + 150);
    double shareAtClose = 0;
    {
      TFMain window({});
      window.resize(900, 640);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      TFDesc* desc = window.descriptionWindow.get();
      auto* list = Child<ResultListView>(window, "LVResult");
      auto* split = Child<QSplitter>(window, "DescSplitter");
      auto* view = Child<QAction>(window, "ViewDescriptionItem");
      QVERIFY(!desc->isVisible());
      view->trigger();
      QTest::qWait(1);
      QVERIFY(desc->isVisible());
      QVERIFY(!desc->IsFloating());
      QCOMPARE(desc->parentWidget(), split);
      // Below the list, as wide as it, and the list keeps the larger part.
      const QRect listRect(list->mapTo(&window, QPoint(0, 0)), list->size());
      const QRect paneRect(desc->mapTo(&window, QPoint(0, 0)), desc->size());
      QVERIFY(paneRect.top() >= listRect.bottom());
      QCOMPARE(paneRect.width(), listRect.width());
      QVERIFY(desc->height() > 20);
      QVERIFY(list->height() > desc->height());
      // A long text scrolls inside the docked pane.
      desc->SetText(Repeat("many words of a long description ", 120));
      QTest::qWait(1);
      QVERIFY(desc->Scroll->verticalScrollBar()->maximum() > 0);
      // Dragged past half: the list keeps half.
      split->setSizes({split->height() / 5, split->height() * 4 / 5});
      window.DescSplitterMoved();
      QVERIFY(list->height() >= split->height() / 2 - split->handleWidth());
      split->setSizes({split->height() * 3 / 5, split->height() * 2 / 5});
      window.DescSplitterMoved();
      shareAtClose = window.DescriptionShare();
      QVERIFY(shareAtClose > 0.3 && shareAtClose <= 0.5);
      // The pane's own close button unticks the item; the item shows it again.
      desc->CloseButton->click();
      QTest::qWait(1);
      QVERIFY(!desc->isVisible());
      QVERIFY(!view->isChecked());
      QCOMPARE(list->height(), split->height());
      view->trigger();
      QVERIFY(desc->isVisible());
      // Floated: a tool window of the main window, on the screen.
      desc->FloatButton->click();
      QVERIFY(desc->IsFloating());
      QCOMPARE(desc->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
      QVERIFY(QTest::qWaitForWindowExposed(desc));
      QTest::qWait(1);
      QVERIFY(area.contains(desc->frameGeometry()));
      QCOMPARE(desc->windowHandle()->transientParent(), window.windowHandle());
      QCOMPARE(list->height(), split->height());
      QVERIFY(!desc->CloseButton->isVisible());
      view->trigger();
      QVERIFY(!desc->isVisible());
      view->trigger();
      QVERIFY(desc->isVisible());
      QVERIFY(desc->IsFloating());
      desc->move(floatPlace);
      QTest::qWait(1);
      window.State().projectModified = false;
      QVERIFY(window.close());
    }
    {
      TFMain window({});
      TFDesc* desc = window.descriptionWindow.get();
      QVERIFY(Child<QAction>(window, "ViewDescriptionItem")->isChecked());
      QVERIFY(desc->IsFloating());
      // It waits for the main window, so that it is the main window's tool
      // window on the desktop and stays in front of it.
      QVERIFY(!desc->isVisible());
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY(desc->isVisible());
      QCOMPARE(desc->windowHandle()->transientParent(), window.windowHandle());
      QCOMPARE(desc->pos(), floatPlace);
      desc->FloatButton->click();  // docked again
      QVERIFY(!desc->IsFloating());
      QVERIFY(desc->isVisible());
      window.State().projectModified = false;
      QVERIFY(window.close());
    }
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TFDesc* desc = window.descriptionWindow.get();
    QVERIFY(!desc->IsFloating());
    QVERIFY(desc->isVisible());
    QCOMPARE(window.DescriptionShare(), shareAtClose);
    auto* split = Child<QSplitter>(window, "DescSplitter");
    QVERIFY(qAbs(double(desc->height()) / split->height() - shareAtClose) < 0.03);
  }

  // A remembered floating place off every screen comes back on the screen.
  void AFloatingDescriptionComesBackOnTheScreen() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
      TFMain window({});
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      window.SetDescriptionVisible(true);
      window.SetDescriptionFloating(true);
      QVERIFY(QTest::qWaitForWindowExposed(window.descriptionWindow.get()));
      window.descriptionWindow->move(area.right() + 2000, area.bottom() + 1500);
      QTest::qWait(1);
      window.State().projectModified = false;
      QVERIFY(window.close());
    }
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.descriptionWindow->IsFloating());
    QVERIFY(area.contains(window.descriptionWindow->geometry()));
  }

  // Ctrl+F goes to the filter; typing narrows the list by title, address
  // and description at once, leaves the results alone and keeps what is
  // out of sight out of every command; Esc clears it.
  void TheLiveFilterNarrowsTheListOnly() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    test::FillResults(window, {{"The Pizza Box", "http://box.example/", "E", 0, "pizza to go"},
                               {"Pasta", "http://pizza.example/", "E", 1, "a box of noodles"},
                               {"Pizza dough", "http://d.example/", "E", 2, "flour"},
                               {"Salad", "http://s.example/", "E", 3, "green"}});
    window.State().projectModified = false;
    auto* list = Child<ResultListView>(window, "LVResult");
    auto* filter = Child<QLineEdit>(window, "EdFilter");
    list->ActiveView()->setFocus();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(filter->hasFocus());
    QTest::keyClicks(filter, "PIZZA box");
    auto shown = [&] {
      std::vector<int> items;
      for (int i = 0; i < list->Count(); ++i)
        if (!list->IsItemHidden(i)) items.push_back(i);
      return items;
    };
    QCOMPARE(shown(), (std::vector<int>{0, 1}));
    QCOMPARE(window.State().currentProject->results.Count(), 4);
    QCOMPARE(list->Count(), 4);
    QVERIFY(!window.State().projectModified);
    QVERIFY(Child<QLabel>(window, "LBNEntries")->text().contains("(2 shown)"));
    // Select All takes what is in sight, and so Copy.
    Child<QAction>(window, "SelectAllItem")->trigger();
    QCOMPARE(list->SelectedItems(), (std::vector<int>{0, 1}));
    // A hit that comes meanwhile is filtered as it comes.
    auto hit = std::make_unique<ResultEntry>(CreateResultEntry());
    hit->SetTitle("Pizza box deluxe");
    hit->SetUrl("http://deluxe.example/");
    const int index = window.State().currentProject->results.Append(std::move(hit));
    window.AddHitToView(*window.State().currentProject->results[index], index);
    auto hit2 = std::make_unique<ResultEntry>(CreateResultEntry());
    hit2->SetTitle("Soup");
    hit2->SetUrl("http://soup.example/");
    const int index2 = window.State().currentProject->results.Append(std::move(hit2));
    window.AddHitToView(*window.State().currentProject->results[index2], index2);
    QCOMPARE(shown(), (std::vector<int>{0, 1, 4}));
    // Esc clears it: every result again.
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Escape);
    QVERIFY(filter->text().isEmpty());
    QCOMPARE(shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    QVERIFY(!Child<QLabel>(window, "LBNEntries")->text().contains("shown"));
    // So does the clear button at its end, made once the filter is used.
    QTest::keyClicks(filter, "pasta");
    QCOMPARE(shown(), (std::vector<int>{1}));
    auto* clear = filter->findChild<QToolButton*>();
    QVERIFY(clear != nullptr);
    QTRY_VERIFY(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_VERIFY(filter->text().isEmpty());
    QCOMPARE(shown(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    window.State().projectModified = false;
  }

  // The header's pop-up menu shows and hides the columns; the list stays
  // as wide as the window.
  void TheHeaderChoosesTheColumns() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(1066, 666);
    test::FillResults(window, {{"a", "http://a.example/", "E", 0, "about &amp; more"}});
    window.State().currentProject->results[0]->found = FoundDate{4, 1, 2027, 10, 31, 5};
    auto* list = Child<ResultListView>(window, "LVResult");
    QMenu* menu = list->ColumnMenu();
    QCOMPARE(menu->actions().size(), ResultListView::kColumnCount - 2);
    QVERIFY(!list->IsColumnShown(ResultListView::kDateColumn));
    QVERIFY(!list->IsColumnShown(ResultListView::kDescriptionColumn));
    auto action = [&](int column) {
      for (QAction* a : menu->actions())
        if (a->data().toInt() == column) return a;
      return static_cast<QAction*>(nullptr);
    };
    action(ResultListView::kDateColumn)->trigger();
    action(ResultListView::kDescriptionColumn)->trigger();
    action(ResultListView::kPosColumn)->trigger();
    QTest::qWait(1);
    QVERIFY(list->IsColumnShown(ResultListView::kDateColumn));
    QVERIFY(!list->IsColumnShown(ResultListView::kPosColumn));
    QTreeView* details = list->DetailsView();
    const QAbstractItemModel* model = details->model();
    QCOMPARE(model->headerData(ResultListView::kDateColumn, Qt::Horizontal).toString(),
             QString("Date"));
    QCOMPARE(model->index(0, ResultListView::kDateColumn).data().toString(),
             QString("2027-01-04 10:31"));
    QCOMPARE(model->index(0, ResultListView::kDescriptionColumn).data().toString(),
             QString("about & more"));
    int sum = 0;
    for (int c = 0; c < ResultListView::kColumnCount; ++c)
      if (!details->isColumnHidden(c)) sum += list->ColumnWidth(c);
    QCOMPARE(sum, details->viewport()->width());
  }

  void TheCaptionMarksUnsavedChangesAndTheStatusBarASave() {
    test::MessageBoxRecorder boxes;
    test::FileDialogRecorder files;
    TFMain window({});
    test::FillResults(
        window, {{"a", "http://a.example/", "E", 0, ""}, {"b", "http://b.example/", "E", 1, ""}});
    const std::string file = home_->Path("kept.orv");
    window.State().currentFileName = file;
    QVERIFY(window.WriteProjectFile());
    window.UpdateCaption();
    QCOMPARE(window.windowTitle(), QString("Orvine - kept.orv"));
    QCOMPARE(window.StatusText(),
             QString::fromStdString(FormatText(BuiltInText(TextId::kStatusSaved), {file})));
    // A Delete changes the results: the caption says so at once.
    Child<ResultListView>(window, "LVResult")->SetSelected(0, true);
    Child<QAction>(window, "DeleteItem")->trigger();
    QCOMPARE(window.windowTitle(), QString("Orvine - kept.orv*"));
    Child<QAction>(window, "SaveItem")->trigger();
    QCOMPARE(window.windowTitle(), QString("Orvine - kept.orv"));
    QVERIFY(files.requests.empty());
    QVERIFY(boxes.shown.empty());
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
