// Mending an engine whose markup changed from the engine panel: the search
// says "markup changed?", Repair learns from the page it kept and, on OK,
// the user's own definition reads the engine's pages from the next search
// on (and after a restart); Restore brings the shipped one back.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QtTest/QtTest>

#include <string>
#include <vector>

#include "result_fixture.h"
#include "store/user_definitions.h"
#include "support/http_test_server.h"
#include "ui/dialogs.h"
#include "ui/engine_panel.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::HttpTestServer;
using orvine::test::Reply;
using test::Child;

namespace {

// Results in a markup the test engines' pattern does not read.
std::string ChangedPage() {
  std::string page = "<html><head><title>cats - Finder</title></head><body><div id=\"main\">";
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    page += "<div class=\"card\"><h3><a href=\"http://site" + n + ".example/\">Cat site " + n +
            "</a></h3><p>All about cats on site " + n + ".</p></div>\n";
  }
  return page + "</div></body></html>";
}

void SearchFor(TFMain& window, const QString& query) {
  QLineEdit* edit = Child<QComboBox>(window, "CBQuery")->lineEdit();
  edit->clear();
  QTest::keyClicks(edit, query);
  QTest::keyClick(edit, Qt::Key_Return);
  QVERIFY(test::WaitForSearchEnd(window));
  window.State().projectModified = false;
}

QString State(TFMain& window) {
  return Child<EnginePanel>(window, "EnginePanel")->Text(0, EnginePanel::kStateColumn);
}

QAction* MenuAction(TFMain& window, const char* name) {
  QMenu* menu = window.EngineMenu("Finder");
  return menu->findChild<QAction*>(name);
}

}  // namespace

class RepairTest : public QObject {
  Q_OBJECT
 private slots:
  void RepairThenRestore() {
    test::ProgramHome home;
    HttpTestServer server;
    server.Route("/", Reply(200, "<html>home</html>"));
    server.Route("/find", Reply(200, ChangedPage()));
    test::WriteEngines(home, {{"Finder", server.Url("/"), server.Url("/find?q=__QUERY__"), ""}});

    {
      TFMain window({});
      SearchFor(window, "cats");
      QCOMPARE(State(window), QString("markup changed?"));
      QCOMPARE(window.State().currentProject->results.Count(), 0);
      QVERIFY(MenuAction(window, "RepairDefinitionItem")->isEnabled());
      QVERIFY(!MenuAction(window, "RestoreDefinitionItem")->isEnabled());
      // The panel's own menu for the row offers the repair too.
      QMenu* rowMenu = Child<EnginePanel>(window, "EnginePanel")->ContextMenuFor(0);
      QVERIFY(rowMenu != nullptr);
      QVERIFY(rowMenu->findChild<QAction*>("RepairDefinitionItem") != nullptr);

      // The dialog shows the hits the learnt definition reads; OK keeps it.
      QStringList shown;
      QString page;
      DialogResponder previous = SetDialogResponder([&](QDialog& dialog) {
        auto* hits = dialog.findChild<QTreeWidget*>("TVRepairHits");
        for (int i = 0; hits != nullptr && i < hits->topLevelItemCount(); ++i)
          shown << hits->topLevelItem(i)->text(1);
        if (auto* label = dialog.findChild<QLabel*>("LRepairPage")) page = label->text();
        return static_cast<int>(QDialog::Accepted);
      });
      MenuAction(window, "RepairDefinitionItem")->trigger();
      SetDialogResponder(previous);
      QCOMPARE(shown, (QStringList{"http://site1.example/", "http://site2.example/",
                                   "http://site3.example/", "http://site4.example/"}));
      QVERIFY2(page.startsWith("Page: cats - Finder"), qPrintable(page));
      QVERIFY(HasUserDefinition("Finder"));

      // The next search reads the engine's page with the repaired section.
      SearchFor(window, "cats");
      QCOMPARE(State(window), QString("done"));
      QCOMPARE(window.State().currentProject->results.Count(), 4);
      QVERIFY(MenuAction(window, "RestoreDefinitionItem")->isEnabled());
    }
    {
      // Kept in the user's definitions: a new start reads with it too.
      TFMain window({});
      SearchFor(window, "cats");
      QCOMPARE(window.State().currentProject->results.Count(), 4);
      MenuAction(window, "RestoreDefinitionItem")->trigger();
      QVERIFY(!HasUserDefinition("Finder"));
      SearchFor(window, "cats");
      QCOMPARE(State(window), QString("markup changed?"));
      QCOMPARE(window.State().currentProject->results.Count(), 0);
    }
  }

  // A double click on a row that says "markup changed?" repairs it; on
  // a row that ended otherwise it does not.
  void DoubleClickOnAMarkupChangedRowRepairs() {
    test::ProgramHome home;
    HttpTestServer server;
    server.Route("/", Reply(200, "<html>home</html>"));
    server.Route("/find", Reply(200, ChangedPage()));
    test::WriteEngines(home, {{"Finder", server.Url("/"), server.Url("/find?q=__QUERY__"), ""}});
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SearchFor(window, "cats");
    QCOMPARE(State(window), QString("markup changed?"));
    int dialogs = 0;
    int answer = QDialog::Rejected;
    DialogResponder previous = SetDialogResponder([&](QDialog& dialog) {
      if (dialog.objectName() == "TFRepair") ++dialogs;
      return answer;
    });
    auto doubleClickRow = [&] {
      QTreeWidget* view = Child<EnginePanel>(window, "EnginePanel")->View();
      const QRect rect = view->visualItemRect(view->topLevelItem(0));
      // A double click is a click and a second press within the interval.
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    };
    doubleClickRow();
    QCOMPARE(dialogs, 1);
    QVERIFY(!HasUserDefinition("Finder"));  // cancelled: nothing kept
    answer = QDialog::Accepted;
    doubleClickRow();
    QCOMPARE(dialogs, 2);
    QVERIFY(HasUserDefinition("Finder"));
    SearchFor(window, "cats");
    QCOMPARE(State(window), QString("done"));
    doubleClickRow();
    QCOMPARE(dialogs, 2);
    SetDialogResponder(previous);
  }

  void NoPageAtHandNoRepair() {
    test::ProgramHome home;
    HttpTestServer server;
    server.Route("/", Reply(200, "<html>home</html>"));
    server.Route("/find", Reply(200, "<html><body><p>No results.</p></body></html>"));
    test::WriteEngines(home, {{"Finder", server.Url("/"), server.Url("/find?q=__QUERY__"), ""}});
    TFMain window({});
    // Before any search there is no page to learn from.
    QVERIFY(!MenuAction(window, "RepairDefinitionItem")->isEnabled());
    SearchFor(window, "cats");
    QCOMPARE(State(window), QString("done"));
    // The honest empty page is kept, and learning from it says why it fails.
    std::string told;
    MessageBoxResponder previous =
        SetMessageBoxResponder([&](int, const std::string&, const std::string& text) {
          told = text;
          return static_cast<int>(kIdOk);
        });
    window.RepairDefinition("Finder");
    SetMessageBoxResponder(previous);
    QVERIFY2(told.find("No result records") != std::string::npos, told.c_str());
    QVERIFY(!HasUserDefinition("Finder"));
  }
};

QTEST_MAIN(RepairTest)
#include "repair_test.moc"
