// The history in the window: a repeated search marks what is new and says
// what changed, the History window lists and finds past searches and opens
// one as an unsaved project, a private search keeps nothing, a damaged
// history is said once while the searches go on, and the preferences switch
// the history off and clear it.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QtTest/QtTest>

#include <filesystem>
#include <string>
#include <vector>

#include "result_fixture.h"
#include "store/history.h"
#include "store/history_settings.h"
#include "support/http_test_server.h"
#include "ui/changes_dialog.h"
#include "ui/engine_panel.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::HttpTestServer;
using orvine::test::Reply;
using orvine::test::ResultPage;
using orvine::test::TestHit;
using test::Child;

namespace {

const std::vector<TestHit> kFirst = {
    {"http://gull.example/", "Herring gull", "grey and white"},
    {"http://tern.example/", "Arctic tern", "flies far"},
    {"http://puffin.example/", "Puffin", "orange beak"},
};
// The engine's answer a day later: puffin gone, tern first, skua new.
const std::vector<TestHit> kSecond = {
    {"http://tern.example/", "Arctic tern", "flies far"},
    {"http://gull.example/", "Herring gull", "grey and white"},
    {"http://skua.example/", "Great skua", "a pirate"},
};

void Search(TFMain& window, const QString& query) {
  QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
  edit->clear();
  QTest::keyClicks(edit, query);
  QTest::keyClick(edit, Qt::Key_Return);
  QVERIFY(test::WaitForSearchEnd(window));
}

std::vector<std::string> Column(QTreeWidget* tree, int column) {
  std::vector<std::string> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    out.push_back(tree->topLevelItem(i)->text(column).toStdString());
  return out;
}

int SearchesKept(const test::ProgramHome& home) {
  HistoryStore store(home.Path("history.sqlite"));
  std::vector<HistorySummary> list;
  if (store.ListSearches("", list) != kDone) return -1;
  return static_cast<int>(list.size());
}

class HistoryWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::ProgramHome> home_;
  std::unique_ptr<test::MessageBoxRecorder> anyBox_;
  std::unique_ptr<HttpTestServer> server_;

 private slots:
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    server_ = std::make_unique<HttpTestServer>();
    server_->Route("/", Reply(200, "<html>home</html>"));
    server_->Route("/birds", Reply(200, ResultPage(kFirst)));
    test::WriteEngines(*home_,
                       {{"Birds", server_->Url("/"), server_->Url("/birds?q=__QUERY__"), "b"}});
    // The question about unsaved results before a search: No.
    anyBox_ = std::make_unique<test::MessageBoxRecorder>();
    anyBox_->answer = kIdNo;
  }
  void cleanup() {
    anyBox_.reset();
    server_.reset();
    home_.reset();
  }

  void TheFirstStartSaysSearchesAreKept() {
    {
      TFMain window({});
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY(window.StatusText().contains("kept in a history"));
      auto* state = Child<QLabel>(window, "LHistoryState");
      QCOMPARE(state->text(), QString("History on"));
      // Said once only, so it must be read whole in a window of its
      // smallest first size: the message has the bar up to the label.
      window.resize(kFirstWindowMinWidth, kFirstWindowMinHeight);
      QStatusBar* bar = window.findChild<QStatusBar*>();
      QVERIFY(bar != nullptr);
      QTRY_COMPARE(bar->width(), kFirstWindowMinWidth);
      const int room = bar->width() - state->width() -
                       2 * bar->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) - 16;
      QVERIFY2(bar->fontMetrics().horizontalAdvance(window.StatusText()) <= room,
               qPrintable(QString("%1 px of text in %2 px (bar %3, label %4)")
                              .arg(bar->fontMetrics().horizontalAdvance(window.StatusText()))
                              .arg(room)
                              .arg(bar->width())
                              .arg(state->width())));
    }
    QVERIFY(ReadHistorySettings().told);
    TFMain again({});
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(!again.StatusText().contains("kept in a history"));
  }

  void SearchesSecondsApartAreToldApart() {
    // Two searches of one query a few seconds apart are the usual case of
    // What Changed; their dates must differ where the window shows them.
    const std::int64_t minute = QDateTime(QDate(2026, 5, 4), QTime(10, 30)).toSecsSinceEpoch();
    QVERIFY(HistoryDateText(minute) != HistoryDateText(minute + 7));
    QVERIFY(HistoryDateText(minute).startsWith("2026-05-04 10:30"));
  }

  void ARepeatedSearchMarksTheNewHitsAndSaysWhatChanged() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* list = Child<ResultListView>(window, "LVResult");
    auto* newOnly = Child<QCheckBox>(window, "CBNewOnly");
    Search(window, "sea birds");
    QCOMPARE(list->Count(), 3);
    // Nothing is new in a first search.
    for (int i = 0; i < 3; ++i) QCOMPARE(list->ImageIndex(i), 0);
    QVERIFY(!newOnly->isEnabled());
    QCOMPARE(SearchesKept(*home_), 1);
    // Its words join the full-text index while the window is idle.
    QTRY_COMPARE(HistoryStore(home_->Path("history.sqlite")).PendingCount(), 0);

    server_->Route("/birds", Reply(200, ResultPage(kSecond)));
    Search(window, "sea birds");
    QCOMPARE(list->Count(), 3);
    std::vector<int> images;
    for (int i = 0; i < 3; ++i) images.push_back(list->ImageIndex(i));
    QCOMPARE(images, (std::vector<int>{0, 0, 2}));  // the skua
    QVERIFY(window.StatusText().contains("1 new"));
    QVERIFY(newOnly->isEnabled());
    newOnly->setChecked(true);
    QVERIFY(list->IsItemHidden(0) && list->IsItemHidden(1) && !list->IsItemHidden(2));
    QVERIFY2(Child<QLabel>(window, "LBNEntries")->text().endsWith("\n(1 shown)"),
             qPrintable(Child<QLabel>(window, "LBNEntries")->text()));
    // A sort keeps the marks on their hits.
    window.SortBy(kSortByTitle);
    for (int i = 0; i < 3; ++i)
      QCOMPARE(list->ImageIndex(i) == 2, list->Text(i, 0) == "Great skua");
    newOnly->setChecked(false);
    for (int i = 0; i < 3; ++i) QVERIFY(!list->IsItemHidden(i));
    QVERIFY(!Child<QLabel>(window, "LBNEntries")->text().contains("shown"));
    // A deleted hit takes its row along: the rows behind it move up, and
    // the marks stay on their hits (a row's place, not the number it was
    // given when it came, names its hit).
    window.SortBy(kSortByUrl);  // gull, skua, tern
    list->SetSelected(0, true);
    Child<QAction>(window, "DeleteItem")->trigger();
    QCOMPARE(list->Count(), 2);
    newOnly->setChecked(true);
    for (int i = 0; i < 2; ++i) {
      const bool skua = list->Text(i, 0) == "Great skua";
      QCOMPARE(list->ImageIndex(i) == 2, skua);
      QCOMPARE(list->IsItemHidden(i), !skua);
    }
    newOnly->setChecked(false);

    std::vector<std::vector<std::string>> rows;
    test::DialogAnswerer changes(QDialog::Accepted, [&](QDialog& d) {
      auto* tree = d.findChild<QTreeWidget*>("TVChanges");
      QVERIFY(tree != nullptr);
      for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < 6; ++c) row.push_back(tree->topLevelItem(i)->text(c).toStdString());
        rows.push_back(row);
      }
    });
    Child<QAction>(window, "WhatChangedItem")->trigger();
    const std::vector<std::vector<std::string>> expected = {
        {"Birds", "came", "", "3", "Great skua", "http://skua.example/"},
        {"Birds", "went", "3", "", "Puffin", "http://puffin.example/"},
        {"Birds", "moved", "2", "1", "Arctic tern", "http://tern.example/"},
        {"Birds", "moved", "1", "2", "Herring gull", "http://gull.example/"},
    };
    QCOMPARE(rows, expected);

    // Another query starts without marks.
    Search(window, "other birds");
    for (int i = 0; i < list->Count(); ++i) QCOMPARE(list->ImageIndex(i), 0);
    QVERIFY(!newOnly->isEnabled());
  }

  void TheHistoryWindowFindsPastHitsAndOpensASearchAsAProject() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Search(window, "sea birds");
    server_->Route("/birds", Reply(200, ResultPage(kSecond)));
    Search(window, "skuas");
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    auto* history = window.findChild<TFHistory*>("FHistory");
    QVERIFY(history != nullptr);
    QVERIFY(history->isVisible());
    // Newest first, with engines and hits.
    QCOMPARE(Column(history->LVSearches, 0), (std::vector<std::string>{"skuas", "sea birds"}));
    QCOMPARE(Column(history->LVSearches, 2), (std::vector<std::string>{"Birds", "Birds"}));
    QCOMPARE(Column(history->LVSearches, 3), (std::vector<std::string>{"3", "3"}));
    QCOMPARE(history->LHistoryStatus->text(), QString("2 searches kept."));

    QTest::keyClicks(history->EdHistoryFind, "orange OR pirate");
    QTest::keyClick(history->EdHistoryFind, Qt::Key_Return);
    QVERIFY(history->LVFoundHits->isVisible());
    std::vector<std::string> found = Column(history->LVFoundHits, 0);
    std::sort(found.begin(), found.end());
    QCOMPARE(found, (std::vector<std::string>{"Great skua", "Puffin"}));
    // A syntax error is said, not a failure of the history.
    history->EdHistoryFind->setText("\"unclosed");
    QTest::keyClick(history->EdHistoryFind, Qt::Key_Return);
    QVERIFY(history->LHistoryStatus->text().contains("full-text query syntax"));
    QCOMPARE(history->LVFoundHits->topLevelItemCount(), 0);

    // The puffin's search, opened as it was: unsaved, named by no file.
    history->EdHistoryFind->setText("puffin");
    QTest::keyClick(history->EdHistoryFind, Qt::Key_Return);
    QCOMPARE(history->LVFoundHits->topLevelItemCount(), 1);
    QCOMPARE(history->LHistoryStatus->text(), QString("1 past hit matches."));
    history->LVFoundHits->setCurrentItem(history->LVFoundHits->topLevelItem(0));
    QCOMPARE(history->LVSearches->currentItem()->text(0), QString("sea birds"));
    QTest::mouseClick(history->BHistoryOpen, Qt::LeftButton);
    QCOMPARE(test::ResultTitles(window),
             (std::vector<std::string>{"Herring gull", "Arctic tern", "Puffin"}));
    QCOMPARE(test::ItemCaptions(window),
             (std::vector<std::string>{"Herring gull", "Arctic tern", "Puffin"}));
    QCOMPARE(window.State().currentProject->query, std::string("sea birds"));
    QCOMPARE(Child<QComboBox>(window, "CBQuery")->currentText(), QString("sea birds"));
    QVERIFY(window.State().currentFileName.empty());
    QVERIFY(window.State().projectModified);
    // The engine panel told of the live search that went, not of this one.
    QCOMPARE(Child<EnginePanel>(window, "EnginePanel")->RowCount(), 0);

    // Search Again runs its query afresh (and is kept in its turn).
    history->SelectSearch(
        history->LVSearches->topLevelItem(1)->data(0, Qt::UserRole + 1).toLongLong());
    QTest::mouseClick(history->BHistoryRerun, Qt::LeftButton);
    QVERIFY(test::WaitForSearchEnd(window));
    QCOMPARE(test::ResultTitles(window),
             (std::vector<std::string>{"Arctic tern", "Herring gull", "Great skua"}));
    QCOMPARE(history->LVSearches->topLevelItemCount(), 3);

    // Deleting a search takes its hits out of the finding.
    history->SelectSearch(
        history->LVSearches->topLevelItem(2)->data(0, Qt::UserRole + 1).toLongLong());
    anyBox_->answer = kIdYes;
    QTest::mouseClick(history->BHistoryDelete, Qt::LeftButton);
    QCOMPARE(history->LVSearches->topLevelItemCount(), 2);
    history->EdHistoryFind->setText("puffin");
    QTest::keyClick(history->EdHistoryFind, Qt::Key_Return);
    QCOMPARE(history->LVFoundHits->topLevelItemCount(), 0);
  }

  void APrivateSearchKeepsNothing() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Child<QCheckBox>(window, "CBPrivate")->setChecked(true);
    Search(window, "sea birds");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    QVERIFY(!std::filesystem::exists(home_->Path("history.sqlite")));
    Child<QCheckBox>(window, "CBPrivate")->setChecked(false);
    Search(window, "sea birds");
    QCOMPARE(SearchesKept(*home_), 1);
  }

  void ADamagedHistoryIsSaidOnceAndTheSearchesGoOn() {
    test::WriteFileBytes(home_->Path("history.sqlite"), std::string(6000, '!'));
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    test::MessageBoxRecorder boxes;
    boxes.answer = kIdNo;  // and no saving of the results before the next search
    auto told = [&] {
      std::vector<std::string> texts;
      for (const auto& b : boxes.shown)
        if (b.text.rfind("History is not being kept", 0) == 0) texts.push_back(b.text);
      return texts;
    };
    Search(window, "sea birds");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    QCOMPARE(int(told().size()), 1);
    QVERIFY(QString::fromStdString(told()[0]).startsWith(
        "History is not being kept: the history file is damaged"));
    Search(window, "sea birds");
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Count(), 3);
    QCOMPARE(int(told().size()), 1);
    QCOMPARE(test::ReadFileBytes(home_->Path("history.sqlite")), std::string(6000, '!'));
  }

  void PreferencesSwitchTheHistoryOffAndClearIt() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Search(window, "sea birds");
    Search(window, "more birds");
    QCOMPARE(SearchesKept(*home_), 2);
    {
      // Clear history... on the General page: all of it.
      test::DialogAnswerer answer(QDialog::Accepted, [](QDialog& d) {
        if (d.objectName() == "FClearHistory") return;
        auto* keep = d.findChild<QCheckBox*>("CBKeepHistory");
        QVERIFY(keep != nullptr);
        QCOMPARE(keep->text(), QString("Keep a history of searches"));
        QVERIFY(keep->isChecked());
        auto* clear = d.findChild<QPushButton*>("BClearHistory");
        QCOMPARE(clear->text(), QString("C&lear history..."));
        clear->click();
        keep->setChecked(false);
      });
      window.ShowPreferences(false);
    }
    QCOMPARE(SearchesKept(*home_), 0);
    QVERIFY(!ReadHistorySettings().keep);
    QCOMPARE(Child<QLabel>(window, "LHistoryState")->text(), QString("History off"));
    Search(window, "sea birds");
    QCOMPARE(SearchesKept(*home_), 0);
  }
};

}  // namespace

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
