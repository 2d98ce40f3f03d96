#include "net/tls_session.h"

namespace orvine::net_internal {

class TlsSession {};

void TlsSessionDeleter::operator()(TlsSession* session) const {
  delete session;
}

TlsSessionPtr NewTlsSession(int, std::string_view, NetFailure& failure) {
  failure = NetFailure::kTlsFailed;
  return nullptr;
}
int TlsHandshakeStep(TlsSession&, short&, NetFailure& failure) {
  failure = NetFailure::kTlsFailed;
  return 0;
}
IoResult TlsRecv(TlsSession&, char*, size_t, bool, size_t& n) {
  n = 0;
  return IoResult::kError;
}
IoResult TlsSend(TlsSession&, const char*, size_t, size_t& n) {
  n = 0;
  return IoResult::kError;
}
size_t TlsBuffered(const TlsSession&) {
  return 0;
}
bool TlsPeerClosed(const TlsSession&) {
  return true;
}
short TlsWantEvents(const TlsSession&) {
  return 0;
}
void TlsCloseNotify(TlsSession&) {}

}  // namespace orvine::net_internal
