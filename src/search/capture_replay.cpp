#include "search/capture_replay.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <span>
#include <string>

#include "base/program_files.h"
#include "base/text.h"
#include "core/extract.h"
#include "net/http_client.h"
#include "net/socket_layer.h"
#include "search/harvest.h"
#include "search/scheduler.h"
#include "search/stored_pages.h"
#include "store/record_stream.h"

namespace orvine {

namespace {

// The engine's account is marked as at work while one engine is served (the
// front ends show it as connecting or reading its page).
class AtWork {
 public:
  explicit AtWork(EngineAccount* account) : account_(account) {
    if (account_ != nullptr) account_->inFlight = account_->started = true;
  }
  ~AtWork() {
    if (account_ != nullptr) account_->inFlight = false;
  }
  AtWork(const AtWork&) = delete;
  AtWork& operator=(const AtWork&) = delete;

 private:
  EngineAccount* account_;
};

std::unique_ptr<char[]> NewPageBuffer() {
  return std::make_unique<char[]>(kPageBufferCapacity + kPageBufferSpare);
}

}  // namespace

// --- capture ------------------------------------------------------------------------

void CaptureEngine(const SearchEngine& engine, SearchRun& run, NetProgress& progress) {
  EngineAccount* account = FindAccount(run, engine);
  const AtWork atWork(account);
  const Preferences& preferences = *run.preferences;

  std::string directory;
  if (StoredPageDirectory(directory, kStoredDirectoryCaptureCapacity) == kDone)
    EnsureDirectory(directory);  // an existing directory is fine; failures show later

  std::string path;
  if (StoredPagePath(path, engine, 0) == kDone) {
    HttpRequest home;
    home.url = engine.url;
    home.method = HttpRequest::kGet;
    home.referer = engine.url;
    home.file = path;
    ApplyProxyPreferences(home, preferences);
    ApplyEngineHeaders(home, engine, preferences);
    NetConnection connection;
    DownloadToFile(connection, home, &progress);
  }
  if (engine.action.empty()) {
    if (account != nullptr) account->ending = EngineEnding::kDone;
    return;
  }

  EngineTally tally;
  EngineRequest request;
  ComposeRequest(request, run.project->query, run.project->queryMode, engine);
  std::unique_ptr<char[]> page = NewPageBuffer();
  int number = 1;
  int more = 1;
  std::vector<std::string> requested;
  if (account != nullptr) account->ending = EngineEnding::kStopped;
  while (SearchGoesOn(run) && more == 1) {
    std::string address;
    if (!PageRequestAddress(request, address)) {
      if (account != nullptr) account->ending = EngineEnding::kAddressTooLong;
      break;
    }
    if (!NoteRequestedPage(requested, request)) {
      if (account != nullptr) account->ending = EngineEnding::kNoNextPage;
      break;
    }
    HttpRequest http;
    PreparePageRequest(http, request, address, engine, preferences);
    std::string header;
    NetConnection connection;
    const bool open =
        HttpRequestBlocking(connection, http, header, kPageBufferCapacity, &progress) == kDone;
    more = 0;
    const int status = HttpStatusCode(header);
    if (open && status >= 200 && status <= 299) {
      std::FILE* file = nullptr;
      errno = 0;
      if (StoredPagePath(path, engine, number) == kDone) file = OpenStoredFileForWriting(path);
      if (file != nullptr) {
        CopyBounded(request.address, http.currentUrl, kReceivedAddressLength + 1);
        if (account != nullptr) ++account->pages;
        NetFailure bodyFailure = NetFailure::kNone;
        int goOn = 1;
        std::string contentType;
        FindHeaderValue(contentType, kHeaderValueCapacity, "Content-Type", header);
        // The page file keeps the body as received; the charset the header
        // named goes beside it, or the replay would read it in another
        // encoding than this reading. A companion that cannot be written
        // leaves the replay to detection, as for a page saved by hand.
        WriteStoredCharset(path, contentType);
        more = CaptureBody(connection, page.get(), kPageBufferCapacity, engine, tally, request, run,
                           progress, file, &bodyFailure, &goOn, contentType);
        std::fclose(file);
        ++number;
        RecordPageEnding(account, run, engine, more, goOn, bodyFailure);
      } else if (account != nullptr) {
        account->ending = EngineEnding::kNetFailure;
        account->failure = FileFailureOf(errno);
      }
    } else {
      NetFailure failure = open ? NetFailure::kNone : connection.failure;
      RecordTransferEnding(account, run, open || failure == NetFailure::kBadStatus ? status : 0,
                           failure);
    }
    if (open) CloseSocket(connection.socket);
  }
  if (account != nullptr) account->hits = tally.hitCount;
}

int CaptureBody(NetConnection& connection, char* buffer, int capacity, const SearchEngine& engine,
                EngineTally& tally, EngineRequest& request, SearchRun& run, NetProgress& progress,
                std::FILE* file, NetFailure* bodyFailure, int* goOnOut,
                std::string_view contentType) {
  PageReader reader;
  reader.Start(buffer, capacity, engine, tally, request, run, contentType);
  NetFailure failure = NetFailure::kNone;
  while (reader.goOn() == 1 && SearchGoesOn(run)) {
    const std::span<char> space = reader.Space();
    int n = ReadBody(connection, space, &progress);
    if (n < 0) failure = connection.failure;
    if (n <= 0) break;
    std::fwrite(space.data(), 1, static_cast<std::size_t>(n), file);
    reader.AddPiece(n);
  }
  const int goOn = reader.Finish();
  const int nextPage = reader.nextPage();
  if (bodyFailure != nullptr) *bodyFailure = failure;
  if (goOnOut != nullptr) *goOnOut = goOn;
  return nextPage;
}

// --- replay --------------------------------------------------------------------------

void ReplayEngine(const SearchEngine& engine, SearchRun& run) {
  EngineAccount* account = FindAccount(run, engine);
  const AtWork atWork(account);
  EngineRequest request;
  ComposeRequest(request, run.project->query, run.project->queryMode, engine);
  if (request.address.size() > static_cast<std::size_t>(kReplayAddressCapacity - 1)) {
    // Cut, it would resolve the page's links against some other address.
    if (account != nullptr) account->ending = EngineEnding::kAddressTooLong;
    return;
  }
  std::string path;
  std::unique_ptr<RecordStream> stream;
  if (StoredPagePath(path, engine, 1) == kDone) stream = OpenRecordStream(path, false);
  if (!stream) {
    if (account != nullptr) account->ending = EngineEnding::kNoStoredPage;
    return;
  }
  if (account != nullptr) account->pages = 1;

  std::unique_ptr<char[]> page = NewPageBuffer();
  EngineTally tally;
  PageReader reader;
  // The header is not stored, but the charset it named is, when it named
  // one; otherwise the encoding comes from the page itself.
  reader.Start(page.get(), kPageBufferCapacity, engine, tally, request, run,
               ContentTypeWithCharset(ReadStoredCharset(path)));
  bool harvestStopped = false;
  while (run.running == 1) {
    const std::span<char> space = reader.Space();
    int n = ReadBytes(*stream, space.data(), static_cast<int>(space.size()));
    if (n <= 0) break;
    if (!reader.AddPiece(n)) harvestStopped = true;
  }
  if (!reader.Finish()) harvestStopped = true;
  CloseRecordStream(std::move(stream));

  if (account != nullptr) {
    account->hits = tally.hitCount;
    if (run.limitReached ||
        (harvestStopped && tally.hitCount >= run.preferences->maxHitsPerEngine)) {
      account->ending = EngineEnding::kLimit;
    } else if (run.running != 1) {
      account->ending = EngineEnding::kStopped;
    } else {
      account->ending = EngineEnding::kDone;
    }
  }
}

}  // namespace orvine
