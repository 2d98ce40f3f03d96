#include "store/update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "net/http_client.h"
#include "net/name_lookup.h"
#include "net/net_session.h"
#include "net/socket_layer.h"
#include "store/catalogue.h"
#include "store/catalogue_signature.h"
#include "store/record_stream.h"
#include "store/update_fetch.h"

namespace orvine {

namespace {

// Also keeps the status of each answer's header in *status, so a failure
// can name it.
UpdateProgressFn ProgressTo(UpdateProgressHost& host, int32_t* status) {
  return [&host, status](NetProgress& progress) {
    if (progress.status == kNetReceivedReply) *status = HttpStatusCode(progress.text);
    if (std::optional<UpdateProgress> shown = UpdateProgressOf(progress)) host.ShowProgress(*shown);
  };
}

// The catalogue file itself refuses to be replaced: a directory, a file its
// owner made read-only, or no file at all but a device or a pipe (which
// would be written into before the download is checked).
bool CatalogueRefusesReplacement(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return !S_ISREG(info.st_mode) || ::access(path.c_str(), W_OK) != 0;
}

// A failure to make the file the catalogue is downloaded into. The
// catalogue that cannot be replaced is named as such; a folder that takes
// no new file is a failed download, with its reason (a full disk).
UpdateFailure ReplacementFailure(const std::string& path) {
  return CatalogueRefusesReplacement(path) ? UpdateFailure::kCannotReplace
                                           : UpdateFailure::kDownloadFailed;
}

// Writes bytes through fd, whatever the size of each write.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// Needed before a repeat check: CheckForUpdate answers a settled outcome at once without
// contacting the server.
void ResetUpdateCheck(UpdateRequest& request) {
  request.outcome = kUpdateNone;
}

std::optional<UpdateProgress> UpdateProgressOf(const NetProgress& progress) {
  UpdateProgress shown;
  switch (progress.status) {
    case kNetResolving:
      shown.step = UpdateStep::kResolving;
      break;
    case kNetConnecting:
      shown.step = UpdateStep::kConnecting;
      break;
    case kNetConnected:
      shown.step = UpdateStep::kConnected;
      break;
    case kNetSendingRequest:
      shown.step = UpdateStep::kSendingRequest;
      break;
    case kNetWaitingReply:
      shown.step = UpdateStep::kWaitingReply;
      break;
    case kNetReceivedReply:
      shown.step = UpdateStep::kReceivedReply;
      break;
    case kNetReceiving:
      shown.step = UpdateStep::kReceiving;
      shown.received = progress.received;
      if (progress.length > 0) {
        shown.length = progress.length;
        // In 64 bits: received * 100 overflows 32 bits from 21 MB on.
        shown.percent = static_cast<int>(progress.received * 100 / progress.length);
      }
      break;
    default:
      return std::nullopt;
  }
  return shown;
}

Status ReloadCatalogue(EngineList& engines, int32_t& version, const std::string& path,
                       StringList& selection) {
  EngineList fresh = CreateEngineList();
  int32_t freshVersion = version;
  if (ReadCatalogue(fresh, freshVersion, path) != kDone) return kFailed;
  engines = std::move(fresh);
  version = freshVersion;
  ApplyEngineSelection(engines, selection);
  CollectEngineSelection(engines, selection);
  return kDone;
}

// The check's own state: where it is, the transfer under way and what the
// finished ones brought.
struct UpdateCheck::Work {
  enum class Phase { kStart, kDescription, kCatalogue, kSignature, kEnded };

  Work(UpdateRequest& r, UpdateProgressHost& h) : request(r), host(h) {}

  UpdateRequest& request;
  UpdateProgressHost& host;
  Phase phase = Phase::kStart;
  std::unique_ptr<MemoryFetch> fetch;
  bool underDisplay = false;  // between BeginProgress and EndProgress
  int32_t status = 0;         // of the last answer's header in this display
  // The replacement of the catalogue file, made before the download.
  ReplacementFile download;
  bool downloadOpen = false;
  std::string catalogue;
  UpdateResult result = kUpdateNone;
  bool progress = false;  // the last step did work: no wait before the next

  UpdateResult Fail(UpdateFailure failure, NetFailure netFailure = NetFailure::kNone) {
    request.failure = failure;
    request.netFailure = netFailure;
    request.signatureFailed = false;
    return kUpdateFailed;
  }

  void End(UpdateResult r) {
    fetch.reset();
    if (downloadOpen) AbandonReplacementFile(download);
    downloadOpen = false;
    result = r;
    if (r != kUpdateFailed) request.outcome = r;
    phase = Phase::kEnded;
  }

  // A transfer begins under the progress display; false when the display
  // is busy.
  bool BeginTransfer() {
    SetNetStop(false);
    if (!host.BeginProgress()) return false;
    underDisplay = true;
    status = 0;
    host.ShowProgress(UpdateProgress{});
    return true;
  }

  // The display's end: true when the user cancelled.
  bool EndTransfer() {
    underDisplay = false;
    return host.EndProgress();
  }

  void StartFetch(std::string_view url, int capacity, int limit) {
    fetch = std::make_unique<MemoryFetch>();
    fetch->Start(url, capacity, request.useProxy != 0, request.proxyHost, request.proxyPort,
                 ProgressTo(host, &status), limit);
  }

  void Begin();
  void Described(bool fetched, bool cancelled);
  void Downloaded(bool fetched, bool cancelled, bool atSignature, std::string signature);
  void StepOnce();
};

void UpdateCheck::Work::Begin() {
  if (request.outcome == kUpdateReplaced || request.outcome == kUpdateUpToDate) {
    End(request.outcome);
    return;
  }
  request.failure = UpdateFailure::kNone;
  request.netFailure = NetFailure::kNone;
  request.httpStatus = 0;
  request.downloadUrl.clear();
  if (!IsHttpsAddress(request.url)) {
    End(Fail(UpdateFailure::kNotHttps));
    return;
  }
  if (!BeginTransfer()) {
    End(Fail(UpdateFailure::kBusy));
    return;
  }
  StartFetch(request.url, kUpdateDescriptionCapacity, kUpdateDownloadLimit);
  phase = Phase::kDescription;
}

void UpdateCheck::Work::Described(bool fetched, bool cancelled) {
  if (cancelled || !fetched) {
    if (cancelled)
      Fail(UpdateFailure::kCancelled);
    else
      Fail(UpdateFailure::kDescriptionFailed, fetch->failure());
    request.httpStatus = status;
    End(kUpdateFailed);
    return;
  }
  const std::string description = std::move(fetch->body());
  fetch.reset();
  UpdateInfo info;
  // A block without the signature leaves version 0, which is never newer:
  // the catalogue counts as up to date.
  static_cast<void>(
      ParseUpdateInfo(info, description.data(), static_cast<int>(description.size())));
  request.offeredVersion = info.version;
  if (info.version <= request.currentVersion) {
    End(kUpdateUpToDate);
    return;
  }
  std::optional<std::string> address = PickDownloadUrl(info, request.random);
  if (!address) {
    End(Fail(UpdateFailure::kNoAddress));
    return;
  }
  request.downloadUrl = *address;
  // The replacement of the catalogue file is made before the download, so
  // a catalogue that cannot be replaced is not fetched for nothing; the
  // checked download is written into it, and it takes the catalogue's
  // place only once complete.
  errno = 0;
  if (OpenReplacementFile(request.cataloguePath, download) != kDone || download.direct) {
    const int why = errno;
    if (download.direct) AbandonReplacementFile(download);
    const UpdateFailure failure =
        download.direct ? UpdateFailure::kCannotReplace : ReplacementFailure(request.cataloguePath);
    End(Fail(failure,
             failure == UpdateFailure::kDownloadFailed ? FileFailureOf(why) : NetFailure::kNone));
    return;
  }
  downloadOpen = true;
  // The catalogue and then its signature, both into memory, under one
  // display.
  if (!BeginTransfer()) {
    Fail(UpdateFailure::kBusy);
    request.httpStatus = 0;
    End(kUpdateFailed);
    return;
  }
  StartFetch(request.downloadUrl, kUpdateDownloadLimit, kUpdateDownloadLimit);
  phase = Phase::kCatalogue;
}

void UpdateCheck::Work::Downloaded(bool fetched, bool cancelled, bool atSignature,
                                   std::string signature) {
  UpdateResult r = kUpdateFailed;
  int32_t downloaded = 0;
  if (cancelled || !fetched) {
    // A missing signature is a failed download; one that is there but not
    // 64 bytes fails the check of the signature.
    if (cancelled) {
      r = Fail(UpdateFailure::kCancelled);
    } else {
      r = Fail(UpdateFailure::kDownloadFailed, fetch->failure());
      request.signatureFailed = atSignature;
    }
    request.httpStatus = status;
  } else if (VerifyCatalogueSignature(catalogue, signature) != kDone) {
    r = Fail(UpdateFailure::kBadSignature);
  } else if (CheckCatalogue(*ReadFromString(catalogue), &downloaded) != kDone) {
    r = Fail(UpdateFailure::kNotACatalogue);
  } else if (downloaded <= request.currentVersion) {
    // The server handed out a catalogue that is not newer than the one in
    // use, whatever its description offered. In place, it would either
    // lose to the shipped catalogue or bring nothing new: the engines are
    // as new as the server has them, and the file stays as it was.
    r = kUpdateUpToDate;
  } else if (errno = 0;
             !WriteAll(download.fd, catalogue) || CommitReplacementFile(download) != kDone) {
    // errno survives the abandoned replacement: a full disk is named.
    r = Fail(UpdateFailure::kCannotReplace, FileFailureOf(errno) == NetFailure::kDiskFull
                                                ? NetFailure::kDiskFull
                                                : NetFailure::kNone);
  } else {
    r = kUpdateReplaced;
  }
  End(r);
}

void UpdateCheck::Work::StepOnce() {
  if (phase == Phase::kStart) {
    Begin();
    NoteNetProgress();
    return;
  }
  if (!fetch) return;
  const Status r = fetch->Step();
  if (r == kNotYet) return;
  NoteNetProgress();
  const bool fetched = r == kDone;
  switch (phase) {
    case Phase::kDescription:
      Described(fetched, EndTransfer());
      break;
    case Phase::kCatalogue:
      if (fetched) {
        catalogue = std::move(fetch->body());
        const std::string signatureUrl =
            request.downloadUrl + std::string(kCatalogueSignatureSuffix);
        // Twice the size of a signature is kept, so a longer one is told apart.
        StartFetch(signatureUrl, 2 * kCatalogueSignatureSize, kUpdateHeaderCapacity);
        phase = Phase::kSignature;
      } else {
        Downloaded(false, EndTransfer(), false, {});
      }
      break;
    case Phase::kSignature: {
      std::string signature = fetched ? std::move(fetch->body()) : std::string();
      Downloaded(fetched, EndTransfer(), true, std::move(signature));
      break;
    }
    default:
      break;
  }
}

UpdateCheck::UpdateCheck(UpdateRequest& request, UpdateProgressHost& host)
    : work_(std::make_unique<Work>(request, host)) {}

UpdateCheck::~UpdateCheck() {
  // The connection goes with the transfer; the file stays as it was.
  work_->fetch.reset();
  if (work_->downloadOpen) AbandonReplacementFile(work_->download);
  if (work_->underDisplay) static_cast<void>(work_->EndTransfer());
}

bool UpdateCheck::Step() {
  Work& work = *work_;
  if (work.phase == Work::Phase::kEnded) return true;
  // Lookup completions are taken here, whoever woke the caller.
  DeliverFinishedLookups();
  NetSession& net = NetSession::Current();
  net.progress = false;
  work.StepOnce();
  work.progress = net.progress;
  return work.phase == Work::Phase::kEnded;
}

UpdateWait UpdateCheck::Wait() const {
  UpdateWait wait;
  const Work& work = *work_;
  if (work.phase == Work::Phase::kEnded || work.progress) return wait;
  int timeout = kUpdateWaitCapMs;
  if (work.fetch) {
    const int longest = work.fetch->AddWait(wait.fds);
    if (longest >= 0) timeout = std::min(timeout, longest);
  }
  const int wake = LookupWakeFd();
  if (wake >= 0) wait.fds.push_back(pollfd{wake, POLLIN, 0});
  wait.timeoutMs = timeout;
  return wait;
}

bool UpdateCheck::Ended() const {
  return work_->phase == Work::Phase::kEnded;
}

UpdateResult UpdateCheck::result() const {
  return work_->result;
}

UpdateResult CheckForUpdate(UpdateRequest& request, UpdateProgressHost& host) {
  UpdateCheck check(request, host);
  while (!check.Step()) {
    UpdateWait wait = check.Wait();
    if (wait.timeoutMs == 0) continue;
    if (::poll(wait.fds.data(), wait.fds.size(), wait.timeoutMs) < 0 && errno != EINTR)
      ::poll(nullptr, 0, kNetIdleWaitMs);  // nothing poll accepts: no spinning
  }
  return check.result();
}

}  // namespace orvine
