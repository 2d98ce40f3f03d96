// Keeping the searches of a front end in the history (store/history.h).
//
// A front end owns one SearchHistory (one per window, one per command run)
// and calls it at two moments of every search:
//
//   PrepareSearch(project, ...);         // search_session.h
//   Search search(project, ...);         // search.h
//   history.Begin(search.run());         // when it started, where its hits begin
//   ... step the search to its end
//   history.End(search.run(), keep);     // written now, in one transaction
//   if (std::string w = history.TakeWarning(); !w.empty()) ... tell the user
//
// keep is false for a private search or with the history switched off; then
// nothing is written and the database is not even opened. A database that
// cannot be opened or written never changes what the search did: End
// answers kFailed and TakeWarning says why, the first time only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "base/status.h"
#include "search/search_run.h"
#include "store/history.h"

namespace orvine {

// The history record of a search that ran: the project's query and
// options, the accounts of its engines, and the hits it added to the
// project from index firstHit on (the ones kept from before a merge are not
// this search's). A hit found by several engines names them all, the one
// that delivered it with the hit's position, the others with -1 (unknown).
HistorySearch HistoryOfSearch(const SearchRun& run, int firstHit, std::int64_t startedAt,
                              std::int64_t endedAt);

class SearchHistory {
 public:
  explicit SearchHistory(std::string path = HistoryPath());

  HistoryStore& store() { return store_; }

  // Right after the search was made, before its first step.
  void Begin(const SearchRun& run);
  // Once the search has ended, also after Stop. kDone when the search was stored
  // (lastId() is its id), kRefused when keep is false or Begin was not
  // called, kFailed when the history could not take it.
  [[nodiscard]] Status End(const SearchRun& run, bool keep);

  std::int64_t lastId() const { return lastId_; }

  // The address keys (DuplicateUrlKey) of the hits of the search before the
  // last stored one with the same query and mode: kDone with them, kRefused when there was none
  // (nothing is "new" then), kFailed when the history cannot be read. For
  // an engine that search did not hear (EngineAnswered) but the last did,
  // the hits it gave the last earlier search that heard it count too.
  [[nodiscard]] Status PreviousUrls(std::unordered_set<std::string>& urls,
                                    std::int64_t& previousId);

  // "History is not being kept: WHY." once, after the first failure; empty
  // otherwise.
  std::string TakeWarning();

 private:
  HistoryStore store_;
  bool begun_ = false;
  int firstHit_ = 0;
  std::int64_t startedAt_ = 0;
  std::int64_t lastId_ = 0;
  std::string lastQuery_;
  int lastMode_ = 0;
  bool told_ = false;
  std::string warning_;
};

}  // namespace orvine
