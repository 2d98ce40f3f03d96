// The window remembers: what the user arranged comes back at the next start,
// from a settings file of its own beside the preferences; file dialogs open
// in the folder last used; a project named on the command line opens.
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QScreen>
#include <QSettings>
#include <QToolTip>
#include <QTreeView>
#include <QtTest/QtTest>

#include "base/program_files.h"
#include "result_fixture.h"
#include "store/program_data.h"
#include "store/project_file.h"
#include "ui/description_window.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

using namespace orvine;
using test::Child;

class WindowLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"Alpha"});
  }
  void cleanup() { home_.reset(); }

  void TheLayoutComesBackAfterARestart() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect place(area.left() + 30, area.top() + 20, 760, 520);
    const QPoint descriptionPlace(area.left() + 90, area.top() + 200);
    int titleAtClose = 0;
    double shareAtClose = 0;
    {
      TFMain window({});
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      window.setGeometry(place);
      Child<ResultListView>(window, "LVResult")->SetColumnWidth(0, 300);
      Child<ResultListView>(window, "LVResult")->SetColumnWidth(2, 55);
      Child<ResultListView>(window, "LVResult")->SetColumnWidth(3, 130);
      test::FillResults(window, {{"b", "http://b/", "E", 0, ""}, {"a", "http://a/", "E", 1, ""}});
      window.LVResultColumnClick(0);
      window.LVResultColumnClick(0);  // title, descending
      window.SmallIconsClick();
      window.SetDescriptionVisible(true);
      window.SetDescriptionFloating(true);
      window.descriptionWindow->move(descriptionPlace);
      QTest::qWait(1);
      // The title keeps its share of the room it shares with the URL as
      // the other columns change.
      titleAtClose = Child<ResultListView>(window, "LVResult")->ColumnWidth(0);
      shareAtClose = Child<ResultListView>(window, "LVResult")->TitleShare();
      QVERIFY(window.close());
    }
    // Beside the preferences, in a file of its own.
    QVERIFY(QFileInfo::exists(QString::fromStdString(WindowSettingsPath())));
    QCOMPARE(DirectoryOfPath(WindowSettingsPath()), DirectoryOfPath(PreferencesPath()));

    TFMain window({});
    QVERIFY(window.layoutRestored);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry().size(), place.size());
    QCOMPARE(window.geometry().topLeft(), place.topLeft());
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(0), titleAtClose);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->TitleShare(), shareAtClose);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(2), 55);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(3), 130);
    QCOMPARE(Child<ResultListView>(window, "LVResult")->Style(), ResultListView::kSmallIcon);
    QVERIFY(Child<QAction>(window, "SmallIconsItem")->isChecked());
    QVERIFY(!Child<QAction>(window, "DetailsItem")->isChecked());
    // Back in the report style the URL column fills the rest.
    window.DetailsClick();
    QTest::qWait(1);
    QTreeView* details = Child<ResultListView>(window, "LVResult")->DetailsView();
    QCOMPARE(Child<ResultListView>(window, "LVResult")->ColumnWidth(0) +
                 Child<ResultListView>(window, "LVResult")->ColumnWidth(1) + 55 + 130 +
                 Child<ResultListView>(window, "LVResult")->ColumnWidth(4),
             details->viewport()->width());
    QHeaderView* header = details->header();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The next click on the title sorts ascending again.
    test::FillResults(window, {{"a", "http://a/", "E", 0, ""}, {"b", "http://b/", "E", 1, ""}});
    window.LVResultColumnClick(0);
    QCOMPARE(test::ResultTitles(window), (std::vector<std::string>{"a", "b"}));
    QCOMPARE(window.descriptionWindow->pos(), descriptionPlace);
  }

  void ACutTitleShowsWholeInATooltip() {
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::string longTitle(200, 'w');
    test::FillResults(window,
                      {{longTitle, "http://a/", "E", 0, ""}, {"short", "http://b/", "E", 1, ""}});
    QTreeView* details = Child<ResultListView>(window, "LVResult")->DetailsView();
    // A hidden tip goes after a short delay: wait for it, so what shows
    // afterwards is the answer to this event.
    auto hidden = [] {
      QToolTip::hideText();
      return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000);
    };
    auto tipAt = [&](int row) {
      if (!hidden()) return QString("(an earlier tip stays)");
      const QRect cell = details->visualRect(details->model()->index(row, 0));
      const QPoint at = cell.center();
      QHelpEvent help(QEvent::ToolTip, at, details->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(details->viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(0), QString::fromStdString(longTitle));
    QCOMPARE(tipAt(1), QString());
    // In the icon styles too, where the cell cuts the title.
    window.ListStyleClick();
    QTest::qWait(1);
    QListView* icons = Child<ResultListView>(window, "LVResult")->IconView();
    const QRect cell = icons->visualRect(icons->model()->index(0, 0));
    QHelpEvent help(QEvent::ToolTip, cell.center(), icons->viewport()->mapToGlobal(cell.center()));
    QVERIFY(hidden());
    QCoreApplication::sendEvent(icons->viewport(), &help);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString::fromStdString(longTitle));
    QToolTip::hideText();
  }

  void ARememberedPlaceOffTheScreensComesBackOnOne() {
    {
      QSettings settings(QString::fromStdString(WindowSettingsPath()), QSettings::IniFormat);
      settings.setValue("main/geometry", QRect(40000, 30000, 700, 480));
    }
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(area.contains(window.geometry()),
             qPrintable(QString("%1,%2").arg(window.x()).arg(window.y())));
    QCOMPARE(window.size(), QSize(700, 480));
  }

  void ProjectDialogsOpenInTheFolderLastUsed() {
    test::MessageBoxRecorder boxes;
    test::FileDialogRecorder dialogs;
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Nothing used yet: the projects folder, made for the dialog.
    Child<QAction>(window, "OpenItem")->trigger();
    QCOMPARE(dialogs.requests.size(), std::size_t{1});
    const QString projects = QString::fromStdString(CurrentProgramPlaces().projectsDir);
    QCOMPARE(dialogs.requests[0].initialDirectory, projects);
    QVERIFY(QFileInfo(projects).isDir());
    // A file chosen elsewhere: the next dialog opens there.
    const std::filesystem::path elsewhere = home_->Dir() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    SearchProject saved;
    QCOMPARE(WriteProject((elsewhere / "p.orv").string(), saved), kDone);
    dialogs.answers = {QString::fromStdString((elsewhere / "p.orv").string())};
    Child<QAction>(window, "OpenItem")->trigger();
    window.NewProject();
    Child<QAction>(window, "OpenItem")->trigger();
    QCOMPARE(dialogs.requests.size(), std::size_t{3});
    QCOMPARE(dialogs.requests[2].initialDirectory, QString::fromStdString(elsewhere.string()));
    // Also after a restart.
    TFMain again({});
    Child<QAction>(again, "OpenItem")->trigger();
    QCOMPARE(dialogs.requests.back().initialDirectory, QString::fromStdString(elsewhere.string()));
  }

  void AProjectNamedOnTheCommandLineOpens() {
    test::MessageBoxRecorder boxes;
    SearchProject project;
    project.query = "named";
    auto e = std::make_unique<ResultEntry>(CreateResultEntry());
    e->SetTitle("given");
    e->SetUrl("http://given.example/");
    project.results.Append(std::move(e));
    const std::string file = home_->Path("given.orv");
    QCOMPARE(WriteProject(file, project), kDone);
    {
      // The last project of the preferences is not the one that opens.
      TFMain window({QString::fromStdString(file)});
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QTRY_COMPARE(window.State().currentFileName, file);
      QCOMPARE(test::ResultTitles(window), (std::vector<std::string>{"given"}));
      QVERIFY(boxes.shown.empty());
    }
    // A file that is no project is reported, and the project stays unnamed.
    const std::string bad = home_->Path("bad.orv");
    test::WriteFileBytes(bad, "no project");
    TFMain window({QString::fromStdString(bad)});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(boxes.shown.size(), std::size_t{1});
    QVERIFY(window.State().currentFileName.empty());
  }

 private:
  std::unique_ptr<test::ProgramHome> home_;
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
