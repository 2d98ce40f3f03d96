/*
 * Keeps the per-engine bookkeeping of one search and turns it into endings, rests and records.
 * ResetAccounts builds the accounts, and the other functions reach them through the shared
 * SearchRun or a pointer from FindAccount. While engines run, RecordPageEnding and
 * RecordTransferEnding settle why each one finished. EndEnginesNeverStarted, NoteRests and
 * NoteEngineRecords then read those endings, so they belong after the last one is recorded. Small
 * helpers copy preferences into requests and judge whether an engine without hits met changed
 * markup.
 */
#include "search/search_run.h"

#include <ctime>

#include "base/text.h"
#include "core/extract.h"
#include "core/learn.h"
#include "net/socket_layer.h"

namespace orvine {

std::string EngineEndingText(const EngineAccount& account) {
  switch (account.ending) {
    case EngineEnding::kNotStarted:
      return "not started";
    case EngineEnding::kDone:
      return "done";
    case EngineEnding::kNoNextPage:
      return "no next page";
    case EngineEnding::kLimit:
      return "limit";
    case EngineEnding::kStatus:
      return "status " + std::to_string(account.status);
    case EngineEnding::kNetFailure:
      return NetFailureText(account.failure);
    case EngineEnding::kStopped:
      return "stopped";
    case EngineEnding::kAddressTooLong:
      return "address too long";
    case EngineEnding::kNoStoredPage:
      return "no stored page";
    case EngineEnding::kResting:
      return RestingText(account.rest);
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "stopped";
}

// Each call judges afresh, so the flag reflects the latest page while keptPage stays the first
// one. The page is kept even when the verdict is false. It is moved away only at the end, after
// both tests have read it.
void DecideMarkupChanged(EngineAccount& account, std::string page, std::string_view address,
                         std::string_view query, const std::vector<std::string_view>& otherUrls) {
  account.markupChanged = false;
  if (account.hits != 0 || account.blocked || page.empty()) return;
  LearnOptions options;
  options.base = std::string(address);
  options.query = std::string(query);
  bool changed = CountResultRecords(page, options) >= kMinLearnedRecords;
  if (!changed) {
    // Hits the other engines found, linked from this page.
    int seen = 0;
    for (std::string_view url : otherUrls) {
      if (url.size() < 12) continue;
      if (FindFoldedIn(page, 0, page.size(), url, nullptr) != std::string_view::npos && ++seen >= 2)
        break;
    }
    changed = seen >= 2;
  }
  account.markupChanged = changed;
  if (account.keptPage.empty()) {
    account.keptPage = std::move(page);
    account.keptPageAddress = std::string(address);
  }
}

// Hits and blocked are tested again because either may have changed since the flag was set, for
// example when a later page brought hits.
bool MarkupChanged(const EngineAccount& account) {
  return account.hits == 0 && account.markupChanged && !account.blocked;
}

void ApplyProxyPreferences(HttpRequest& http, const Preferences& preferences) {
  http.useProxy = preferences.useProxy != 0;
  http.proxyHost = preferences.proxyHost;
  // The conversion works modulo 65536: a stored -25536 becomes port 40000.
  http.proxyPort = static_cast<std::uint16_t>(preferences.proxyPort);
}

void ApplyEngineHeaders(HttpRequest& http, const SearchEngine& engine,
                        const Preferences& preferences) {
  http.userAgent = preferences.userAgent;
  http.headers = engine.headers;
}

std::uint32_t SearchTimeoutMs(const Preferences& preferences) {
  // The cast comes before the multiplication, so the product is unsigned: 30 seconds give 30000,
  // while 0 and negative values give 0.
  return preferences.timeoutSeconds > 0
             ? static_cast<std::uint32_t>(preferences.timeoutSeconds) * 1000u
             : 0u;
}

bool SearchGoesOn(const SearchRun& run) {
  return run.running && !run.limitReached;
}

void StopSearch(SearchRun& run) {
  SetNetStop(true);
  run.running = false;
}

// Only the ending is tested, not started, so an engine still in flight with no ending recorded
// would be relabelled too.
void EndEnginesNeverStarted(SearchRun& run) {
  const EngineEnding never = run.limitReached ? EngineEnding::kLimit : EngineEnding::kNotStarted;
  for (EngineAccount& account : run.accounts)
    if (account.ending == EngineEnding::kNotStarted) account.ending = never;
}

bool EngineRestsNow(SearchRun& run, const SearchEngine& engine) {
  if (run.rests == nullptr) return false;
  const std::int64_t now = std::time(nullptr);
  if (!IsResting(*run.rests, engine.name, now)) return false;
  for (const std::string& name : run.askAnyway)
    if (EqualsIgnoreCase(name, engine.name)) return false;
  if (EngineAccount* account = FindAccount(run, engine)) {
    account->ending = EngineEnding::kResting;
    // FindRest is dereferenced unchecked because IsResting has just confirmed a rest. The account
    // takes a copy, so its text survives later changes to the book.
    account->rest = *FindRest(*run.rests, engine.name);
  }
  return true;
}

// The order of the tests matters: a 429 on page three counts as a 429 although two pages were
// read, and a block page counts as a block even if it was received as a page. An engine with no
// page and neither sign, such as one that timed out or was resting, leaves the book unchanged.
void NoteRests(SearchRun& run) {
  if (run.rests == nullptr) return;
  const std::int64_t now = std::time(nullptr);
  for (const EngineAccount& account : run.accounts) {
    if (account.ending == EngineEnding::kStatus && account.status == 429) {
      RecordTooManyRequests(*run.rests, account.name, now);
    } else if (account.blocked && account.hits == 0) {
      RecordBlockPage(*run.rests, account.name, now);
    } else if (account.pages > 0) {
      RecordProperAnswer(*run.rests, account.name);
    }
  }
}

void NoteEngineRecords(SearchRun& run) {
  if (run.record == nullptr) return;
  const std::int64_t now = std::time(nullptr);
  for (const EngineAccount& account : run.accounts) {
    if (!account.started || account.ending == EngineEnding::kResting) continue;
    // Stop says nothing about the engine.
    if (account.pages == 0 && account.ending == EngineEnding::kStopped) continue;
    EngineSearchRecord record;
    record.engine = account.name;
    record.at = now;
    // An engine can have answered and still carry a failure, as when page one was read and page
    // two timed out.
    record.answered = account.pages > 0;
    // What the engine delivered, the hits another engine had brought first
    // included: an engine that only finds what others find works all the same.
    record.hits = account.hits + account.duplicates;
    record.firstPageMs = account.firstPageMs;
    if (account.blocked && account.hits == 0) {
      record.failure = "blocked";
    } else if (account.ending == EngineEnding::kStatus ||
               account.ending == EngineEnding::kNetFailure ||
               account.ending == EngineEnding::kAddressTooLong) {
      record.failure = EngineEndingText(account);
    }
    AddEngineSearch(*run.record, std::move(record));
  }
}

void ResetAccounts(SearchRun& run) {
  run.accounts.clear();
  run.refound.clear();
  run.limitReached = false;
  if (run.engines == nullptr) return;
  for (const auto& engine : *run.engines) {
    if (!engine->enabled) continue;
    EngineAccount account;
    account.engine = engine.get();
    account.name = engine->name;
    run.accounts.push_back(std::move(account));
  }
}

// Compares addresses, not names, so engines sharing a name stay apart. The pointer returned is
// good until run.accounts is rebuilt.
EngineAccount* FindAccount(SearchRun& run, const SearchEngine& engine) {
  for (EngineAccount& account : run.accounts)
    if (account.engine == &engine) return &account;
  return nullptr;
}

void RecordPageEnding(EngineAccount* account, const SearchRun& run, const SearchEngine& engine,
                      bool nextPage, bool goOn, NetFailure bodyFailure) {
  if (account == nullptr || nextPage) return;
  account->failure = NetFailure::kNone;
  // The limit is tested before Stop and failures, so an engine that had all its hits is not
  // reported as cut short. With a maximum of 50, 50 hits and goOn false give "limit"; 20 hits fall
  // through to the tests below.
  if (run.limitReached ||
      (!goOn && run.preferences != nullptr && account->hits >= run.preferences->maxHitsPerEngine)) {
    account->ending = EngineEnding::kLimit;
  } else if (!run.running || bodyFailure == NetFailure::kStopped) {
    account->ending = EngineEnding::kStopped;
  } else if (bodyFailure != NetFailure::kNone) {
    account->ending = EngineEnding::kNetFailure;
    account->failure = bodyFailure;
  } else if (engine.more.empty()) {
    account->ending = EngineEnding::kDone;
  } else {
    account->ending = EngineEnding::kNoNextPage;
  }
}

void RecordTransferEnding(EngineAccount* account, const SearchRun& run, int status,
                          NetFailure failure) {
  if (account == nullptr) return;
  account->failure = NetFailure::kNone;
  // Status 0 means no answer came. A 404 is reported as such even if the search was stopped
  // meanwhile, while a 200 whose transfer failed goes on to the failure tests.
  if (status != 0 && (status < 200 || status > 299)) {
    account->ending = EngineEnding::kStatus;
    account->status = status;
  } else if (failure == NetFailure::kCannotCreateSocket) {
    // Also when Stop ended the wait: the user needs to know why nothing came.
    account->ending = EngineEnding::kNetFailure;
    account->failure = failure;
  } else if (failure == NetFailure::kStopped || !run.running) {
    account->ending = run.limitReached ? EngineEnding::kLimit : EngineEnding::kStopped;
  } else {
    account->ending = EngineEnding::kNetFailure;
    account->failure = failure == NetFailure::kNone ? NetFailure::kConnectionFailed : failure;
  }
}

}  // namespace orvine
