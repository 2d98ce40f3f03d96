#include "store/update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "net/http_client.h"
#include "net/socket_layer.h"
#include "store/catalogue.h"
#include "store/catalogue_signature.h"
#include "store/record_stream.h"
#include "store/update_fetch.h"

namespace orvine {

namespace {

// What one transfer under the progress display came to.
struct TransferEnd {
  Status result = kFailed;
  UpdateFailure failure = UpdateFailure::kNone;
  NetFailure netFailure = NetFailure::kNone;
  bool signatureFailed = false;  // the catalogue came, its signature did not
  int32_t httpStatus = 0;        // of the last answer's header, 0: none came
};

TransferEnd RunTransfer(UpdateProgressHost& host,
                        const std::function<DownloadResult(NetFailure*)>& fetch) {
  SetNetStop(false);
  NetFailure failure = NetFailure::kNone;
  TransferEnd end;
  bool ran = false;
  DownloadResult fetched = kDownloadFailed;
  int cancelled = host.RunWithProgress([&] {
    ran = true;
    host.ShowProgress(UpdateProgress{});
    fetched = fetch(&failure);
  });
  if (!ran) {
    end.failure = UpdateFailure::kBusy;
  } else if (cancelled != 0) {
    end.failure = UpdateFailure::kCancelled;
  } else if (fetched != kDownloadDone) {
    end.netFailure = failure;
  } else {
    end.result = kDone;
  }
  return end;
}

// Also keeps the status of each answer's header in *status, so a failure
// can name it.
UpdateProgressFn ProgressTo(UpdateProgressHost& host, int32_t* status) {
  return [&host, status](NetProgress& progress) {
    if (progress.status == kNetReceivedReply) *status = HttpStatusCode(progress.text);
    if (std::optional<UpdateProgress> shown = UpdateProgressOf(progress)) host.ShowProgress(*shown);
  };
}

TransferEnd FetchDescription(std::string_view url, std::string& buffer, int& length, int capacity,
                             bool useProxy, std::string_view proxyHost, int proxyPort,
                             UpdateProgressHost& host) {
  int32_t status = 0;
  TransferEnd end = RunTransfer(host, [&](NetFailure* failure) {
    return FetchToMemory(buffer, length, capacity, url, useProxy, proxyHost, proxyPort,
                         ProgressTo(host, &status), failure);
  });
  end.httpStatus = status;
  if (end.result != kDone && end.failure == UpdateFailure::kNone)
    end.failure = UpdateFailure::kDescriptionFailed;
  return end;
}

// The catalogue and then its signature, both into memory, under one
// progress run. A missing signature is a failed download; one that is there
// but not 64 bytes fails the check of the signature.
TransferEnd FetchCatalogue(std::string_view url, std::string& catalogue, std::string& signature,
                           bool useProxy, std::string_view proxyHost, int proxyPort,
                           UpdateProgressHost& host) {
  bool atSignature = false;
  int32_t status = 0;
  TransferEnd end = RunTransfer(host, [&](NetFailure* failure) {
    int length = 0;
    DownloadResult fetched =
        FetchToMemory(catalogue, length, kUpdateDownloadLimit, url, useProxy, proxyHost, proxyPort,
                      ProgressTo(host, &status), failure, kUpdateDownloadLimit);
    if (fetched != kDownloadDone) return fetched;
    atSignature = true;
    const std::string signatureUrl = std::string(url) + std::string(kCatalogueSignatureSuffix);
    // Twice the size of a signature is kept, so a longer one is told apart.
    return FetchToMemory(signature, length, 2 * kCatalogueSignatureSize, signatureUrl, useProxy,
                         proxyHost, proxyPort, ProgressTo(host, &status), failure,
                         kUpdateHeaderCapacity);
  });
  end.httpStatus = status;
  if (end.result != kDone && end.failure == UpdateFailure::kNone) {
    end.failure = UpdateFailure::kDownloadFailed;
    end.signatureFailed = atSignature;
  }
  return end;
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

UpdateResult CheckForUpdate(UpdateRequest& request, UpdateProgressHost& host) {
  if (request.outcome == kUpdateReplaced || request.outcome == kUpdateUpToDate)
    return request.outcome;
  request.failure = UpdateFailure::kNone;
  request.netFailure = NetFailure::kNone;
  request.httpStatus = 0;
  request.downloadUrl.clear();
  auto fail = [&request](UpdateFailure failure, NetFailure netFailure = NetFailure::kNone) {
    request.failure = failure;
    request.netFailure = netFailure;
    request.signatureFailed = false;
    return kUpdateFailed;
  };
  if (!IsHttpsAddress(request.url)) return fail(UpdateFailure::kNotHttps);

  std::string buffer;
  int length = 0;
  TransferEnd described =
      FetchDescription(request.url, buffer, length, kUpdateDescriptionCapacity,
                       request.useProxy != 0, request.proxyHost, request.proxyPort, host);
  if (described.result != kDone) {
    fail(described.failure, described.netFailure);
    request.httpStatus = described.httpStatus;
    return kUpdateFailed;
  }

  UpdateInfo info;
  // A block without the signature leaves version 0, which is never newer:
  // the catalogue counts as up to date.
  static_cast<void>(ParseUpdateInfo(info, buffer.data(), length));
  request.offeredVersion = info.version;
  UpdateResult result = kUpdateUpToDate;
  if (info.version > request.currentVersion) {
    std::optional<std::string> address = PickDownloadUrl(info, request.random);
    if (!address) return fail(UpdateFailure::kNoAddress);
    request.downloadUrl = *address;
    // The replacement of the catalogue file is made before the download, so
    // a catalogue that cannot be replaced is not fetched for nothing; the
    // checked download is written into it, and it takes the catalogue's
    // place only once complete.
    ReplacementFile download;
    errno = 0;
    if (OpenReplacementFile(request.cataloguePath, download) != kDone || download.direct) {
      const int why = errno;
      if (download.direct) AbandonReplacementFile(download);
      const UpdateFailure failure = download.direct ? UpdateFailure::kCannotReplace
                                                    : ReplacementFailure(request.cataloguePath);
      return fail(failure, failure == UpdateFailure::kDownloadFailed ? FileFailureOf(why)
                                                                     : NetFailure::kNone);
    }
    std::string catalogue, signature;
    TransferEnd fetched = FetchCatalogue(*address, catalogue, signature, request.useProxy != 0,
                                         request.proxyHost, request.proxyPort, host);
    int32_t downloaded = 0;
    if (fetched.result != kDone) {
      result = fail(fetched.failure, fetched.netFailure);
      request.signatureFailed = fetched.signatureFailed;
      request.httpStatus = fetched.httpStatus;
    } else if (VerifyCatalogueSignature(catalogue, signature) != kDone) {
      result = fail(UpdateFailure::kBadSignature);
    } else if (CheckCatalogue(*ReadFromString(catalogue), &downloaded) != kDone) {
      result = fail(UpdateFailure::kNotACatalogue);
    } else if (downloaded <= request.currentVersion) {
      // The server handed out a catalogue that is not newer than the one in
      // use, whatever its description offered. In place, it would either
      // lose to the shipped catalogue or bring nothing new: the engines are
      // as new as the server has them, and the file stays as it was.
      result = kUpdateUpToDate;
    } else if (errno = 0;
               !WriteAll(download.fd, catalogue) || CommitReplacementFile(download) != kDone) {
      // errno survives the abandoned replacement: a full disk is named.
      result = fail(UpdateFailure::kCannotReplace, FileFailureOf(errno) == NetFailure::kDiskFull
                                                       ? NetFailure::kDiskFull
                                                       : NetFailure::kNone);
    } else {
      result = kUpdateReplaced;
    }
    AbandonReplacementFile(download);
  }
  if (result != kUpdateFailed) request.outcome = result;
  return result;
}

}  // namespace orvine
