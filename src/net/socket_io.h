// Inside the network layer: the one place where bytes move and readiness is
// judged, so that a TLS session slots in under every operation. What a live
// socket carries (its TLS session, what it waits for) is its SocketState,
// owned by the NetSocket; its session lists the states of its live sockets
// so that WaitForNetActivity can wait on all of them.
#pragma once

#include <poll.h>

#include <cstddef>

#include "net/tls_session.h"

namespace orvine {
class NetSession;
}

namespace orvine::net_internal {

struct SocketState {
  int fd = -1;
  // The session whose list holds this socket; null once the session ended.
  NetSession* session = nullptr;
  TlsSessionPtr tls;
  // Bytes a terminated receive saw in its last peek without finding the
  // end; until more arrive the socket is not worth waking for.
  int peeked = 0;
  // What the last step that answered "not yet" waits for (POLLIN, POLLOUT).
  short waitEvents = 0;
};

// The session's list of live sockets.
void ListSocket(NetSession& session, SocketState& state);
void UnlistSocket(SocketState& state);

// Moves at most len bytes; n receives the count. A peek leaves the bytes to
// be received again.
IoResult SocketRecv(SocketState& socket, char* buffer, size_t len, bool peek, size_t& n);
IoResult SocketSend(SocketState& socket, const char* data, size_t len, size_t& n);

// poll with a zero time-out on one socket: revents, or -1 on error (also
// for no socket at all). POLLIN is also set when a TLS session holds bytes
// already decrypted.
int SocketReadiness(const SocketState* socket, short events);

// True when the peer has ended its side (the bytes it sent may still wait).
bool PeerHasClosed(const SocketState& socket, int revents);

}  // namespace orvine::net_internal
