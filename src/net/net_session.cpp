#include "net/net_session.h"

namespace orvine {

namespace {
// The session a NetSessionScope installed; null means the default one.
NetSession* g_current = nullptr;
}  // namespace

NetSession::NetSession() = default;

NetSession::~NetSession() {
  net_internal::StopLookupService(*this);
  // A socket that outlives its session still closes itself, off the list.
  for (net_internal::SocketState* socket : sockets) socket->session = nullptr;
}

NetSession& NetSession::Default() {
  // Never destroyed: sockets or lookups still open at exit must not be torn
  // down after the TLS library has cleaned up behind them.
  static NetSession* session = new NetSession;
  return *session;
}

NetSession& NetSession::Current() {
  return g_current != nullptr ? *g_current : Default();
}

NetSessionScope::NetSessionScope(NetSession& session) : previous_(g_current) {
  g_current = &session;
}

NetSessionScope::~NetSessionScope() {
  g_current = previous_;
}

}  // namespace orvine
