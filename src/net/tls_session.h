// Inside the network layer: a TLS client session on a connected,
// non-blocking socket. One SSL_CTX serves a network session; certificates are
// checked against the system's trust store (SSL_CERT_FILE / SSL_CERT_DIR
// as OpenSSL reads them) with the host name verified and sent as SNI.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/status.h"
#include "net/net_progress.h"

struct ssl_ctx_st;  // OpenSSL's SSL_CTX

namespace orvine {
class NetSession;
}

namespace orvine::net_internal {

// What a move of bytes came to, on a plain socket or through a session.
enum class IoResult { kDone, kWouldBlock, kClosed, kError };

class TlsSession;
struct TlsSessionDeleter {
  void operator()(TlsSession* session) const;
};

// Ends a session's TLS context (NetSession::tlsContext).
struct TlsContextDeleter {
  void operator()(ssl_ctx_st* context) const;
};

using TlsSessionPtr = std::unique_ptr<TlsSession, TlsSessionDeleter>;

// Null (with the reason) when no session can be made.
TlsSessionPtr NewTlsSession(NetSession& net, int fd, std::string_view serverName,
                            NetFailure& failure);

// 1 done (certificate verified), 0 failed (failure set), 3 not yet: then
// wantEvents holds what the handshake waits for.
[[nodiscard]] Status TlsHandshakeStep(TlsSession& session, short& wantEvents, NetFailure& failure);

// Receives through the session. Bytes decrypted ahead of a peek are held in
// the session, so a peek can see more than one record.
IoResult TlsRecv(TlsSession& session, char* buffer, size_t len, bool peek, size_t& n);
IoResult TlsSend(TlsSession& session, const char* data, size_t len, size_t& n);

// Decrypted bytes waiting to be received.
size_t TlsBuffered(const TlsSession& session);
// True once the peer ended the session or the connection.
bool TlsPeerClosed(const TlsSession& session);
// What the last receive or send that would block waits for.
short TlsWantEvents(const TlsSession& session);
// Best-effort close_notify; never blocks.
void TlsCloseNotify(TlsSession& session);

}  // namespace orvine::net_internal
