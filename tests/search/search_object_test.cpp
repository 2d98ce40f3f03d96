// The search as an object the front end steps: destroying it in the middle
// of its transfers closes every socket it had, and Wait() names what it
// waits on and when its next time-out is due.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/tick_clock.h"
#include "search/search.h"
#include "search_fixture.h"
#include "support/http_test_server.h"
#include "support/tick_override.h"

namespace orvine::test {
namespace {

using SearchObjectTest = SearchTest;

bool DescriptorOpen(int fd) {
  return std::filesystem::exists("/proc/self/fd/" + std::to_string(fd));
}

// This process's sockets connected to the port: the clients' ends, not
// the test server's (whose local port it is), found in /proc/self/fd.
std::vector<int> ClientSocketsTo(int port) {
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port)
      fds.push_back(fd);
  }
  return fds;
}

// The sockets the search waits on (the lookup wake-up is the session's).
std::vector<int> SearchSockets(const orvine::Search& search) {
  std::vector<int> fds;
  for (const pollfd& p : search.Wait().fds)
    if (p.fd != LookupWakeFd()) fds.push_back(p.fd);
  return fds;
}

TEST_F(SearchObjectTest, DestroyedMidTransferItLeavesNoDescriptorOpen) {
  struct Case {
    const char* what;
    ScriptedResponse reply;
    bool bodyStarted;  // the engines' bodies have begun to arrive
  };
  const std::vector<Case> cases = {
      {"waiting for the header", Silent(), false},
      {"in the middle of the body",
       ReplyWithoutLength(200, "<html><body>\n").ThenEndlessly(std::string(4096, 'x')), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engines.Clear();
    HttpTestServer server;
    server.Route("/search", c.reply);
    for (const char* name : {"A", "B", "C"}) AddEngine(name, server.Url("/search?q=__QUERY__"));
    ASSERT_EQ(PrepareSearch(*project, preferences), kDone);
    auto search = std::make_unique<orvine::Search>(*project, engines, preferences);
    int bodies = 0;
    search->SetProgressCallback([&](NetProgress& progress) {
      if (progress.status == kNetReceiving && progress.received > 0) ++bodies;
    });
    // Stepped as a front end does until the three transfers are under way.
    // Bounded by time, not passes: on a loaded machine the name lookup's
    // thread may take longer than any number of quick passes.
    std::vector<int> sockets;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      ASSERT_FALSE(search->Step());
      sockets = ClientSocketsTo(server.port());
      if (server.RequestCount() == 3 && sockets.size() == 3 && (!c.bodyStarted || bodies >= 3))
        break;
      SearchWait wait = search->Wait();
      ::poll(wait.fds.data(), wait.fds.size(), std::min(wait.timeoutMs, 10));
    }
    ASSERT_EQ(sockets.size(), 3u);
    for (int fd : sockets) EXPECT_TRUE(DescriptorOpen(fd)) << fd;
    search.reset();
    EXPECT_TRUE(ClientSocketsTo(server.port()).empty());
    for (int fd : sockets) EXPECT_FALSE(DescriptorOpen(fd)) << fd;
  }
}

// A silent server: Wait() names its socket, for reading, and the time left
// of the silence time-out, which shrinks as the tick clock moves.
TEST_F(SearchObjectTest, WaitNamesTheSocketsAndTheNextTimeOut) {
  HttpTestServer server;
  server.Route("/search", Silent());
  AddEngine("Mute", server.Url("/search?q=__QUERY__"));
  preferences.timeoutSeconds = 5;
  ManualTickClock clock;
  ASSERT_EQ(PrepareSearch(*project, preferences), kDone);
  orvine::Search search(*project, engines, preferences);
  SearchWait wait;
  for (int pass = 0; pass < 20000; ++pass) {
    ASSERT_FALSE(search.Step());
    wait = search.Wait();
    if (server.RequestCount() == 1 && wait.timeoutMs > 0 && !SearchSockets(search).empty() &&
        (wait.fds.front().events & POLLIN) != 0)
      break;
    ::poll(wait.fds.data(), wait.fds.size(), std::min(wait.timeoutMs, 10));
  }
  ASSERT_FALSE(SearchSockets(search).empty());
  EXPECT_NE(wait.fds.front().events & POLLIN, 0);
  EXPECT_GT(wait.timeoutMs, 0);
  EXPECT_LE(wait.timeoutMs, kSearchWaitCapMs);
  clock.Advance(4500);
  EXPECT_LE(search.Wait().timeoutMs, 501);
  clock.Advance(1000);
  // Past the time-out: the next step ends the engine.
  for (int pass = 0; pass < 100 && !search.Step(); ++pass) {
  }
  ASSERT_TRUE(search.Ended());
  EXPECT_EQ(EngineEndingText(search.accounts().front()), "timed out");
  EXPECT_TRUE(search.Wait().fds.empty());
}

}  // namespace
}  // namespace orvine::test
