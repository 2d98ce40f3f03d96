#include "search/search.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "base/tick_clock.h"
#include "net/name_lookup.h"
#include "net/net_session.h"
#include "net/net_wait.h"
#include "net/socket_layer.h"
#include "search/harvest.h"
#include "search/scheduler.h"

namespace orvine {

// The engine slots of a search: at most kEnginesInFlight busy at once (one
// for capture and replay), stepped in turns.
struct Search::Slots {
  std::unique_ptr<EngineSlot> slot[kEngineSlotCount];
  bool busy[kEngineSlotCount] = {};
  int inUse = 0;
  int inFlight = kEnginesInFlight;  // the most engines asked at once

  // Every busy slot below the number in use takes one step; the number in
  // use then drops past the free slots at its top.
  void StepAll() {
    for (int i = 0; i < inUse; ++i) {
      if (busy[i] && StepEngineSlot(*slot[i]) != kNotYet) busy[i] = false;
    }
    while (inUse > 0 && !busy[inUse - 1]) --inUse;
  }

  // The highest free slot below the number in use, else the next one above
  // them while fewer than inFlight are in use; -1 when none.
  int FindFree() const {
    for (int i = inUse - 1; i >= 0; --i)
      if (!busy[i]) return i;
    if (inUse < inFlight && inUse < kEngineSlotCount) return inUse;
    return -1;
  }

  bool AnyBusy() const {
    for (int i = 0; i < inUse; ++i)
      if (busy[i]) return true;
    return false;
  }
};

Search::Search(SearchProject& project, const EngineList& engines, const Preferences& settings,
               SearchMode mode)
    : mode_(mode), slots_(std::make_unique<Slots>()) {
  // What a search reads of the settings: its limits, time-out, proxy and
  // the User-Agent its requests send.
  settings_.maxConnections = settings.maxConnections;
  settings_.timeoutSeconds = settings.timeoutSeconds;
  settings_.maxHitsPerEngine = settings.maxHitsPerEngine;
  settings_.maxHitsTotal = settings.maxHitsTotal;
  settings_.useProxy = settings.useProxy;
  settings_.proxyHost = settings.proxyHost;
  settings_.proxyPort = settings.proxyPort;
  settings_.userAgent = settings.userAgent;
  // The one place a search touches the network's own flag: a Stop of the
  // search before is over.
  SetNetStop(false);
  // Replay asks no server; a capture and a search wait with the user's
  // time-out, not with whatever the last transfer left behind.
  if (mode_ != SearchMode::kReplay) SetNetTimeout(SearchTimeoutMs(settings_), true);
  run_.running = true;
  run_.project = &project;
  run_.engines = &engines;
  run_.preferences = &settings_;
  // Capture and replay serve the engines strictly one after the other.
  slots_->inFlight = mode_ == SearchMode::kNormal ? EnginesInFlight(&settings_) : 1;
  ResetAccounts(run_);
  BeginDuplicateDetection(run_.duplicates);
  IndexAllResults(run_.duplicates, project.results);
}

Search::~Search() {
  // Each slot's transfer closes its socket and cancels its lookup as it goes.
  slots_.reset();
}

void Search::SetProgressCallback(std::function<void(NetProgress&)> callback) {
  run_.onProgress = std::move(callback);
}

void Search::ResultsChanged() {
  RenumberOwners(run_.duplicates, run_.project->results);
}

void Search::Stop() {
  if (!ended_) StopSearch(run_);
}

bool Search::Step() {
  if (ended_) return true;
  run_.observer = observer_;
  // Lookup completions are taken here, whoever woke the caller.
  DeliverFinishedLookups();
  NetSession::Current().progress = false;
  const bool done = StepSlots();
  progress_ = NetSession::Current().progress;
  if (done) End();
  return ended_;
}

bool Search::StepSlots() {
  Slots& slots = *slots_;
  slots.StepAll();
  const EngineList& engines = *run_.engines;
  // At most one engine takes a slot per pass, as the engines before it
  // have made their step.
  while (!IsNetStopped() && SearchGoesOn(run_) && next_ < engines.Count()) {
    const SearchEngine& engine = *engines.At(next_);
    if (!engine.enabled) {
      ++next_;
      continue;
    }
    // Entries kept by merging may already fill the list: no engine starts.
    // Capture and replay read their pages all the same (the limits keep
    // the hits out).
    if (mode_ == SearchMode::kNormal && TotalLimitReached(run_)) {
      EndSearchAtLimit(run_);
      break;
    }
    // An engine that turned us away is left alone until its rest is over.
    if (EngineRestsNow(run_, engine)) {
      ++next_;
      continue;
    }
    const int free = slots.FindFree();
    if (free < 0) break;
    slots.slot[free] = std::make_unique<EngineSlot>();
    StartEngineSlot(*slots.slot[free], engine, run_,
                    mode_ == SearchMode::kCapture  ? EngineSlot::kCapture
                    : mode_ == SearchMode::kReplay ? EngineSlot::kReplay
                                                   : EngineSlot::kFetch);
    slots.busy[free] = true;
    if (free >= slots.inUse) slots.inUse = free + 1;
    ++next_;
    NoteNetProgress();
    TellEngineStateChanged(observer_, slots.slot[free]->account);
    break;
  }
  const bool starting = !IsNetStopped() && SearchGoesOn(run_) && next_ < engines.Count();
  return !starting && !slots.AnyBusy();
}

void Search::End() {
  for (auto& s : slots_->slot) s.reset();
  slots_->inUse = 0;
  EndEnginesNeverStarted(run_);
  NoteRests(run_);
  NoteEngineRecords(run_);
  EndDuplicateDetection(run_.duplicates);
  ended_ = true;
  progress_ = false;
  TellSearchEnded(observer_, *this);
}

SearchWait Search::Wait() const {
  SearchWait wait;
  if (ended_) return wait;
  if (progress_) return wait;  // work is ready: no wait
  int timeout = kSearchWaitCapMs;
  const Slots& slots = *slots_;
  for (int i = 0; i < slots.inUse; ++i) {
    if (!slots.busy[i]) continue;
    const EngineSlot& slot = *slots.slot[i];
    const int longest = AddWaitDescriptor(slot.transfer.connection, wait.fds);
    if (longest >= 0) timeout = std::min(timeout, longest);
    const int left = SlotTimeLeft(slot);
    if (left >= 0) timeout = std::min(timeout, left);
  }
  const int wake = LookupWakeFd();
  if (wake >= 0) wait.fds.push_back(pollfd{wake, POLLIN, 0});
  wait.timeoutMs = timeout;
  return wait;
}

void TellHitAccepted(SearchObserver* observer, const ResultEntry& entry, int index) {
  if (observer != nullptr) observer->HitAccepted(entry, index);
}
void TellHitCredited(SearchObserver* observer, const ResultEntry& entry, int index) {
  if (observer != nullptr) observer->HitCredited(entry, index);
}
void TellEngineStateChanged(SearchObserver* observer, const EngineAccount* account) {
  if (observer != nullptr && account != nullptr) observer->EngineStateChanged(*account);
}
void TellPageRead(SearchObserver* observer, const EngineAccount* account) {
  if (observer != nullptr && account != nullptr) observer->PageRead(*account);
}
void TellSearchEnded(SearchObserver* observer, const Search& search) {
  if (observer != nullptr) observer->SearchEnded(search);
}

void RunSearchToEnd(Search& search, const std::function<void()>& between) {
  for (;;) {
    if (between) between();
    if (search.Step()) return;
    SearchWait wait = search.Wait();
    if (wait.timeoutMs == 0) continue;
    if (::poll(wait.fds.data(), wait.fds.size(), wait.timeoutMs) < 0 && errno != EINTR) {
      // Nothing to wait on that poll accepts: a short pause keeps the
      // loop from spinning.
      ::poll(nullptr, 0, kNetIdleWaitMs);
    }
  }
}

}  // namespace orvine
