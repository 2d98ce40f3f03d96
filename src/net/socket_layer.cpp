#include "net/socket_layer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>

#include "base/tick_clock.h"
#include "net/net_session.h"
#include "net/net_wait.h"
#include "net/socket_io.h"
#include "net/tls_session.h"

namespace orvine {

using net_internal::IoResult;

namespace {

// Asked anew at each use, so a NetSessionScope takes effect at once; no function here keeps the
// reference across calls.
NetSession& Net() {
  return NetSession::Current();
}

Status Fail(NetConnection& connection, NetFailure failure) {
  connection.failure = failure;
  return kFailed;
}

bool Stopped(const NetSession& net) {
  return net.stop.load();
}

bool TimedOut(const NetSession& net, uint32_t startTick) {
  return net.timeoutEnabled && static_cast<uint32_t>(TickCount() - startTick) > net.timeout;
}

uint32_t DeadlineOf(const NetSession& net) {
  // Kept below 2^31 so that the unsigned difference of wrapping ticks
  // still compares right.
  uint64_t limit = std::max<uint64_t>(uint64_t{net.timeout} * kTransferDeadlineFactor,
                                      kTransferDeadlineMinimumMs);
  return static_cast<uint32_t>(std::min<uint64_t>(limit, 0x7fffffffu));
}

bool PastDeadline(const NetSession& net, std::optional<uint32_t> startTick) {
  return startTick && net.timeoutEnabled &&
         static_cast<uint32_t>(TickCount() - *startTick) > DeadlineOf(net);
}

// The next WaitForNetActivity must not sleep: the owner has work again.
void NoteProgress(NetSession& net) {
  net.progress = true;
}

// The reason of a step that fails at its entry check; kNone when it may go on.
NetFailure EntryCheck(const NetSession& net, uint32_t since) {
  if (TimedOut(net, since)) return NetFailure::kTimedOut;
  if (Stopped(net)) return NetFailure::kStopped;
  return NetFailure::kNone;
}

void SetWait(NetSocket& socket, short events) {
  if (net_internal::SocketState* state = socket.state()) state->waitEvents = events;
}

bool SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Reading SO_ERROR also clears it, so the answer is good for one call per connect. A failing
// getsockopt counts as a failed connect.
bool ConnectError(int fd) {
  int error = 0;
  socklen_t len = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0;
}

// The address is in network byte order and goes into s_addr unchanged.
std::string Dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

sockaddr_in PeerAddress(uint32_t address, int port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  // The cast keeps 16 bits, so 65616 would become port 80; callers check IsValidPort before they
  // get here.
  peer.sin_port = htons(static_cast<uint16_t>(port));
  peer.sin_addr.s_addr = address;
  return peer;
}

void ReportConnected(NetProgress* progress, const sockaddr_in& peer) {
  if (progress == nullptr) return;
  progress->port = ntohs(peer.sin_port);
  ReportProgress(progress, kNetConnected, Dotted(peer.sin_addr.s_addr));
}

}  // namespace

void NetStartup() {
  if (Net().started) return;
  // Sends use MSG_NOSIGNAL, but a TLS session writes through its own BIO:
  // a peer that went away must give an error, not end the program.
  struct sigaction old {};
  // Only the default action is replaced, so a handler the program installed stays. The setting
  // holds for the whole process, not for one session, and NetShutdown does not undo it.
  if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
    std::signal(SIGPIPE, SIG_IGN);
  net_internal::StartLookupService(Net());
  Net().started = true;
}

void NetShutdown() {
  if (!Net().started) return;
  net_internal::StopLookupService(Net());
  Net().started = false;
}

// The flag stays set until a caller clears it; none of the operations below resets it, so a new
// transfer needs SetNetStop(false) first.
void SetNetStop(bool stop) {
  Net().stop.store(stop);
}
bool IsNetStopped() {
  return Net().stop.load();
}

void SetNetTimeout(uint32_t milliseconds, bool enabled) {
  Net().timeout = milliseconds;
  Net().timeoutEnabled = enabled;
}

bool HasTimedOut(uint32_t startTick) {
  return TimedOut(Net(), startTick);
}

uint32_t TransferDeadline() {
  return DeadlineOf(Net());
}

bool IsPastTransferDeadline(std::optional<uint32_t> startTick) {
  return PastDeadline(Net(), startTick);
}

NetSession& SessionOf(const NetConnection& connection) {
  return connection.session != nullptr ? *connection.session : Net();
}

bool IsPastTransferDeadline(const NetConnection& connection, std::optional<uint32_t> startTick) {
  return PastDeadline(SessionOf(connection), startTick);
}

namespace {
int MsLeft(uint32_t startTick, uint32_t allowed) {
  const uint32_t passed = static_cast<uint32_t>(TickCount() - startTick);
  if (passed > allowed) return 0;
  // One past the limit: a wait that ends right at it would find the
  // silence not yet too long and wait again for nothing.
  return static_cast<int>(std::min<uint32_t>(allowed - passed + 1, 0x7fffffffu));
}
}  // namespace

int TimeOutLeft(const NetConnection& connection, uint32_t sinceTick) {
  const NetSession& net = SessionOf(connection);
  if (!net.timeoutEnabled) return -1;
  return MsLeft(sinceTick, net.timeout);
}

int TransferDeadlineLeft(const NetConnection& connection, std::optional<uint32_t> startTick) {
  const NetSession& net = SessionOf(connection);
  if (!startTick || !net.timeoutEnabled) return -1;
  return MsLeft(*startTick, DeadlineOf(net));
}

int AddWaitDescriptor(const NetConnection& connection, std::vector<pollfd>& fds) {
  const net_internal::SocketState* socket = connection.socket.state();
  if (socket == nullptr) return -1;
  short events = socket->waitEvents;
  if (events != 0 && socket->tls) {
    // The session may need the other direction to make progress.
    const short want = TlsWantEvents(*socket->tls);
    if (want != 0) events = want;
  }
  int longest = -1;
  // A header seen in part keeps the socket readable; only more bytes are
  // news, and there is no waking for those: it is looked at again soon.
  if (socket->peeked > 0 && !socket->tls && (events & POLLIN) != 0) {
    events &= ~POLLIN;
    longest = kNetIdleWaitMs;
  }
  if (events != 0) fds.push_back(pollfd{socket->fd, events, 0});
  return longest;
}

int PollReadable(const NetSocket& socket) {
  int r = net_internal::SocketReadiness(socket.state(), POLLIN);
  if (r < 0) return -1;
  return (r & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) ? 1 : 0;
}

int PollWritable(const NetSocket& socket) {
  int r = net_internal::SocketReadiness(socket.state(), POLLOUT);
  if (r < 0) return -1;
  return (r & (POLLOUT | POLLHUP | POLLERR)) ? 1 : 0;
}

Status ApplySocketOptions(int socket) {
  auto set = [socket](int level, int name, int value) {
    return ::setsockopt(socket, level, name, &value, sizeof value) == 0;
  };
  linger abortive{};
  abortive.l_onoff = 1;
  abortive.l_linger = 0;
  // SO_DONTLINGER has no POSIX counterpart; the zero linger below is what counts.
  // The send and receive buffers keep the system's sizes: a fixed 8 KB
  // receive buffer holds the TCP window so small that a fast server waits
  // for an acknowledgement every few segments, while the kernel's own
  // sizing grows the window with the connection.
  bool ok = set(SOL_SOCKET, SO_DEBUG, 0) && set(SOL_SOCKET, SO_DONTROUTE, 0) &&
            set(SOL_SOCKET, SO_REUSEADDR, 0) &&
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) == 0 &&
            set(SOL_SOCKET, SO_KEEPALIVE, 0) && set(SOL_SOCKET, SO_OOBINLINE, 0) &&
            set(IPPROTO_TCP, TCP_NODELAY, 0);
  return DoneIf(ok);
}

void net_internal::SocketStateDeleter::operator()(SocketState* state) const {
  delete state;
}

NetSocket::NetSocket(int fd, NetSession& session) : state_(new net_internal::SocketState) {
  state_->fd = fd;
  net_internal::ListSocket(session, *state_);
}

NetSocket::~NetSocket() {
  CloseSocket(*this);
}

NetSocket::NetSocket(NetSocket&& other) noexcept = default;

NetSocket& NetSocket::operator=(NetSocket&& other) noexcept {
  if (this != &other) {
    CloseSocket(*this);
    state_ = std::move(other.state_);
  }
  return *this;
}

int NetSocket::fd() const {
  return state_ ? state_->fd : -1;
}

namespace {

// The end every close shares: the TLS session goes, the socket leaves its
// session's list, the descriptor is closed, and the next wait for activity
// does not sleep (the owner has work again).
void Release(std::unique_ptr<net_internal::SocketState, net_internal::SocketStateDeleter>& state) {
  NetSession* session = state->session;
  state->tls.reset();
  net_internal::UnlistSocket(*state);
  ::close(state->fd);
  state.reset();
  if (session != nullptr) session->progress = true;
}

}  // namespace

void CloseSocket(NetSocket& socket) {
  if (!socket.state_) return;
  if (socket.state_->tls) net_internal::TlsCloseNotify(*socket.state_->tls);
  Release(socket.state_);
}

void CloseConnection(NetSocket& socket) {
  if (!socket.state_) return;
  const int fd = socket.state_->fd;
  if (socket.state_->tls) net_internal::TlsCloseNotify(*socket.state_->tls);
  ::shutdown(fd, SHUT_RDWR);
  char scratch[256];
  for (;;) {
    ssize_t r = ::recv(fd, scratch, sizeof scratch, 0);
    if (r <= 0) break;
  }
  linger abortive{};
  abortive.l_onoff = 1;
  abortive.l_linger = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  Release(socket.state_);
}

namespace {

// A connection starts afresh in the current session: an earlier socket is
// closed and nothing of an earlier failure or address is kept.
NetSession& BeginConnection(NetConnection& c, std::string_view host, int port,
                            NetProgress* progress, NetConnection::State state) {
  CloseSocket(c.socket);
  c.session = &Net();
  c.state = state;
  c.host.assign(host);
  c.port = port;
  c.address = kNoAddress;
  c.progress = progress;
  c.failure = NetFailure::kNone;
  return *c.session;
}

}  // namespace

// ---- stepped style ----

void ConnectStart(NetConnection& connection, std::string_view host, int port,
                  NetProgress* progress) {
  NetSession& net = BeginConnection(connection, host, port, progress, NetConnection::kResolving);
  if (!IsValidPort(port)) {
    // The first step reports it; a 16-bit field would make it another port.
    connection.failure = NetFailure::kInvalidAddress;
    connection.state = NetConnection::kFailedState;
    NoteProgress(net);
    return;
  }
  LookupStart(connection.lookup, connection.host, progress);
  NoteProgress(net);
}

namespace {

// A connected socket: on to the handshake when TLS is wanted.
void Connected(NetConnection& c) {
  if (!c.tls) {
    c.state = NetConnection::kConnected;
    return;
  }
  NetFailure failure = NetFailure::kNone;
  auto session = net_internal::NewTlsSession(SessionOf(c), c.socket.fd(), c.tlsName, failure);
  if (!session) {
    c.failure = failure;
    c.state = NetConnection::kFailedState;
    return;
  }
  c.socket.state()->tls = std::move(session);
  c.connectStarted = TickCount();
  c.state = NetConnection::kHandshake;
}

}  // namespace

Status StartTlsOnConnection(NetConnection& c) {
  NetSession& net = SessionOf(c);
  c.tls = true;
  Connected(c);
  if (c.state == NetConnection::kFailedState) return kFailed;
  NoteProgress(net);
  return kDone;
}

Status ConnectStep(NetConnection& c) {
  NetSession& net = SessionOf(c);
  int before = c.state;
  switch (c.state) {
    case NetConnection::kResolving: {
      Status r = LookupStep(c.lookup);
      if (r == kDone) {
        c.address = c.lookup.address;
        c.state = NetConnection::kReady;
        c.connectStarted = TickCount();  // the time-out of a socket that cannot be had
      } else if (r == kFailed) {
        c.failure = c.lookup.failure;
        c.state = NetConnection::kFailedState;
      }
      break;
    }
    case NetConnection::kReady: {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
      if (fd < 0) {
        // Tried again at the next step (descriptors run out while other
        // connections are open), but Stop and the time-out end the wait
        // like any other: a sandbox that refuses sockets never gives one.
        if (Stopped(net) || TimedOut(net, c.connectStarted)) {
          c.failure = NetFailure::kCannotCreateSocket;
          c.state = NetConnection::kFailedState;
        }
        break;
      }
      c.socket = NetSocket(fd, net);
      if (ApplySocketOptions(fd) != kDone || !SetNonBlocking(fd)) {
        c.failure = NetFailure::kCannotConnect;
        c.state = NetConnection::kFailedState;
        break;
      }
      ReportProgress(c.progress, kNetConnecting);
      c.peer = PeerAddress(c.address, c.port);
      if (Stopped(net)) {
        c.failure = NetFailure::kStopped;
        c.state = NetConnection::kFailedState;
        break;
      }
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&c.peer), sizeof c.peer) == 0) {
        Connected(c);
      } else if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN) {
        c.connectStarted = TickCount();
        c.state = NetConnection::kInProgress;
        SetWait(c.socket, POLLOUT);
      } else {
        c.failure = NetFailure::kCannotConnect;
        c.state = NetConnection::kFailedState;
      }
      break;
    }
    case NetConnection::kInProgress: {
      if (TimedOut(net, c.connectStarted)) {
        c.failure = NetFailure::kTimedOut;
        c.state = NetConnection::kFailedState;
        break;
      }
      int r = PollWritable(c.socket);
      if (r < 0 || Stopped(net)) {
        c.failure = r < 0 ? NetFailure::kCannotConnect : NetFailure::kStopped;
        c.state = NetConnection::kFailedState;
      } else if (r == 1) {
        // On POSIX a refused connect also shows as writable.
        if (ConnectError(c.socket.fd())) {
          c.failure = NetFailure::kCannotConnect;
          c.state = NetConnection::kFailedState;
        } else {
          SetWait(c.socket, 0);
          Connected(c);
        }
      }
      break;
    }
    case NetConnection::kHandshake: {
      NetFailure entry = EntryCheck(net, c.connectStarted);
      if (entry != NetFailure::kNone) {
        c.failure = entry;
        c.state = NetConnection::kFailedState;
        break;
      }
      net_internal::SocketState* record = c.socket.state();
      short want = 0;
      NetFailure failure = NetFailure::kNone;
      Status r = record != nullptr && record->tls
                     ? net_internal::TlsHandshakeStep(*record->tls, want, failure)
                     : (failure = NetFailure::kTlsFailed, kFailed);
      if (r == kDone) {
        SetWait(c.socket, 0);
        c.state = NetConnection::kConnected;
      } else if (r == kFailed) {
        c.failure = failure;
        c.state = NetConnection::kFailedState;
      } else {
        SetWait(c.socket, want);
      }
      break;
    }
    case NetConnection::kConnected:
      ReportConnected(c.progress, c.peer);
      break;
    default:
      break;
  }
  if (c.state != before) NoteProgress(net);
  if (c.state == NetConnection::kConnected) return kDone;
  if (c.state == NetConnection::kFailedState) {
    if (c.failure == NetFailure::kNone) c.failure = NetFailure::kCannotConnect;
    CloseSocket(c.socket);
    return kFailed;
  }
  return kNotYet;
}

Status SendStep(NetConnection& c, std::string_view data, int& sent, int chunk,
                uint32_t& lastActivity) {
  NetSession& net = SessionOf(c);
  NetSocket& socket = c.socket;
  if (NetFailure f = EntryCheck(net, lastActivity); f != NetFailure::kNone) return Fail(c, f);
  const int length = static_cast<int>(data.size());
  if (sent >= length) return kDone;
  for (;;) {
    int r = PollWritable(socket);
    if (r < 0) return Fail(c, NetFailure::kConnectionFailed);
    if (r == 0) {
      SetWait(socket, POLLOUT);
      return kNotYet;
    }
    size_t n = 0;
    int want = std::min(length - sent, chunk);
    IoResult io = net_internal::SocketSend(*socket.state(), data.data() + sent, want, n);
    if (io == IoResult::kWouldBlock) {
      SetWait(socket, POLLOUT);
      return kNotYet;
    }
    if (io != IoResult::kDone) return Fail(c, NetFailure::kConnectionFailed);
    sent += static_cast<int>(n);
    lastActivity = TickCount();
    SetWait(socket, 0);
    NoteProgress(net);
    if (sent >= length) return kDone;
  }
}

Status RecvStep(NetConnection& c, std::span<char> buffer, int& received, int chunk,
                uint32_t& lastActivity) {
  NetSession& net = SessionOf(c);
  NetSocket& socket = c.socket;
  if (NetFailure f = EntryCheck(net, lastActivity); f != NetFailure::kNone) return Fail(c, f);
  int space = std::min(static_cast<int>(buffer.size()) - received, chunk);
  if (space <= 0) return kDone;
  if (!socket.IsOpen()) return Fail(c, NetFailure::kConnectionFailed);
  // No readiness test first: on a non-blocking socket the receive itself
  // says "nothing yet", and a transfer in full flow saves a system call on
  // every step.
  size_t n = 0;
  IoResult io =
      net_internal::SocketRecv(*socket.state(), buffer.data() + received, space, false, n);
  switch (io) {
    case IoResult::kWouldBlock:
      SetWait(socket, POLLIN);
      return kNotYet;
    case IoResult::kClosed:
      NoteProgress(net);
      return kClosed;
    case IoResult::kError:
      return Fail(c, NetFailure::kConnectionFailed);
    case IoResult::kDone:
      break;
  }
  lastActivity = TickCount();
  received += static_cast<int>(n);
  SetWait(socket, 0);
  NoteProgress(net);
  return received == static_cast<int>(buffer.size()) ? kDone : kNotYet;
}

namespace {

// A terminated receive that fails keeps what its last peek saw in the
// buffer, counted and zero-terminated: the caller may show what came.
Status FailKeepingPeek(NetConnection& c, std::span<char> buffer, int& received,
                       NetFailure failure) {
  if (net_internal::SocketState* record = c.socket.state()) {
    const int usable = static_cast<int>(buffer.size()) - 1 - received;
    received += std::clamp(record->peeked, 0, std::max(usable, 0));
    record->peeked = 0;
  }
  if (!buffer.empty()) buffer[std::min<size_t>(received, buffer.size() - 1)] = '\0';
  return Fail(c, failure);
}

}  // namespace

Status RecvTerminatedStep(NetConnection& c, std::span<char> buffer, int& received, int chunk,
                          const FindEndFn& findEnd, uint32_t& lastActivity) {
  NetSession& net = SessionOf(c);
  NetSocket& socket = c.socket;
  if (NetFailure f = EntryCheck(net, lastActivity); f != NetFailure::kNone)
    return FailKeepingPeek(c, buffer, received, f);
  int space = std::min(static_cast<int>(buffer.size()) - 1 - received, chunk);
  if (space <= 0) return kDone;
  int revents = net_internal::SocketReadiness(socket.state(), POLLIN);
  if (revents < 0) return FailKeepingPeek(c, buffer, received, NetFailure::kConnectionFailed);
  net_internal::SocketState& record = *socket.state();
  if (!(revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP))) {
    SetWait(socket, POLLIN);
    return kNotYet;
  }
  char* at = buffer.data() + received;
  size_t n = 0;
  IoResult io = net_internal::SocketRecv(record, at, space, true, n);
  if (io == IoResult::kWouldBlock) {
    SetWait(socket, POLLIN);
    return kNotYet;
  }
  if (io == IoResult::kError)
    return FailKeepingPeek(c, buffer, received, NetFailure::kConnectionFailed);
  if (io == IoResult::kClosed) {
    record.peeked = 0;
    buffer[received] = '\0';
    NoteProgress(net);
    return kClosed;
  }
  // Only new bytes count as activity: a peer that sent half a header and
  // fell silent must still run into the time-out.
  if (static_cast<int>(n) != record.peeked) {
    lastActivity = TickCount();
    record.peeked = static_cast<int>(n);
    NoteProgress(net);
  }
  int end = findEnd(std::string_view(buffer.data(), received + n));
  if (end <= 0) {
    // No later peek can see further than this one.
    if (static_cast<int>(n) >= space)
      return FailKeepingPeek(c, buffer, received, NetFailure::kHeaderTooLong);
    if (net_internal::PeerHasClosed(record, revents)) {
      // Everything the peer sent is here: take it, the end will not come.
      size_t taken = 0;
      net_internal::SocketRecv(record, at, n, false, taken);
      received += static_cast<int>(taken);
      buffer[received] = '\0';
      record.peeked = 0;
      NoteProgress(net);
      return kClosed;
    }
    SetWait(socket, POLLIN);
    return kNotYet;
  }
  size_t need = static_cast<size_t>(end - received);
  size_t taken = 0;
  io = net_internal::SocketRecv(record, at, need, false, taken);
  record.peeked = 0;
  record.waitEvents = 0;
  if (io != IoResult::kDone || taken != need) {
    received += static_cast<int>(taken);
    buffer[received] = '\0';
    return Fail(c, NetFailure::kConnectionFailed);
  }
  received = end;
  buffer[received] = '\0';
  NoteProgress(net);
  return kDone;
}

// ---- waiting calls ----

Status RunStepped(const NetConnection* connection, const std::function<Status()>& step) {
  NetSession& net = connection != nullptr ? SessionOf(*connection) : Net();
  std::vector<pollfd> fds;
  for (;;) {
    // The progress mark tells whether the step did anything; an owner that
    // runs this loop inside a pass of its own keeps its mark.
    const bool outer = net.progress;
    net.progress = false;
    const Status r = step();
    const bool moved = net.progress;
    net.progress = outer || moved;
    if (r != kNotYet) return r;
    // Lookups that finished are taken at every pass, as a search step does,
    // whatever a wait hook does with the wake-up.
    DeliverFinishedLookups();
    if (moved) continue;  // work may be ready again at once
    fds.clear();
    const int longest = connection != nullptr ? AddWaitDescriptor(*connection, fds) : -1;
    WaitForDescriptors(fds, longest >= 0 ? std::min(longest, kNetIdleWaitMs) : kNetIdleWaitMs);
  }
}

LookupAnswer ResolveBlocking(std::string_view name, NetProgress* progress) {
  NameLookup lookup;
  LookupStart(lookup, name, progress);
  if (RunStepped(nullptr, [&] { return LookupStep(lookup); }) == kDone)
    return LookupAnswer{lookup.address};
  return LookupAnswer{kNoAddress, lookup.failure};
}

Status ConnectBlocking(NetConnection& c, std::string_view host, int port, NetProgress* progress) {
  c.tls = false;
  ConnectStart(c, host, port, progress);
  if (RunStepped(&c, [&] { return ConnectStep(c); }) != kDone) return kFailed;
  // A step of a connected connection reports it.
  return ConnectStep(c);
}

}  // namespace orvine
