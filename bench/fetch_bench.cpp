// A timed driver: `orvine-cli fetch` of a 50 MB file against curl, both as
// separate programs on the same local nginx in the same run, over http and
// over https (certificates of a test authority). Two ways each: the body to
// standard output (sent to /dev/null), and --output FILE (curl -o FILE).
// Wall and CPU time (user + system) of the whole program, min / median /
// max. Goal: orvine-cli at most 1.1 times curl in wall time and in CPU.
//
//   fetch_bench [rounds]
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "support/tls_test_env.h"

namespace {

using namespace orvine;
using orvine::bench::ChildCost;
using orvine::bench::RunChildTimed;

// 50u << 20 is 52428800 bytes, so the "50 MB" in the printed text counts in units of 2^20.
constexpr std::size_t kBodySize = 50u << 20;

bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// nginx serving dir/www over plain http on one port and https on another.
struct Nginx {
  // The destructor body runs before the members are destroyed, so nginx has been stopped and
  // reaped before dir's own destructor runs.
  test::TempDir dir;
  pid_t pid = -1;
  int httpPort = 0, httpsPort = 0;

  // Writes a configuration that lives wholly under dir, starts nginx on it and returns once both
  // ports accept connections. The certificate and key files named in certs are read by nginx
  // itself, so they must exist before the call.
  bool Start(const test::TestCertificates& certs) {
    const std::string d = dir.path().string();
    std::filesystem::create_directories(d + "/www");
    httpPort = test::ClosedLoopbackPort();
    do {
      httpsPort = test::ClosedLoopbackPort();
    } while (httpsPort == httpPort);
    // nginx honours the user directive only when it runs with root rights, so the line is left out
    // for other users. With "daemon off" and "master_process off" the spawned process is the
    // server itself, which is what lets the destructor end it through pid. The temp paths under
    // dir replace the built-in locations, which an ordinary user may not be able to write.
    std::string conf = std::string(geteuid() == 0 ? "user root;\n" : "") +
                       "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                       "pid " +
                       d + "/nginx.pid;\nerror_log " + d +
                       "/error.log warn;\nevents { worker_connections 64; }\n"
                       "http {\n  access_log off;\n  client_body_temp_path " +
                       d + "/body;\n  proxy_temp_path " + d + "/proxy;\n  fastcgi_temp_path " + d +
                       "/fastcgi;\n  uwsgi_temp_path " + d + "/uwsgi;\n  scgi_temp_path " + d +
                       "/scgi;\n  default_type application/octet-stream;\n  sendfile on;\n"
                       "  server {\n    listen 127.0.0.1:" +
                       std::to_string(httpPort) + ";\n    root " + d +
                       "/www;\n  }\n"
                       "  server {\n    listen 127.0.0.1:" +
                       std::to_string(httpsPort) +
                       " ssl;\n    server_name localhost;\n    ssl_certificate " + certs.certFile +
                       ";\n    ssl_certificate_key " + certs.keyFile + ";\n    root " + d +
                       "/www;\n  }\n}\n";
    test::WriteFileBytes(d + "/nginx.conf", conf);
    // The -e option sends errors met before the configuration is read to the same log as later
    // ones.
    std::vector<std::string> argv = {test::kNginxPath, "-p", d, "-c", d + "/nginx.conf", "-e",
                                     d + "/error.log"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // 500 tries with 10 ms between them give nginx about 5 seconds to open both ports. On giving
    // up, pid stays set, so the destructor still ends the child.
    for (int i = 0; i < 500; ++i) {
      if (Listening(httpPort) && Listening(httpsPort)) return true;
      ::usleep(10000);
    }
    return false;
  }
  ~Nginx() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Collects the runs of one program in one setting; wall[i] and cpu[i] belong to the same run. A
// failed run still adds its figures, but ok then stays false and Print marks the line.
struct Figures {
  std::vector<double> wall, cpu;
  bool ok = true;
  void Add(const ChildCost& c) {
    wall.push_back(c.wallMs);
    cpu.push_back(c.cpuMs);
    ok = ok && c.ok;
  }
  // Takes v by value, so sorting leaves the caller's samples in run order. It needs at least one
  // sample. Of 7 samples the median is index 3; of an even number, such as 4, it is the upper
  // middle one, index 2.
  static double At(std::vector<double> v, int which) {
    std::sort(v.begin(), v.end());
    return which == 0 ? v.front() : which == 1 ? v[v.size() / 2] : v.back();
  }
  void Print(const char* what) const {
    std::printf("    %-12s wall %7.1f %7.1f %7.1f ms   cpu %7.1f %7.1f %7.1f ms%s\n", what,
                At(wall, 0), At(wall, 1), At(wall, 2), At(cpu, 0), At(cpu, 1), At(cpu, 2),
                ok ? "" : "   (a run FAILED)");
  }
};

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max raises that to 1, so Figures::At never
  // sees an empty list.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string error;
  const test::TestCertificates* certs = test::ProcessTestCertificates(&error);
  if (certs == nullptr) {
    std::fprintf(stderr, "fetch_bench: %s\n", error.c_str());
    return 1;
  }
  Nginx nginx;
  if (!nginx.Start(*certs)) {
    std::fprintf(stderr, "fetch_bench: nginx did not start\n");
    return 1;
  }
  test::WriteFileBytes(nginx.dir.File("www/big.bin"), std::string(kBodySize, 'b'));
  // The children inherit this setting, because RunChildTimed passes environ on; curl is given the
  // same authority through --cacert instead.
  setenv("SSL_CERT_FILE", certs->caFile.c_str(), 1);
  std::error_code ec;
  // orvine-cli is looked for beside this executable, whatever the working directory is.
  // posix_spawn does no PATH search, so a full path is needed.
  const std::string cli =
      (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "orvine-cli").string();
  const std::string out = nginx.dir.File("out.bin");

  std::printf("50 MB from a local nginx, %d rounds; min / median / max\n", rounds);
  bool met = true;
  for (const char* scheme : {"http", "https"}) {
    const int port = std::string(scheme) == "http" ? nginx.httpPort : nginx.httpsPort;
    const std::string url =
        std::string(scheme) + "://localhost:" + std::to_string(port) + "/big.bin";
    for (int way = 0; way < 2; ++way) {
      Figures ours, curl;
      // The two programs take turns within each round, so a slow change in the machine's load
      // falls on both alike.
      for (int r = 0; r < rounds; ++r) {
        if (way == 0) {
          ours.Add(RunChildTimed({cli, "fetch", url}, "/dev/null", "/dev/null"));
          curl.Add(RunChildTimed(
              {"/usr/bin/curl", "-s", "--cacert", certs->caFile, "-o", "/dev/null", url}));
        } else {
          ours.Add(RunChildTimed({cli, "fetch", "--output", out, url}, nullptr, "/dev/null"));
          curl.Add(
              RunChildTimed({"/usr/bin/curl", "-s", "--cacert", certs->caFile, "-o", out, url}));
        }
      }
      std::printf("  %s, %s:\n", scheme, way == 0 ? "body to standard output" : "--output FILE");
      ours.Print("orvine-cli");
      curl.Print("curl");
      // Ratios are taken between medians, so one stray run has little weight: 54 ms against 50 ms
      // gives 1.08, which is within the goal.
      const double wallRatio = Figures::At(ours.wall, 1) / Figures::At(curl.wall, 1);
      const double cpuRatio = Figures::At(ours.cpu, 1) / Figures::At(curl.cpu, 1);
      std::printf("    medians: wall %.2f x curl, cpu %.2f x curl\n", wallRatio, cpuRatio);
      // met gathers all four combinations of scheme and way; one ratio above 1.1 or one failed
      // orvine-cli run turns it false for good.
      met = met && ours.ok && wallRatio <= 1.1 && cpuRatio <= 1.1;
    }
  }
  std::filesystem::remove(out, ec);
  // The verdict is only printed. Exit status 1 is kept for a setup that fails, so a script has to
  // read this line to learn of a missed goal.
  std::printf("goal: at most 1.1 times curl in wall time and CPU: %s\n", met ? "met" : "MISSED");
  return 0;
}
