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

// Reads the rest of the body from the connection (then closes it): the
// first capacity bytes go to buffer, the rest is dropped. kFailed when a
// read failed or the body ended before its announced length
// (connection.failure says which).
Status ReadIntoBuffer(NetConnection& connection, std::string& buffer, int& received, int capacity,
                      int limit, std::span<char> scratch, NetProgress* progress) {
  received = 0;
  buffer.clear();
  uint32_t started = TickCount();
  if (progress != nullptr) {
    progress->elapsed = 0;
    ReportProgress(progress, kNetReceiving);
  }
  int n = 0;
  int64_t total = 0;
  // An announced length past the limit is refused before its body comes.
  if (progress != nullptr && progress->length > limit) {
    CloseConnection(connection.socket);
    connection.failure = NetFailure::kTooLarge;
    return kFailed;
  }
  for (;;) {
    n = ReadBody(connection, scratch, progress);
    if (n <= 0) break;
    total += n;
    if (total > limit) {
      CloseConnection(connection.socket);
      connection.failure = NetFailure::kTooLarge;
      return kFailed;
    }
    if (progress != nullptr) {
      progress->elapsed = static_cast<int>(TickCount() - started);
      ReportProgress(progress, kNetReceiving);
    }
    int take = std::min(n, std::max(capacity - received, 0));
    if (take > 0) {
      buffer.append(scratch.data(), static_cast<size_t>(take));
      received += take;
    }
  }
  CloseConnection(connection.socket);
  if (n < 0) return kFailed;
  // A body that ended before its announced length is not the description.
  if (progress != nullptr && progress->length >= 0 && progress->received < progress->length) {
    connection.failure = NetFailure::kBodyCut;
    return kFailed;
  }
  return kDone;
}

}  // namespace

DownloadResult FetchToMemory(std::string& buffer, int& length, int capacity, std::string_view url,
                             bool useProxy, std::string_view proxyHost, int proxyPort,
                             const UpdateProgressFn& callback, NetFailure* failure, int limit) {
  SetNetStop(false);
  NetProgress progress;
  progress.callback = callback;
  HttpRequest request;
  PrepareRequest(request, url, useProxy, proxyHost, proxyPort);
  std::string header;
  NetConnection connection;
  auto failed = [&](DownloadResult result) {
    if (failure != nullptr) *failure = connection.failure;
    return result;
  };
  if (HttpRequestBlocking(connection, request, header, kUpdateHeaderCapacity, &progress) != kDone) {
    if (header.empty()) return failed(kDownloadNothing);
    int status = HttpStatusCode(header);
    return failed(status == 501 || status == 503 ? kDownloadUnavailable : kDownloadFailed);
  }
  std::vector<char> scratch(kUpdateHeaderCapacity);
  int received = 0;
  std::string body;
  body.reserve(static_cast<size_t>(std::clamp(capacity, 0, kUpdateHeaderCapacity)));
  if (ReadIntoBuffer(connection, body, received, capacity, limit, scratch, &progress) != kDone)
    return failed(kDownloadFailed);
  buffer = std::move(body);
  length = received;
  return kDownloadDone;
}

DownloadResult FetchToFile(const std::string& file, std::string_view url, bool useProxy,
                           std::string_view proxyHost, int proxyPort, std::string_view referer,
                           int method, const UpdateProgressFn& callback, NetFailure* failure) {
  SetNetStop(false);
  NetProgress progress;
  progress.callback = callback;
  HttpRequest request;
  PrepareRequest(request, url, useProxy, proxyHost, proxyPort);
  request.file = file;
  request.referer = std::string(referer);
  request.method = method;
  NetConnection connection;
  const DownloadResult result = DownloadToFile(connection, request, &progress);
  if (failure != nullptr) *failure = connection.failure;
  return result;
}

}  // namespace orvine
