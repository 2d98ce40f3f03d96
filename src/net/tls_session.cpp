#include "net/tls_session.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "net/net_session.h"

namespace orvine::net_internal {

namespace {

SSL_CTX* MakeContext() {
  SSL_CTX* c = SSL_CTX_new(TLS_client_method());
  if (c == nullptr) return c;
  SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
  SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_default_verify_paths(c);
  SSL_CTX_set_mode(c, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // HTTP/1.0 bodies end when the server closes, and many servers close
  // without a close_notify: that is the end of the body, not an attack on it.
  SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
  return c;
}

// The one context of the session, made at its first TLS connection. The
// trust store is the system's, or what SSL_CERT_FILE / SSL_CERT_DIR name
// then. Verification cannot be switched off. A context that could not be
// made is not tried again: every TLS connection of the session fails.
SSL_CTX* Context(NetSession& session) {
  if (!session.tlsContextMade) {
    session.tlsContext.reset(MakeContext());
    session.tlsContextMade = true;
  }
  return session.tlsContext.get();
}

bool IsAddressLiteral(const std::string& name) {
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, name.c_str(), &v4) == 1 || inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

NetFailure VerifyFailure(SSL* ssl) {
  long result = SSL_get_verify_result(ssl);
  switch (result) {
    case X509_V_OK:
      return NetFailure::kTlsFailed;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return NetFailure::kHostNameMismatch;
    // A certificate of a trusted authority outside its dates: the user's
    // clock or the server's renewal is wrong, not the authority.
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return NetFailure::kCertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return NetFailure::kCertificateNotYetValid;
    default:
      return NetFailure::kCertificateNotTrusted;
  }
}

}  // namespace

class TlsSession {
 public:
  explicit TlsSession(SSL* s) : ssl(s) {}
  ~TlsSession() { SSL_free(ssl); }
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  SSL* ssl;
  std::string held;  // decrypted, not yet received
  bool peerClosed = false;
  bool broken = false;
  bool established = false;
  bool notified = false;
  short want = 0;
};

void TlsSessionDeleter::operator()(TlsSession* session) const {
  delete session;
}

// A session's connections hold references of their own on the context, so
// it may end before them.
void TlsContextDeleter::operator()(ssl_ctx_st* context) const {
  SSL_CTX_free(context);
}

TlsSessionPtr NewTlsSession(NetSession& net, int fd, std::string_view serverName,
                            NetFailure& failure) {
  SSL_CTX* context = Context(net);
  SSL* ssl = context != nullptr ? SSL_new(context) : nullptr;
  if (ssl == nullptr) {
    failure = NetFailure::kTlsFailed;
    return nullptr;
  }
  TlsSessionPtr session(new TlsSession(ssl));
  std::string name(serverName);
  bool ok = SSL_set_fd(ssl, fd) == 1;
  if (IsAddressLiteral(name)) {
    ok = ok && X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) == 1;
  } else {
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    ok = ok && SSL_set1_host(ssl, name.c_str()) == 1 &&
         SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
  }
  if (!ok) {
    failure = NetFailure::kTlsFailed;
    return nullptr;
  }
  SSL_set_connect_state(ssl);
  return session;
}

Status TlsHandshakeStep(TlsSession& session, short& wantEvents, NetFailure& failure) {
  ERR_clear_error();
  int r = SSL_do_handshake(session.ssl);
  if (r == 1) {
    // SSL_VERIFY_PEER already ended a handshake with a bad certificate;
    // this also refuses a server that sent none.
    X509* peer = SSL_get1_peer_certificate(session.ssl);
    bool verified = peer != nullptr && SSL_get_verify_result(session.ssl) == X509_V_OK;
    X509_free(peer);
    if (!verified) {
      failure = peer == nullptr ? NetFailure::kCertificateNotTrusted : VerifyFailure(session.ssl);
      return kFailed;
    }
    session.established = true;
    session.want = 0;
    wantEvents = 0;
    return kDone;
  }
  switch (SSL_get_error(session.ssl, r)) {
    case SSL_ERROR_WANT_READ:
      wantEvents = session.want = POLLIN;
      return kNotYet;
    case SSL_ERROR_WANT_WRITE:
      wantEvents = session.want = POLLOUT;
      return kNotYet;
    default:
      failure = VerifyFailure(session.ssl);
      ERR_clear_error();
      return kFailed;
  }
}

namespace {

// One SSL_read: bytes, 0 when it would block or the session ended (see
// the flags), -1 on error.
int ReadRecord(TlsSession& s, char* out, int len) {
  ERR_clear_error();
  int r = SSL_read(s.ssl, out, len);
  if (r > 0) {
    s.want = 0;
    return r;
  }
  switch (SSL_get_error(s.ssl, r)) {
    case SSL_ERROR_WANT_READ:
      s.want = POLLIN;
      return 0;
    case SSL_ERROR_WANT_WRITE:
      s.want = POLLOUT;
      return 0;
    case SSL_ERROR_ZERO_RETURN:
      s.peerClosed = true;
      return 0;
    case SSL_ERROR_SYSCALL:
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        s.want = POLLIN;
        return 0;
      }
      s.peerClosed = true;
      s.broken = errno != 0;
      ERR_clear_error();
      return errno != 0 ? -1 : 0;
    default:
      s.broken = true;
      ERR_clear_error();
      return -1;
  }
}

}  // namespace

IoResult TlsRecv(TlsSession& s, char* buffer, size_t len, bool peek, size_t& n) {
  n = 0;
  if (len == 0) return IoResult::kDone;
  if (!peek && s.held.empty() && !s.peerClosed) {
    int r = ReadRecord(s, buffer, static_cast<int>(std::min<size_t>(len, 1 << 30)));
    if (r > 0) {
      n = static_cast<size_t>(r);
      return IoResult::kDone;
    }
    if (r < 0) return IoResult::kError;
    return s.peerClosed ? IoResult::kClosed : IoResult::kWouldBlock;
  }
  // A peek sees everything decrypted so far, across records, up to len.
  char chunk[16384];
  while (s.held.size() < len && !s.peerClosed) {
    int r = ReadRecord(s, chunk, sizeof chunk);
    if (r < 0) {
      if (s.held.empty()) return IoResult::kError;
      break;
    }
    if (r == 0) break;
    s.held.append(chunk, static_cast<size_t>(r));
  }
  if (s.held.empty()) {
    if (s.broken) return IoResult::kError;
    return s.peerClosed ? IoResult::kClosed : IoResult::kWouldBlock;
  }
  n = std::min(len, s.held.size());
  s.held.copy(buffer, n);
  if (!peek) s.held.erase(0, n);
  return IoResult::kDone;
}

IoResult TlsSend(TlsSession& s, const char* data, size_t len, size_t& n) {
  n = 0;
  if (len == 0) return IoResult::kDone;
  ERR_clear_error();
  int r = SSL_write(s.ssl, data, static_cast<int>(std::min<size_t>(len, 1 << 30)));
  if (r > 0) {
    s.want = 0;
    n = static_cast<size_t>(r);
    return IoResult::kDone;
  }
  switch (SSL_get_error(s.ssl, r)) {
    case SSL_ERROR_WANT_WRITE:
      s.want = POLLOUT;
      return IoResult::kWouldBlock;
    case SSL_ERROR_WANT_READ:
      s.want = POLLIN;
      return IoResult::kWouldBlock;
    default:
      ERR_clear_error();
      return IoResult::kError;
  }
}

size_t TlsBuffered(const TlsSession& s) {
  return s.held.size() + static_cast<size_t>(SSL_pending(s.ssl));
}

bool TlsPeerClosed(const TlsSession& s) {
  return s.peerClosed;
}

short TlsWantEvents(const TlsSession& s) {
  return s.want;
}

void TlsCloseNotify(TlsSession& s) {
  if (!s.established || s.notified || s.broken) return;
  s.notified = true;
  ERR_clear_error();
  SSL_shutdown(s.ssl);
  ERR_clear_error();
}

}  // namespace orvine::net_internal
