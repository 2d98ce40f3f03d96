/*
 * Carries one HTTP transfer into memory as a small state machine, kept in phase_.
 * MemoryFetch::Start resets what an earlier transfer left and sends the request on its way; each
 * Step then makes at most one move of the network layer, first for the header, then for the body,
 * until the phase is kEnded. AddWait tells the caller what to wait for between two steps.
 * FetchToMemory runs the same object to its end for callers that can block. Failures met in Step
 * go through Fail, so the socket is closed and the reason kept in one place.
 */
#include "store/update_fetch.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "base/status.h"
#include "base/tick_clock.h"
#include "net/socket_layer.h"
#include "store/update_info.h"

namespace orvine {

namespace {

void PrepareRequest(HttpRequest& request, std::string_view url, bool useProxy,
                    std::string_view proxyHost, int proxyPort) {
  request = HttpRequest{};
  request.url = std::string(url);
  // url keeps the whole address, while currentUrl is cut to one character less than its capacity.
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

}  // namespace

void MemoryFetch::Start(std::string_view url, int capacity, bool useProxy,
                        std::string_view proxyHost, int proxyPort, UpdateProgressFn callback,
                        int limit) {
  SetNetStop(false);
  capacity_ = capacity;
  limit_ = limit;
  received_ = 0;
  total_ = 0;
  body_.clear();
  // Only a first guess at the size: a negative capacity reserves nothing and a large one no more
  // than 4096 bytes. The body grows past that as bytes arrive.
  body_.reserve(static_cast<size_t>(std::clamp(capacity, 0, kUpdateHeaderCapacity)));
  result_ = kDownloadNothing;
  failure_ = NetFailure::kNone;
  progress_ = NetProgress{};
  progress_.callback = std::move(callback);
  PrepareRequest(request_, url, useProxy, proxyHost, proxyPort);
  header_.assign(kUpdateHeaderCapacity, '\0');
  scratch_.resize(kUpdateHeaderCapacity);
  // The header may fill the whole buffer.
  transfer_.headerPeek = static_cast<int>(header_.size());
  StartHttpRequest(transfer_, request_, header_, &progress_);
  phase_ = Phase::kRequest;
}

// Answers kFailed so that Step can return the call directly. Bytes already in body_ stay there, so
// result() has to be looked at before the body is used.
Status MemoryFetch::Fail(DownloadResult result, NetFailure failure) {
  CloseConnection(transfer_.connection.socket);
  result_ = result;
  failure_ = failure;
  phase_ = Phase::kEnded;
  return kFailed;
}

Status MemoryFetch::Step() {
  NetConnection& connection = transfer_.connection;
  switch (phase_) {
    case Phase::kIdle:
    case Phase::kEnded:
      // Stepping again after the end repeats the outcome. Before Start the result is still
      // kDownloadNothing, which answers kFailed.
      return result_ == kDownloadDone ? kDone : kFailed;
    case Phase::kRequest: {
      const Status r = StepHttpRequest(transfer_);
      if (r == kNotYet) return kNotYet;
      if (r != kDone) {
        // Without a header there is no status to read. With one, 503 gives kDownloadUnavailable
        // and 404 gives kDownloadFailed.
        if (transfer_.headerLength == 0) return Fail(kDownloadNothing, transfer_.failure);
        const int status = HttpStatusCode(
            std::string_view(header_.data(), static_cast<size_t>(transfer_.headerLength)));
        return Fail(status == 501 || status == 503 ? kDownloadUnavailable : kDownloadFailed,
                    transfer_.failure);
      }
      // The body has its own clock: elapsed and the inactivity time-out count from here, not from
      // the start of the request.
      bodyStarted_ = TickCount();
      lastActivity_ = bodyStarted_;
      progress_.elapsed = 0;
      ReportProgress(&progress_, kNetReceiving);
      // An announced length past the limit is refused before its body comes.
      if (progress_.length > limit_) return Fail(kDownloadFailed, NetFailure::kTooLarge);
      phase_ = Phase::kBody;
      NoteNetProgress();
      return kNotYet;
    }
    case Phase::kBody: {
      const Status r = ReceiveBodyStep(connection, scratch_, received_, &progress_, lastActivity_);
      // Looked at before r, because the last bytes can arrive together with the end or a failure.
      // The limit counts dropped bytes too, so it also bounds a body whose length was not
      // announced.
      if (received_ > 0) {
        total_ += received_;
        if (total_ > limit_) return Fail(kDownloadFailed, NetFailure::kTooLarge);
        progress_.elapsed = static_cast<int>(TickCount() - bodyStarted_);
        ReportProgress(&progress_, kNetReceiving);
        // With capacity 4096 and 4000 bytes kept, a receive of 500 adds 96; later ones add
        // nothing, but the transfer still runs to its end.
        const int take = std::min(received_, std::max(capacity_ - length(), 0));
        if (take > 0) body_.append(scratch_.data(), static_cast<size_t>(take));
        received_ = 0;
      }
      if (r == kNotYet || r == kDone) return kNotYet;  // kDone: the scratch was full
      if (r == kFailed) return Fail(kDownloadFailed, connection.failure);
      // A body that ended before its announced length is not the description.
      if (progress_.length >= 0 && progress_.received < progress_.length)
        return Fail(kDownloadFailed, NetFailure::kBodyCut);
      CloseConnection(connection.socket);
      result_ = kDownloadDone;
      phase_ = Phase::kEnded;
      return kDone;
    }
  }
  return kFailed;
}

int MemoryFetch::AddWait(std::vector<pollfd>& fds) const {
  const NetConnection& connection = transfer_.connection;
  int longest = AddWaitDescriptor(connection, fds);
  // The moment the inactivity time-out counts from depends on the phase: the last body bytes, the
  // start of the connection attempt, or the last activity of the request.
  const uint32_t since =
      phase_ == Phase::kBody
          ? lastActivity_
          : (transfer_.exchangeState == HttpTransfer::kConnecting ? connection.connectStarted
                                                                  : transfer_.lastActivity);
  // Takes the shortest of the waits, where a negative one means no limit: from -1, with 800 and
  // 300 left, longest becomes 800 and then 300.
  for (int left : {TimeOutLeft(connection, since),
                   TransferDeadlineLeft(connection, progress_.transferStarted)})
    if (left >= 0 && (longest < 0 || left < longest)) longest = left;
  return longest;
}

DownloadResult FetchToMemory(std::string& buffer, int& length, int capacity, std::string_view url,
                             bool useProxy, std::string_view proxyHost, int proxyPort,
                             const UpdateProgressFn& callback, NetFailure* failure, int limit) {
  MemoryFetch fetch;
  fetch.Start(url, capacity, useProxy, proxyHost, proxyPort, callback, limit);
  const Status r = RunStepped(&fetch.connection(), [&] { return fetch.Step(); });
  if (r != kDone) {
    if (failure != nullptr) *failure = fetch.failure();
    return fetch.result();
  }
  // Reached only on success, which is what keeps the caller's buffer and length untouched by a
  // failed transfer.
  buffer = std::move(fetch.body());
  length = static_cast<int>(buffer.size());
  return kDownloadDone;
}

}  // namespace orvine
