#include "net/net_progress.h"

#include <cerrno>

namespace orvine {

// The text is left as it was, so a callback for a status without text may still see the one from
// an earlier report.
void ReportProgress(NetProgress* progress, int status) {
  if (progress == nullptr) return;
  progress->status = status;
  if (progress->callback) progress->callback(*progress);
}

void ReportProgress(NetProgress* progress, int status, std::string_view text) {
  if (progress == nullptr) return;
  // The text goes in before the status is reported, because the callback runs inside that call and
  // reads both from the record.
  progress->text.assign(text);
  ReportProgress(progress, status);
}

const char* NetFailureText(NetFailure failure) {
  switch (failure) {
    case NetFailure::kNone:
      return "no failure";
    case NetFailure::kStopped:
      return "stopped";
    case NetFailure::kTimedOut:
      return "timed out";
    case NetFailure::kCannotResolve:
      return "cannot resolve";
    case NetFailure::kCannotConnect:
      return "cannot connect";
    case NetFailure::kConnectionFailed:
      return "connection failed";
    case NetFailure::kPeerClosed:
      return "connection closed by the server";
    case NetFailure::kHeaderTooLong:
      return "response header too long";
    case NetFailure::kBadStatus:
      return "unexpected status";
    case NetFailure::kTooManyRedirects:
      return "too many redirects";
    case NetFailure::kProxyRefused:
      return "proxy refused the tunnel";
    case NetFailure::kCertificateNotTrusted:
      return "certificate not trusted";
    case NetFailure::kHostNameMismatch:
      return "host name mismatch";
    case NetFailure::kTlsFailed:
      return "TLS handshake failed";
    case NetFailure::kCannotCreateFile:
      return "cannot create the file";
    case NetFailure::kDiskFull:
      return "disk full";
    case NetFailure::kTooSlow:
      return "too slow";
    case NetFailure::kLineBreakInRequest:
      return "line break in the request";
    case NetFailure::kRequestTooLong:
      return "request too long";
    case NetFailure::kInvalidAddress:
      return "invalid port";
    case NetFailure::kLeftHttps:
      return "redirect from https to http refused";
    case NetFailure::kCannotCreateSocket:
      return "cannot create a socket";
    case NetFailure::kTooLarge:
      return "too large";
    case NetFailure::kInvalidStatusLine:
      return "invalid status line";
    case NetFailure::kConflictingLengths:
      return "conflicting Content-Length headers";
    case NetFailure::kUnsupportedScheme:
      return "unsupported scheme";
    case NetFailure::kBodyCut:
      return "the body ended before its announced length";
    case NetFailure::kCertificateExpired:
      return "certificate expired";
    case NetFailure::kCertificateNotYetValid:
      return "certificate not yet valid";
  }
  return "failed";
}

// An exhausted quota (EDQUOT) counts as a full disk like ENOSPC; EACCES, for example, gives
// kCannotCreateFile, even when the error came from a write.
NetFailure FileFailureOf(int error) {
  return error == ENOSPC || error == EDQUOT ? NetFailure::kDiskFull : NetFailure::kCannotCreateFile;
}

}  // namespace orvine
