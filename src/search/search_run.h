// The run context of one search, owned by its Search (search.h) and shared
// by the engine slots (scheduler.h), the capture and replay modes
// (capture_replay.h), the page reading (harvest.h) and the front ends that
// watch a search (search_history.h).
//
// Everything runs on the caller's thread; a Search (search.h) owns its run
// and the front end steps it, so its Stop command, timers and repainting
// run between two steps. Stop is StopSearch(run): `running` := false (and the
// network layer's stop flag, which the transfers in flight check). A limit
// that ends the search ends only the run (`limitReached`): the network is
// left as it is, and the engines in flight drop their transfers at their
// next step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/result_list.h"
#include "net/http_client.h"
#include "net/net_progress.h"
#include "store/engine_record.h"
#include "store/engine_rest.h"
#include "store/preferences.h"

namespace orvine {

class SearchObserver;

// How one engine's part of a search ended.
enum class EngineEnding : int {
  kNotStarted = 0,  // its turn never came (stopped or limit reached before)
  kDone,            // its page was read to the end and it has no next-page template
  kNoNextPage,      // its last page offered no next page, or it could not be composed
  kLimit,           // the hits-per-engine or the total limit was reached
  kStatus,          // the server answered a status other than 2xx (see `status`)
  kNetFailure,      // the transfer failed (see `failure`)
  kStopped,         // Stop
  kAddressTooLong,  // a request address did not fit its buffer; nothing was sent
  kNoStoredPage,    // replay: no stored page for it (or its file stem is not usable)
  kResting,         // not asked: it rests after a block (see `rest`)
};

// What one engine has done so far in the current search. Kept by whoever
// runs the engine (its slot, the capture or replay of it, an unfiltered
// reading) and handed to the reading of its pages, never in the engine
// itself: the catalogue stays const during a search.
struct EngineTally {
  // Hits accepted into the result list; also the position number that the
  // engine's next accepted hit gets.
  int hitCount = 0;
  // Hits the engine has offered so far, accepted or not: the place it
  // ranked the last one at (what relevance counts by).
  int ranked = 0;
};

// One engine's account of a run: what the front ends show when an engine
// delivered nothing. Kept beside the result list, never in it.
struct EngineAccount {
  const SearchEngine* engine = nullptr;
  std::string name;
  int pages = 0;  // result pages received with a 2xx status (replay: stored pages read)
  int hits = 0;   // hits accepted into the result list so far
  EngineEnding ending = EngineEnding::kNotStarted;
  int status = 0;                          // with kStatus
  NetFailure failure = NetFailure::kNone;  // with kNetFailure
  // Its last page gave no hit and looks like a block or CAPTCHA page.
  bool blocked = false;
  // It found nothing on a page that is no block page but holds result
  // records all the same (DecideMarkupChanged): its definition no longer
  // fits the engine's markup.
  bool markupChanged = false;
  // The first page of an engine that found nothing, as the search read it
  // (UTF-8, line breaks next to tags removed), and its address: what a
  // repair of its definition learns from.
  std::string keptPage;
  std::string keptPageAddress;
  // Its turn has come and it has not ended yet.
  bool inFlight = false;
  // Its turn came at all: an engine never asked, because the total limit
  // was reached first, ends with kLimit too.
  bool started = false;
  // Its request has gone out and the server's answer is awaited.
  bool awaitingAnswer = false;
  // Hits it offered that the list held already (dropped as duplicates),
  // and every hit it offered.
  int duplicates = 0;
  int offered = 0;
  // With kResting: the rest that kept it from being asked.
  EngineRest rest;
  // When its turn came (tick count), and how long its first result page's
  // answer took from then; -1 while none came.
  std::uint32_t startedAt = 0;
  int firstPageMs = -1;
};

// The ending "markup changed?": the engine found nothing at all, on a page
// (text as the search read it, from address) that is no block page, and
// the page holds at least kMinLearnedRecords result records by the
// definition learner's reading, or at least two of the addresses other
// engines of the search returned (otherUrls). Sets account.markupChanged,
// and keeps the page for a repair when it is the engine's first.
void DecideMarkupChanged(EngineAccount& account, std::string page, std::string_view address,
                         std::string_view query, const std::vector<std::string_view>& otherUrls);
// An engine without hits whose definition seems not to fit its markup.
bool MarkupChanged(const EngineAccount& account);

// "done", "no next page", "limit", "status 404", "cannot resolve",
// "cannot connect", "timed out", "stopped", "not started", "address too
// long", "no stored page", "resting until 14:05 (blocked)" (other
// failures: the network layer's phrase).
std::string EngineEndingText(const EngineAccount& account);

struct SearchRun {
  // True until StopSearch clears it. The search goes on while it is set
  // and no limit has ended it (SearchGoesOn).
  bool running = false;
  // Every accepted hit, right after it was appended to the result list:
  // the stored entry and its index there.
  std::function<void(const ResultEntry& entry, int index)> onHit;
  // A stored entry that another engine found too (CreditDuplicate): its
  // engines, relevance or address changed. May be empty.
  std::function<void(const ResultEntry& entry, int index)> onCredit;
  // Network status reports of the engines' transfers; may be empty.
  std::function<void(NetProgress& progress)> onProgress;

  // What the run works on; the Search fills these when it is made. The
  // engines' enabled flags choose who takes part; the run changes nothing
  // in the catalogue (what it keeps per engine is in the engine's
  // EngineTally and account). preferences is the search's own snapshot of
  // the settings it reads (limits, time-out, proxy, User-Agent, engines at
  // once): what the user changes during a search applies to the next one.
  SearchProject* project = nullptr;
  const EngineList* engines = nullptr;
  const Preferences* preferences = nullptr;
  // Set to true whenever a hit is added (the front end's "modified" mark).
  bool* projectModified = nullptr;

  // The engines' rests, or none: a resting engine is not asked unless it is
  // named in askAnyway, and when the run ends the book holds what the
  // engines' answers said (NoteRests). Reading and saving the book is the
  // front end's.
  RestBook* rests = nullptr;
  std::vector<std::string> askAnyway;
  // The engines' record of their last searches, or none: every engine that
  // was asked adds this search when the run ends (NoteEngineRecords).
  EngineRecordBook* record = nullptr;

  // Filled by the run: one account per enabled engine, in catalogue order.
  std::vector<EngineAccount> accounts;
  // The total limit (or the 16000-entry ceiling) ended the search
  // (EndSearchAtLimit, harvest.h).
  bool limitReached = false;
  // The search's own duplicate indexes (keys copied from the entries).
  DuplicateIndexes duplicates;
  // Told of hits, engines and pages as they happen; may be null.
  SearchObserver* observer = nullptr;
  // Every duplicate an engine offered: the address key of the stored entry
  // it repeats, the engine and its rank. A search merged into a project
  // finds entries kept from before again; the history keeps them as this
  // search's hits. Keyed by address, not index: entries are deleted and
  // sorted while a search runs.
  struct Refound {
    std::string key;
    std::string engine;
    int rank = 0;
  };
  std::vector<Refound> refound;
};

// Whether the search may go on: not stopped, and not ended by a limit.
bool SearchGoesOn(const SearchRun& run);

// The Stop command: the network's stop flag and running := false. The run
// notices both at its next check; transfers fail at their next step.
void StopSearch(SearchRun& run);

// Fixed limits of a run.
inline constexpr int kPageBufferCapacity = 10000;  // bytes of one page piece
inline constexpr int kPageBufferSpare = 10;
// The address of the page received, copied back into the request, keeps at
// most this many characters (the next page resolves against it).
inline constexpr int kReceivedAddressLength = 1021;
// address, "?" and parameters of a GET.
inline constexpr int kGetAddressCapacity = 2048;

// --- used by the run's parts -------------------------------------------------

// The proxy settings of the preferences, read for every page request. The
// port field is 16 bits wide and read as unsigned, so ports above 32767 work.
void ApplyProxyPreferences(HttpRequest& http, const Preferences& preferences);
// What a request to the engine says of itself: the user's User-Agent from
// the preferences (empty: the program's default), and the engine's own
// HEADER lines, which may replace it.
void ApplyEngineHeaders(HttpRequest& http, const SearchEngine& engine,
                        const Preferences& preferences);
// The network time-out of a search: the preference in seconds (a negative
// value counts as 0).
std::uint32_t SearchTimeoutMs(const Preferences& preferences);

// accounts := one fresh account per enabled engine; limitReached := false.
void ResetAccounts(SearchRun& run);
// The account of engine, or nullptr when it has none.
EngineAccount* FindAccount(SearchRun& run, const SearchEngine& engine);
// At the end of a run: the engines whose turn never came end with "limit"
// when the total limit ended the search, else "not started".
void EndEnginesNeverStarted(SearchRun& run);

// Whether the engine rests now (and is not to be asked anyway): its account
// then ends with kResting, and the engine is not started.
[[nodiscard]] bool EngineRestsNow(SearchRun& run, const SearchEngine& engine);
// At the end of a run: each engine that was asked leaves its mark in the
// run's rests: a 429 or a block page starts a rest, a page read properly
// ends one.
void NoteRests(SearchRun& run);
// At the end of a run: each engine that was asked adds this search to the
// run's record; an engine Stop kept from any answer adds nothing.
void NoteEngineRecords(SearchRun& run);

// Records in account (when there is one) why an engine had no further page
// after a page that was read: nextPage and goOn as the page's harvest left
// them, bodyFailure why its body ended early (kNone: read to its end); the
// account's hits tell whether the engine stands at its own limit.
void RecordPageEnding(EngineAccount* account, const SearchRun& run, const SearchEngine& engine,
                      bool nextPage, bool goOn, NetFailure bodyFailure);
// The same for a transfer that gave no page: status N when the server
// answered one that is not 2xx (status), else the failure.
void RecordTransferEnding(EngineAccount* account, const SearchRun& run, int status,
                          NetFailure failure);

}  // namespace orvine
