// The status record of one transfer, and the reasons an operation of the
// network fails. The layer itself never words a failure; the front ends turn
// NetFailure into their own texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvine {

// Status codes reported through NetProgress.
enum NetStatus : int {
  kNetResolving = 1,       // text: the host name
  kNetConnecting = 2,      // a socket exists and is about to connect
  kNetConnected = 3,       // text: dotted peer address, port set
  kNetReceiving = 6,       // body bytes arrived (and once when a body starts)
  kNetSendingRequest = 7,  // text: the request text
  kNetReceivedReply = 8,   // text: the response header
  kNetWaitingReply = 9,    // request and body sent, reply awaited
};

struct NetProgress {
  int port = 0;                                // peer port, filled with kNetConnected
  std::string text;                            // see NetStatus
  std::function<void(NetProgress&)> callback;  // called after each status change
  int status = 0;
  // 64-bit: a body past 2 GiB must not wrap the count.
  int64_t received = 0;  // body bytes received so far
  int64_t length = -1;   // announced body length, -1 when not announced
  int elapsed = 0;       // milliseconds spent in the body transfer
  // Tick at which the HTTP transfer began (set by the client when it
  // starts one); the whole transfer must end within TransferDeadline of it.
  std::optional<uint32_t> transferStarted;
};

// Sets the status (and the text when given) and calls the callback. Does
// nothing without a progress record.
void ReportProgress(NetProgress* progress, int status);
void ReportProgress(NetProgress* progress, int status, std::string_view text);

// Why an operation failed. Every failing operation of the layer records one
// in the record it acts on: the connection, the transfer, the lookup.
enum class NetFailure {
  kNone,
  kStopped,
  kTimedOut,
  kCannotResolve,
  kCannotConnect,
  kConnectionFailed,  // a send or receive failed, or the peer reset
  kPeerClosed,        // the peer closed before the header was complete
  kHeaderTooLong,
  kBadStatus,
  kTooManyRedirects,
  kProxyRefused,  // the proxy refused to open a tunnel
  kCertificateNotTrusted,
  kHostNameMismatch,
  kTlsFailed,
  kCannotCreateFile,
  kDiskFull,            // a write found no space left on the device
  kTooSlow,             // the whole transfer took longer than its deadline
  kLineBreakInRequest,  // a CR or LF in a text meant for the request
  kRequestTooLong,      // the request text does not fit its buffer
  kInvalidAddress,      // the address names no usable port
  kLeftHttps,           // a redirect from https to plain http was refused
  kCannotCreateSocket,  // socket() kept failing until Stop or the time-out
  kTooLarge,            // the body went past the size the caller takes
  kInvalidStatusLine,   // the answer's first line has no three-digit status
  kConflictingLengths,  // two Content-Length headers that differ
  kUnsupportedScheme,   // an address of another scheme than http and https
  kBodyCut,             // the body ended before its announced length
  kCertificateExpired,  // the server's certificate is past its end
  kCertificateNotYetValid,
};

// Why a local file could not be made or written, from its errno: a full
// disk (or quota) is kDiskFull, which the user can mend by making room;
// anything else kCannotCreateFile.
NetFailure FileFailureOf(int error);

// A short lower-case phrase ("timed out", "certificate not trusted").
const char* NetFailureText(NetFailure failure);

}  // namespace orvine
