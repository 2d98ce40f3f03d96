// Inside the network layer: the one place where bytes move and readiness is
// judged, so that a TLS session slots in under every operation. Each socket
// the layer created has a record here until it is closed.
#pragma once

#include <poll.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "net/tls_session.h"

namespace orvine::net_internal {

struct SocketRecord {
  std::unique_ptr<TlsSession, TlsSessionDeleter> tls;
  // Bytes a terminated receive saw in its last peek without finding the
  // end; until more arrive the socket is not worth waking for.
  int peeked = 0;
  // What the last step that answered "not yet" waits for (POLLIN, POLLOUT).
  short waitEvents = 0;
};

// The record of a socket, created on first use.
SocketRecord& Record(int fd);
SocketRecord* FindRecord(int fd);
// A fresh record for a socket just created (drops any stale one).
SocketRecord& TrackSocket(int fd);
void ForgetSocket(int fd);
void ForEachRecord(void (*fn)(int fd, SocketRecord& record, void* context), void* context);

// Moves at most len bytes; n receives the count. A peek leaves the bytes to
// be received again.
IoResult SocketRecv(int fd, char* buffer, size_t len, bool peek, size_t& n);
IoResult SocketSend(int fd, const char* data, size_t len, size_t& n);

// poll with a zero time-out on one socket: revents, or -1 on error. POLLIN
// is also set when a TLS session holds bytes already decrypted.
int SocketReadiness(int fd, short events);

// True when the peer has ended its side (the bytes it sent may still wait).
bool PeerHasClosed(int fd, int revents);

// Waits a few milliseconds on one socket (and the lookup wake-up).
void WaitOnSocket(int fd, short events, int timeoutMs);

}  // namespace orvine::net_internal
