// The search commands of the main window: Start Search, Stop, New Search,
// the controls that rest while a search runs, the hits arriving in the list
// view, sorting, the description window that follows the focused result, and
// the busy animation.
//
// StartSearch makes a Search and returns; the event loop steps it whenever
// one of its sockets is ready or its timer (the next time-out, or at once
// while work is ready) fires, so Stop, the animation timer, resizing and the
// description window run between two steps as at any other time.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "base/text.h"
#include "net/name_lookup.h"
#include "net/socket_layer.h"
#include "search/search_session.h"
#include "search/stored_pages.h"
#include "store/builtin_texts.h"
#include "ui/browser.h"
#include "ui/description_window.h"
#include "ui/dialogs.h"
#include "ui/engine_panel.h"
#include "ui/main_window.h"
#include "ui/open_address.h"
#include "ui/update_engines.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {

// The description is decoded into a buffer of this many bytes.
constexpr int kDescriptionCapacity = 10000;

bool AnyEngineEnabled(const EngineList& engines) {
  for (const auto& engine : engines)
    if (engine->enabled) return true;
  return false;
}

std::string_view Title() {
  return BuiltInText(TextId::kApplicationTitle);
}

}  // namespace

void TFMain::StartSearch() {
  // Enter in the query box and F4 are the only ways in while a search runs
  // and both are disabled then; this keeps a stray event from nesting runs.
  // An engine update disables the start commands but not the query box,
  // whose Enter would start a search while the update's transfers run.
  if (searchBusy || engineUpdate_.Running()) return;
  if (CBQuery->currentText().isEmpty()) {
    // A hint, not a failure.
    ShowMessageBox(kMbInformation, Title(), BuiltInText(TextId::kEmptyQuery));
    return;
  }
  // A search with no engine to ask would end at once with nothing to show
  // for it: the user is told and offered the engine list.
  if (!AnyEngineEnabled(state_.engineCatalogue)) {
    if (ShowMessageBox(kMbQuestion, Title(), BuiltInText(TextId::kNoEngineEnabled)) == kIdYes)
      ShowPreferences(true);
    return;
  }
  // A search without Merge throws the results away: unsaved ones are
  // offered for saving first (with the options they were found with), as
  // New and Open do.
  if (!CBMerge->isChecked()) {
    keepProjectOptions_ = true;
    const bool goOn = QuerySaveChanges();
    keepProjectOptions_ = false;
    if (!goOn) return;
  }
  SearchProject& project = *state_.currentProject;
  ControlsToProject(project);
  // The query into the recent queries, the modified mark, the results
  // emptied unless merging.
  if (PrepareSearch(project, state_.preferences, &state_.projectModified) != kDone) {
    ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kEmptyQuery));
    return;
  }
  FillQueryHistory();
  // The hits come in the order they arrive: the header no longer shows a
  // sort.
  sortColumn = -1;
  LVResult->SetSortIndicator(-1, false);
  if (project.merge == 0) {  // the list view follows the results
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LVResult->Clear();
    QApplication::restoreOverrideCursor();
    UpdateEntryCount();
    ShowEntryDescription(0);
  }
  ForgetUndo();
  // Named after its query, unless merged into a project that has a file
  // (the merged results belong to that file).
  if (project.merge == 0 || state_.currentFileName.empty()) {
    state_.currentFileName = ProjectNameFromQuery(FromQt(CBQuery->currentText()));
    state_.fileNameFromQuery = !state_.currentFileName.empty();
  }
  UpdateCaption();
  LVResult->ActiveView()->setFocus();

  // The capture and replay switches of the command line choose how every
  // search of this run of the program is carried out.
  const SearchMode mode = state_.captureMode  ? SearchMode::kCapture
                          : state_.replayMode ? SearchMode::kReplay
                                              : SearchMode::kNormal;
  search_ = std::make_unique<Search>(project, state_.engineCatalogue, state_.preferences, mode);
  search_->SetObserver(this);
  search_->SetModifiedMark(&state_.projectModified);
  // The rests concern engines really asked, not stored pages; the book is
  // read anew, as the terminal may have changed it meanwhile.
  restsBefore_.clear();
  if (mode == SearchMode::kNormal) {
    (void)ReadRestBook(RestBookPath(), engineRests_);
    restsBefore_ = engineRests_.rests;
    search_->run().rests = &engineRests_;
    (void)ReadEngineRecord(EngineRecordPath(), engineRecord_);
    search_->run().record = &engineRecord_;
    search_->run().askAnyway = std::move(askAnyway_);
    askAnyway_.clear();
  }
  BeginSearchHistory(search_->run());
  searchAccounts_ = search_->accounts();
  searchBusy = true;
  SetSearchBusy(true);
  StartAnimation();
  pendingHits_.clear();
  lastFlush_ = std::chrono::steady_clock::now();
  ShowSearchProgress();
  EngineTimer->start();
  if (searchTimer_ == nullptr) {
    searchTimer_ = new QTimer(this);
    searchTimer_->setObjectName("SearchTimer");
    searchTimer_->setSingleShot(true);
    connect(searchTimer_, &QTimer::timeout, this, &TFMain::StepSearch);
  }
  searchTimer_->start(0);
}

namespace {
// During a search the list takes the hits in batches: one layout and
// repaint per batch instead of one per hit.
constexpr std::chrono::milliseconds kHitBatchInterval{30};
// The longest stretch of search work between two runs of the window.
constexpr std::chrono::milliseconds kSearchSlice{10};
}  // namespace

void TFMain::StepSearch() {
  // No event loop runs inside a step (capture and replay are steps of
  // the search's own slot), so nothing steps the search from inside one.
  if (!search_) return;
  // The notifiers belong to the last wait; the steps may close their sockets.
  searchNotifiers_.clear();
  searchTimer_->stop();
  // While work is ready the search is stepped on for a few milliseconds
  // before the window runs again: one return to the event loop per pass
  // would cost more than the pass.
  const auto start = std::chrono::steady_clock::now();
  SearchWait wait;
  for (;;) {
    if (search_->Step()) {
      EndSearch();
      return;
    }
    wait = search_->Wait();
    if (wait.timeoutMs > 0 || std::chrono::steady_clock::now() - start >= kSearchSlice) break;
  }
  // The hits since the last batch are shown whenever the network waits,
  // and otherwise at most every kHitBatchInterval of work.
  const auto now = std::chrono::steady_clock::now();
  if (wait.timeoutMs > 0 || now - lastFlush_ >= kHitBatchInterval) {
    lastFlush_ = now;
    FlushHitsToView();
  }
  const int wake = LookupWakeFd();
  for (const pollfd& p : wait.fds) {
    // The lookup wake-up has its notifier from start-up (lookupNotifier_),
    // which steps the search too.
    if (p.fd == wake && lookupNotifier_) continue;
    for (const auto& [events, type] :
         {std::pair{POLLIN, QSocketNotifier::Read}, std::pair{POLLOUT, QSocketNotifier::Write}}) {
      if ((p.events & events) == 0) continue;
      auto notifier = std::make_unique<QSocketNotifier>(p.fd, type);
      connect(notifier.get(), &QSocketNotifier::activated, this, &TFMain::StepSearch);
      searchNotifiers_.push_back(std::move(notifier));
    }
  }
  searchTimer_->start(wait.timeoutMs);
}

void TFMain::EndSearch() {
  if (!search_) return;
  searchNotifiers_.clear();
  if (searchTimer_ != nullptr) searchTimer_->stop();
  searchAccounts_ = search_->accounts();
  // Gone from the window's state at once; its run is read once more for
  // the history, and the search goes with the end of this function.
  const std::unique_ptr<Search> ended = std::move(search_);
  // A book that cannot be saved costs the rests of this run, nothing else.
  if (ended->run().rests != nullptr && engineRests_.rests != restsBefore_)
    (void)WriteRestBook(RestBookPath(), engineRests_);
  if (ended->run().record != nullptr && !engineRecord_.searches.empty())
    (void)WriteEngineRecord(EngineRecordPath(), engineRecord_);
  FlushHitsToView();
  EngineTimer->stop();
  StopAnimation();
  searchBusy = false;
  ShowSearchSummary();
  SetSearchBusy(false);
  EnableResultCommands();
  // Written now that the search is over, in one go; the New marks follow.
  KeepSearchInHistory(ended->run());
}

void TFMain::HitAccepted(const ResultEntry& entry, int index) {
  AddHitToView(entry, index);
}

void TFMain::HitCredited(const ResultEntry& entry, int index) {
  CreditHitInView(entry, index);
}

void TFMain::StopSearch() {
  if (!search_) return;
  search_->Stop();
  // The engines end at their next step; nothing needs to be waited for.
  searchTimer_->start(0);
}

void TFMain::NewSearch() {
  if (searchBusy) return;
  // Item i of the list view always stands for result i, so emptying the
  // view empties the results too; unsaved results are offered for saving
  // first.
  if (!QuerySaveChanges()) return;
  state_.currentProject->results.Clear();
  state_.currentProject->current = 0;
  // Nothing is left to save, and the file name goes as with New: a Save
  // would otherwise write the empty project over the saved one.
  state_.currentFileName.clear();
  state_.fileNameFromQuery = false;
  state_.projectModified = false;
  ForgetUndo();
  UpdateCaption();
  CBQuery->setEnabled(true);
  CBQuery->setEditText("");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  LVResult->Clear();
  QApplication::restoreOverrideCursor();
  PanEngines->Clear();  // it and the status bar told of the search that went
  SetStatusText(QString());
  UpdateEntryCount();
  EnableResultCommands();
  ShowEntryDescription(0);
}

void TFMain::SetSearchBusy(bool busy) {
  const bool idle = !busy;
  for (QAction* a :
       {NewItem, OpenItem, StartSearchItem, UpdateEnginesItem, SearchAgainItem, NewSearchItem})
    a->setEnabled(idle);
  ReopenMenu->menuAction()->setEnabled(idle);
  for (QWidget* w : std::initializer_list<QWidget*>{SBNew, SBOpen, SBProc, CBQuery, RBAllwords,
                                                    RBAnyWord, RBPhrase, RBBoolean, CBDup, CBFil,
                                                    EdInclude, EdExclude, BStart, BNew})
    w->setEnabled(idle);
  BStop->setEnabled(busy);
  StopItem->setEnabled(busy);  // Esc stops only what runs
  // Undo would put entries back among the places the hits still coming
  // are numbered by; it rests until the search is over.
  if (busy) UndoItem->setEnabled(false);
}

void TFMain::AddHitToView(const ResultEntry& entry, int index) {
  // During a search the hit waits for the next batch (StepSearch), which
  // shows all hits since the last one at once.
  pendingHits_.push_back(index);
  if (!searchBusy) FlushHitsToView();
  (void)entry;
}

void TFMain::CreditHitInView(const ResultEntry& entry, int index) {
  // A hit still waiting for the view is shown with its engines when it
  // comes; one in the view has its row brought up to date. Item i stands
  // for result i while a search runs.
  if (index < 0 || index >= LVResult->Count()) return;
  AddResultItem(entry, index, index);
}

void TFMain::FlushHitsToView() {
  if (pendingHits_.empty()) return;
  const ResultList& results = state_.currentProject->results;
  std::vector<ResultListView::ItemTexts> items;
  items.reserve(pendingHits_.size());
  for (int index : pendingHits_) {
    if (index < 0 || index >= results.Count()) continue;
    const ResultEntry& entry = *results[index];
    // As AddResultItem fills an item.
    items.push_back(
        {entry.title().empty() ? ToQt(BuiltInText(TextId::kMissingTitle)) : ToQt(entry.title()),
         ToQt(entry.url()), QString::number(entry.position + 1), ToQt(entry.engine()), index,
         QString::number(FoundCount(entry))});
  }
  pendingHits_.clear();
  LVResult->AppendItems(items);
  if (searchBusy) {
    LVResult->LayOutNow();
    // Copy, Cut and Delete work on the hits shown so far.
    EnableResultCommands();
  }
  UpdateEntryCount();
}

void TFMain::ShowSearchProgress() {
  // The accounts of the search in progress are read where they are.
  const std::vector<EngineAccount>& accounts = search_ ? search_->accounts() : searchAccounts_;
  PanEngines->ShowAccounts(accounts, true);
  SetStatusText(ToQt(SearchProgressText(accounts)));
}

void TFMain::ShowSearchSummary() {
  PanEngines->ShowAccounts(searchAccounts_, false);
  SetStatusText(ToQt(SearchSummaryText(searchAccounts_)));
}

void TFMain::AskEngineAnyway(const QString& engine) {
  askAnyway_.push_back(FromQt(engine));
}

void TFMain::EngineActivated(const QString& name) {
  const std::string wanted = FromQt(name);
  // A row that says "markup changed?" is there to be mended: its page is
  // at hand, kept by the search.
  for (const EngineAccount& account : searchAccounts_)
    if (account.name == wanted && account.markupChanged && !account.keptPage.empty()) {
      if (!searchBusy) RepairDefinition(name);
      return;
    }
  // Only the capture mode keeps the pages it was given.
  if (!state_.captureMode) return;
  for (const auto& engine : state_.engineCatalogue) {
    if (engine->name != wanted) continue;
    std::string path;
    if (StoredPagePath(path, *engine, 1) != kDone || !std::filesystem::exists(path)) {
      ShowMessageBox(kMbInformation, Title(), BuiltInText(TextId::kNoStoredPageFor), {wanted});
      return;
    }
    auto failed = [] { ShowMessageBox(kMbError, Title(), BuiltInText(TextId::kBrowserFailed)); };
    if (!OpenDocument(path, OnWindowThread(failed))) failed();
    return;
  }
}

void TFMain::ShowEntryDescription(int item) {
  if (!state_.currentProject || !descriptionWindow) return;
  const ResultList& results = state_.currentProject->results;
  if (results.Count() == 0) {
    descriptionWindow->SetText(QString());
    return;
  }
  if (item < 0) return;  // not an item of the list view
  int i = std::min(item, results.Count() - 1);
  const std::string_view stored = results[i]->description();
  std::string_view text =
      stored.empty() ? BuiltInText(TextId::kMissingDescription) : std::string_view(stored);
  std::string decoded;
  DecodeEntities(decoded, kDescriptionCapacity, text);
  Trim(decoded);
  descriptionWindow->SetText(ToQt(decoded));
}

void TFMain::StartAnimation() {
  StartBusyAnimation(animation, iconHomeLeft, iconHomeTop, BusyImage->width(), BusyImage->height(),
                     kBusyAnimationInterval);
  AnimationTimer->setInterval(kBusyAnimationTimerInterval);
  AnimationTimer->start();
}

void TFMain::StopAnimation() {
  AnimationTimer->setInterval(kBusyAnimationTimerInterval);
  AnimationTimer->stop();
  BusyImage->move(iconHomeLeft, iconHomeTop);
}

void TFMain::AnimateBusyImage() {
  if (StepBusyAnimation(animation)) BusyImage->move(animation.left, animation.top);
}

namespace {
// Title, URL, Pos (position, then engine), Engine (engine, then position).
// Found: the most relevant first.
constexpr int kOrderOfColumn[] = {kSortByTitle, kSortByUrl, kSortByPosition, kSortByEngine,
                                  kSortByRelevance};

}  // namespace

int SortOrderOfColumn(int column) {
  if (column < 0 || column >= static_cast<int>(std::size(kOrderOfColumn))) return -1;
  return kOrderOfColumn[column];
}

namespace {
int ColumnOfOrder(int order) {
  for (int c = 0; c < static_cast<int>(std::size(kOrderOfColumn)); ++c)
    if (kOrderOfColumn[c] == order) return c;
  return -1;
}
}  // namespace

void SortProject(SearchProject& project, int order, bool descending) {
  if (SortResults(project, order) != kDone || !descending) return;
  // The other way: the ascending order back to front.
  ResultList& results = project.results;
  for (int i = 0, j = results.Count() - 1; i < j; ++i, --j) std::swap(results[i], results[j]);
}

void TFMain::SortBy(int order, bool descending) {
  // The places Undo would put entries back refer to the old order.
  ForgetUndo();
  // During a search the rows must stand for the entries before they move.
  FlushHitsToView();
  sortColumn = ColumnOfOrder(order);
  sortDescending = descending;
  LVResult->SetSortIndicator(sortColumn, sortDescending);
  SortProject(*state_.currentProject, order, descending);
  if (search_) search_->ResultsChanged();
  FillResultView();
}

void TFMain::LVResultColumnClick(int column) {
  if (column < 0 || column >= static_cast<int>(std::size(kOrderOfColumn))) return;
  // A click on the sorted column sorts the other way.
  SortBy(kOrderOfColumn[column], column == sortColumn && !sortDescending);
}

void TFMain::SortByNameClick() {
  SortBy(kSortByTitle);
}
void TFMain::SortByAddressClick() {
  SortBy(kSortByUrl);
}
void TFMain::SortByEngineClick() {
  SortBy(kSortByEngine);
}
void TFMain::SortByPositionClick() {
  SortBy(kSortByPosition);
}
void TFMain::SortByRelevanceClick() {
  SortBy(kSortByRelevance);
}

}  // namespace orvine
