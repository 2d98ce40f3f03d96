// One search as an object the front end steps. It is made from the
// project (its query, modes and word lists, and the result list it fills),
// the engines to ask and a snapshot of the settings it needs, and it owns
// everything that belongs to it: the duplicate indexes, the accounts of the
// engines, its stop flag and its engine slots. Nothing of it is global, and
// no event loop runs inside it:
//
//   Search search(project, engines, preferences);
//   search.SetObserver(&observer);
//   while (!search.Step()) {
//     SearchWait wait = search.Wait();
//     ... wait on wait.fds for at most wait.timeoutMs (poll, socket notifiers)
//   }
//
// Step() does the work that is ready without waiting and answers whether
// the search has ended; Wait() names the sockets the search waits on and
// the time until its next time-out is due. The front end may do anything
// between two steps, also change the result list (Cut, Delete): the
// duplicate indexes hold the texts of their keys. Destroying a search ends
// every connection it holds.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/engine.h"
#include "core/result_list.h"
#include "net/net_progress.h"
#include "search/search_run.h"
#include "store/preferences.h"

namespace orvine {

class Search;

// How the searches of this run of the application are carried out (chosen
// once, by a command-line switch).
enum class SearchMode { kNormal, kCapture, kReplay };

// What a front end hears of a search, always from inside Step().
class SearchObserver {
 public:
  // A hit was appended to the result list at index.
  virtual void HitAccepted(const ResultEntry& entry, int index) {
    (void)entry;
    (void)index;
  }
  // A stored hit was found by another engine too (its engines, relevance or
  // address changed); index is its place in the result list.
  virtual void HitCredited(const ResultEntry& entry, int index) {
    (void)entry;
    (void)index;
  }
  // An engine's turn came, or it ended (its account says how).
  virtual void EngineStateChanged(const EngineAccount& account) { (void)account; }
  // One of the engine's result pages was read to its end (or as far as it
  // was read).
  virtual void PageRead(const EngineAccount& account) { (void)account; }
  // The search has ended; every account has its ending.
  virtual void SearchEnded(const Search& search) { (void)search; }

 protected:
  ~SearchObserver() = default;
};

// Every call on a search's observer goes through these (a null observer
// hears nothing). A search that has run out of descriptors goes on ending
// its engines; the sanitizers' check of a virtual call needs a descriptor
// of its own and would report a false error there, so these calls are left
// out of that one check.
#if defined(__GNUC__)
#define ORVINE_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define ORVINE_NO_VPTR_CHECK
#endif
ORVINE_NO_VPTR_CHECK void TellHitAccepted(SearchObserver* observer, const ResultEntry& entry,
                                          int index);
ORVINE_NO_VPTR_CHECK void TellHitCredited(SearchObserver* observer, const ResultEntry& entry,
                                          int index);
ORVINE_NO_VPTR_CHECK void TellEngineStateChanged(SearchObserver* observer,
                                                 const EngineAccount* account);
ORVINE_NO_VPTR_CHECK void TellPageRead(SearchObserver* observer, const EngineAccount* account);
ORVINE_NO_VPTR_CHECK void TellSearchEnded(SearchObserver* observer, const Search& search);

// What the search waits for between two steps.
struct SearchWait {
  std::vector<pollfd> fds;  // events to wait for; revents left to the caller
  // The longest wait before the next Step is due: 0 when work is ready,
  // else the time until the next time-out (at most kSearchWaitCapMs).
  int timeoutMs = 0;
};

// The longest wait Wait() names: a clock that jumps, or a step that waits
// on something no descriptor tells of, is noticed within it.
inline constexpr int kSearchWaitCapMs = 100;

class Search {
 public:
  // The settings are copied: what the user changes during the search
  // applies to the next one. The project and the engines must outlive the
  // search. The network's stop flag is cleared and its time-out set from
  // the settings; duplicate detection starts over the entries kept.
  Search(SearchProject& project, const EngineList& engines, const Preferences& settings,
         SearchMode mode = SearchMode::kNormal);
  // Ends every connection the search holds.
  ~Search();
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // The front end removed or moved entries of the result list (Cut,
  // Delete, a sort): what was seen stays seen, and a later duplicate
  // credits the entry that now holds its key.
  void ResultsChanged();

  // Before the first Step.
  void SetObserver(SearchObserver* observer) { observer_ = observer; }
  void SetProgressCallback(std::function<void(NetProgress&)> callback);
  // Set to true whenever a hit is added (the front end's "modified" mark).
  void SetModifiedMark(bool* modified) { run_.projectModified = modified; }

  // One pass: every engine in flight does what it can without waiting, and
  // a free slot takes the next engine. True once the search has ended.
  [[nodiscard]] bool Step();
  // The sockets to wait on and how long; nothing after the end.
  SearchWait Wait() const;
  // Stop: the engines end "stopped" at their next step.
  void Stop();

  bool Ended() const { return ended_; }
  const std::vector<EngineAccount>& accounts() const { return run_.accounts; }
  SearchRun& run() { return run_; }
  const SearchRun& run() const { return run_; }
  const DuplicateIndexes& duplicates() const { return run_.duplicates; }

 private:
  struct Slots;

  bool StepSlots();
  void End();

  SearchMode mode_;
  Preferences settings_;
  SearchRun run_;
  SearchObserver* observer_ = nullptr;
  std::unique_ptr<Slots> slots_;
  int next_ = 0;  // the next engine of the catalogue whose turn may come
  bool ended_ = false;
  bool progress_ = false;  // the last step did work: no wait before the next
};

// Steps search to its end, waiting with poll() between steps; between two
// steps calls between() when given (the terminal's interrupt check). For
// front ends without an event loop of their own.
void RunSearchToEnd(Search& search, const std::function<void()>& between = {});

}  // namespace orvine
