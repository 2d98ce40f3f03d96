// The status record of one transfer, and the reason the last operation of the
// network failed. The layer itself never words a failure; the front ends turn
// NetFailure into their own texts.
#pragma once

#include <functional>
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
  kNetReceivedReply = 8,   // text: the response header (waiting style)
  kNetWaitingReply = 9,    // request and body sent, reply awaited
};

struct NetProgress {
  int port = 0;                                // peer port, filled with kNetConnected
  std::string text;                            // see NetStatus
  std::function<void(NetProgress&)> callback;  // called after each status change
  int status = 0;
  int received = 0;  // body bytes received so far
  int length = -1;   // announced body length, -1 when not announced
  int elapsed = 0;   // milliseconds spent in the body transfer
};

// Sets the status (and the text when given) and calls the callback. Does
// nothing without a progress record.
void ReportProgress(NetProgress* progress, int status);
void ReportProgress(NetProgress* progress, int status, std::string_view text);

// Why an operation failed. Every failing operation of the layer records one
// (LastNetFailure); an HTTP transfer also keeps its own.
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
};

// A short lower-case phrase ("timed out", "certificate not trusted").
const char* NetFailureText(NetFailure failure);

NetFailure LastNetFailure();
void SetLastNetFailure(NetFailure failure);

}  // namespace orvine
