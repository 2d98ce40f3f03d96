// A timed driver: HTTPS handshake and transfer cost of the HTTP client
// against curl, on the same local nginx (certificates of a test authority)
// in the same run. curl runs once per fetch (its start-up included) and once
// for ten fetches in one process with a new connection each (start-up
// spread), so both sides of the comparison are visible.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/socket_layer.h"
#include "support/temp_dir.h"
#include "support/tls_test_env.h"

extern char** environ;

namespace {

using namespace orvine;

struct Cost {
  double wallMs = 0;
  double cpuMs = 0;
  bool ok = false;
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

Cost Ours(const std::string& url, size_t expected) {
  Cost c;
  double wall = NowMs(), cpu = ThreadCpuMs();
  HttpRequest request;
  request.url = url;
  NetProgress progress;
  std::string header;
  int socket = HttpRequestBlocking(request, header, kWaitingHeaderCapacity, &progress);
  size_t total = 0;
  if (socket >= 0) {
    std::vector<char> buffer(kRecvChunk);
    for (int n; (n = ReadBody(socket, buffer, &progress)) > 0;) total += n;
    CloseConnection(socket);
  }
  c.wallMs = NowMs() - wall;
  c.cpuMs = ThreadCpuMs() - cpu;
  c.ok = socket >= 0 && total == expected;
  return c;
}

Cost Curl(const std::string& ca, const std::vector<std::string>& urls) {
  std::vector<std::string> argv = {"/usr/bin/curl",  "-s", "--cacert",         ca,
                                   "--no-keepalive", "-H", "Connection: close"};
  for (const std::string& u : urls) {
    argv.push_back("-o");
    argv.push_back("/dev/null");
    argv.push_back(u);
  }
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  Cost c;
  double wall = NowMs();
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return c;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  c.wallMs = (NowMs() - wall) / urls.size();
  c.cpuMs = (usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
             usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3) /
            urls.size();
  c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return c;
}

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
