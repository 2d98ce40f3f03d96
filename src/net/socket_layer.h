// The TCP client transport: non-blocking sockets driven in steps. A stepped
// operation does what can be done now and answers 1 done, 0 failed, 3 not
// yet (2 for a receive that ended); the search interleaves up to three
// transfers that way. The waiting calls (engine update, capture, `orvine-cli
// fetch`) are loops over the same steps (RunStepped): between two steps they
// wait on what the step waits for. All share one stop flag, one time-out and
// one name cache.
//
// Every operation acts on a connection record (NetConnection) and a failing
// one says why in that record's failure; nothing else keeps it.
//
// A socket is a NetSocket: it owns its descriptor and the TLS session that
// runs on it, and closes both when it goes (or earlier, with CloseSocket or
// the orderly CloseConnection).
#pragma once

#include <netinet/in.h>
#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "net/name_lookup.h"
#include "net/net_progress.h"
#include "net/net_wait.h"

namespace orvine {

// Most bytes one peek of a terminated receive looks at (a stepped response
// header must lie within them). Body receives are not cut to it: they fill
// whatever room their buffer has.
inline constexpr int kRecvChunk = 4096;
inline constexpr int kSendChunk = 512;  // most bytes given to one send

// Process-wide state: the cache, the lookup service. Safe to call twice.
void NetStartup();
void NetShutdown();

void SetNetStop(bool stop);
bool IsNetStopped();

// The longest silence allowed in a wait; nothing times out while disabled.
// It stays as the last caller left it.
void SetNetTimeout(uint32_t milliseconds, bool enabled);

// True when the time-out is enabled and more than it has passed since
// startTick (unsigned difference of tick counts, so wrapping is harmless).
bool HasTimedOut(uint32_t startTick);

// The silence time-out alone lets a peer that drips a byte at a time hold a
// transfer for ever, so a whole transfer (connect, request, header, body)
// also has a deadline: this many times the time-out, and never less than
// the minimum. Like the time-out it is off while the time-out is disabled.
inline constexpr uint32_t kTransferDeadlineFactor = 5;
inline constexpr uint32_t kTransferDeadlineMinimumMs = 60000;
uint32_t TransferDeadline();
// True when a transfer that began at startTick has run past its deadline;
// false without a start.
bool IsPastTransferDeadline(std::optional<uint32_t> startTick);

// A TCP port: 1 to 65535. Anything else fails the connection with
// kInvalidAddress instead of being cut to 16 bits.
constexpr bool IsValidPort(int port) {
  return port >= 1 && port <= 65535;
}

class NetSession;
namespace net_internal {
struct SocketState;
struct SocketStateDeleter {
  void operator()(SocketState* state) const;
};
}  // namespace net_internal

// One socket of the layer, move-only. It is on its session's list of live
// sockets (what WaitForNetActivity waits on) from the moment it is made
// until it is closed; an open socket that goes closes itself as CloseSocket
// does.
class NetSocket {
 public:
  NetSocket() = default;
  // Takes the descriptor the layer just made and lists it in session.
  NetSocket(int fd, NetSession& session);
  ~NetSocket();
  NetSocket(NetSocket&& other) noexcept;
  // Closes what this socket held first.
  NetSocket& operator=(NetSocket&& other) noexcept;
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  bool IsOpen() const { return state_ != nullptr; }
  // The descriptor, -1 when closed.
  int fd() const;
  // Inside the layer: what the socket carries; null when closed.
  net_internal::SocketState* state() const { return state_.get(); }

 private:
  friend void CloseSocket(NetSocket& socket);
  friend void CloseConnection(NetSocket& socket);
  std::unique_ptr<net_internal::SocketState, net_internal::SocketStateDeleter> state_;
};

// Readiness of one socket now: 1 ready, 0 not ready, -1 error (also when it
// is closed). Bytes held by a TLS session count as readable.
int PollReadable(const NetSocket& socket);
int PollWritable(const NetSocket& socket);

// The socket options of the program, in order; kDone only when all
// succeeded. The zero linger makes every close an abortive one.
[[nodiscard]] Status ApplySocketOptions(int socket);

// The socket's end: through a TLS session when there is one. Nothing for a
// closed socket.
void CloseSocket(NetSocket& socket);
// Orderly end: shut both directions, drain what is left, abortive close.
void CloseConnection(NetSocket& socket);

// ---- stepped style ----

struct NetConnection {
  enum State : int {
    kResolving = 2,
    kReady = 3,
    kInProgress = 30,
    kHandshake = 40,  // TLS handshake on a connected socket
    kConnected = 1,
    kFailedState = -1,
  };

  NetSocket socket;
  int state = kFailedState;
  std::string host;
  int port = 0;
  uint32_t address = kNoAddress;
  sockaddr_in peer{};
  NetProgress* progress = nullptr;
  // The session the connection runs in (its stop flag, time-out and list of
  // live sockets), taken when it starts: ConnectStart, ConnectBlocking.
  NetSession* session = nullptr;
  uint32_t connectStarted = 0;  // tick of connect, then of the handshake start
  NameLookup lookup;
  // When set, a TLS session for this server name runs on the socket once
  // it is connected (the host name is verified against the certificate).
  bool tls = false;
  std::string tlsName;
  // Why the last operation on this connection failed; kNone before any did.
  NetFailure failure = NetFailure::kNone;
};

// The session a connection runs in: the one it started in, else the
// current one.
NetSession& SessionOf(const NetConnection& connection);
// IsPastTransferDeadline by the time-out of the connection's session.
bool IsPastTransferDeadline(const NetConnection& connection, std::optional<uint32_t> startTick);

// For an owner that waits on many connections at once (a search): the
// connection's socket with the events its last step found missing, added
// to fds; nothing when it is closed or waits on nothing. Answers the
// longest the owner may wait before stepping it again (-1: no limit): a
// header received in part is looked at again after kNetIdleWaitMs, as
// nothing on the socket says when the rest has come.
int AddWaitDescriptor(const NetConnection& connection, std::vector<pollfd>& fds);
// Milliseconds until a silence that began at sinceTick is too long in the
// connection's session (0: it is already); -1 while the time-out is off.
int TimeOutLeft(const NetConnection& connection, uint32_t sinceTick);
// The same for the whole-transfer deadline of a transfer begun at
// startTick; -1 without a start or while the time-out is off.
int TransferDeadlineLeft(const NetConnection& connection, std::optional<uint32_t> startTick);

// socket closed, state resolving, lookup started in the current session.
void ConnectStart(NetConnection& connection, std::string_view host, int port,
                  NetProgress* progress);
// 1 connected, 0 failed (socket closed), 3 not yet.
[[nodiscard]] Status ConnectStep(NetConnection& connection);

// Puts a TLS session for connection.tlsName on its connected socket (as
// after a proxy opened a tunnel); ConnectStep then runs the handshake.
// 1, or 0 with connection.failure set.
[[nodiscard]] Status StartTlsOnConnection(NetConnection& connection);

// sent counts the bytes sent so far; lastActivity is the tick of the last
// successful send. 1 all sent, 0 failed, 3 not yet.
[[nodiscard]] Status SendStep(NetConnection& connection, std::string_view data, int& sent,
                              int chunk, uint32_t& lastActivity);

// received counts the bytes in the buffer. 1 full, 2 peer closed, 0 failed,
// 3 not yet.
[[nodiscard]] Status RecvStep(NetConnection& connection, std::span<char> buffer, int& received,
                              int chunk, uint32_t& lastActivity);

// The caller's terminator test: the offset just behind the terminator of
// the wanted text when text holds it, else 0.
using FindEndFn = std::function<int(std::string_view text)>;

// Receives a terminated text (a response header) without taking any byte
// behind the terminator off the socket. 1 complete (received = its length,
// zero-terminated), 2 peer closed before the end (what came is kept), 0
// failed (what the last peek saw is kept the same way), 3 not yet. The text must lie within one
// peek of at most chunk bytes: a peek that fills its space without the terminator fails.
[[nodiscard]] Status RecvTerminatedStep(NetConnection& connection, std::span<char> buffer,
                                        int& received, int chunk, const FindEndFn& findEnd,
                                        uint32_t& lastActivity);

// ---- waiting calls: loops over the steps ----

// The one waiting loop of the layer: calls step until it answers anything
// but kNotYet, and answers that. Between two steps that found nothing to do
// it waits (WaitForDescriptors: poll, or the installed wait hook) on what
// connection's last step waits for and on the lookup wake-up, at most
// kNetIdleWaitMs, so that the steps see a time-out, the deadline or Stop on
// time. Nothing of the application runs meanwhile: a front end that must
// stay live steps the transfer itself. connection may be null (a lookup
// alone).
[[nodiscard]] Status RunStepped(const NetConnection* connection,
                                const std::function<Status()>& step);

// What a waiting lookup came to: the address, or kNoAddress and why not.
struct LookupAnswer {
  uint32_t address = kNoAddress;
  NetFailure failure = NetFailure::kNone;
};

// The stepped lookup (dotted address, cache, then a worker) run to its end.
// kNoAddress when it fails or is stopped.
LookupAnswer ResolveBlocking(std::string_view name, NetProgress* progress);

// ConnectStart and ConnectStep run to their end, without TLS: 1 with
// connection.socket connected (kNetConnected reported); 0 with the socket
// closed and the failure set. The connection runs in the current session.
[[nodiscard]] Status ConnectBlocking(NetConnection& connection, std::string_view host, int port,
                                     NetProgress* progress);

}  // namespace orvine
