// The engine update's two waiting transfers: the update description into
// memory, the catalogue into a file. Both keep to https once they start
// there (a redirect to plain http fails the transfer before it is sent).
#pragma once

#include <functional>
#include <string>
#include <string_view>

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
// The body of url into file: the result of DownloadToFile, a transfer
// redirected away from https included (kDownloadFailed). failure, when
// given, receives why a failed transfer failed.
[[nodiscard]] DownloadResult FetchToFile(const std::string& file, std::string_view url,
                                         bool useProxy, std::string_view proxyHost, int proxyPort,
                                         std::string_view referer, int method,
                                         const UpdateProgressFn& callback,
                                         NetFailure* failure = nullptr);

}  // namespace orvine
