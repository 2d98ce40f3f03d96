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

// Reads the rest of the body from socket (then closes it): the first
// capacity bytes go to buffer, the rest is dropped. kFailed when a read
// failed or the body ended before its announced length.
Status ReadIntoBuffer(int socket, std::string& buffer, int& received, int capacity,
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
    int take = std::min(n, std::max(capacity - received, 0));
    if (take > 0) {
      buffer.append(scratch.data(), static_cast<size_t>(take));
      received += take;
    }
  }
  CloseConnection(socket);
  if (n < 0) return kFailed;
  // A body that ended before its announced length is not the description.
  if (progress != nullptr && progress->length >= 0 && progress->received < progress->length) {
    SetLastNetFailure(NetFailure::kPeerClosed);
    return kFailed;
  }
  return kDone;
}

}  // namespace

DownloadResult FetchToMemory(std::string& buffer, int& length, int capacity, std::string_view url,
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
    if (header.empty()) return kDownloadNothing;
    int status = HttpStatusCode(header);
    return status == 501 || status == 503 ? kDownloadUnavailable : kDownloadFailed;
  }
  std::vector<char> scratch(kUpdateHeaderCapacity);
  int received = 0;
  std::string body;
  body.reserve(static_cast<size_t>(std::max(capacity, 0)));
  if (ReadIntoBuffer(socket, body, received, capacity, scratch, &progress) != kDone)
    return kDownloadFailed;
  buffer = std::move(body);
  length = received;
  return kDownloadDone;
}

DownloadResult FetchToFile(const std::string& file, std::string_view url, bool useProxy,
                           std::string_view proxyHost, int proxyPort, std::string_view referer,
                           int method, const UpdateProgressFn& callback) {
  SetNetStop(false);
  NetProgress progress;
  progress.callback = callback;
  HttpRequest request;
  PrepareRequest(request, url, useProxy, proxyHost, proxyPort);
  request.file = file;
  request.referer = std::string(referer);
  request.method = method;
  return static_cast<DownloadResult>(DownloadToFile(request, &progress));
}

}  // namespace orvine
