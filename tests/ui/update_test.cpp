// Update Engines from the File menu against a real HTTPS update server
// (nginx with a test authority in front of a scripted server): the new
// catalogue with the selection kept by name, the up-to-date and failure
// messages, and the cancel question while the window stays live.
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "store/preferences.h"
#include "store/update.h"
#include "store/update_info.h"
#include "support/http_test_server.h"
#include "support/store/update_bytes.h"
#include "support/temp_dir.h"
#include "support/tls_test_env.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/update_engines.h"
#include "ui_fixture.h"

using namespace orvine;
using orvine::test::CatalogueBytes;
using orvine::test::DescriptionBytes;
using test::Child;

namespace {

std::vector<std::string> EngineNames(const EngineList& engines) {
  std::vector<std::string> names;
  for (const auto& e : engines) names.push_back(e->name + (e->enabled ? "+" : "-"));
  return names;
}

// The report after the update of the test's catalogue (Alpha, Beta, Gamma
// at version 5) to Beta and Delta at version 6: Delta is new and offered.
const std::string kDelta = "1 new engine (Delta), 1 changed, 2 removed";
std::string Updated(const std::string& what, const char* version = "6") {
  return FormatText(BuiltInText(TextId::kUpdateDoneEnableNew), {version, what});
}

std::vector<std::string> Names(const StringList& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// What the File menu's Update Engines item runs; the window's event loop
// steps the update, and this waits for its end.
void UpdateFromMenu(TFMain& window) {
  window.findChild<QAction*>("UpdateEnginesItem")->trigger();
  QTest::qWaitFor([&] { return !window.EngineUpdates().Running(); }, 30000);
}

}  // namespace

class UpdateTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    tls_ = std::make_unique<test::TlsTestEnv>(backend_.port());
    QVERIFY2(tls_->ok(), tls_->error().c_str());
    tls_->TrustInThisProcess();
  }
  void cleanupTestCase() { tls_.reset(); }

  void init() {
    home_ = std::make_unique<test::ProgramHome>();
    home_->WriteCatalogue({"Alpha", "Beta", "Gamma"}, 5);
    Preferences prefs;
    SetPreferenceDefaults(prefs);
    for (const char* n : {"Beta", "Gamma"}) prefs.selectedEngines.Append(std::string(n));
    QCOMPARE(WritePreferences(prefs, home_->PreferencesPath()), kDone);
    old_ = test::ReadFileBytes(home_->CataloguePath());
    fresh_ = CatalogueBytes({"Beta", "Delta"}, 6);
    backend_.Route("/new.dat", test::Reply(200, fresh_));
    backend_.Route("/new.dat.sig", test::Reply(200, orvine::test::SignatureOf(fresh_)));
    Offer(6);
  }
  void cleanup() { home_.reset(); }

  // The progress dialog's words for every step of a transfer.
  void ProgressTextsOfEveryStep() {
    struct Case {
      UpdateStep step;
      int64_t received, length;
      int percent;
      const char* text;
    };
    const std::vector<Case> cases{
        {UpdateStep::kTransferStarts, 0, 0, 0, "Updating engines"},
        {UpdateStep::kResolving, 0, 0, 0, "Resolving"},
        {UpdateStep::kConnecting, 0, 0, 0, "Connecting"},
        {UpdateStep::kConnected, 0, 0, 0, "Connected"},
        {UpdateStep::kSendingRequest, 0, 0, 0, "Sending Request"},
        {UpdateStep::kWaitingReply, 0, 0, 0, "Waiting for reply"},
        {UpdateStep::kReceivedReply, 0, 0, 0, "Received Reply"},
        {UpdateStep::kReceiving, 1234, 0, 0, "Received 1234 bytes"},
        {UpdateStep::kReceiving, 512, 2048, 25, "512 / 2048 (25 %)"},
        {UpdateStep::kReceiving, 2047, 2048, 99, "2047 / 2048 (99 %)"},
        {UpdateStep::kReceiving, 30000000, 60000000, 50, "30000000 / 60000000 (50 %)"},
    };
    for (const Case& c : cases)
      QCOMPARE(UpdateProgressText(UpdateProgress{c.step, c.received, c.length, c.percent}),
               std::string(c.text));
  }

  void NewerCatalogueReplacesTheListKeepingTheSelectionByName() {
    test::MessageBoxRecorder boxes;
    TFMain window({});
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    QCOMPARE(window.State().catalogueVersion, 5);
    int before = backend_.RequestCount();
    UpdateFromMenu(window);

    QCOMPARE(int(boxes.shown.size()), 1);
    // The new version and what changed, and the new engine offered (the
    // recorder's OK is no Yes: it stays off).
    QCOMPARE(boxes.shown[0].flags, int(kMbQuestion));
    QCOMPARE(boxes.shown[0].caption, std::string(BuiltInText(TextId::kUpdateCaption)));
    QCOMPARE(boxes.shown[0].text, Updated(kDelta));
    QCOMPARE(backend_.RequestCount(), before + 3);  // the description, the catalogue, its signature
    QCOMPARE(test::ReadFileBytes(home_->CataloguePath()), fresh_);
    const ApplicationState& st = window.State();
    QCOMPARE(st.catalogueVersion, 6);
    // Delta is new and starts disabled; Gamma vanished from the selection.
    QCOMPARE(EngineNames(st.engineCatalogue), (std::vector<std::string>{"Beta+", "Delta-"}));
    QCOMPARE(Names(st.preferences.selectedEngines), std::vector<std::string>{"Beta"});
    QVERIFY(Child<QAction>(window, "StartSearchItem")->isEnabled());
    QVERIFY(Child<QPushButton>(window, "BStart")->isEnabled());
    QVERIFY(Child<QAction>(window, "UpdateEnginesItem")->isEnabled());

    // Again in the same run: the server is asked again, and has nothing
    // newer.
    UpdateFromMenu(window);
    QCOMPARE(backend_.RequestCount(), before + 4);
    QCOMPARE(int(boxes.shown.size()), 2);
    QCOMPARE(boxes.shown[1].text, std::string(BuiltInText(TextId::kUpdateUpToDate)));

    // One published meanwhile is found without a restart; Yes switches the
    // new engines on.
    const std::string later = CatalogueBytes({"Beta", "Delta", "Omega", "Psi"}, 7);
    backend_.Route("/new.dat", test::Reply(200, later));
    backend_.Route("/new.dat.sig", test::Reply(200, orvine::test::SignatureOf(later)));
    Offer(7);
    boxes.answers = {kIdYes};
    UpdateFromMenu(window);
    QCOMPARE(backend_.RequestCount(), before + 7);
    QCOMPARE(int(boxes.shown.size()), 3);
    QCOMPARE(boxes.shown[2].text, Updated("2 new engines (Omega, Psi), 0 changed, 0 removed", "7"));
    QCOMPARE(EngineNames(st.engineCatalogue),
             (std::vector<std::string>{"Beta+", "Delta-", "Omega+", "Psi+"}));
    QCOMPARE(Names(st.preferences.selectedEngines),
             (std::vector<std::string>{"Beta", "Omega", "Psi"}));
    // Nothing new: the report alone, no question.
    const std::string last = CatalogueBytes({"Beta", "Omega"}, 8);
    backend_.Route("/new.dat", test::Reply(200, last));
    backend_.Route("/new.dat.sig", test::Reply(200, orvine::test::SignatureOf(last)));
    Offer(8);
    UpdateFromMenu(window);
    QCOMPARE(boxes.shown[3].flags, int(kMbInformation));
    QCOMPARE(boxes.shown[3].text, FormatText(BuiltInText(TextId::kUpdateDoneReport),
                                             {"8", "0 new engines, 0 changed, 2 removed"}));
  }

  void SameVersionIsUpToDateAndAskedEveryTime() {
    Offer(5);
    test::MessageBoxRecorder boxes;
    TFMain window({});
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    int before = backend_.RequestCount();
    for (int i = 0; i < 2; ++i) {
      UpdateFromMenu(window);
      QCOMPARE(int(boxes.shown.size()), i + 1);
      QCOMPARE(boxes.shown[i].flags, int(kMbInformation));
      QCOMPARE(boxes.shown[i].text, std::string(BuiltInText(TextId::kUpdateUpToDate)));
      QCOMPARE(backend_.RequestCount(), before + i + 1);
    }
    QCOMPARE(test::ReadFileBytes(home_->CataloguePath()), old_);
  }

  void AFailedDownloadKeepsTheCatalogueAndTheList() {
    backend_.Route("/new.dat", test::Reply(200, "<html>not a catalogue</html>"));
    backend_.Route("/new.dat.sig",
                   test::Reply(200, orvine::test::SignatureOf("<html>not a catalogue</html>")));
    test::MessageBoxRecorder boxes;
    TFMain window({});
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    UpdateFromMenu(window);
    QCOMPARE(int(boxes.shown.size()), 1);
    QCOMPARE(boxes.shown[0].flags, int(kMbError));
    QCOMPARE(boxes.shown[0].caption, std::string(BuiltInText(TextId::kUpdateCaption)));
    // The reason is given, as the terminal gives it.
    QCOMPARE(boxes.shown[0].text,
             FormatText(BuiltInText(TextId::kUpdateFailedBecause),
                        {"the downloaded file is not a complete engine catalogue"}));
    QCOMPARE(test::ReadFileBytes(home_->CataloguePath()), old_);
    QCOMPARE(EngineNames(window.State().engineCatalogue),
             (std::vector<std::string>{"Alpha-", "Beta+", "Gamma+"}));
    QVERIFY(Child<QPushButton>(window, "BStart")->isEnabled());
    // A failure is not remembered: the next command asks again.
    backend_.Route("/new.dat", test::Reply(200, fresh_));
    backend_.Route("/new.dat.sig", test::Reply(200, orvine::test::SignatureOf(fresh_)));
    UpdateFromMenu(window);
    QCOMPARE(boxes.shown.back().text, Updated(kDelta));
  }

  void CancelQuestionAnsweredNoLetsTheTransferGoOn() {
    bool sawDialog = false;
    test::MessageBoxRecorder boxes;
    boxes.answers = {kIdNo};
    SlowCatalogue();
    TFMain window({});
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    ClickCancelDuringTransfer(window, sawDialog);
    UpdateFromMenu(window);
    QVERIFY(sawDialog);
    QCOMPARE(int(boxes.shown.size()), 2);
    QCOMPARE(boxes.shown[0].flags, int(kMbQuestion));
    QCOMPARE(boxes.shown[0].caption, std::string("Updating engines"));
    QCOMPARE(boxes.shown[0].text, std::string("Stop updating the engines?"));
    QCOMPARE(boxes.shown[1].text, Updated(kDelta));
    QCOMPARE(test::ReadFileBytes(home_->CataloguePath()), fresh_);
    QVERIFY(window.EngineUpdates().Progress().Window() == nullptr);
  }

  void CancelQuestionAnsweredYesEndsWithTheFailureMessage() {
    bool sawDialog = false;
    test::MessageBoxRecorder boxes;
    boxes.answers = {kIdYes};
    SlowCatalogue();
    TFMain window({});
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    ClickCancelDuringTransfer(window, sawDialog);
    UpdateFromMenu(window);
    QVERIFY(sawDialog);
    QCOMPARE(int(boxes.shown.size()), 2);
    QCOMPARE(boxes.shown[0].text, std::string("Stop updating the engines?"));
    QCOMPARE(boxes.shown[1].flags, int(kMbError));
    QCOMPARE(boxes.shown[1].text,
             FormatText(BuiltInText(TextId::kUpdateFailedBecause), {"cancelled"}));
    QCOMPARE(test::ReadFileBytes(home_->CataloguePath()), old_);
    QCOMPARE(window.State().catalogueVersion, 5);
    QVERIFY(Child<QPushButton>(window, "BStart")->isEnabled());
  }

  void EnterInTheQueryStartsNoSearchDuringAnUpdate() {
    test::MessageBoxRecorder boxes;
    SlowCatalogue();
    TFMain window({});
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    for (auto& e : window.State().engineCatalogue) e->enabled = 0;  // a search would end at once
    bool pressed = false;
    auto* timer = new QTimer(&window);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, &window, [&] {
      if (window.EngineUpdates().Progress().Window() == nullptr) return;
      timer->stop();
      // Start Search is disabled; Enter in the query box must not start it either.
      QVERIFY(!Child<QPushButton>(window, "BStart")->isEnabled());
      Child<QComboBox>(window, "CBQuery")->setEditText("apple");
      QTest::keyClick(Child<QComboBox>(window, "CBQuery")->lineEdit(), Qt::Key_Return);
      pressed = true;
    });
    timer->start();
    UpdateFromMenu(window);
    QVERIFY(pressed);
    QCOMPARE(window.State().preferences.recentQueries.Count(), 0);
    QVERIFY(!window.State().projectModified);
    QCOMPARE(boxes.shown.back().text, Updated(kDelta));
  }

  // The update runs in the window's own event loop: while the catalogue
  // comes slowly from the loopback server (a 600 ms pause in its body), a
  // 20 ms timer keeps firing and the dialog shows the bytes received.
  void TheProgressDialogStaysLiveWhileTheCatalogueComesSlowly() {
    test::MessageBoxRecorder boxes;
    SlowCatalogue();
    TFMain window({});
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    QElapsedTimer clock;
    qint64 last = -1, longestGap = 0;
    int ticks = 0;
    bool sawPart = false;
    const QString total = QString(" / %1 ").arg(fresh_.size());
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TFProgress*>(window.EngineUpdates().Progress().Window());
      if (dialog == nullptr) return;
      const qint64 now = clock.elapsed();
      if (last >= 0) longestGap = std::max(longestGap, now - last);
      last = now;
      ++ticks;
      if (dialog->LBStatus->text().contains(total) &&
          dialog->PBar->value() < dialog->PBar->maximum())
        sawPart = true;
    });
    clock.start();
    timer.start(20);
    UpdateFromMenu(window);
    timer.stop();
    QVERIFY(!window.EngineUpdates().Running());
    QCOMPARE(boxes.shown.back().text, Updated(kDelta));
    QVERIFY(sawPart);  // the part before the pause was shown while the rest was awaited
    QVERIFY2(ticks >= 10, qPrintable(QString("only %1 ticks").arg(ticks)));
    // Generous for a loaded machine; a transfer that held the loop through
    // the pause would miss it by far.
    QVERIFY2(longestGap < 300, qPrintable(QString("a gap of %1 ms").arg(longestGap)));
  }

  // The transfer waits while the cancel question is open, however long the
  // user takes over it: the rest of the catalogue comes meanwhile, and Yes
  // still cancels, the dialog staying until the question is answered.
  void TheTransferWaitsForTheAnswerToTheCancelQuestion() {
    std::vector<std::string> texts;
    MessageBoxResponder previous =
        SetMessageBoxResponder([&](int, const std::string&, const std::string& text) {
          texts.push_back(text);
          if (text != "Stop updating the engines?") return int(kIdOk);
          QTest::qWait(1500);  // the user thinks it over; the window's loop runs
          return int(kIdYes);
        });
    bool sawDialog = false;
    SlowCatalogue();
    TFMain window({});
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    ClickCancelDuringTransfer(window, sawDialog);
    UpdateFromMenu(window);
    SetMessageBoxResponder(std::move(previous));
    QVERIFY(sawDialog);
    QCOMPARE(int(texts.size()), 2);
    QCOMPARE(texts[1], FormatText(BuiltInText(TextId::kUpdateFailedBecause), {"cancelled"}));
    QCOMPARE(test::ReadFileBytes(home_->CataloguePath()), old_);
    QVERIFY(window.EngineUpdates().Progress().Window() == nullptr);
  }

  // Closing the window while the catalogue comes ends the update with it:
  // no progress dialog or report is left without the window, and the old
  // catalogue stays.
  void ClosingTheWindowDuringAnUpdateEndsIt() {
    test::MessageBoxRecorder boxes;
    SlowCatalogue();
    TFMain window({});
    window.show();
    window.EngineUpdates().SetAddress(tls_->Url("/engines.upd"));
    window.findChild<QAction*>("UpdateEnginesItem")->trigger();
    const QString total = QString(" / %1 ").arg(fresh_.size());
    QVERIFY(QTest::qWaitFor(
        [&] {
          auto* dialog = qobject_cast<TFProgress*>(window.EngineUpdates().Progress().Window());
          return dialog != nullptr && dialog->LBStatus->text().contains(total);
        },
        10000));
    QVERIFY(window.close());
    QVERIFY(!window.EngineUpdates().Running());
    QVERIFY(window.EngineUpdates().Progress().Window() == nullptr);
    QTest::qWait(1000);  // past the rest of the catalogue
    QVERIFY(boxes.shown.empty());
    QCOMPARE(test::ReadFileBytes(home_->CataloguePath()), old_);
  }

 private:
  void Offer(int32_t version) {
    backend_.Route("/engines.upd",
                   test::Reply(200, DescriptionBytes(version, {tls_->Url("/new.dat")})));
  }

  // The catalogue arrives in two pieces far apart, so the user has time to
  // press Cancel while it comes.
  void SlowCatalogue() {
    test::ScriptedResponse slow = test::Reply(200, fresh_);
    size_t headerEnd = slow.Bytes().find("\r\n\r\n") + 4;
    backend_.Route("/new.dat", slow.SplitAt({headerEnd + 10}, 600));
  }

  // Once the progress dialog shows the catalogue coming, checks that the
  // start commands are disabled and presses its Cancel button, from the
  // window's own event loop (so it also proves the window stays live).
  void ClickCancelDuringTransfer(TFMain& window, bool& sawDialog) {
    auto* timer = new QTimer(&window);
    timer->setInterval(10);
    QString total = QString(" / %1 ").arg(fresh_.size());
    connect(timer, &QTimer::timeout, &window, [&window, &sawDialog, timer, total] {
      auto* dialog = qobject_cast<TFProgress*>(window.EngineUpdates().Progress().Window());
      if (dialog == nullptr || !dialog->LBStatus->text().contains(total)) return;
      timer->stop();
      sawDialog = dialog->isVisible() && dialog->windowTitle() == "Updating engines" &&
                  !Child<QPushButton>(window, "BStart")->isEnabled() &&
                  !Child<QAction>(window, "StartSearchItem")->isEnabled() &&
                  !Child<QAction>(window, "UpdateEnginesItem")->isEnabled() &&
                  dialog->PBar->maximum() > 0;
      dialog->BCancel->click();
    });
    timer->start();
  }

  test::HttpTestServer backend_;
  std::unique_ptr<test::TlsTestEnv> tls_;
  std::unique_ptr<test::ProgramHome> home_;
  std::string old_, fresh_;
};

QTEST_MAIN(UpdateTest)
#include "update_test.moc"
