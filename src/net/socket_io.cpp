/*
 * Moves bytes and judges readiness for one descriptor, through the TLS session when its record
 * holds one and by plain system calls otherwise. The records belong to the current NetSession, so
 * a descriptor must be used under the session that tracked it. Receive and send turn errno into an
 * IoResult, and WaitOnSocket reads the same record to choose what to wait for.
 */
#include "net/socket_io.h"

#include <sys/socket.h>

#include <cerrno>
#include <unordered_map>

#include "net/net_session.h"
#include "net/pump.h"
#include "net/tls_session.h"

namespace orvine::net_internal {

namespace {
std::unordered_map<int, SocketRecord>& Records() {
  return NetSession::Current().sockets;
}

// An interrupted call counts as not ready, so the caller tries again instead of failing the
// connection.
bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}
}  // namespace

SocketRecord& Record(int fd) {
  return Records()[fd];
}

SocketRecord* FindRecord(int fd) {
  auto it = Records().find(fd);
  return it == Records().end() ? nullptr : &it->second;
}

SocketRecord& TrackSocket(int fd) {
  // The system reuses closed descriptor numbers; erasing first keeps an old TLS session or peek
  // count off the new socket.
  Records().erase(fd);
  return Records()[fd];
}

void ForgetSocket(int fd) {
  Records().erase(fd);
}

void ForEachRecord(void (*fn)(int fd, SocketRecord& record, void* context), void* context) {
  // fn must not add or erase records, since that can invalidate this loop.
  for (auto& [fd, record] : Records()) fn(fd, record, context);
}

IoResult SocketRecv(int fd, char* buffer, size_t len, bool peek, size_t& n) {
  n = 0;
  SocketRecord* record = FindRecord(fd);
  if (record != nullptr && record->tls) return TlsRecv(*record->tls, buffer, len, peek, n);
  ssize_t r = ::recv(fd, buffer, len, peek ? MSG_PEEK : 0);
  if (r > 0) {
    n = static_cast<size_t>(r);
    return IoResult::kDone;
  }
  if (r == 0) return IoResult::kClosed;
  return WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kError;
}

IoResult SocketSend(int fd, const char* data, size_t len, size_t& n) {
  n = 0;
  SocketRecord* record = FindRecord(fd);
  if (record != nullptr && record->tls) return TlsSend(*record->tls, data, len, n);
  ssize_t r = ::send(fd, data, len, MSG_NOSIGNAL);
  if (r >= 0) {
    n = static_cast<size_t>(r);
    return IoResult::kDone;
  }
  return WouldBlock(errno) ? IoResult::kWouldBlock : IoResult::kError;
}

int SocketReadiness(int fd, short events) {
  if (fd < 0) return -1;
  SocketRecord* record = FindRecord(fd);
  // Decrypted bytes have already left the kernel, so poll alone could report nothing to read.
  if ((events & POLLIN) && record != nullptr && record->tls && TlsBuffered(*record->tls) > 0)
    return POLLIN;
  pollfd p{fd, static_cast<short>(events | POLLRDHUP), 0};
  int r = ::poll(&p, 1, 0);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  if (p.revents & POLLNVAL) return -1;
  return p.revents;
}

bool PeerHasClosed(int fd, int revents) {
  SocketRecord* record = FindRecord(fd);
  if (record != nullptr && record->tls) return TlsPeerClosed(*record->tls);
  return (revents & (POLLRDHUP | POLLHUP)) != 0;
}

void WaitOnSocket(int fd, short events, int timeoutMs) {
  SocketRecord* record = FindRecord(fd);
  if (record != nullptr && record->tls) {
    // The session may need the other direction to make progress.
    short want = TlsWantEvents(*record->tls);
    if (want != 0) events = want;
  }
  // With 40 bytes peeked and POLLIN wanted, events becomes 0, and the empty set leaves just the
  // pause and the lookup wake-up.
  if (record != nullptr && record->peeked > 0 && !record->tls) events &= ~POLLIN;
  pollfd p{fd, events, 0};
  WaitForDescriptors(events != 0 ? std::span<const pollfd>(&p, 1) : std::span<const pollfd>(),
                     timeoutMs);
}

}  // namespace orvine::net_internal
