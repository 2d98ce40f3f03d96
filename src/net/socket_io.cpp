#include "net/socket_io.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "net/net_session.h"
#include "net/tls_session.h"

namespace orvine::net_internal {

namespace {
// An interrupted call counts as not ready, so the caller tries again instead of failing the
// connection.
bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}
}  // namespace

void ListSocket(NetSession& session, SocketState& state) {
  state.session = &session;
  session.sockets.push_back(&state);
}

void UnlistSocket(SocketState& state) {
  if (state.session == nullptr) return;
  std::vector<SocketState*>& list = state.session->sockets;
  auto it = std::find(list.begin(), list.end(), &state);
  if (it != list.end()) list.erase(it);
  state.session = nullptr;
}

IoResult SocketRecv(SocketState& socket, char* buffer, size_t len, bool peek, size_t& n) {
  n = 0;
  if (socket.tls) return TlsRecv(*socket.tls, buffer, len, peek, n);
  ssize_t r = ::recv(socket.fd, buffer, len, peek ? MSG_PEEK : 0);
  if (r > 0) {
    n = static_cast<size_t>(r);
    return IoResult::kDone;
  }
  if (r == 0) return IoResult::kClosed;
  return WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kError;
}

IoResult SocketSend(SocketState& socket, const char* data, size_t len, size_t& n) {
  n = 0;
  if (socket.tls) return TlsSend(*socket.tls, data, len, n);
  ssize_t r = ::send(socket.fd, data, len, MSG_NOSIGNAL);
  if (r >= 0) {
    n = static_cast<size_t>(r);
    return IoResult::kDone;
  }
  return WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kError;
}

int SocketReadiness(const SocketState* socket, short events) {
  if (socket == nullptr || socket->fd < 0) return -1;
  if ((events & POLLIN) && socket->tls && TlsBuffered(*socket->tls) > 0) return POLLIN;
  pollfd p{socket->fd, static_cast<short>(events | POLLRDHUP), 0};
  int r = ::poll(&p, 1, 0);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  if (p.revents & POLLNVAL) return -1;
  return p.revents;
}

bool PeerHasClosed(const SocketState& socket, int revents) {
  if (socket.tls) return TlsPeerClosed(*socket.tls);
  return (revents & (POLLRDHUP | POLLHUP)) != 0;
}

}  // namespace orvine::net_internal
