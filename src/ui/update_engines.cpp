#include "ui/update_engines.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/program_files.h"
#include "net/name_lookup.h"
#include "net/socket_layer.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/program_data.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace orvine {

// The update's transfers shown in its progress dialog; its Cancel button
// asks ConfirmUpdateCancel.
class ProgressDialogHost : public UpdateProgressHost {
 public:
  explicit ProgressDialogHost(ProgressRun& progress) : progress_(progress) {}
  bool BeginProgress() override { return progress_.Begin(ConfirmUpdateCancel); }
  bool EndProgress() override { return progress_.End(); }
  // The texts are final: "%" in them is not a placeholder.
  void ShowProgress(const UpdateProgress& progress) override {
    if (progress.step == UpdateStep::kTransferStarts) {
      progress_.SetCaption("%s", {kUpdateProgressCaption});
      return;
    }
    progress_.SetStatus("%s", {UpdateProgressText(progress)});
    if (progress.step == UpdateStep::kReceiving && progress.length > 0)
      progress_.SetProgress(progress.received, progress.length);
  }

 private:
  ProgressRun& progress_;
};

// What an update compares of an engine: its name and its whole definition.
struct EngineShape {
  std::string name;
  std::string definition;
};

namespace {

std::string DefinitionOf(const SearchEngine& e) {
  // Fields joined by a byte no definition line holds.
  std::string d;
  auto add = [&d](std::string_view field) {
    d.append(field);
    d += '\0';
  };
  for (std::string_view f :
       {std::string_view(e.url), std::string_view(e.file), std::string_view(e.action),
        std::string_view(e.more), std::string_view(e.format), std::string_view(e.operators),
        std::string_view(e.closeness)})
    add(f);
  add(std::to_string(e.escapeVariables) + "/" + std::to_string(e.pageKind));
  for (const auto& v : e.variables) add(v->pattern);
  add("|");
  for (const auto& f : e.alternateFormats) add(f);
  add("|");
  for (const auto& u : e.unwraps) add(u);
  add("|");
  for (const auto& h : e.headers) add(h);
  return d;
}

std::vector<EngineShape> ShapesOf(const EngineList& engines) {
  std::vector<EngineShape> shapes;
  for (const auto& e : engines) shapes.push_back({e->name, DefinitionOf(*e)});
  return shapes;
}

std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// After a replacement: the new version and what changed, and the new
// engines offered to be switched on (they start off, as the selection is
// kept by name).
void ReportUpdate(TFMain& window, const std::vector<EngineShape>& before,
                  std::string_view caption) {
  ApplicationState& state = window.State();
  std::vector<SearchEngine*> added;
  std::vector<std::string> addedNames;
  int changed = 0, kept = 0;
  for (const auto& e : state.engineCatalogue) {
    auto old = std::find_if(before.begin(), before.end(),
                            [&](const EngineShape& s) { return s.name == e->name; });
    if (old == before.end()) {
      added.push_back(e.get());
      addedNames.push_back(e->name);
    } else {
      ++kept;
      if (old->definition != DefinitionOf(*e)) ++changed;
    }
  }
  const int removed = static_cast<int>(before.size()) - kept;
  std::string what = Counted(static_cast<int>(added.size()), "new engine", "new engines");
  if (!added.empty()) {
    what += " (";
    for (std::size_t i = 0; i < addedNames.size(); ++i) what += (i ? ", " : "") + addedNames[i];
    what += ")";
  }
  what += ", " + std::to_string(changed) + " changed, " + std::to_string(removed) + " removed";
  const std::string version = std::to_string(state.catalogueVersion);
  if (added.empty()) {
    ShowMessageBox(kMbInformation, caption, BuiltInText(TextId::kUpdateDoneReport),
                   {version, what});
    return;
  }
  if (ShowMessageBox(kMbQuestion, caption, BuiltInText(TextId::kUpdateDoneEnableNew),
                     {version, what}) != kIdYes)
    return;
  for (SearchEngine* e : added) e->enabled = 1;
  CollectEngineSelection(state.engineCatalogue, state.preferences.selectedEngines);
}

}  // namespace

bool ConfirmUpdateCancel() {
  if (ShowMessageBox(kMbQuestion, kUpdateProgressCaption, "Stop updating the engines?") != kIdYes)
    return false;
  // The transfer fails at its next look at the stop flag; a waiting name
  // lookup gives up as well.
  SetNetStop(true);
  return true;
}

EngineUpdate::EngineUpdate() = default;
EngineUpdate::~EngineUpdate() {
  Abandon();
}

void EngineUpdate::Abandon() {
  notifiers_.clear();
  if (timer_) timer_->stop();
  check_.reset();  // ends its transfer's display through the host
  host_.reset();
  running_ = false;
}

void UpdateEngines(TFMain& window) {
  // The menu stays live during the transfers: a second command would find
  // the progress dialog busy and end the first one's disabled state early.
  EngineUpdate& update = window.EngineUpdates();
  if (update.running_) return;
  update.running_ = true;
  window.SetStartCommandsEnabled(false);

  ApplicationState& state = window.State();
  const Preferences& preferences = state.preferences;
  UpdateRequest& request = update.request_;
  request.url =
      update.address_.empty() ? std::string(BuiltInText(TextId::kUpdateAddress)) : update.address_;
  request.currentVersion = state.catalogueVersion;
  // An update goes to the user's own folder only; the shipped catalogue
  // stays as installed.
  request.cataloguePath = UserCataloguePath();
  EnsureParentDirectory(request.cataloguePath);
  request.useProxy = preferences.useProxy;
  request.proxyHost = preferences.proxyHost;
  // Stored in 16 bits: ports above 32767 come back negative when read signed.
  request.proxyPort = static_cast<uint16_t>(preferences.proxyPort);
  // The time-out a search would use, also when none ran yet.
  SetNetTimeout(static_cast<uint32_t>(preferences.timeoutSeconds) * 1000u, true);

  // Every Update Engines asks the server: one published since the last
  // check is found without a restart.
  ResetUpdateCheck(request);
  update.before_ = ShapesOf(state.engineCatalogue);
  update.host_ = std::make_unique<ProgressDialogHost>(update.progress_);
  update.check_ = std::make_unique<UpdateCheck>(request, *update.host_);
  if (!update.timer_) {
    update.timer_ = std::make_unique<QTimer>();
    update.timer_->setObjectName("UpdateTimer");
    update.timer_->setSingleShot(true);
    QObject::connect(update.timer_.get(), &QTimer::timeout, &window,
                     [&window] { StepEngineUpdate(window); });
  }
  update.timer_->start(0);
}

namespace {
// The longest stretch of update work between two runs of the window.
constexpr std::chrono::milliseconds kUpdateSlice{10};
// While the cancel question is open the transfer waits; it is looked at
// again this often.
constexpr int kAskingPauseMs = 50;
}  // namespace

void StepEngineUpdate(TFMain& window) {
  EngineUpdate& update = window.EngineUpdates();
  if (!update.check_) return;
  // The notifiers belong to the last wait; the steps may close their sockets.
  update.notifiers_.clear();
  update.timer_->stop();
  // The transfer waits for the answer to the cancel question, as the
  // dialog it belongs to must stay while the question is open.
  if (update.progress_.Asking()) {
    update.timer_->start(kAskingPauseMs);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  UpdateWait wait;
  for (;;) {
    if (update.check_->Step()) {
      FinishEngineUpdate(window);
      return;
    }
    wait = update.check_->Wait();
    if (wait.timeoutMs > 0 || std::chrono::steady_clock::now() - start >= kUpdateSlice) break;
  }
  const int wake = LookupWakeFd();
  for (const pollfd& p : wait.fds) {
    // The lookup wake-up has its notifier from start-up, which steps the
    // update too.
    if (p.fd == wake && window.HasLookupNotifier()) continue;
    for (const auto& [events, type] :
         {std::pair{POLLIN, QSocketNotifier::Read}, std::pair{POLLOUT, QSocketNotifier::Write}}) {
      if ((p.events & events) == 0) continue;
      auto notifier = std::make_unique<QSocketNotifier>(p.fd, type);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, &window,
                       [&window] { StepEngineUpdate(window); });
      update.notifiers_.push_back(std::move(notifier));
    }
  }
  update.timer_->start(wait.timeoutMs);
}

void FinishEngineUpdate(TFMain& window) {
  EngineUpdate& update = window.EngineUpdates();
  if (!update.check_) return;
  update.notifiers_.clear();
  update.timer_->stop();
  const UpdateResult r = update.check_->result();
  update.check_.reset();
  update.host_.reset();
  const std::vector<EngineShape> before = std::move(update.before_);
  update.before_.clear();

  ApplicationState& state = window.State();
  UpdateRequest& request = update.request_;
  std::string_view caption = BuiltInText(TextId::kUpdateCaption);
  if (r == kUpdateReplaced) {
    // The file was checked before it replaced the old one; one that went
    // meanwhile leaves the list as it was.
    static_cast<void>(ReloadCatalogue(state.engineCatalogue, state.catalogueVersion,
                                      request.cataloguePath, state.preferences.selectedEngines));
    ReportUpdate(window, before, caption);
  } else if (r == kUpdateUpToDate) {
    ShowMessageBox(kMbInformation, caption, BuiltInText(TextId::kUpdateUpToDate));
  } else {
    // The reason the check knows, as the terminal gives it: "the update
    // description could not be fetched: cannot resolve".
    const std::string why = UpdateFailureReason(request);
    ShowMessageBox(kMbError, caption, BuiltInText(TextId::kUpdateFailedBecause), {why});
  }

  window.SetStartCommandsEnabled(true);
  update.running_ = false;
}

}  // namespace orvine
