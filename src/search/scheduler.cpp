#include "search/scheduler.h"

#include <algorithm>
#include <span>

#include "base/text.h"
#include "base/tick_clock.h"
#include "core/block_page.h"
#include "core/extract.h"
#include "net/name_lookup.h"
#include "net/net_wait.h"
#include "net/socket_layer.h"
#include "net/url.h"
#include "search/capture_replay.h"
#include "search/harvest.h"
#include "search/search.h"

namespace orvine {

// --- the page scan ---------------------------------------------------------------

void StartPageScan(PageScan& scan, NetConnection& connection, char* buffer, int capacity,
                   const SearchEngine& engine, EngineTally& tally, EngineRequest& request,
                   SearchRun& run, std::string_view contentType) {
  scan.connection = &connection;
  scan.run = &run;
  scan.reader.Start(buffer, capacity, engine, tally, request, run, contentType);
  scan.nextPage = false;
  scan.pieceLength = 0;
  scan.received = 0;
  scan.lastActivity = TickCount();
  scan.state = PageScan::kReceiving;
  scan.goOn = true;
  scan.bodyFailure = NetFailure::kNone;
  scan.bodyEnded = false;
}

Status StepPageScan(PageScan& scan) {
  const int before = scan.state;
  switch (scan.state) {
    case PageScan::kReceiving: {
      if (!scan.goOn || !SearchGoesOn(*scan.run)) {
        // The reading ended here by its own rule (a limit, the page's end
        // mark): what came is all the search reads of the page, and a
        // stored copy replays the same. A Stop cuts the page off.
        if (scan.run->running) scan.bodyEnded = true;
        scan.state = PageScan::kFinishing;
        break;
      }
      Status r = ReceiveBodyStep(*scan.connection, scan.reader.Space(), scan.received,
                                 &scan.progress, scan.lastActivity);
      // Whatever arrived is handed on at once: the reader waits by itself
      // until its text fills a pass, and its piece is larger than that.
      // A close before the announced length is a page cut off, not its end.
      if (r == kDone || r == kClosed)
        scan.bodyEnded = scan.progress.length < 0 || scan.progress.received >= scan.progress.length;
      if (r == kDone || r == kClosed || (r == kNotYet && scan.received > 0)) {
        if (scan.received > 0) {
          scan.pieceLength = scan.received;
          scan.state = PageScan::kExtracting;
        } else {
          scan.state = PageScan::kFinishing;
        }
        if (scan.received > 0) ReportProgress(&scan.progress, kNetReceiving);
      } else if (r == kFailed) {
        scan.bodyFailure = scan.connection->failure;
        scan.bodyEnded = false;
        scan.state = PageScan::kFinishing;
      }
      break;
    }
    case PageScan::kExtracting: {
      // The stored page keeps the bytes as they came, before any cleaning.
      if (scan.copy != nullptr)
        std::fwrite(scan.reader.Space().data(), 1, static_cast<std::size_t>(scan.pieceLength),
                    scan.copy);
      scan.goOn = scan.reader.AddPiece(scan.pieceLength);
      scan.nextPage = scan.reader.nextPage();
      scan.received = 0;
      scan.lastActivity = TickCount();
      scan.state = PageScan::kReceiving;
      NoteNetProgress();
      break;
    }
    case PageScan::kFinishing: {
      scan.goOn = scan.reader.Finish();
      scan.nextPage = scan.reader.nextPage();
      scan.state = PageScan::kDone;
      NoteNetProgress();
      return kDone;
    }
    case PageScan::kDone:
    default:
      return kDone;
  }
  // A change of state is progress of its own (a body that ended at its
  // announced length shows nothing new on the socket): no pause for it.
  if (scan.state != before) NoteNetProgress();
  return kNotYet;
}

// --- the engine slot ----------------------------------------------------------------

bool PageRequestAddress(const EngineRequest& request, std::string& address) {
  // For GET the '?' is added even when the parameters are empty. The first length test concerns
  // GET alone, as POST parameters travel in the body.
  if (request.isPost) {
    address = request.address;
  } else {
    address = request.address;
    address += '?';
    address += request.parameters;
    if (address.size() > static_cast<std::size_t>(kGetAddressCapacity - 1)) return false;
  }
  return EnsureHttpScheme(address).size() <=
         static_cast<std::size_t>(HttpRequest::kCurrentUrlCapacity - 1);
}

void PreparePageRequest(HttpRequest& http, const EngineRequest& request, const std::string& address,
                        const SearchEngine& engine, const Preferences& preferences) {
  http = HttpRequest{};
  ApplyProxyPreferences(http, preferences);
  ApplyEngineHeaders(http, engine, preferences);
  http.referer = engine.url;
  if (request.isPost) {
    http.method = HttpRequest::kPost;
    http.url = request.address;
    http.body = request.parameters;
    http.bodyLength = static_cast<int>(request.parameters.size());
  } else {
    http.method = HttpRequest::kGet;
    http.url = address;
  }
}

bool NoteRequestedPage(std::vector<std::string>& requested, const EngineRequest& request) {
  // The method letter keeps a GET and a POST to one address apart, and the line feed marks where
  // the address ends, so "ab" with "c" differs from "a" with "bc".
  std::string key(request.isPost ? "P " : "G ");
  key += request.address;
  key += '\n';
  key += request.parameters;
  for (const std::string& seen : requested)
    if (seen == key) return false;
  requested.push_back(std::move(key));
  return true;
}

namespace {

void Ending(EngineSlot& slot, EngineEnding ending) {
  // The account is null when FindAccount knows no account for the engine; the slot then runs
  // without recording anything.
  if (slot.account != nullptr) slot.account->ending = ending;
}

}  // namespace

void StartSlotPage(EngineSlot& slot) {
  const Preferences& preferences = *slot.run->preferences;
  std::string address;
  if (!PageRequestAddress(slot.request, address)) {
    // Cut, it would ask for some other page; the engine ends here instead.
    slot.morePages = false;
    Ending(slot, EngineEnding::kAddressTooLong);
    slot.state = EngineSlot::kRelease;
    return;
  }
  if (!NoteRequestedPage(slot.requested, slot.request)) {
    slot.morePages = false;
    Ending(slot, EngineEnding::kNoNextPage);
    slot.state = EngineSlot::kRelease;
    return;
  }
  HttpRequest& http = slot.http;
  PreparePageRequest(http, slot.request, address, *slot.engine, preferences);
  // An engine that turns automated queries away often answers 403 with a
  // CAPTCHA page: its body tells it from any other refusal, whether the
  // search captures its pages or not.
  slot.transfer.keepBodyOfStatus = 403;
  if (!slot.request.isPost) slot.getAddress = std::move(address);
  slot.scan.progress = NetProgress{};
  slot.scan.progress.callback = slot.run->onProgress;
  StartHttpRequest(slot.transfer, http,
                   std::span<char>(slot.page.get(), static_cast<std::size_t>(slot.pageCapacity)),
                   &slot.scan.progress);
  slot.state = EngineSlot::kRequest;
}

void StartEngineSlot(EngineSlot& slot, const SearchEngine& engine, SearchRun& run,
                     EngineSlot::Kind kind) {
  slot.kind = kind;
  slot.engine = &engine;
  slot.run = &run;
  slot.account = FindAccount(run, engine);
  slot.scan.progress = NetProgress{};
  slot.scan.progress.callback = run.onProgress;
  slot.tally = EngineTally{};
  slot.request = EngineRequest{};
  slot.getAddress.clear();
  slot.getAddress.reserve(kGetAddressCapacity);
  slot.page = std::make_unique<char[]>(kPageBufferCapacity + kPageBufferSpare);
  slot.pageCapacity = kPageBufferCapacity;
  ComposeRequest(slot.request, run.project->query, run.project->queryMode, engine);
  slot.morePages = true;
  slot.status = 0;
  slot.requested.clear();
  slot.pageFile.reset();
  slot.pagePath.clear();
  slot.pageNumber = 1;
  slot.stored.reset();
  slot.harvestStopped = false;
  slot.state = EngineSlot::kStartPage;
  if (slot.account != nullptr) {
    slot.account->ending = EngineEnding::kStopped;
    slot.account->inFlight = true;
    slot.account->started = true;
    slot.account->startedAt = TickCount();
  }
  if (kind == EngineSlot::kCapture) StartCaptureHome(slot);
  if (kind == EngineSlot::kReplay) StartReplay(slot);
}

Status StepEngineSlot(EngineSlot& slot) {
  const int before = slot.state;
  switch (slot.state) {
    case EngineSlot::kStartPage:
      if (slot.kind == EngineSlot::kCapture) {
        // A capture stores every page the engine yields while the search
        // goes on; the ending is the last page's.
        if (!SearchGoesOn(*slot.run) || !slot.morePages)
          slot.state = EngineSlot::kRelease;
        else
          StartSlotPage(slot);
        break;
      }
      // A limit reached on the last page asks for no further one.
      if (slot.morePages &&
          (TotalLimitReached(*slot.run) || EngineLimitReached(*slot.run, slot.tally))) {
        slot.morePages = false;
        if (TotalLimitReached(*slot.run)) EndSearchAtLimit(*slot.run);
        Ending(slot, EngineEnding::kLimit);
      }
      if (!SearchGoesOn(*slot.run) || !slot.morePages || IsNetStopped()) {
        if (slot.morePages)
          Ending(slot, slot.run->limitReached ? EngineEnding::kLimit : EngineEnding::kStopped);
        slot.state = EngineSlot::kRelease;
      } else {
        StartSlotPage(slot);
      }
      break;
    case EngineSlot::kRequest: {
      if (slot.run->limitReached) {
        // The limit ended the search while this page was on its way: nobody
        // will see what it brings. The network goes on for everyone else.
        CancelLookup(slot.transfer.connection.lookup);
        slot.morePages = false;
        Ending(slot, EngineEnding::kLimit);
        slot.state = EngineSlot::kClose;
        break;
      }
      Status r = StepHttpRequest(slot.transfer);
      // Sent and not yet answered: the panel says so rather than
      // "connecting".
      if (slot.account != nullptr)
        slot.account->awaitingAnswer =
            r == kNotYet && (slot.scan.progress.status == kNetWaitingReply ||
                             slot.scan.progress.status == kNetReceivedReply);
      if (r == kDone) {
        slot.morePages = false;
        slot.status = HttpStatusCode(std::string_view(slot.page.get()));
        if (slot.status >= 200 && slot.status <= 299) {
          std::string contentType;
          FindHeaderValue(contentType, kHeaderValueCapacity, "Content-Type",
                          std::string_view(slot.page.get()));
          if (slot.kind == EngineSlot::kCapture && !OpenCapturedPage(slot, contentType)) {
            slot.state = EngineSlot::kClose;
            break;
          }
          CopyBounded(slot.request.address, slot.http.currentUrl, kReceivedAddressLength + 1);
          if (slot.account != nullptr && ++slot.account->pages == 1 &&
              slot.kind == EngineSlot::kFetch)
            slot.account->firstPageMs = static_cast<int>(TickCount() - slot.account->startedAt);
          StartPageScan(slot.scan, slot.transfer.connection, slot.page.get(), slot.pageCapacity,
                        *slot.engine, slot.tally, slot.request, *slot.run, contentType);
          slot.scan.copy = slot.pageFile.get();
          slot.state = EngineSlot::kPage;
        } else {
          RecordTransferEnding(slot.account, *slot.run, slot.status, NetFailure::kNone);
          slot.state = EngineSlot::kClose;
        }
      } else if (r == kFailed) {
        slot.morePages = false;
        // The header of a refused answer stays in the page buffer.
        const NetFailure failure = slot.transfer.failure;
        slot.status = failure == NetFailure::kBadStatus
                          ? HttpStatusCode(std::string_view(slot.page.get()))
                          : 0;
        RecordTransferEnding(slot.account, *slot.run, slot.status, failure);
        if (failure == NetFailure::kBadStatus && slot.status == slot.transfer.keepBodyOfStatus &&
            slot.transfer.connection.socket.IsOpen()) {
          slot.refusedBody.assign(kRefusedBodyLimit, '\0');
          slot.refusedRead = 0;
          slot.refusedActivity = TickCount();
          slot.state = EngineSlot::kRefusedBody;
        } else {
          slot.state = EngineSlot::kPageDone;
        }
      }
      break;
    }
    case EngineSlot::kRefusedBody: {
      Status r = kNotYet;
      if (!SearchGoesOn(*slot.run) || slot.run->limitReached || IsNetStopped())
        r = kFailed;
      else
        r = ReceiveBodyStep(slot.transfer.connection, slot.refusedBody, slot.refusedRead,
                            &slot.scan.progress, slot.refusedActivity);
      // The first bytes of the body, its end, or a time-out: what came is
      // all there is to judge.
      if (r != kNotYet) {
        if (slot.account != nullptr && slot.refusedRead > 0) {
          const std::string_view query = slot.run->project != nullptr
                                             ? std::string_view(slot.run->project->query)
                                             : std::string_view();
          slot.account->blocked = LooksLikeBlockPage(
              std::string_view(slot.refusedBody.data(), static_cast<std::size_t>(slot.refusedRead)),
              query);
        }
        slot.refusedBody = std::string();
        slot.state = EngineSlot::kClose;
      }
      break;
    }
    case EngineSlot::kPage:
      if (StepPageScan(slot.scan) == kDone) {
        if (slot.kind == EngineSlot::kCapture) CloseCapturedPage(slot, slot.scan.bodyEnded);
        slot.morePages = slot.scan.nextPage;
        RecordPageEnding(slot.account, *slot.run, *slot.engine, slot.scan.nextPage, slot.scan.goOn,
                         slot.scan.bodyFailure);
        slot.state = EngineSlot::kClose;
        TellPageRead(slot.run->observer, slot.account);
      }
      break;
    case EngineSlot::kPageDone:
      slot.http.currentUrl.clear();
      slot.state = EngineSlot::kStartPage;
      break;
    case EngineSlot::kClose:
      CloseSocket(slot.transfer.connection.socket);
      slot.state = EngineSlot::kPageDone;
      break;
    case EngineSlot::kHomeRequest:
    case EngineSlot::kHomeBody:
      StepCaptureHome(slot);
      break;
    case EngineSlot::kReplayPage:
      StepReplay(slot);
      // Reading a stored page is work of its own: no wait between pieces.
      NoteNetProgress();
      break;
    case EngineSlot::kRelease:
      slot.pageFile.reset();
      slot.stored.reset();
      slot.page.reset();
      slot.getAddress = std::string();
      slot.request = EngineRequest{};
      if (slot.account != nullptr) {
        slot.account->hits = slot.tally.hitCount;
        slot.account->inFlight = false;
        TellEngineStateChanged(slot.run->observer, slot.account);
      }
      slot.state = EngineSlot::kFinished;
      break;
    case EngineSlot::kFinished:
    default:
      return kDone;
  }
  // A change of state is progress of its own: the loop must not pause for it.
  if (slot.state != before) NoteNetProgress();
  return kNotYet;
}

int EnginesInFlight(const Preferences* preferences) {
  if (preferences == nullptr) return kEnginesInFlight;
  return std::clamp(static_cast<int>(preferences->maxConnections), 1, kEngineSlotCount);
}

int SlotTimeLeft(const EngineSlot& slot) {
  const NetConnection& connection = slot.transfer.connection;
  int left = -1;
  if (slot.state == EngineSlot::kRequest || slot.state == EngineSlot::kHomeRequest) {
    left = TimeOutLeft(connection, slot.transfer.exchangeState == HttpTransfer::kConnecting
                                       ? connection.connectStarted
                                       : slot.transfer.lastActivity);
  } else if (slot.state == EngineSlot::kPage) {
    left = TimeOutLeft(connection, slot.scan.lastActivity);
  } else if (slot.state == EngineSlot::kRefusedBody) {
    left = TimeOutLeft(connection, slot.refusedActivity);
  } else if (slot.state == EngineSlot::kHomeBody) {
    left = TimeOutLeft(connection, slot.homeActivity);
  } else {
    return -1;  // work of its own, no wait
  }
  const int deadline = TransferDeadlineLeft(connection, slot.scan.progress.transferStarted);
  if (deadline >= 0 && (left < 0 || deadline < left)) left = deadline;
  return left;
}

}  // namespace orvine
