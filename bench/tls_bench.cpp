// A timed driver: HTTPS handshake and transfer cost of the HTTP client
// against curl, on the same local nginx (certificates of a test authority)
// in the same run. curl runs once per fetch (its start-up included) and once
// for ten fetches in one process with a new connection each (start-up
// spread), so both sides of the comparison are visible.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "net/http_client.h"
#include "net/socket_layer.h"
#include "support/temp_dir.h"
#include "support/tls_test_env.h"

namespace {

using orvine::bench::NowMs;
using orvine::bench::ThreadCpuMs;

using namespace orvine;

// Cost of a single fetch. ok starts false, so a run counts as good only once its fetch has been
// checked.
struct Cost {
  double wallMs = 0;
  double cpuMs = 0;
  bool ok = false;
};

// Fetches url once over a connection of its own. The clocks start before the request is built and
// stop after the close, so connecting, handshake and transfer all count. The CPU figure covers the
// calling thread only.
Cost Ours(const std::string& url, size_t expected) {
  Cost c;
  double wall = NowMs(), cpu = ThreadCpuMs();
  HttpRequest request;
  request.url = url;
  NetProgress progress;
  std::string header;
  NetConnection connection;
  const bool open =
      HttpRequestBlocking(connection, request, header, kWaitingHeaderCapacity, &progress) == kDone;
  size_t total = 0;
  if (open) {
    std::vector<char> buffer(kRecvChunk);
    // Zero and negative results both end the loop; a transfer cut short shows up only as a total
    // that differs from expected.
    for (int n; (n = ReadBody(connection, buffer, &progress)) > 0;) total += n;
    CloseConnection(connection.socket);
  }
  c.wallMs = NowMs() - wall;
  c.cpuMs = ThreadCpuMs() - cpu;
  c.ok = open && total == expected;
  return c;
}

// Runs one curl process over all urls and returns the cost per fetch, so urls must not be empty.
// With ten urls, a 50 ms process counts as 5 ms each.
Cost Curl(const std::string& ca, const std::vector<std::string>& urls) {
  std::vector<std::string> argv = {"/usr/bin/curl",  "-s", "--cacert",         ca,
                                   "--no-keepalive", "-H", "Connection: close"};
  // Each URL needs its own -o, or curl would write that body to standard output.
  for (const std::string& u : urls) {
    argv.push_back("-o");
    argv.push_back("/dev/null");
    argv.push_back(u);
  }
  orvine::bench::ChildCost child = orvine::bench::RunChildTimed(std::move(argv));
  Cost c;
  c.wallMs = child.wallMs / urls.size();
  c.cpuMs = child.cpuMs / urls.size();
  c.ok = child.ok;
  return c;
}

// Picks a whole run by wall time, so the CPU figure is that run's own and not the median CPU. With
// 15 runs it is index 7, the eighth fastest; runs must not be empty.
Cost Median(std::vector<Cost> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Cost& a, const Cost& b) { return a.wallMs < b.wallMs; });
  return runs[runs.size() / 2];
}

void Print(const char* what, const Cost& c) {
  std::printf("  %-34s wall %8.2f ms   cpu %8.2f ms\n", what, c.wallMs, c.cpuMs);
}

}  // namespace

int main() {
  test::TlsTestEnv nginx;
  if (!nginx.ok()) {
    std::fprintf(stderr, "tls_bench: %s\n", nginx.error().c_str());
    return 1;
  }
  test::WriteFileBytes(nginx.docRoot() + "/small.html", std::string(1024, 's'));
  test::WriteFileBytes(nginx.docRoot() + "/big.bin", std::string(2 << 20, 'b'));
  nginx.TrustInThisProcess();
  NetStartup();
  SetNetTimeout(60000, true);

  // size must equal the length of the file written above, since Ours compares the received byte
  // count with it.
  struct Case {
    const char* title;
    std::string path;
    size_t size;
  };
  const Case cases[] = {
      {"handshake + 1 KB body (per fetch)", "/small.html", 1024},
      {"handshake + 2 MB body (per fetch)", "/big.bin", 2u << 20},
  };
  const int kRuns = 15;
  for (const Case& c : cases) {
    const std::string url = nginx.Url(c.path);
    std::vector<Cost> ours, curlOnce, curlTen;
    // The three kinds take turns, so a slow spell of the machine falls on all of them.
    for (int i = 0; i < kRuns; ++i) {
      ours.push_back(Ours(url, c.size));
      curlOnce.push_back(Curl(nginx.caFile(), {url}));
      curlTen.push_back(Curl(nginx.caFile(), std::vector<std::string>(10, url)));
    }
    if (!ours[0].ok || !curlOnce[0].ok || !curlTen[0].ok) {
      std::fprintf(stderr, "tls_bench: a fetch of %s failed\n", url.c_str());
      return 1;
    }
    std::printf("%s, median of %d runs:\n", c.title, kRuns);
    Print("orvine (waiting style)", Median(ours));
    Print("curl, one process per fetch", Median(curlOnce));
    Print("curl, ten fetches in one process", Median(curlTen));
  }
  NetShutdown();
  return 0;
}
