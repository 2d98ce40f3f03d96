// The engine update's transfers: into memory (the update description, the
// catalogue and its signature) in steps (MemoryFetch) or waiting for the
// end (FetchToMemory). Both keep to https once they start there (a
// redirect to plain http fails the transfer before it is sent).
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "net/net_progress.h"

namespace orvine {

// Header buffer and body scratch of FetchToMemory.
inline constexpr int kUpdateHeaderCapacity = 4096;
// No download of the update is longer than this (8 MiB, some thousand times
// the catalogue we ship): a server that sends more fails the transfer with
// NetFailure::kTooLarge instead of filling the memory or the disk.
inline constexpr int kUpdateDownloadLimit = 8 << 20;

using UpdateProgressFn = std::function<void(NetProgress&)>;

// One transfer into memory, in steps: Start, then Step until it answers
// anything but kNotYet, waiting between two steps on what AddWait names.
// The first capacity bytes of the body are kept (body(), length()); the
// rest is dropped. result() as FetchToMemory answers it.
class MemoryFetch {
 public:
  // Clears the network's stop flag (a cancelled transfer before is over)
  // and starts the request.
  void Start(std::string_view url, int capacity, bool useProxy, std::string_view proxyHost,
             int proxyPort, UpdateProgressFn callback, int limit = kUpdateDownloadLimit);
  // kNotYet while under way; kDone or kFailed at the end.
  [[nodiscard]] Status Step();
  // The socket the transfer waits on, added to fds; answers the longest
  // wait before the next step is due (-1: none but the socket's), so that a
  // time-out is seen on time.
  int AddWait(std::vector<pollfd>& fds) const;

  DownloadResult result() const { return result_; }
  // Why a failed transfer failed.
  NetFailure failure() const { return failure_; }
  std::string& body() { return body_; }
  int length() const { return static_cast<int>(body_.size()); }
  const NetConnection& connection() const { return transfer_.connection; }

 private:
  enum class Phase { kIdle, kRequest, kBody, kEnded };
  Status Fail(DownloadResult result, NetFailure failure);

  Phase phase_ = Phase::kIdle;
  HttpRequest request_;
  HttpTransfer transfer_;
  NetProgress progress_;
  std::vector<char> header_;
  std::vector<char> scratch_;
  std::string body_;
  int capacity_ = 0;
  int limit_ = kUpdateDownloadLimit;
  int received_ = 0;        // bytes of the current receive
  std::int64_t total_ = 0;  // body bytes so far
  std::uint32_t bodyStarted_ = 0;
  std::uint32_t lastActivity_ = 0;
  DownloadResult result_ = kDownloadNothing;
  NetFailure failure_ = NetFailure::kNone;
};

// The body of url into buffer, at most capacity bytes kept (length := the
// bytes kept; both untouched on failure). kDownloadDone; kDownloadNothing
// when no header came, kDownloadUnavailable for a 501 or 503 answer,
// kDownloadFailed for any other failure (a transfer that left https, a body
// that ended before its announced length, a body or an announced length
// beyond limit: kTooLarge). failure, when given, receives why a failed
// transfer failed.
[[nodiscard]] DownloadResult FetchToMemory(std::string& buffer, int& length, int capacity,
                                           std::string_view url, bool useProxy,
                                           std::string_view proxyHost, int proxyPort,
                                           const UpdateProgressFn& callback,
                                           NetFailure* failure = nullptr,
                                           int limit = kUpdateDownloadLimit);

}  // namespace orvine
