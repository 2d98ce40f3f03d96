/*
 * Checks the socket layer from name lookup through connecting to sending and receiving, both in
 * its stepped form, where a call that gives kNotYet is made again, and in its blocking form. The
 * tests built on the fixture share its session, which carries the stop flag, the time-out, the
 * name cache and the list of open sockets. A stepped test starts an operation and then either
 * drives it with StepUntilDone or steps it by hand where the exact pass matters. Peers are a
 * scripted local server or plain socket pairs, and time-out limits are reached by moving a manual
 * tick clock.
 */
#include "net/socket_layer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/name_lookup.h"
#include "net_fixture.h"
#include "support/http_test_server.h"
#include "support/tick_override.h"
#include "support/wait_for.h"

namespace orvine::test {
namespace {

// Kept in network byte order, the order in which lookups give their addresses, so the two compare
// directly.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

TEST(IsNumericHost, JudgesTheLastLabel) {
  struct Case {
    const char* name;
    bool numeric;
  };
  // The results follow the first character after the last dot. "host.1abc" has the label "1abc",
  // which starts with a digit, so it counts as numeric; "10.0.0.x" has "x" and does not. An empty
  // last label, as in "a.b." or the empty name, counts as numeric too.
  const std::array<Case, 8> cases = {{
      {"127.0.0.1", true},
      {"host.1abc", true},  // looks numeric, is not an address
      {"www.example.com", false},
      {"localhost", false},
      {"9lives", true},
      {"a.b.", true},  // nothing after the last dot
      {"", true},
      {"10.0.0.x", false},
  }};
  for (const Case& c : cases) EXPECT_EQ(IsNumericHost(c.name), c.numeric) << c.name;
}

TEST(NameCache, FullTableKeepsReplacingTheFirstPair) {
  NameCache cache;
  // Pair i maps "h<i>" to address i, so each later lookup shows by its number which pair answered.
  for (int i = 0; i < NameCache::kCapacity; ++i) cache.Add("h" + std::to_string(i), i);
  ASSERT_EQ(cache.count(), 500);
  EXPECT_EQ(cache.Lookup("h0"), 0u);
  EXPECT_EQ(cache.Lookup("H0"), kNoAddress);  // names match exactly

  // With all 500 pairs taken, an add overwrites pair 0 and leaves the count alone. "new1" pushes
  // out "h0", then "new2" pushes out "new1", while "h1" and "h499" are still found.
  cache.Add("new1", 1001);
  EXPECT_EQ(cache.count(), 500);
  EXPECT_EQ(cache.pair(0).first, "new1");
  EXPECT_EQ(cache.Lookup("h0"), kNoAddress);
  cache.Add("new2", 1002);
  EXPECT_EQ(cache.pair(0).first, "new2");
  EXPECT_EQ(cache.Lookup("new1"), kNoAddress);
  EXPECT_EQ(cache.Lookup("h1"), 1u);
  EXPECT_EQ(cache.Lookup("h499"), 499u);
}

using LookupTest = NetTest;

TEST_F(LookupTest, DottedAddressNeedsNeitherLookupNorCache) {
  NameLookup lookup;
  NetProgress progress;
  // LookupStart gives 1 when the address is known at once and 0 when LookupStep has to carry on.
  EXPECT_EQ(LookupStart(lookup, "127.0.0.1", &progress), 1);
  EXPECT_EQ(lookup.address, kLoopback);
  EXPECT_EQ(progress.status, kNetResolving);
  EXPECT_EQ(progress.text, "127.0.0.1");
  // An address read straight from the text is not added to the cache.
  EXPECT_EQ(NetNameCache()->count(), 0);

  // IsNumericHost holds for this name, yet it does not parse as an address. The numeric check
  // alone must therefore not settle the lookup, and no table entry is taken so far.
  NameLookup odd;
  EXPECT_EQ(LookupStart(odd, "host.1abc", nullptr), 0);  // on to the cache and a real lookup
  EXPECT_EQ(odd.state, NameLookup::kNotStarted);
}

TEST_F(LookupTest, SixthLookupWaitsForAFreeEntry) {
  std::array<NameLookup, 6> lookups;
  // Starting takes no table entry. The first step does, so entries 0 to 4 go out in the order of
  // the steps below, and the sixth lookup finds none left.
  for (NameLookup& l : lookups) ASSERT_EQ(LookupStart(l, "localhost", nullptr), 0);
  for (NameLookup& l : lookups) EXPECT_EQ(LookupStep(l), kNotYet);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lookups[i].state, NameLookup::kWaiting);
    EXPECT_EQ(lookups[i].entry, i);
  }
  EXPECT_EQ(lookups[5].state, NameLookup::kNotStarted);

  // Completions are taken only when the loop drains them.
  ASSERT_TRUE(WaitFor([] {
    // Draining moves finished answers into the table. An entry in kResolved is still taken: it
    // holds its answer until the lookup that owns it steps again.
    DeliverFinishedLookups();
    for (int i = 0; i < LookupEntry::kCount; ++i)
      if (LookupTableEntry(i).state != LookupEntry::kResolved) return false;
    return true;
  }));
  EXPECT_EQ(LookupStep(lookups[5]), kNotYet);  // still all five busy
  EXPECT_EQ(lookups[5].state, NameLookup::kNotStarted);

  // Collecting the answer does three things in one step: it hands over the address, frees entry 0
  // and puts the name in the cache.
  EXPECT_EQ(LookupStep(lookups[0]), kDone);
  EXPECT_EQ(lookups[0].address, kLoopback);
  EXPECT_EQ(LookupTableEntry(0).state, LookupEntry::kFree);
  EXPECT_EQ(NetNameCache()->Lookup("localhost"), kLoopback);

  // The sixth lookup now takes the freed entry 0 and waits for an answer of its own, although
  // "localhost" is cached by this time: the cache is looked at when a lookup starts, not when it
  // steps.
  EXPECT_EQ(LookupStep(lookups[5]), kNotYet);
  EXPECT_EQ(lookups[5].state, NameLookup::kWaiting);
  EXPECT_EQ(lookups[5].entry, 0);
}

TEST_F(LookupTest, CompletionForAnUnknownTaskChangesNothing) {
  NameLookup lookup;
  LookupStart(lookup, "localhost", nullptr);
  ASSERT_EQ(LookupStep(lookup), kNotYet);
  const LookupEntry before = LookupTableEntry(0);
  CompleteLookup(before.task + 1000, 0, 0x01020304);
  EXPECT_EQ(LookupTableEntry(0).state, LookupEntry::kPending);
  EXPECT_EQ(LookupTableEntry(0).task, before.task);
  EXPECT_EQ(StepUntilDone([&] { return LookupStep(lookup); }), kDone);
  EXPECT_EQ(lookup.address, kLoopback);
}

TEST_F(LookupTest, StopReleasesThePendingEntry) {
  NameLookup lookup;
  LookupStart(lookup, "localhost", nullptr);
  ASSERT_EQ(LookupStep(lookup), kNotYet);
  ASSERT_EQ(LookupTableEntry(0).state, LookupEntry::kPending);
  SetNetStop(true);
  // The step itself notices the stop and has to give the entry back. Otherwise an abandoned lookup
  // would keep one of the five entries from later lookups.
  EXPECT_EQ(LookupStep(lookup), kFailed);
  EXPECT_EQ(LookupTableEntry(0).state, LookupEntry::kFree);
  EXPECT_EQ(lookup.failure, NetFailure::kStopped);
  // The late completion finds no pending entry.
  WaitFor([] { return DeliverFinishedLookups() > 0; }, std::chrono::milliseconds(1000));
  EXPECT_EQ(LookupTableEntry(0).state, LookupEntry::kFree);

  NameLookup later;
  LookupStart(later, "localhost", nullptr);
  EXPECT_EQ(LookupStep(later), kFailed);  // a stopped lookup never takes an entry
  EXPECT_EQ(LookupTableEntry(0).state, LookupEntry::kFree);
}

TEST_F(LookupTest, LookupThatCannotBeStartedFailsAtOnce) {
  // The checks in this test are EXPECTs, so even when one fails the test still reaches the last
  // line, which turns the forced failure off again.
  net_internal::SetLookupStartFailure(true);
  NameLookup lookup;
  LookupStart(lookup, "localhost", nullptr);
  EXPECT_EQ(LookupStep(lookup), kFailed);
  EXPECT_EQ(LookupTableEntry(0).state, LookupEntry::kFree);
  EXPECT_EQ(lookup.failure, NetFailure::kCannotResolve);
  LookupAnswer answer = ResolveBlocking("localhost", nullptr);
  EXPECT_EQ(answer.address, kNoAddress);
  EXPECT_EQ(answer.failure, NetFailure::kCannotResolve);
  net_internal::SetLookupStartFailure(false);
}

TEST_F(LookupTest, UnknownNameFails) {
  NameLookup lookup;
  // The top-level domain "invalid" is reserved and never resolves, so the failure does not depend
  // on the network the test runs in.
  LookupStart(lookup, "no-such-host.invalid", nullptr);
  EXPECT_EQ(StepUntilDone([&] { return LookupStep(lookup); }), kFailed);
  EXPECT_EQ(lookup.failure, NetFailure::kCannotResolve);
  LookupAnswer answer = ResolveBlocking("no-such-host.invalid", nullptr);
  EXPECT_EQ(answer.address, kNoAddress);
  EXPECT_EQ(answer.failure, NetFailure::kCannotResolve);
}

// The waiting lookup waits on the lookup wake-up rather than spinning.
TEST_F(LookupTest, BlockingLookupWaitsAndFillsTheCache) {
  int waited = 0;
  SetWaitCallback([&](std::span<pollfd> fds, int timeoutMs) {
    // Each comparison adds 0 or 1, so the sum counts the waits that watched the lookup wake-up for
    // reading. The callback takes the place of the layer's own wait and must poll itself.
    for (const pollfd& p : fds) waited += p.fd == LookupWakeFd() && (p.events & POLLIN) != 0;
    ::poll(fds.data(), fds.size(), timeoutMs);
  });
  // Held back, the answer cannot be there at the first look: the loop must
  // wait for it on the wake-up, not spin.
  net_internal::SetLookupWorkerDelay(30);
  EXPECT_EQ(ResolveBlocking("localhost", nullptr).address, kLoopback);
  net_internal::SetLookupWorkerDelay(0);
  EXPECT_GT(waited, 0);
  EXPECT_EQ(NetNameCache()->Lookup("localhost"), kLoopback);
  NameLookup cached;
  // The blocking lookup left its answer in the cache, so a new lookup of the same name is over as
  // soon as it starts.
  EXPECT_EQ(LookupStart(cached, "localhost", nullptr), 1);
}

// ---- connections ----

using ConnectTest = NetTest;

TEST_F(ConnectTest, SteppedConnectReportsAndConnects) {
  HttpTestServer server;
  NetConnection c;
  std::vector<int> statuses;
  NetProgress progress;
  progress.callback = [&](NetProgress& p) { statuses.push_back(p.status); };
  ConnectStart(c, "localhost", server.port(), &progress);
  EXPECT_EQ(StepUntilDone([&] { return ConnectStep(c); }), kDone);
  EXPECT_TRUE(c.socket.IsOpen());
  // ConnectStep gives kDone once the socket is connected, before it reports kNetConnected. That is
  // why only two statuses are here and the call below brings the third.
  EXPECT_EQ(statuses, (std::vector<int>{kNetResolving, kNetConnecting}));
  EXPECT_EQ(ConnectStep(c), kDone);  // once more: the connected report
  EXPECT_EQ(progress.status, kNetConnected);
  // The connected report carries the resolved address, not the name "localhost" that was asked
  // for.
  EXPECT_EQ(progress.text, "127.0.0.1");
  EXPECT_EQ(progress.port, server.port());
  CloseSocket(c.socket);
}

TEST_F(ConnectTest, RefusedConnectFailsAndClosesTheSocket) {
  NetConnection c;
  ConnectStart(c, "127.0.0.1", ClosedLoopbackPort(), nullptr);
  EXPECT_EQ(StepUntilDone([&] { return ConnectStep(c); }), kFailed);
  // On failure the layer closes the socket itself; neither this caller nor the blocking one below
  // has anything to close.
  EXPECT_FALSE(c.socket.IsOpen());
  EXPECT_EQ(c.failure, NetFailure::kCannotConnect);
  NetConnection waiting;
  EXPECT_EQ(ConnectBlocking(waiting, "127.0.0.1", ClosedLoopbackPort(), nullptr), kFailed);
  EXPECT_FALSE(waiting.socket.IsOpen());
  EXPECT_EQ(waiting.failure, NetFailure::kCannotConnect);
}

TEST_F(ConnectTest, StopEndsConnectBeforeTheSocketConnects) {
  HttpTestServer server;
  NetConnection c;
  ConnectStart(c, "127.0.0.1", server.port(), nullptr);
  // With a dotted address one step gets as far as kReady. The stop is set between this step and
  // the next, so it is the next step that must notice it.
  ASSERT_EQ(ConnectStep(c), kNotYet);
  ASSERT_EQ(c.state, NetConnection::kReady);
  SetNetStop(true);
  EXPECT_EQ(ConnectStep(c), kFailed);
  EXPECT_EQ(c.failure, NetFailure::kStopped);
  EXPECT_FALSE(c.socket.IsOpen());
  NetConnection waiting;
  EXPECT_EQ(ConnectBlocking(waiting, "127.0.0.1", server.port(), nullptr), kFailed);
  EXPECT_FALSE(waiting.socket.IsOpen());
  EXPECT_EQ(waiting.failure, NetFailure::kStopped);
}

// A connection takes its session when it starts; another session installed
// later (with its own stop flag) does not reach it.
TEST_F(ConnectTest, AConnectionStaysWithTheSessionItStartedIn) {
  HttpTestServer server;
  NetConnection c;
  ConnectStart(c, "127.0.0.1", server.port(), nullptr);
  // Declared outside the inner block so that it outlives the scope that installs it.
  NetSession other;
  {
    NetSessionScope scope(other);
    // Sets the flag of the session installed now, which is the other one. If the connection looked
    // up the current session at each step, the next step would fail with kStopped.
    SetNetStop(true);
    EXPECT_EQ(StepUntilDone([&] { return ConnectStep(c); }), kDone);
    EXPECT_TRUE(other.sockets.empty());
  }
  // The socket is listed in the session the connection started in, and closing it takes it off
  // that same list.
  EXPECT_EQ(session_.sockets.size(), 1u);
  CloseSocket(c.socket);
  EXPECT_TRUE(session_.sockets.empty());
}

// Whether the other end of a socket pair has seen its peer go.
bool PeerGone(int fd) {
  char byte = 0;
  // recv gives 0 only once the peer is closed. While it is open and silent, MSG_DONTWAIT makes the
  // call give -1 instead of blocking. Nothing is ever written to these pairs, so no data can be
  // mistaken for either case.
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(ConnectTest, ASocketClosesItselfAndMovesOnce) {
  int first[2], second[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
  {
    // A NetSocket takes over the descriptor and enters itself in the session's list; the other
    // ends, first[1] and second[1], stay raw and are closed by hand at the end.
    NetSocket a(first[0], session_);
    NetSocket b(second[0], session_);
    EXPECT_EQ(session_.sockets.size(), 2u);

    NetSocket moved = std::move(a);  // the descriptor goes with it, still open
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.fd(), -1);
    EXPECT_EQ(moved.fd(), first[0]);
    EXPECT_FALSE(PeerGone(first[1]));
    // Still two: the moved socket takes over the place in the list, and the emptied one no longer
    // counts.
    EXPECT_EQ(session_.sockets.size(), 2u);

    // Assigning over an open socket closes first[0] before taking second[0], so the list drops
    // from two to one. Without that close the old descriptor would leak.
    moved = std::move(b);  // what moved held is closed first
    EXPECT_TRUE(PeerGone(first[1]));
    EXPECT_FALSE(PeerGone(second[1]));
    EXPECT_EQ(session_.sockets.size(), 1u);
    EXPECT_EQ(PollWritable(a), -1);  // a closed socket is never ready
  }
  // Gone out of scope: closed and off the session's list.
  EXPECT_TRUE(PeerGone(second[1]));
  EXPECT_TRUE(session_.sockets.empty());
  ::close(first[1]);
  ::close(second[1]);
}

// ---- receiving ----

// A connection to the server with a request sent, so that it answers.
bool OpenAndAsk(NetConnection& c, const HttpTestServer& server, const char* path) {
  if (ConnectBlocking(c, "127.0.0.1", server.port(), nullptr) != kDone) return false;
  std::string request = std::string("GET ") + path + " HTTP/1.0\r\n\r\n";
  int sent = 0;
  // The time-out is measured from this tick, and the step gets it by name so that it can carry it
  // from one pass to the next.
  uint32_t last = TickCount();
  return RunStepped(&c, [&] { return SendStep(c, request, sent, kSendChunk, last); }) == kDone;
}

using ReceiveTest = NetTest;

TEST_F(ReceiveTest, HeaderInPiecesLeavesTheBodyInTheSocket) {
  HttpTestServer server;
  const std::string head = "HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\n";
  // The header is 27 bytes long, so the cuts fall at 10 and 26. The last piece is "\nBODY": the
  // byte that completes the header arrives together with the body, which is where reading too far
  // would show.
  server.Route("/p", RawReply(head + "BODY").SplitAt({10, head.size() - 1}, 100));
  NetConnection c;
  ASSERT_TRUE(OpenAndAsk(c, server, "/p"));

  std::vector<char> buffer(10000);
  int received = 0;
  uint32_t last = TickCount();
  int notYet = 0;
  Status r = StepUntilDone([&] {
    Status s = RecvTerminatedStep(c, buffer, received, kRecvChunk, FindHeaderEnd, last);
    notYet += s == kNotYet;
    return s;
  });
  ASSERT_EQ(r, kDone);
  EXPECT_GT(notYet, 0);  // it waited for the pieces
  EXPECT_EQ(received, static_cast<int>(head.size()));
  // Built without a length, the string ends at the first zero byte, so it matches only if no body
  // byte was put in the buffer behind the header.
  EXPECT_EQ(std::string(buffer.data()), head);

  // The body is still in the socket for the body reader.
  std::vector<char> body(100);
  int got = 0;
  // The buffer has room to spare after four bytes, so the steps go on until the server closes. The
  // result is then kClosed, with the bytes that came counted in got.
  EXPECT_EQ(StepUntilDone([&] { return RecvStep(c, body, got, kRecvChunk, last); }), kClosed);
  EXPECT_EQ(std::string(body.data(), got), "BODY");
  CloseConnection(c.socket);
}

TEST_F(ReceiveTest, SteppedHeaderMustEndWithinOnePeek) {
  HttpTestServer server;
  server.Route("/long",
               RawReply("HTTP/1.0 200 OK\r\nX-Long: " + std::string(5000, 'a') + "\r\n\r\n"));
  NetConnection c;
  ASSERT_TRUE(OpenAndAsk(c, server, "/long"));
  // The buffer could hold this header of a little over 5000 bytes. What it exceeds is the
  // kRecvChunk limit of a single look, so the step has to fail instead of waiting for an end it
  // can never see.
  std::vector<char> buffer(10000);
  int received = 0;
  uint32_t last = TickCount();
  EXPECT_EQ(StepUntilDone([&] {
              return RecvTerminatedStep(c, buffer, received, kRecvChunk, FindHeaderEnd, last);
            }),
            kFailed);
  EXPECT_EQ(c.failure, NetFailure::kHeaderTooLong);
  CloseSocket(c.socket);
}

TEST_F(ReceiveTest, PeerClosingMidHeaderEndsTheStep) {
  HttpTestServer server;
  server.Route("/cut", RawReply("HTTP/1.0 200 OK\r\nContent-Le"));
  NetConnection c;
  ASSERT_TRUE(OpenAndAsk(c, server, "/cut"));
  std::vector<char> buffer(10000);
  int received = 0;
  uint32_t last = TickCount();
  EXPECT_EQ(StepUntilDone([&] {
              return RecvTerminatedStep(c, buffer, received, kRecvChunk, FindHeaderEnd, last);
            }),
            kClosed);
  // The step reports kClosed and leaves the partial header in the buffer; it is up to the caller
  // whether that is an error. The blocking request below turns it into kFailed with kPeerClosed.
  EXPECT_EQ(std::string(buffer.data()), "HTTP/1.0 200 OK\r\nContent-Le");
  CloseSocket(c.socket);

  // The waiting transfer gives up the same way, with what came as its header.
  NetConnection waiting;
  HttpRequest request;
  request.url = server.Url("/cut");
  std::string header;
  EXPECT_EQ(HttpRequestBlocking(waiting, request, header, kWaitingHeaderCapacity, nullptr),
            kFailed);
  EXPECT_EQ(waiting.failure, NetFailure::kPeerClosed);
  EXPECT_EQ(header, "HTTP/1.0 200 OK\r\nContent-Le");
  EXPECT_FALSE(waiting.socket.IsOpen());
}

TEST_F(ReceiveTest, SilentPeerTimesOutOnTheTickClock) {
  HttpTestServer server;
  server.Route("/silent", Silent());
  server.Route("/half", RawReply("HTTP/1.0 200 OK\r\n").HoldOpen());
  ManualTickClock clock;
  SetNetTimeout(1000, true);
  for (const char* path : {"/silent", "/half"}) {
    NetConnection c;
    ASSERT_TRUE(OpenAndAsk(c, server, path));
    std::vector<char> buffer(10000);
    int received = 0;
    uint32_t last = TickCount();
    auto step = [&] {
      return RecvTerminatedStep(c, buffer, received, kRecvChunk, FindHeaderEnd, last);
    };
    // Let the half header arrive; seeing it again is no activity.
    if (std::string(path) == "/half") {
      // Without this wait the steps might run before the half header is there, and the case would
      // be the same as "/silent".
      ASSERT_TRUE(WaitFor([&] { return PollReadable(c.socket) == 1; }));
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(step(), kNotYet) << path;
    // The limit is exclusive: at exactly 1000 ticks the step still waits, and at 1001 it fails.
    // For "/half" the step at 1000 sees the same bytes once more; if that counted as activity, the
    // time would start again and the step at 1001 would not fail.
    clock.Advance(1000);
    EXPECT_EQ(step(), kNotYet) << path;
    clock.Advance(1);
    EXPECT_EQ(step(), kFailed) << path;
    EXPECT_EQ(c.failure, NetFailure::kTimedOut);
    CloseSocket(c.socket);
  }
}

TEST_F(ReceiveTest, WaitingReceiveTimesOutOrRunsUntilStop) {
  HttpTestServer server;
  server.Route("/silent", Silent());
  ManualTickClock clock;
  NetConnection c;
  ASSERT_TRUE(OpenAndAsk(c, server, "/silent"));
  char buffer[100];

  // Disabled time-out (before the first search): only the stop flag ends it.
  int passes = 0;
  // Each wait of the loop waits as poll would, and a long time passes.
  SetWaitCallback([&](std::span<pollfd> fds, int timeoutMs) {
    ::poll(fds.data(), fds.size(), timeoutMs);
    clock.Advance(100000);
    // Twenty waits of 100000 ticks pass without a time-out. The stop set in the last one must end
    // the read before another wait, which is why passes is exactly 20.
    if (++passes == 20) SetNetStop(true);
  });
  EXPECT_EQ(ReadBody(c, buffer, nullptr), -1);
  EXPECT_EQ(passes, 20);
  EXPECT_EQ(c.failure, NetFailure::kStopped);

  // The stopped read left the connection open, so the same one serves for the second half once the
  // flag is cleared.
  SetNetStop(false);
  SetNetTimeout(1000, true);
  passes = 0;
  SetWaitCallback([&](std::span<pollfd> fds, int timeoutMs) {
    ::poll(fds.data(), fds.size(), timeoutMs);
    ++passes;
    clock.Advance(300);
  });
  EXPECT_EQ(ReadBody(c, buffer, nullptr), -1);
  EXPECT_EQ(c.failure, NetFailure::kTimedOut);
  EXPECT_EQ(passes, 4);  // 300, 600, 900 wait; 1200 is past the limit
  CloseConnection(c.socket);
}

TEST_F(ReceiveTest, WaitingHeaderReceiveKeepsTheBodyAndFailsWhenFull) {
  HttpTestServer server;
  // This header ends with two bare line feeds, which must be accepted as its end just like CRLF
  // pairs.
  const std::string head = "HTTP/1.0 200 OK\n\n";
  server.Route("/p", RawReply(head + "rest").SplitAt({5}, 50));
  server.Route("/big", RawReply("HTTP/1.0 200 OK\r\nX: " + std::string(200, 'b') + "\r\n\r\n"));
  NetConnection c;
  HttpRequest request;
  request.url = server.Url("/p");
  std::string header;
  ASSERT_EQ(HttpRequestBlocking(c, request, header, kWaitingHeaderCapacity, nullptr), kDone);
  EXPECT_EQ(header, head);
  char body[16] = {};
  EXPECT_EQ(ReadBody(c, body, nullptr), 4);
  CloseConnection(c.socket);

  NetConnection big;
  request.url = server.Url("/big");
  // The same header string is used again, and it must come back holding only this answer. One byte
  // of the capacity is not available for text, so 100 gives 99.
  EXPECT_EQ(HttpRequestBlocking(big, request, header, 100, nullptr), kFailed);
  EXPECT_EQ(big.failure, NetFailure::kHeaderTooLong);
  EXPECT_EQ(header.size(), 99u);  // what came, as far as the buffer goes
  EXPECT_FALSE(big.socket.IsOpen());
}

TEST_F(ReceiveTest, StopEndsSteppedReceive) {
  HttpTestServer server;
  server.Route("/silent", Silent());
  NetConnection c;
  ASSERT_TRUE(OpenAndAsk(c, server, "/silent"));
  std::vector<char> buffer(100);
  int received = 0;
  uint32_t last = TickCount();
  EXPECT_EQ(RecvStep(c, buffer, received, kRecvChunk, last), kNotYet);
  SetNetStop(true);
  EXPECT_EQ(RecvStep(c, buffer, received, kRecvChunk, last), kFailed);
  EXPECT_EQ(c.failure, NetFailure::kStopped);
  int sent = 0;
  // Cleared so that the last check proves SendStep set the failure itself, not that it was left
  // over from the receive.
  c.failure = NetFailure::kNone;
  EXPECT_EQ(SendStep(c, "x", sent, kSendChunk, last), kFailed);
  EXPECT_EQ(c.failure, NetFailure::kStopped);
  CloseSocket(c.socket);
}

}  // namespace
}  // namespace orvine::test
