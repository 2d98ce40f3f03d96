#include "search/capture_replay.h"

#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>

#include "base/file_write.h"
#include "base/program_files.h"
#include "base/tick_clock.h"
#include "net/http_client.h"
#include "net/socket_layer.h"
#include "search/harvest.h"
#include "search/search.h"
#include "search/stored_pages.h"
#include "store/record_stream.h"

namespace orvine {

namespace {

void Ending(EngineSlot& slot, EngineEnding ending) {
  if (slot.account != nullptr) slot.account->ending = ending;
}

// The home page is stored (or not): the result pages follow, unless the
// engine has no search address, which makes it done.
void AfterHome(EngineSlot& slot) {
  slot.pageFile.reset();
  if (slot.engine->action.empty()) {
    Ending(slot, EngineEnding::kDone);
    slot.state = EngineSlot::kRelease;
  } else {
    slot.state = EngineSlot::kStartPage;
  }
}

}  // namespace

// --- capture ------------------------------------------------------------------------

void StartCaptureHome(EngineSlot& slot) {
  std::string directory;
  if (StoredPageDirectory(directory, kStoredDirectoryCaptureCapacity) == kDone)
    EnsureDirectory(directory);  // an existing directory is fine; failures show later
  std::string path;
  if (StoredPagePath(path, *slot.engine, 0) != kDone) {
    AfterHome(slot);
    return;
  }
  const SearchEngine& engine = *slot.engine;
  const Preferences& preferences = *slot.run->preferences;
  HttpRequest& home = slot.http;
  home = HttpRequest{};
  home.url = engine.url;
  home.method = HttpRequest::kGet;
  home.referer = engine.url;
  home.file = path;
  ApplyProxyPreferences(home, preferences);
  ApplyEngineHeaders(home, engine, preferences);
  slot.transfer.keepBodyOfStatus = 0;
  StartHttpRequest(slot.transfer, home,
                   std::span<char>(slot.page.get(), static_cast<std::size_t>(slot.pageCapacity)),
                   &slot.scan.progress);
  slot.state = EngineSlot::kHomeRequest;
}

void StepCaptureHome(EngineSlot& slot) {
  NetConnection& connection = slot.transfer.connection;
  if (slot.state == EngineSlot::kHomeRequest) {
    const Status r = StepHttpRequest(slot.transfer);
    if (r == kNotYet) return;
    if (r == kDone) {
      const int status = HttpStatusCode(std::string_view(slot.page.get()));
      if (status >= 200 && status <= 299) {
        // Opened without following a link at its name, as every stored page.
        if (std::FILE* file = OpenFileForWritingNoFollow(slot.http.file)) {
          slot.pageFile.reset(file);
          slot.homeRead = 0;
          slot.homeActivity = TickCount();
          ReportProgress(&slot.scan.progress, kNetReceiving);
          slot.state = EngineSlot::kHomeBody;
          return;
        }
      }
      CloseSocket(connection.socket);
    }
    AfterHome(slot);
    return;
  }
  // The body, as it comes, into the page file.
  const std::span<char> buffer(slot.page.get(), static_cast<std::size_t>(slot.pageCapacity));
  const Status r =
      ReceiveBodyStep(connection, buffer, slot.homeRead, &slot.scan.progress, slot.homeActivity);
  if (slot.homeRead > 0) {
    std::fwrite(buffer.data(), 1, static_cast<std::size_t>(slot.homeRead), slot.pageFile.get());
    slot.homeRead = 0;
  }
  if (r == kNotYet) return;
  CloseSocket(connection.socket);
  AfterHome(slot);
}

bool OpenCapturedPage(EngineSlot& slot, std::string_view contentType) {
  std::string path;
  std::FILE* file = nullptr;
  errno = 0;
  if (StoredPagePath(path, *slot.engine, slot.pageNumber) == kDone)
    file = OpenFileForWritingNoFollow(path);
  if (file == nullptr) {
    if (slot.account != nullptr) {
      slot.account->ending = EngineEnding::kNetFailure;
      slot.account->failure = FileFailureOf(errno);
    }
    return false;
  }
  slot.pageFile.reset(file);
  slot.pagePath = path;
  // The page file keeps the body as received; the charset the header named
  // goes beside it, or the replay would read it in another encoding than
  // this reading. A companion that cannot be written leaves the replay to
  // detection, as for a page saved by hand.
  WriteStoredCharset(path, contentType);
  return true;
}

namespace {

void RemoveCapturedPage(const std::string& path) {
  // unlink() removes a name, never what a link planted there points at.
  ::unlink(path.c_str());
  ::unlink((path + kStoredCharsetExtension).c_str());
}

}  // namespace

void CloseCapturedPage(EngineSlot& slot, bool complete) {
  slot.pageFile.reset();
  if (!complete && !slot.pagePath.empty()) RemoveCapturedPage(slot.pagePath);
  slot.pagePath.clear();
  ++slot.pageNumber;
}

EngineSlot::~EngineSlot() {
  pageFile.reset();
  if (!pagePath.empty()) RemoveCapturedPage(pagePath);
}

// --- replay --------------------------------------------------------------------------

void StartReplay(EngineSlot& slot) {
  if (slot.request.address.size() > static_cast<std::size_t>(kReplayAddressCapacity - 1)) {
    // Cut, it would resolve the page's links against some other address.
    Ending(slot, EngineEnding::kAddressTooLong);
    slot.state = EngineSlot::kRelease;
    return;
  }
  std::string path;
  if (StoredPagePath(path, *slot.engine, 1) == kDone) slot.stored = OpenRecordStream(path, false);
  if (!slot.stored) {
    Ending(slot, EngineEnding::kNoStoredPage);
    slot.state = EngineSlot::kRelease;
    return;
  }
  if (slot.account != nullptr) slot.account->pages = 1;
  // The header is not stored, but the charset it named is, when it named
  // one; otherwise the encoding comes from the page itself.
  slot.scan.reader.Start(slot.page.get(), slot.pageCapacity, *slot.engine, slot.tally, slot.request,
                         *slot.run, ContentTypeWithCharset(ReadStoredCharset(path)));
  slot.harvestStopped = false;
  slot.state = EngineSlot::kReplayPage;
}

void StepReplay(EngineSlot& slot) {
  SearchRun& run = *slot.run;
  PageReader& reader = slot.scan.reader;
  if (run.running) {
    const std::span<char> space = reader.Space();
    const int n = ReadBytes(*slot.stored, space.data(), static_cast<int>(space.size()));
    if (n > 0) {
      if (!reader.AddPiece(n)) slot.harvestStopped = true;
      return;
    }
  }
  if (!reader.Finish()) slot.harvestStopped = true;
  (void)CloseRecordStream(std::move(slot.stored));  // a reader: nothing to lose
  if (run.limitReached ||
      (slot.harvestStopped && slot.tally.hitCount >= run.preferences->maxHitsPerEngine)) {
    Ending(slot, EngineEnding::kLimit);
  } else if (!run.running) {
    Ending(slot, EngineEnding::kStopped);
  } else {
    Ending(slot, EngineEnding::kDone);
  }
  TellPageRead(run.observer, slot.account);
  slot.state = EngineSlot::kRelease;
}

}  // namespace orvine
