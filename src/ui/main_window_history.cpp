// The history of searches in the main window: every search that ends is
// kept (unless Private is ticked or the history is switched off), the
// History window, a past search opened as an unsaved project or searched
// again, the New marks on the hits a repeated query had not found the last
// time with the New filter, What Changed, and the two history settings of
// the preferences.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>
#include <unordered_set>

#include "search/search_history.h"
#include "store/builtin_texts.h"
#include "store/history_settings.h"
#include "ui/changes_dialog.h"
#include "ui/dialogs.h"
#include "ui/engine_panel.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/main_window_design.h"
#include "ui/options_dialog.h"
#include "ui/widgets_util.h"

namespace orvine {

using namespace main_window_design;

// What the window keeps of the history. The controls are the window's
// children (Qt owns them); the other windows and the tests find them by
// their object names.
struct TFMain::WindowHistory {
  SearchHistory keeper;
  QPointer<TFHistory> window;
  QCheckBox* CBPrivate = nullptr;
  QCheckBox* CBNewOnly = nullptr;
  QAction* HistoryItem = nullptr;
  QAction* WhatChangedItem = nullptr;
  QLabel* LHistoryState = nullptr;  // in the status bar: on or off
  // Puts the kept hits' words into the full-text index a chunk at a time
  // while the window is idle, never while a search runs.
  QTimer* indexer = nullptr;
  // The addresses that the last search of the same query and mode did not
  // have, for the project they were found in.
  std::unordered_set<std::string> newUrls;
  const SearchProject* marksProject = nullptr;
  int newCount = 0;
};

namespace {

std::string_view Title() {
  return BuiltInText(TextId::kApplicationTitle);
}

// The image of a hit that is new since the last search of its query.
constexpr int kNewHitImage = 2;
// Hits indexed in one turn of the event loop: a few tens of milliseconds.
constexpr int kIndexChunk = 1000;

}  // namespace

void TFMain::WindowHistoryDeleter::operator()(WindowHistory* history) const {
  delete history;
}

void TFMain::BuildHistoryControls() {
  history_.reset(new WindowHistory);
  WindowHistory& h = *history_;
  // Beside Start Search, above it: nothing of a private search is kept.
  h.CBPrivate = new QCheckBox("Pri&vate", PButton);
  h.CBPrivate->setObjectName("CBPrivate");
  h.CBPrivate->setToolTip("Keep nothing of the next searches in the history");
  h.CBPrivate->setGeometry(kCommandButtonLeft, 4, kPButtonWidth - kCommandButtonLeft, 20);
  // In the status bar, beside the count of new hits it tells of: the list
  // shows only the hits marked New. Shown only while there are some.
  h.CBNewOnly = new QCheckBox("New", StatusBar);
  h.CBNewOnly->setObjectName("CBNewOnly");
  h.CBNewOnly->setToolTip("Show only the hits the last search of this query did not find");
  h.CBNewOnly->setEnabled(false);
  h.CBNewOnly->setVisible(false);
  StatusBar->addPermanentWidget(h.CBNewOnly);
  connect(h.CBNewOnly, &QCheckBox::toggled, this, [this](bool on) { SetNewOnly(on); });
  h.indexer = new QTimer(this);
  h.indexer->setObjectName("HistoryIndexer");
  h.indexer->setInterval(0);
  connect(h.indexer, &QTimer::timeout, this, [this] { IndexHistoryStep(); });

  h.LHistoryState = new QLabel(StatusBar);
  h.LHistoryState->setObjectName("LHistoryState");
  StatusBar->addPermanentWidget(h.LHistoryState);

  ViewMenu->addSeparator();
  h.HistoryItem = ViewMenu->addAction("&History...");
  h.HistoryItem->setObjectName("HistoryItem");
  // Ctrl+H is the text fields' own (it deletes back); the shift keeps it
  // theirs.
  h.HistoryItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
  connect(h.HistoryItem, &QAction::triggered, this, [this] { ShowHistory(); });
  h.WhatChangedItem = ViewMenu->addAction("What &Changed...");
  h.WhatChangedItem->setObjectName("WhatChangedItem");
  h.WhatChangedItem->setEnabled(false);
  connect(h.WhatChangedItem, &QAction::triggered, this, [this] { WhatChangedClick(); });
}

HistoryStore& TFMain::HistoryStoreOfWindow() {
  return history_->keeper.store();
}

void TFMain::TellAboutHistory() {
  ShowHistoryState();
  HistorySettings settings = ReadHistorySettings();
  if (settings.told) return;
  settings.told = true;
  if (WriteHistorySettings(settings) != kDone) return;  // said at the next start
  // Said once, plainly, in the status bar: a box would hold up the start
  // and take the focus from the query box. Short enough to be read whole in
  // the smallest first window, since it is not said again.
  SetStatusText(
      "Searches are kept in a history (Options > History, Ctrl+Shift+H). "
      "Tick Private to keep one out; Preferences turns it off.");
}

void TFMain::ShowHistoryState() {
  const bool keep = ReadHistorySettings().keep;
  history_->LHistoryState->setText(keep ? "History on" : "History off");
  history_->LHistoryState->setToolTip(
      keep ? "Searches are kept in the history; Preferences turns it off"
           : "No search is kept; Preferences turns the history on");
}

void TFMain::IndexHistoryStep() {
  WindowHistory& h = *history_;
  if (searchBusy) {
    h.indexer->stop();  // the end of the search starts it again
    return;
  }
  int left = 0;
  if (h.keeper.store().IndexPending(kIndexChunk, &left) != kDone || left == 0) h.indexer->stop();
}

void TFMain::BeginSearchHistory(const SearchRun& run) {
  ForgetNewMarks();
  history_->indexer->stop();
  history_->keeper.Begin(run);
  history_->CBPrivate->setEnabled(false);
}

void TFMain::KeepSearchInHistory(const SearchRun& run) {
  WindowHistory& h = *history_;
  h.CBPrivate->setEnabled(true);
  const bool keep = !h.CBPrivate->isChecked() && ReadHistorySettings().keep;
  const Status kept = h.keeper.End(run, keep);
  if (kept == kFailed) {
    if (std::string warning = h.keeper.TakeWarning(); !warning.empty())
      ShowMessageBox(kMbInformation, Title(),
                     warning +
                         "\n\nYour searches go on as before; the history is "
                         "tried again with the next search.");
    return;
  }
  if (kept != kDone) return;
  h.indexer->start();
  h.WhatChangedItem->setEnabled(true);
  std::unordered_set<std::string> before;
  std::int64_t previous = 0;
  if (h.keeper.PreviousUrls(before, previous) == kDone) {
    const ResultList& results = state_.currentProject->results;
    h.newUrls.clear();
    for (const auto& entry : results)
      if (!before.count(DuplicateUrlKey(entry->url()))) h.newUrls.emplace(entry->url());
    h.marksProject = state_.currentProject.get();
    ApplyNewMarks();
    if (h.newCount > 0)
      SetStatusText(StatusText() + QString("; %1 new since the last search.").arg(h.newCount));
  }
  if (h.window) h.window->Refresh();
}

void TFMain::ForgetNewMarks() {
  WindowHistory& h = *history_;
  h.newUrls.clear();
  h.marksProject = nullptr;
  h.newCount = 0;
  if (h.CBNewOnly->isChecked()) h.CBNewOnly->setChecked(false);
  h.CBNewOnly->setEnabled(false);
  h.CBNewOnly->setVisible(false);
}

bool TFMain::IsNewHit(int index) const {
  const WindowHistory& h = *history_;
  if (h.marksProject != state_.currentProject.get() || !state_.currentProject) return false;
  const ResultList& results = state_.currentProject->results;
  return index >= 0 && index < results.Count() &&
         h.newUrls.count(std::string(results[index]->url())) > 0;
}

void TFMain::ApplyNewMarks() {
  if (!history_) return;
  WindowHistory& h = *history_;
  h.newCount = 0;
  if (h.marksProject != state_.currentProject.get()) {
    h.CBNewOnly->setEnabled(false);
    h.CBNewOnly->setVisible(false);
    return;
  }
  const bool only = h.CBNewOnly->isChecked();
  // Item i stands for result i; the number an item was given when it came
  // is out of date once a row above it was deleted.
  for (int item = 0; item < LVResult->Count(); ++item) {
    const bool fresh = IsNewHit(item);
    if (fresh) {
      LVResult->SetImageIndex(item, kNewHitImage);
      ++h.newCount;
    }
    LVResult->SetItemHidden(item, only && !fresh);
  }
  h.CBNewOnly->setEnabled(h.newCount > 0 || only);
  h.CBNewOnly->setVisible(h.CBNewOnly->isEnabled());
}

bool TFMain::ShowingNewOnly() const {
  return history_ && history_->CBNewOnly->isChecked();
}

void TFMain::SetNewOnly(bool on) {
  (void)on;
  ApplyNewMarks();
  UpdateEntryCount();
}

void TFMain::ShowHistory() {
  WindowHistory& h = *history_;
  if (!h.window) {
    h.window = new TFHistory(h.keeper.store(), this);
    h.window->setAttribute(Qt::WA_DeleteOnClose);
    h.window->onOpen = [this](std::int64_t id) { OpenHistorySearch(id); };
    h.window->onRerun = [this](std::int64_t id) { RerunHistorySearch(id); };
    h.window->onChanges = [this](std::int64_t id) { ShowChangesSince(id); };
  } else {
    h.window->Refresh();
  }
  h.window->show();
  h.window->raise();
  h.window->activateWindow();
  h.window->EdHistoryFind->setFocus();
}

namespace {

// The project a kept search stands for: its options and its hits as they
// were, in the order they arrived.
std::unique_ptr<SearchProject> ProjectOfSearch(const HistorySearch& s) {
  auto project = CreateProject();
  project->query = s.query.substr(0, SearchProject::kQueryCapacity);
  project->queryMode = static_cast<std::uint8_t>(s.queryMode);
  project->duplicateMode = static_cast<std::uint8_t>(s.duplicateMode);
  project->filterMode = static_cast<std::uint8_t>(s.filterMode);
  project->merge = static_cast<std::uint8_t>(s.merge);
  project->includeWords = s.includeWords.substr(0, SearchProject::kWordListCapacity);
  project->excludeWords = s.excludeWords.substr(0, SearchProject::kWordListCapacity);
  for (const HistoryHit& hit : s.hits) {
    ResultEntry entry = CreateResultEntry();
    entry.SetTitle(hit.title);
    entry.SetUrl(hit.url);
    entry.SetDescription(hit.description);
    entry.found = hit.found;
    std::vector<std::string> names;
    for (const HistoryHitEngine& e : hit.engines) names.push_back(e.engine);
    entry.SetFoundBy(names, FoundByText(names));
    const int position = hit.engines.empty() ? 0 : hit.engines[0].position;
    entry.position = static_cast<std::int16_t>(position < 0 ? 0 : position);
    entry.arrival = static_cast<std::uint32_t>(hit.arrival);
    project->results.Append(CopyResultEntry(entry));
  }
  return project;
}

}  // namespace

bool TFMain::ReadHistorySearch(std::int64_t id, HistorySearch& search) {
  const Status read = history_->keeper.store().ReadSearch(id, search);
  if (read == kDone) return true;
  ShowMessageBox(kMbError, Title(),
                 read == kRefused ? std::string("That search is no longer in the history.")
                                  : history_->keeper.store().problemText());
  return false;
}

void TFMain::OpenHistorySearch(std::int64_t id) {
  if (searchBusy) return;
  HistorySearch search;
  if (!ReadHistorySearch(id, search) || !QuerySaveChanges()) return;
  state_.currentProject = ProjectOfSearch(search);
  // Unsaved, and not named after a file: Save asks where it goes.
  state_.currentFileName.clear();
  state_.fileNameFromQuery = false;
  state_.projectModified = !search.hits.empty();
  ForgetUndo();
  ForgetNewMarks();
  // The panel told of the live search whose list goes, as on Open.
  PanEngines->Clear();
  ProjectToControls(*state_.currentProject);
  sortColumn = -1;
  LVResult->SetSortIndicator(-1, false);
  FillResultView();
  UpdateCaption();
  EnableResultCommands();
  ShowEntryDescription(0);
  SetStatusText(QString("The search of %1, as it was.").arg(HistoryDateText(search.startedAt)));
  raise();
  activateWindow();
}

void TFMain::RerunHistorySearch(std::int64_t id) {
  if (searchBusy) return;
  HistorySearch search;
  if (!ReadHistorySearch(id, search)) return;
  // Its options into the controls, without its hits: the search finds them
  // afresh.
  search.hits.clear();
  auto options = ProjectOfSearch(search);
  ProjectToControls(*options);
  raise();
  activateWindow();
  StartSearch();
}

void TFMain::ShowChangesSince(std::int64_t id) {
  HistorySearch newer;
  if (!ReadHistorySearch(id, newer)) return;
  std::int64_t olderId = 0;
  HistoryStore& store = history_->keeper.store();
  const Status found = store.PreviousSearch(newer.query, newer.queryMode, id, olderId);
  if (found == kRefused) {
    ShowMessageBox(kMbInformation, Title(),
                   "There is no earlier search of this query in this mode to compare it with.");
    return;
  }
  HistorySearch older;
  if (found != kDone) {
    ShowMessageBox(kMbError, Title(), store.problemText());
    return;
  }
  if (!ReadHistorySearch(olderId, older)) return;
  ShowChangesDialog(this, older, newer);
}

void TFMain::WhatChangedClick() {
  const std::int64_t last = history_->keeper.lastId();
  if (last == 0) {
    ShowMessageBox(kMbInformation, Title(), "No search of this window has been kept yet.");
    return;
  }
  ShowChangesSince(last);
}

// --- preferences ---------------------------------------------------------------

void TFMain::AddHistoryPreferences(TFOptions& dialog) {
  auto* keep = new QCheckBox("Keep a history of searches", dialog.TabGeneral);
  keep->setObjectName("CBKeepHistory");
  keep->setChecked(ReadHistorySettings().keep);
  auto* clear = new QPushButton("C&lear history...", dialog.TabGeneral);
  clear->setObjectName("BClearHistory");
  connect(clear, &QPushButton::clicked, &dialog, [this, &dialog] { ClearHistoryDialog(&dialog); });
  auto* row = new QHBoxLayout;
  row->addWidget(keep);
  row->addStretch(1);
  row->addWidget(clear);
  if (auto* page = qobject_cast<QVBoxLayout*>(dialog.TabGeneral->layout()))
    page->insertLayout(page->count() - 1, row);  // above the stretch
}

void TFMain::TakeHistoryPreferences(const TFOptions& dialog) {
  auto* keep = dialog.findChild<QCheckBox*>("CBKeepHistory");
  if (keep == nullptr) return;
  HistorySettings settings = ReadHistorySettings();
  if (settings.keep == keep->isChecked() && settings.told) return;
  settings.keep = keep->isChecked();
  settings.told = true;
  if (WriteHistorySettings(settings) != kDone)
    ShowMessageBox(kMbError, Title(),
                   "The history setting cannot be saved in " + HistorySettingsPath() + ".");
  ShowHistoryState();
}

void TFMain::ClearHistoryDialog(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("FClearHistory");
  dialog.setWindowTitle("Clear History");
  auto* all = new QRadioButton("&All searches", &dialog);
  all->setObjectName("RBClearAll");
  all->setChecked(true);
  auto* older = new QRadioButton("Searches &older than", &dialog);
  older->setObjectName("RBClearOlder");
  auto* days = new QLineEdit("30", &dialog);
  days->setObjectName("EdClearDays");
  days->setMaxLength(5);
  days->setFixedWidth(60);
  auto* daysLabel = new QLabel("days", &dialog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("BOK");
  buttons->button(QDialogButtonBox::Ok)->setText("C&lear");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("BCancel");
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* olderRow = new QHBoxLayout;
  olderRow->addWidget(older);
  olderRow->addWidget(days);
  olderRow->addWidget(daysLabel);
  olderRow->addStretch(1);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("Forget from the history of searches:", &dialog));
  layout->addWidget(all);
  layout->addLayout(olderRow);
  layout->addWidget(buttons);
  if (ExecDialog(dialog) != QDialog::Accepted) return;

  HistoryStore& store = history_->keeper.store();
  int removed = 0;
  Status cleared;
  if (older->isChecked()) {
    const std::optional<int> n = FieldNumber(*days, 0, 99999);
    if (!n) {
      ShowMessageBox(kMbError, Title(), "The number of days is a whole number from 0 to 99999.");
      return;
    }
    cleared = store.ClearOlderThan(*n, static_cast<std::int64_t>(std::time(nullptr)), &removed);
  } else {
    cleared = store.ClearAll(&removed);
  }
  if (cleared != kDone) {
    ShowMessageBox(kMbError, Title(), store.problemText());
    return;
  }
  ShowMessageBox(kMbInformation, Title(),
                 removed == 1
                     ? std::string("1 search was removed from the history.")
                     : std::to_string(removed) + " searches were removed from the history.");
  if (history_->window) {
    history_->window->Refresh();
    history_->window->Find();
  }
}

}  // namespace orvine
