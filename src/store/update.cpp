/*
 * Checks for a newer engine catalogue and installs it. CheckForUpdate fetches a short description
 * into memory, compares its version with the current one, downloads the offered catalogue to a
 * temporary file, walks that file's structure and then copies it over the catalogue. Both
 * transfers go through RunTransfer, which runs them under the host's progress display and sorts
 * out busy, cancelled and failed. Failure details travel through a stored last network failure and
 * errno, so each is cleared before the step that may set it. ReloadCatalogue is a separate step
 * that brings a catalogue file into the engine list in memory.
 */
#include "store/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/text.h"
#include "base/tick_clock.h"
#include "net/socket_layer.h"
#include "store/catalogue.h"
#include "store/record_stream.h"

namespace orvine {

namespace {

// Fills a request from scratch, with GET as the method. Fields a caller wants different, such as
// file, referer or method, must be set after this call, because the whole request is reset here.
void PrepareRequest(HttpRequest& request, std::string_view url, bool useProxy,
                    std::string_view proxyHost, int proxyPort) {
  request = HttpRequest{};
  request.url = std::string(url);
  // currentUrl holds at most kCurrentUrlCapacity - 1 characters and a longer address is cut there,
  // while url keeps the full text.
  request.currentUrl = request.url.substr(
      0, std::min<size_t>(request.url.size(), HttpRequest::kCurrentUrlCapacity - 1));
  request.useProxy = useProxy;
  request.proxyHost = std::string(proxyHost);
  request.proxyPort = proxyPort;
  request.method = HttpRequest::kGet;
  // A fetch that started on https must end there: a redirect to plain http
  // would hand the description or the catalogue to anyone on the way. The
  // client refuses it before the plain request is sent.
  request.keepHttps = IsHttpsAddress(url);
}

// What one transfer under the progress display came to.
struct TransferEnd {
  // Starts as failed, so a path that sets nothing cannot pass for success. A result other than 1
  // with failure still kNone means the fetch itself failed, and the caller then fills in which
  // transfer it was.
  int result = -1;
  UpdateFailure failure = UpdateFailure::kNone;
  NetFailure netFailure = NetFailure::kNone;
};

// Runs one fetch inside the host's progress display and turns the two answers, the host's and the
// fetch's, into one TransferEnd. The stop flag and the last network failure are cleared first, so
// that neither a stop nor a reason left from an earlier transfer is taken for this one's.
TransferEnd RunTransfer(UpdateProgressHost& host, const std::function<int()>& fetch) {
  SetNetStop(false);
  SetLastNetFailure(NetFailure::kNone);
  TransferEnd end;
  // Tells a host that did not run the callback at all (busy) from one that ran it; the host's
  // return value is looked at after that.
  bool ran = false;
  int fetched = -1;
  int cancelled = host.RunWithProgress([&] {
    ran = true;
    host.SetProgressCaption(kUpdateProgressCaption);
    fetched = fetch();
  });
  if (!ran) {
    end.failure = UpdateFailure::kBusy;
  } else if (cancelled != 0) {
    // Cancelling outranks the fetch's own answer: a fetch that still finished with 1 after the
    // host reported a cancel counts as cancelled, and no network reason is kept.
    end.failure = UpdateFailure::kCancelled;
  } else if (fetched != 1) {
    end.netFailure = LastNetFailure();
  } else {
    end.result = 1;
  }
  return end;
}

// The returned function holds a reference to the host, so the host must outlive the transfer that
// uses it.
UpdateProgressFn ProgressTo(UpdateProgressHost& host) {
  return [&host](NetProgress& progress) { ShowUpdateProgress(progress, host); };
}

TransferEnd FetchDescription(std::string_view url, std::string& buffer, int& length, int capacity,
                             bool useProxy, std::string_view proxyHost, int proxyPort,
                             UpdateProgressHost& host) {
  TransferEnd end = RunTransfer(host, [&] {
    return FetchToMemory(buffer, length, capacity, url, useProxy, proxyHost, proxyPort,
                         ProgressTo(host));
  });
  // Busy and cancelled keep their own names; a failure without a name becomes kDescriptionFailed,
  // with the network reason beside it.
  if (end.result != 1 && end.failure == UpdateFailure::kNone)
    end.failure = UpdateFailure::kDescriptionFailed;
  return end;
}

TransferEnd FetchCatalogue(std::string_view url, const std::string& file, bool useProxy,
                           std::string_view proxyHost, int proxyPort, UpdateProgressHost& host) {
  TransferEnd end = RunTransfer(host, [&] {
    return FetchToFile(file, url, useProxy, proxyHost, proxyPort, {}, HttpRequest::kGet,
                       ProgressTo(host));
  });
  if (end.result != 1 && end.failure == UpdateFailure::kNone)
    end.failure = UpdateFailure::kDownloadFailed;
  return end;
}

// The directory part of a path without its trailing slash: "/data/engines" gives "/data",
// "/engines" gives "/", and a bare "engines" gives ".".
std::string DirectoryFor(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A new, empty file of a unique name in the catalogue's directory, so the
// copy that replaces the catalogue stays on one file system. Empty when
// none can be made.
std::string MakeDownloadFile(const std::string& cataloguePath) {
  std::string dir = DirectoryFor(cataloguePath);
  // The root already ends in a slash, so it gets no second one. The shared prefix and the six
  // characters mkstemp fills in form a name that RemoveStaleTemporaryFiles recognises, so a file
  // left by a killed update can be cleared later.
  std::string name = (dir == "/" ? "/" : dir + "/") + std::string(kUpdateDownloadPrefix) + "XXXXXX";
  // mkstemp overwrites the X's in place and needs a terminated, writable array, hence the copy out
  // of the string.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = ::mkstemp(buffer.data());
  if (fd < 0) return {};
  ::close(fd);
  return std::string(buffer.data());
}

// Refuses a negative length or count as well as a missing one, so callers can use n as a loop
// bound or a byte count without a further test.
bool ReadLength(RecordStream& stream, int16_t& n) {
  return ReadI16(stream, n) && n >= 0;
}

// A prefixed string whose bytes are all there.
bool SkipString(RecordStream& stream) {
  int16_t n = 0;
  return ReadLength(stream, n) && SkipBytes(stream, n) == n;
}

// Steps over one engine record without keeping anything. The order and number of fields must match
// the stored form exactly: one field more or less here and every later length would be read from
// the wrong place. Contents are not judged, only that each field is complete.
bool CheckEngineRecord(RecordStream& stream) {
  for (int i = 0; i < 5; ++i)  // name, url, file, action, more
    if (!SkipString(stream)) return false;
  int16_t variables = 0;
  if (!ReadLength(stream, variables)) return false;
  for (int i = 0; i < variables; ++i)
    if (!SkipString(stream)) return false;
  uint8_t escape = 0;
  if (!ReadU8(stream, escape)) return false;
  for (int i = 0; i < 3; ++i)  // format, operators, closeness
    if (!SkipString(stream)) return false;
  return true;
}

// Answers 1 when the signature, the version and all announced engine records are there in full,
// else 0. A count of 0 is refused too, so an empty catalogue cannot replace a filled one. The
// version must be present but its value is not compared, and bytes after the last record are not
// looked at.
int CheckCatalogueStream(RecordStream& stream) {
  if (!ExpectSignature(stream, kCatalogueSignature)) return 0;
  int32_t version = 0;
  if (!ReadI32(stream, version)) return 0;
  int16_t count = 0;
  if (!ReadLength(stream, count) || count < 1) return 0;
  for (int i = 0; i < count; ++i)
    if (!CheckEngineRecord(stream)) return 0;
  return 1;
}

}  // namespace

const char* UpdateFailureText(UpdateFailure failure) {
  switch (failure) {
    case UpdateFailure::kNone:
      return "no failure";
    case UpdateFailure::kNotHttps:
      return "the update address is not an https address";
    case UpdateFailure::kBusy:
      return "another transfer is running";
    case UpdateFailure::kCancelled:
      return "cancelled";
    case UpdateFailure::kDescriptionFailed:
      return "the update description could not be fetched";
    case UpdateFailure::kNoAddress:
      return "the update description lists no https download address";
    case UpdateFailure::kDownloadFailed:
      return "the catalogue could not be downloaded";
    case UpdateFailure::kNotACatalogue:
      return "the downloaded file is not a complete engine catalogue";
    case UpdateFailure::kCannotReplace:
      return "the catalogue file could not be replaced";
  }
  // Reached for a value outside the listed ones. The switch has no default, so compilers that
  // check enum switches can warn when a new failure has no text.
  return "failed";
}

// Needed before a repeat check: CheckForUpdate answers a settled outcome at once without
// contacting the server.
void ResetUpdateCheck(UpdateRequest& request) {
  request.outcome = kUpdateNone;
}

// None for a status without a text, which ShowUpdateProgress takes as "leave the display as it
// is". While receiving, a length of 0 or less gives a plain byte count; otherwise 30000000 of
// 40000000 bytes reads "30000000 / 40000000 (75 %)".
std::optional<std::string> UpdateProgressText(const NetProgress& progress) {
  char text[128];
  switch (progress.status) {
    case kNetResolving:
      return std::string("Resolving");
    case kNetConnecting:
      return std::string("Connecting");
    case kNetConnected:
      return std::string("Connected");
    case kNetReceiving:
      if (progress.length <= 0) {
        std::snprintf(text, sizeof text, "Received %ld bytes",
                      static_cast<long>(progress.received));
      } else {
        // In 64 bits: received * 100 overflows 32 bits from 21 MB on.
        long long percent = static_cast<long long>(progress.received) * 100 / progress.length;
        std::snprintf(text, sizeof text, "%ld / %ld (%d %%)", static_cast<long>(progress.received),
                      static_cast<long>(progress.length), static_cast<int>(percent));
      }
      return std::string(text);
    case kNetSendingRequest:
      return std::string("Sending Request");
    case kNetReceivedReply:
      return std::string("Received Reply");
    case kNetWaitingReply:
      return std::string("Waiting Reply");
    default:
      return std::nullopt;
  }
}

// The bar moves only while receiving with a known length, which also keeps a zero total away from
// the host. The answer is 1 in every case.
int ShowUpdateProgress(const NetProgress& progress, UpdateProgressHost& host) {
  std::optional<std::string> text = UpdateProgressText(progress);
  if (!text) return 1;
  host.SetProgressStatus(*text);
  if (progress.status == kNetReceiving && progress.length > 0)
    host.SetProgress(progress.received, progress.length);
  return 1;
}

// Reads a whole body from the socket and keeps at most capacity bytes of it. Takes over the
// socket: it is closed on success and on failure, so the caller must not close it again. Answers 1
// or -1; after -1, buffer may hold part of the body.
int ReadIntoBuffer(int socket, std::string& buffer, int& received, int capacity,
                   std::span<char> scratch, NetProgress* progress) {
  received = 0;
  buffer.clear();
  uint32_t started = TickCount();
  if (progress != nullptr) {
    progress->elapsed = 0;
    ReportProgress(progress, kNetReceiving);
  }
  int n = 0;
  for (;;) {
    n = ReadBody(socket, scratch, progress);
    if (n <= 0) break;
    if (progress != nullptr) {
      progress->elapsed = static_cast<int>(TickCount() - started);
      ReportProgress(progress, kNetReceiving);
    }
    // Bytes beyond the capacity are read but dropped. With a capacity of 100 and 80 bytes held, a
    // block of 50 adds 20 and later blocks add nothing. Reading on to the end lets the length test
    // below judge the whole body, not just the part kept.
    int take = std::min(n, std::max(capacity - received, 0));
    if (take > 0) {
      buffer.append(scratch.data(), static_cast<size_t>(take));
      received += take;
    }
  }
  CloseConnection(socket);
  if (n < 0) return -1;
  // A body that ended before its announced length is not the description.
  if (progress != nullptr && progress->length >= 0 && progress->received < progress->length) {
    SetLastNetFailure(NetFailure::kPeerClosed);
    return -1;
  }
  return 1;
}

// Answers 1 on success, 0 when no reply header came, 501 for a reply status of 501 or 503, and -1
// for other failures. buffer and length change only on success, since the body is collected in a
// local string first.
int FetchToMemory(std::string& buffer, int& length, int capacity, std::string_view url,
                  bool useProxy, std::string_view proxyHost, int proxyPort,
                  const UpdateProgressFn& callback) {
  SetNetStop(false);
  NetProgress progress;
  progress.callback = callback;
  HttpRequest request;
  PrepareRequest(request, url, useProxy, proxyHost, proxyPort);
  std::string header;
  int socket = HttpRequestBlocking(request, header, kUpdateHeaderCapacity, &progress);
  if (socket < 0) {
    if (header.empty()) return 0;
    int status = HttpStatusCode(header);
    return status == 501 || status == 503 ? 501 : -1;
  }
  std::vector<char> scratch(kUpdateHeaderCapacity);
  int received = 0;
  std::string body;
  body.reserve(static_cast<size_t>(std::max(capacity, 0)));
  if (ReadIntoBuffer(socket, body, received, capacity, scratch, &progress) != 1) return -1;
  buffer = std::move(body);
  length = received;
  return 1;
}

int FetchToFile(const std::string& file, std::string_view url, bool useProxy,
                std::string_view proxyHost, int proxyPort, std::string_view referer, int method,
                const UpdateProgressFn& callback) {
  SetNetStop(false);
  NetProgress progress;
  progress.callback = callback;
  HttpRequest request;
  PrepareRequest(request, url, useProxy, proxyHost, proxyPort);
  request.file = file;
  request.referer = std::string(referer);
  // Replaces the GET that PrepareRequest has set, so it has to follow that call.
  request.method = method;
  return DownloadToFile(request, &progress);
}

// A file that cannot be opened answers 0, the same as an incomplete one.
int CheckCatalogueFile(const std::string& path) {
  auto stream = OpenRecordStream(path, false);
  if (!stream) return 0;
  int r = CheckCatalogueStream(*stream);
  CloseRecordStream(std::move(stream));
  return r;
}

int CheckCatalogueBytes(std::string_view bytes) {
  auto stream = ReadFromString(std::string(bytes));
  return CheckCatalogueStream(*stream);
}

// Copies source over target through a replacement file, so target keeps its old content unless
// every byte was read, written and committed. Answers 1 or 0. A directory as source is refused,
// and so are two paths that differ at most in letter case.
int CopyFileOver(const std::string& target, const std::string& source) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  struct stat info {};
  if (::fstat(in, &info) != 0 || S_ISDIR(info.st_mode) || EqualsIgnoreCase(target, source)) {
    ::close(in);
    return 0;
  }
  std::unique_ptr<StreamDevice> out = OpenFileForReplacing(target);
  if (!out) {
    ::close(in);
    return 0;
  }
  std::vector<uint8_t> block(kCopyBlockSize);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, block.data(), block.size());
    // A read interrupted by a signal is no error and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!out->Write(block.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  // A read error or a refused write ends here: without Abandon and the early return, a partial
  // copy could be committed over the target.
  if (!ok) {
    out->Abandon();
    return 0;
  }
  if (!out->Commit()) return 0;
  // Gives the copy the source's modification time, used for the access time as well. The result is
  // ignored: the content is already in place, so a failure here does not undo the copy.
  timespec times[2] = {info.st_mtim, info.st_mtim};
  ::utimensat(AT_FDCWD, target.c_str(), times, 0);
  return 1;
}

// Reads into a fresh list and version first, so a catalogue that cannot be read answers 0 and
// leaves engines, version and selection untouched.
int ReloadCatalogue(EngineList& engines, int32_t& version, const std::string& path,
                    StringList& selection) {
  EngineList fresh = CreateEngineList();
  int32_t freshVersion = version;
  if (ReadCatalogue(fresh, freshVersion, path) != 1) return 0;
  engines = std::move(fresh);
  version = freshVersion;
  // The order matters: the existing selection goes onto the new list before it is collected again
  // from that list.
  ApplyEngineSelection(engines, selection);
  CollectEngineSelection(engines, selection);
  return 1;
}

// Answers kUpdateReplaced, kUpdateUpToDate or kUpdateFailed. The first two are remembered in
// request.outcome and returned directly by later calls; a failure is not stored, so the next call
// tries again. Failure details and the download address are cleared at the start of each real
// check.
int CheckForUpdate(UpdateRequest& request, UpdateProgressHost& host) {
  if (request.outcome == kUpdateReplaced || request.outcome == kUpdateUpToDate)
    return request.outcome;
  request.failure = UpdateFailure::kNone;
  request.netFailure = NetFailure::kNone;
  request.downloadUrl.clear();
  auto fail = [&request](UpdateFailure failure, NetFailure netFailure = NetFailure::kNone) {
    request.failure = failure;
    request.netFailure = netFailure;
    return kUpdateFailed;
  };
  if (!IsHttpsAddress(request.url)) return fail(UpdateFailure::kNotHttps);

  std::string buffer;
  int length = 0;
  TransferEnd described =
      FetchDescription(request.url, buffer, length, kUpdateDescriptionCapacity,
                       request.useProxy != 0, request.proxyHost, request.proxyPort, host);
  if (described.result != 1) return fail(described.failure, described.netFailure);

  int result = kUpdateUpToDate;
  {
    std::unique_ptr<UpdateInfo> info = CreateUpdateInfo();
    // A block without the signature leaves version 0, which is never newer:
    // the catalogue counts as up to date.
    static_cast<void>(ParseUpdateInfo(*info, buffer.data(), length));
    request.offeredVersion = info->version;
    // Only a strictly higher version leads to a download: with 12 installed, an offer of 12 or 11
    // counts as up to date and 13 is fetched.
    if (info->version > request.currentVersion) {
      std::optional<std::string> address = PickDownloadUrl(*info, request.random);
      DestroyUpdateInfo(std::move(info));
      if (!address) return fail(UpdateFailure::kNoAddress);
      request.downloadUrl = *address;
      // Cleared so that the reason reported for a failed temporary file does not come from an
      // earlier call.
      errno = 0;
      std::string file = MakeDownloadFile(request.cataloguePath);
      if (file.empty()) return fail(UpdateFailure::kDownloadFailed, FileFailureOf(errno));
      TransferEnd fetched = FetchCatalogue(*address, file, request.useProxy != 0, request.proxyHost,
                                           request.proxyPort, host);
      // From here on failures are put into result instead of being returned, so every path reaches
      // the unlink that removes the temporary file. The structure check comes before the copy,
      // which keeps an error page or a cut download from replacing a working catalogue.
      if (fetched.result != 1) {
        result = fail(fetched.failure, fetched.netFailure);
      } else if (!CheckCatalogueFile(file)) {
        result = fail(UpdateFailure::kNotACatalogue);
      } else if (errno = 0; !CopyFileOver(request.cataloguePath, file)) {
        // errno survives the abandoned replacement: a full disk is named.
        result = fail(UpdateFailure::kCannotReplace, FileFailureOf(errno) == NetFailure::kDiskFull
                                                         ? NetFailure::kDiskFull
                                                         : NetFailure::kNone);
      } else {
        result = kUpdateReplaced;
      }
      ::unlink(file.c_str());
    }
  }
  if (result != kUpdateFailed) request.outcome = result;
  return result;
}

}  // namespace orvine
