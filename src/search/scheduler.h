// The engine slot of the search (search.h): every enabled engine of the
// catalogue, in catalogue order, page after page, at most kEnginesInFlight
// engines at a time, all on the caller's thread. Each engine runs in an
// EngineSlot: its request is composed, its page fetched with the stepped
// HTTP transfer (net/http_client.h) and scanned piece by piece while it
// arrives (PageScan, harvest.h); when the page yields the engine's page
// variables the next page is requested.
//
// The same slot runs the two other ways of searching (capture_replay.h):
// a capturing slot first stores the engine's home page and copies every
// result page into its file as the scan reads it; a replaying slot reads
// the stored first page from its file instead of a transfer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "core/engine.h"
#include "core/query.h"
#include "net/http_client.h"
#include "net/net_progress.h"
#include "search/harvest.h"
#include "search/search_run.h"
#include "store/record_stream.h"

namespace orvine {

inline constexpr int kEngineSlotCount = 10;
inline constexpr int kEnginesInFlight = 3;  // without preferences
// Engines asked at the same time: the preferences' Max Concurrent
// Connections, 1 to kEngineSlotCount.
int EnginesInFlight(const Preferences* preferences);

// The scanning of one page as it arrives.
struct PageScan {
  enum State : int { kReceiving = 0, kExtracting = 1, kFinishing = 2, kDone = 3 };

  int state = kDone;
  bool goOn = true;       // cleared when the harvest says stop
  int pieceLength = 0;    // length of the newly received piece
  bool nextPage = false;  // a next-page request has been composed (the reader's)
  int received = 0;       // bytes received into the free space so far
  // The transfer's connection, open at the first body byte.
  NetConnection* connection = nullptr;
  SearchRun* run = nullptr;
  NetProgress progress;
  std::uint32_t lastActivity = 0;
  // Why the body ended early (kNone when it was read to its end).
  NetFailure bodyFailure = NetFailure::kNone;
  // The body came to its end (announced length or the server's close), not
  // cut by a failure, a Stop or the harvest.
  bool bodyEnded = false;
  // When set (capture), every piece is written here as received, before
  // the reader cleans it.
  std::FILE* copy = nullptr;
  // The reading of the page (harvest.h): its buffer, the bytes carried from
  // piece to piece, the next-page marks.
  PageReader reader;
};

// The state of one engine in flight.
struct EngineSlot {
  enum State : int {
    kStartPage = 0,
    kRequest = 1,
    kPage = 2,
    kRefusedBody = 3,  // reading the start of a 403's body: is it a block page?
    kPageDone = 4,
    kClose = 5,
    kRelease = 6,
    kFinished = 7,
    kHomeRequest = 8,  // capture: the engine's home page is asked for
    kHomeBody = 9,     // capture: its body goes into its file
    kReplayPage = 10,  // replay: the stored first page is read
  };
  // How the slot gets its pages (the search's SearchMode).
  enum Kind : int { kFetch = 0, kCapture = 1, kReplay = 2 };
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  int state = kFinished;
  Kind kind = kFetch;
  PageScan scan;
  HttpTransfer transfer;
  const SearchEngine* engine = nullptr;
  SearchRun* run = nullptr;
  EngineTally tally;  // what the engine has done in this search
  EngineRequest request;
  HttpRequest http;
  std::string getAddress;        // address "?" parameters, within kGetAddressCapacity
  std::unique_ptr<char[]> page;  // kPageBufferCapacity + kPageBufferSpare bytes
  int pageCapacity = kPageBufferCapacity;
  bool morePages = false;
  int status = 0;  // HTTP status of the current page
  EngineAccount* account = nullptr;
  std::vector<std::string> requested;  // requests sent for this engine, see NoteRequestedPage
  // With kRefusedBody: the body read so far (at most kRefusedBodyLimit
  // bytes) and when the last bytes came.
  std::string refusedBody;
  int refusedRead = 0;
  std::uint32_t refusedActivity = 0;
  // Capture: the file the page on its way is stored in (the home page's,
  // then each result page's), the bytes and the tick of the last bytes of
  // the home page, and the number of the next result page's file.
  std::unique_ptr<std::FILE, FileCloser> pageFile;
  int homeRead = 0;
  std::uint32_t homeActivity = 0;
  int pageNumber = 1;
  // Capture: the result page's file while its body is on its way (empty
  // otherwise). A slot that goes with the page unfinished (the search
  // destroyed mid-page) removes it: it is cut.
  std::string pagePath;
  // Replay: the stored page, and whether the harvest said stop on it.
  std::unique_ptr<RecordStream> stored;
  bool harvestStopped = false;

  EngineSlot() = default;
  EngineSlot(const EngineSlot&) = delete;
  EngineSlot& operator=(const EngineSlot&) = delete;
  ~EngineSlot();
};

// How much of a 403's body is read to tell a block page: the phrases such
// pages use stand near their top.
inline constexpr int kRefusedBodyLimit = 64 * 1024;

// The slot takes the engine: a fresh tally, buffers allocated, the first
// request composed from the project's query and query mode. A capturing
// slot then asks for the home page, a replaying one opens the stored page.
void StartEngineSlot(EngineSlot& slot, const SearchEngine& engine, SearchRun& run,
                     EngineSlot::Kind kind = EngineSlot::kFetch);
// One step: kDone finished (buffers released), kNotYet busy.
[[nodiscard]] Status StepEngineSlot(EngineSlot& slot);
// The slot's next result page: its request sent on its way (kRequest), or
// the engine ends when the address does not fit or the same page was asked
// for before (kRelease).
void StartSlotPage(EngineSlot& slot);
// Milliseconds until the slot's next time-out (silence or the whole
// transfer's deadline) is due; -1 when it waits on none.
int SlotTimeLeft(const EngineSlot& slot);

// contentType: the answer's Content-Type value, which names the page's
// encoding when it has a charset.
void StartPageScan(PageScan& scan, NetConnection& connection, char* buffer, int capacity,
                   const SearchEngine& engine, EngineTally& tally, EngineRequest& request,
                   SearchRun& run, std::string_view contentType = {});
// One step: kDone done (nextPage tells whether a further page was
// composed), kNotYet busy.
[[nodiscard]] Status StepPageScan(PageScan& scan);

// The address a page request asks for: the request's address for POST,
// address "?" parameters for GET. false when it does not fit (GET address
// buffer, or the request's current address once "http://" is in front):
// such a request is not sent.
bool PageRequestAddress(const EngineRequest& request, std::string& address);

// The HTTP request of a page, from scratch: the proxy of the preferences, the
// engine's home page as referer, and for POST the request's address with its
// parameters as the body, for GET `address` (PageRequestAddress).
void PreparePageRequest(HttpRequest& http, const EngineRequest& request, const std::string& address,
                        const SearchEngine& engine, const Preferences& preferences);

// Records that this request is about to be sent for an engine; false when the
// same request (method, address and parameters) was sent before in this run.
// An engine whose "next" link leads back to a page it already fetched (a
// "previous" form found first, say) would otherwise page in a circle until a
// limit or Stop, since duplicate removal keeps its hit count from growing.
bool NoteRequestedPage(std::vector<std::string>& requested, const EngineRequest& request);

}  // namespace orvine
