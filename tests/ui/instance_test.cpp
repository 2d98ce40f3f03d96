// One window per user and display: a second start of the real program hands
// its project to the window that runs (which asks about unsaved results
// first) and ends; with no window running, nothing answers.
#include <QProcess>
#include <QtTest/QtTest>

#include <string>

#include "result_fixture.h"
#include "store/builtin_texts.h"
#include "store/project_file.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"
#include "ui_fixture.h"

using namespace orvine;
using test::Child;

class InstanceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::ProgramHome> home_;
  QString name_;

  // The program started again, as the file manager starts it.
  int StartAgain(const QStringList& arguments) {
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVINE_INSTANCE_NAME", name_);
    second.setProcessEnvironment(env);
    second.start(QString(ORVINE_BIN_DIR) + "/orvine", arguments);
    if (!second.waitForStarted(5000)) return -1;
    // The window's event loop serves the hand-over meanwhile.
    if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000)) {
      second.kill();
      second.waitForFinished();
      return -2;
    }
    if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0)
      qWarning("the second start: %s", second.readAllStandardError().constData());
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -3;
  }

 private slots:
  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"E"});
    name_ = QString("orvine-instance-test-%1").arg(QCoreApplication::applicationPid());
  }
  void cleanup() { home_.reset(); }

  void ASecondStartHandsItsProjectOver() {
    const std::string other = home_->Path("other.orv");
    {
      auto project = CreateProject();
      test::TestEntry t{"handed", "http://handed.example/", "E", 0, ""};
      auto e = std::make_unique<ResultEntry>(CreateResultEntry());
      e->SetTitle(t.title);
      e->SetUrl(t.url);
      e->SetEngine(t.engine);
      project->results.Append(std::move(e));
      QVERIFY(WriteProject(other, *project) == kDone);
    }
    TFMain window({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    test::FillResults(window, {{"unsaved", "http://u.example/", "E", 0, ""}});
    window.State().projectModified = true;
    InstanceServer server(name_, [&window](const QString& file) { window.OpenHandedFile(file); });
    QVERIFY(server.Listening());

    // Cancel at the save question: the window keeps its results.
    test::MessageBoxRecorder boxes;
    boxes.answers = {kIdCancel};
    QCOMPARE(StartAgain({QString::fromStdString(other)}), 0);
    QVERIFY(QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 5000));
    QCOMPARE(boxes.shown[0].text, std::string(BuiltInText(TextId::kSaveChangesQuestion)));
    QCOMPARE(test::ResultTitles(window), std::vector<std::string>{"unsaved"});

    // No: the handed project is open.
    boxes.answers = {kIdNo};
    QCOMPARE(StartAgain({QString::fromStdString(other)}), 0);
    QVERIFY(QTest::qWaitFor([&] { return window.State().currentFileName == other; }, 5000));
    QCOMPARE(test::ResultTitles(window), std::vector<std::string>{"handed"});
    QCOMPARE(test::ItemCaptions(window), std::vector<std::string>{"handed"});
    QVERIFY(window.windowTitle().endsWith("other.orv"));
    QCOMPARE(int(boxes.shown.size()), 2);

    // A start without a file only brings the window forward.
    QCOMPARE(StartAgain({}), 0);
    QTest::qWait(50);
    QCOMPARE(window.State().currentFileName, other);
    QCOMPARE(int(boxes.shown.size()), 2);
  }

  void WithoutARunningWindowNobodyAnswers() {
    QVERIFY(!HandToRunningInstance(name_ + "-nobody", "/tmp/x.orv", 500));
    // The per-user name differs from one display to the next.
    qunsetenv("ORVINE_INSTANCE_NAME");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":7");
    const QString seven = InstanceName();
    qputenv("DISPLAY", ":8");
    const QString eight = InstanceName();
    qputenv("DISPLAY", display);
    QVERIFY(seven != eight);
    QVERIFY(seven.startsWith("orvine-"));
  }
};

QTEST_MAIN(InstanceTest)
#include "instance_test.moc"
