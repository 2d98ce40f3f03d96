// A timed driver: the HTTP client against curl on the same loopback server
// in the same run. Two cases: a 2 MB body (throughput), and a body that
// comes only after 3 s (what waiting costs: CPU time must stay a small share
// of the wall time). Our CPU time is that of the fetching thread (the test
// server runs on threads of its own); curl's is its whole process.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/tick_clock.h"
#include "bench_clock.h"
#include "net/http_client.h"
#include "net/net_wait.h"
#include "net/socket_layer.h"
#include "support/http_test_server.h"

namespace {

using orvine::bench::NowMs;
using orvine::bench::ThreadCpuMs;

using namespace orvine;

struct Cost {
  double wallMs = 0;
  double cpuMs = 0;
  long bytes = 0;
};

// The run has to do its work on the calling thread, because ThreadCpuMs reads that thread's clock:
// work handed to another thread would show in the wall time but not in the CPU time.
Cost Measure(const std::function<long()>& run) {
  Cost c;
  double wall = NowMs(), cpu = ThreadCpuMs();
  c.bytes = run();
  c.wallMs = NowMs() - wall;
  c.cpuMs = ThreadCpuMs() - cpu;
  return c;
}

// Returns the body bytes read, or -1 if the request itself fails. The read loop ends on zero and
// on negative results alike, so a body that breaks off shows only as a short total, which main
// compares with the size it served.
long FetchWaiting(const std::string& url) {
  HttpRequest request;
  request.url = url;
  NetProgress progress;
  std::string header;
  NetConnection connection;
  if (HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, &progress) != kDone)
    return -1;
  std::vector<char> buffer(kRecvChunk);
  long total = 0;
  for (int n; (n = ReadBody(connection, buffer, &progress)) > 0;) total += n;
  CloseConnection(connection.socket);
  return total;
}

// The same fetch through the step calls. Each kNotYet leads to WaitForNetActivity before the next
// try; a bare retry loop would spin and charge the whole wait to the thread's CPU time.
long FetchStepped(const std::string& url) {
  HttpRequest request;
  request.url = url;
  NetProgress progress;
  std::vector<char> page(10000);
  HttpTransfer transfer;
  StartHttpRequest(transfer, request, page, &progress);
  Status r;
  while ((r = StepHttpRequest(transfer)) == kNotYet) WaitForNetActivity();
  if (r != kDone) return -1;
  long total = 0;
  uint32_t last = TickCount();
  for (;;) {
    int received = 0;
    Status s;
    while ((s = ReceiveBodyStep(transfer.connection, page, received, &progress, last)) == kNotYet)
      WaitForNetActivity();
    // Added before the status is tested, so bytes that arrive with the final step still count.
    total += received;
    if (s != kDone) break;
  }
  CloseSocket(transfer.connection.socket);
  return total;
}

// The body goes to /dev/null, so bytes is only a flag here: 1 when curl exited with status 0,
// otherwise -1.
Cost Curl(const std::string& url) {
  std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-o", "/dev/null", url};
  orvine::bench::ChildCost child = orvine::bench::RunChildTimed(std::move(argv));
  Cost c;
  c.wallMs = child.wallMs;
  c.cpuMs = child.cpuMs;
  c.bytes = child.ok ? 1 : -1;
  return c;
}

// Sorts its own copy and returns one whole run, so the CPU time belongs to the same run as the
// median wall time. With 15 runs that is index 7; runs must not be empty.
Cost Median(std::vector<Cost> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Cost& a, const Cost& b) { return a.wallMs < b.wallMs; });
  return runs[runs.size() / 2];
}

void Print(const char* what, const Cost& c) {
  std::printf("  %-28s wall %9.2f ms   cpu %8.2f ms   cpu/wall %5.1f%%\n", what, c.wallMs, c.cpuMs,
              c.wallMs > 0 ? 100.0 * c.cpuMs / c.wallMs : 0.0);
}

}  // namespace

int main() {
  NetStartup();
  SetNetTimeout(60000, true);
  test::HttpTestServer server;
  const std::string big(2 << 20, 'b');
  server.Route("/big", test::Reply(200, big));
  server.Route("/slow", test::Reply(200, "late body").DelayedBy(3000));
  const std::string bigUrl = server.Url("/big"), slowUrl = server.Url("/slow");

  const int kRuns = 15;
  std::vector<Cost> waiting, stepped, curl;
  // The three ways take turns within each round, so a change in machine load falls on all of them
  // rather than on one.
  for (int i = 0; i < kRuns; ++i) {
    waiting.push_back(Measure([&] { return FetchWaiting(bigUrl); }));
    stepped.push_back(Measure([&] { return FetchStepped(bigUrl); }));
    curl.push_back(Curl(bigUrl));
  }
  if (waiting[0].bytes != static_cast<long>(big.size()) ||
      stepped[0].bytes != static_cast<long>(big.size()) || curl[0].bytes < 0) {
    std::fprintf(stderr, "http_bench: a fetch of the 2 MB body failed\n");
    return 1;
  }
  std::printf("2 MB body from a loopback server (median of %d runs):\n", kRuns);
  Cost w = Median(waiting), s = Median(stepped), c = Median(curl);
  Print("waiting (HttpRequestBlocking)", w);
  Print("stepped (StepHttpRequest)", s);
  Print("curl", c);
  // 2.0 is the body in MB and wallMs / 1e3 is seconds: a median of 4 ms prints as 500 MB/s.
  std::printf("  throughput: waiting %.0f MB/s, stepped %.0f MB/s, curl %.0f MB/s\n",
              2.0 / (w.wallMs / 1e3), 2.0 / (s.wallMs / 1e3), 2.0 / (c.wallMs / 1e3));

  // One run each is enough here, as the server's delay dwarfs the variation between runs.
  std::printf("body after 3 s:\n");
  Print("waiting (HttpRequestBlocking)", Measure([&] { return FetchWaiting(slowUrl); }));
  Print("stepped (StepHttpRequest)", Measure([&] { return FetchStepped(slowUrl); }));
  Print("curl", Curl(slowUrl));
  server.Stop();
  NetShutdown();
  return 0;
}
