// The main window's start-up and shutdown: the command-line switches, the
// preferences, catalogue and project loaded at the start, and what is
// written at the end.
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <span>

#include "base/program_files.h"
#include "base/text.h"
#include "core/engine.h"
#include "net/name_lookup.h"
#include "net/socket_layer.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/preferences.h"
#include "store/program_data.h"
#include "store/record_stream.h"
#include "store/user_definitions.h"
#include "ui/about_box.h"
#include "ui/banner_ad.h"
#include "ui/browser.h"
#include "ui/description_window.h"
#include "ui/dialogs.h"
#include "ui/engine_panel.h"
#include "ui/help.h"
#include "ui/main_window.h"
#include "ui/main_window_design.h"
#include "ui/open_address.h"
#include "ui/update_engines.h"
#include "ui/widgets_util.h"
#include "ui/window_settings.h"

namespace orvine {

using namespace main_window_design;

namespace {

// Keys of the engine panel's state beside the preferences, and its height
// the first time.
const QString kEnginePanelVisibleKey = "enginePanel/visible";
const QString kEnginePanelHeightKey = "enginePanel/height";
constexpr int kEnginePanelHeight = 84;
constexpr int kEnginePanelMinHeight = 40;
// The browser command while its detection runs: no preferences file and no
// user types a line feed into the browser's field.
constexpr const char* kBrowserBeingDetected = "\n(being detected)\n";
// How often the window looks whether the detection has answered.
constexpr int kBrowserPollInterval = 25;  // ms

}  // namespace

void TFMain::ReadCommandLine() {
  if (arguments_.isEmpty()) return;
  std::string first = FromQt(arguments_[0]);
  if (first == BuiltInText(TextId::kSwitchBuildCatalogue)) {
    if (arguments_.size() >= 4) {
      // A version that does not fit 32 bits is refused, not cut to the
      // limit (ReadDecimalInteger saturates at the limits of long).
      static_assert(LONG_MAX > INT32_MAX, "long must be wider than 32 bits");
      const long version = ReadDecimalInteger(FromQt(arguments_[3]));
      EngineList engines = CreateEngineList();
      // A text without engines would make a catalogue that searches nothing.
      if (version >= INT32_MIN && version <= INT32_MAX &&
          ReadEngineDefinitions(engines, FromQt(arguments_[1])) == kDone && engines.Count() > 0)
        // A build switch has no window to report to; the file is there or not.
        static_cast<void>(
            WriteCatalogue(engines, FromQt(arguments_[2]), static_cast<int32_t>(version)));
    }
  } else if (first == BuiltInText(TextId::kSwitchCapture)) {
    state_.captureMode = true;
  } else if (first == BuiltInText(TextId::kSwitchReplay)) {
    state_.replayMode = true;
  } else if (!first.empty() && first[0] != '-') {
    // orvine FILE.orv, as the desktop starts it for a project file: that
    // project opens at the first activation, in place of the last one.
    commandLineFile_ = FromQt(QFileInfo(arguments_[0]).absoluteFilePath());
  }
}

void TFMain::StartNetwork() {
  NetStartup();
  state_.netStarted = true;
  // The window runs no waiting transfer: the search and the engine update
  // are stepped from its event loop. Lookup completions wake the loop
  // through their descriptor.
  int fd = LookupWakeFd();
  if (fd >= 0) {
    lookupNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // A completed lookup is taken at once; a search or an update waiting
    // for it goes on.
    connect(lookupNotifier_.get(), &QSocketNotifier::activated, this, [this] {
      DeliverFinishedLookups();
      if (searchBusy) StepSearch();
      if (engineUpdate_.Running()) StepEngineUpdate(*this);
    });
  }
}

void TFMain::StopNetwork() {
  lookupNotifier_.reset();
  if (state_.netStarted) {
    NetShutdown();
    state_.netStarted = false;
  }
}

void TFMain::FormCreate() {
  DecipherBuiltInTexts();
  setWindowTitle(ToQt(BuiltInText(TextId::kApplicationTitle)));
  ReadCommandLine();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The banner's hand cursor needs no loading: it is one of the toolkit's own.

  StartNetwork();

  // The window at its design size, and the layout members.
  resize(kDesignWidth, kDesignHeight);
  int menuHeight = MainMenu->sizeHint().height();
  centralWidget()->resize(kDesignWidth, kDesignHeight - menuHeight);
  toolbarHeight = kToolbarHeight;
  statusBarHeight = kStatusBarHeight;
  LayoutClientArea();
  initialMainWidth = PanMain->width();
  initialQueryWidth = CBQuery->width();
  initialIncludeWidth = EdInclude->width();
  initialExcludeWidth = EdExclude->width();
  initialDuplicatesWidth = CBDup->width();
  initialFilterWidth = CBFil->width();
  initialFormWidth = width();
  pageMargin = PanMain->width() - PanBox->width();
  PBanner->move((PanMain->width() - PBanner->width()) / 2, PBanner->y());
  setMinimumWidth(initialFormWidth);

  setProperty("helpContext", static_cast<int>(kHelpMainWindow));
  LoadApplicationState();

  // The banner panel in PBanner; a module that cannot be loaded is
  // fatal, like a missing catalogue (reported after it). One refused as a
  // file others could have written is not: the banner shows its own picture.
  BannerStartup banner = startingBanner_ ? std::move(*startingBanner_) : StartBannerPanel();
  startingBanner_.reset();
  PlaceBannerPanel(banner, PBanner, state_.preferences);
  bannerPanel = banner.bannerPanel;
  if (!banner.ok) {
    ShowMessageBox(kMbError, BuiltInText(TextId::kApplicationTitle), banner.errorText);
    closeAfterCreate = true;
  }

  // The help file.
  state_.helpFilePath = FromQt(HelpFilePath());
  // Full-row selection needs no switch: the report view selects whole rows.

  toolbarHeight = BB->height() > 0 ? BB->height() : kToolbarHeight;
  statusBarHeight = StatusBar->height() > 0 ? StatusBar->height() : kStatusBarHeight;

  // The description window.
  descriptionWindow = std::make_unique<TFDesc>(this);
  descriptionWindow->descriptionMenuItem = ViewDescriptionItem;
  connect(descriptionWindow.get(), &TFDesc::FloatRequested, this, &TFMain::SetDescriptionFloating);
  descriptionWindow->Dock(DescSplitter);  // until the settings say it floats

  SetDescriptionVisible(state_.preferences.showDescription != 0);
  SetStatusBarVisible(state_.preferences.showStatusBar != 0);
  SetToolbarVisible(state_.preferences.showToolbar != 0);
  SetEnginePanelVisible(WindowValue(kEnginePanelVisibleKey, true).toBool());
  {
    const int panel = std::max(kEnginePanelMinHeight,
                               WindowValue(kEnginePanelHeightKey, kEnginePanelHeight).toInt());
    ResultSplitter->setSizes({std::max(0, ResultSplitter->height() - panel), panel});
  }

  DetailsItem->setChecked(true);
  LVResult->SetViewStyle(ResultListView::kReport);
  BStop->setEnabled(false);
  RBAllwords->setChecked(true);
  LVResult->Clear();
  CBQuery->setEditText("");
  initialUrlColumnWidth = LVResult->ColumnWidth(ResultListView::kUrlColumn);
  state_.projectModified = false;
  for (QAction* a : MainMenu->actions())
    if (a->menu()) SetHelpContextTree(a->menu(), kHelpMainWindow);
  SetHelpContextTree(PopupLV, kHelpMainWindow);
  iconHomeLeft = BusyImage->x();
  iconHomeTop = BusyImage->y();
  AnimationTimer->setInterval(kBusyAnimationTimerInterval);
  AnimationTimer->stop();
  BusyImage->move(iconHomeLeft, iconHomeTop);
  CBQuery->setFocus();
  // What the user arranged at the last run comes back.
  layoutRestored = RestoreWindowLayout();
  // A fatal start-up failure was reported: the caller ends the run
  // without showing the window, saving nothing.
}

void TFMain::SettleBrowserCommand(bool wait) {
  if (!browserDetection_.valid()) return;
  if (!wait && browserDetection_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  std::string found = browserDetection_.get();
  if (browserPoll_ != nullptr) browserPoll_->stop();
  // Whatever was set meanwhile stays.
  Preferences& prefs = state_.preferences;
  if (prefs.browserCommand == kBrowserBeingDetected) prefs.browserCommand = std::move(found);
}

void TFMain::LoadApplicationState() {
  {
    // What a killed save or download left in our own folders.
    const ProgramPlaces places = CurrentProgramPlaces();
    RemoveStaleTemporaryFiles(places.configDir);
    if (places.dataDir != places.configDir) RemoveStaleTemporaryFiles(places.dataDir);
  }
  ResetUpdateCheck(engineUpdate_.Request());  // the last update check is forgotten
  state_.currentProject = CreateProject();
  state_.projectModified = false;
  Preferences& prefs = state_.preferences;
  SetPreferenceDefaults(prefs);
  // The detected browser is the default a preferences file overrides: it
  // is asked for only when the file names none, and on a thread of its
  // own (xdg-mime is a script that starts several programs), so that the
  // window need not wait for it.
  prefs.browserCommand = kBrowserBeingDetected;
  bool loaded = ReadPreferences(prefs, PreferencesPath()) == kDone;
  if (prefs.browserCommand == kBrowserBeingDetected) {
    browserDetection_ = std::async(std::launch::async, [] {
      std::string found;
      DetectBrowser(found);
      return found;
    });
    browserPoll_ = new QTimer(this);
    browserPoll_->setInterval(kBrowserPollInterval);
    connect(browserPoll_, &QTimer::timeout, this, [this] { SettleBrowserCommand(false); });
    browserPoll_->start();
  }
  prefs.recentFiles.Add(prefs.lastProjectFile);
  RebuildReopenMenu();
  FillQueryHistory();
  findText.clear();
  selectMatching = false;
  state_.engineCatalogue = CreateEngineList();
  std::string cataloguePath = CataloguePath();
  if (ReadCatalogue(state_.engineCatalogue, state_.catalogueVersion, cataloguePath) == kFailed) {
    ShowMessageBox(kMbError, BuiltInText(TextId::kApplicationTitle),
                   BuiltInText(TextId::kCatalogueMissing), {cataloguePath});
    closeAfterCreate = true;
  }
  // Definitions the user mended stand in for the catalogue's.
  ApplyUserDefinitions(state_.engineCatalogue, state_.catalogueVersion);
  if (loaded) {
    ApplyEngineSelection(state_.engineCatalogue, prefs.selectedEngines);
  } else {
    SetAllEnginesEnabled(state_.engineCatalogue, 1);
    CollectEngineSelection(state_.engineCatalogue, prefs.selectedEngines);
  }
  state_.currentFileName.clear();
  LoadProjectFile();
  UpdateCaption();
  FillResultView();
}

void TFMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstActivation) QTimer::singleShot(0, this, &TFMain::FormActivate);
  // A floating description waited for this window (its owner on the
  // desktop) and comes in front of it, where its ticked menu item says.
  if (descriptionWindow && descriptionWindow->IsFloating() && ViewDescriptionItem->isChecked())
    descriptionWindow->show();
  QTimer::singleShot(0, this, [this] {
    if (descriptionWindow && descriptionWindow->isVisible()) descriptionWindow->raise();
  });
}

void TFMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && firstActivation)
    QTimer::singleShot(0, this, &TFMain::FormActivate);
}

void TFMain::FormActivate() {
  if (!firstActivation) return;
  firstActivation = false;
  TellAboutHistory();
  if (state_.preferences.showAboutAtStart) ShowAboutBox(state_.catalogueVersion);
  if (!commandLineFile_.empty()) {
    // Asked for by name: a file that cannot be read is reported.
    state_.currentFileName = commandLineFile_;
    if (!LoadProjectFile()) ForgetUnreadableFile(true);
    UpdateCaption();
    FillResultView();
    return;
  }
  const std::string last = state_.preferences.lastProjectFile;
  std::error_code ec;
  if (!last.empty() && std::filesystem::exists(last, ec)) {
    state_.currentFileName = last;
    if (!LoadProjectFile()) ForgetUnreadableFile(false);  // nobody asked: no message
    UpdateCaption();
    FillResultView();
  }
}

// ---------------------------------------------------------------------------
// Shutdown

bool TFMain::FormCloseQuery() {
  return QuerySaveChanges();
}

void TFMain::closeEvent(QCloseEvent* event) {
  if (searchBusy) {
    // A close during a search stops it; the search ends within a few steps
    // of the event loop, and the close comes back then, so the save
    // question sees the complete results.
    StopSearch();
    event->ignore();
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // An engine update under way ends with the window (its connection closed,
  // the catalogue as it was): its progress dialog and its report must not
  // stay on a screen without the window.
  if (engineUpdate_.Running()) engineUpdate_.Abandon();
  SaveWindowLayout();
  if (descriptionWindow) descriptionWindow->hide();
  CloseHelpWindow();
  event->accept();
}

void TFMain::FormDestroy() {
  if (formDestroyed_) return;
  formDestroyed_ = true;
  // A window that goes during a search ends its connections first.
  searchNotifiers_.clear();
  search_.reset();
  SaveWindowValue(kEnginePanelVisibleKey, ViewEnginesItem->isChecked());
  if (PanEngines->isVisibleTo(this)) SaveWindowValue(kEnginePanelHeightKey, PanEngines->height());
  SetBrowserCommandSource({});
  descriptionWindow.reset();
  SettleBrowserCommand(true);
  // Nobody is left to tell at shutdown; a failed write keeps the previous file.
  static_cast<void>(SavePreferences(state_.preferences));
  ReleasePreferences(state_.preferences);
  state_.currentProject.reset();
  state_.engineCatalogue.Clear();
  StopNetwork();
}

}  // namespace orvine
