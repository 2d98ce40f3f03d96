// A real HTTP proxy for tests: Debian's tinyproxy, started on a loopback
// port with a configuration file of its own in a temporary directory, and
// stopped with the object. Also the small process helpers the other real
// servers of the tests (nginx) use.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvine::test {

inline constexpr const char* kTinyproxyPath = "/usr/bin/tinyproxy";

class TinyProxy {
 public:
  TinyProxy();  // starts it; see ok()
  ~TinyProxy();
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;

  bool ok() const { return pid_ > 0; }
  int port() const { return port_; }
  // What went wrong when !ok(), and the proxy's log.
  const std::string& error() const { return error_; }
  std::string Log() const;

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

// Starts argv (argv[0] a path) in the background with standard output and
// error appended to logPath; -1 when it cannot be started.
pid_t SpawnDaemon(const std::vector<std::string>& argv, const std::string& logPath);
// SIGTERM, then SIGKILL when it has not ended within a second; reaps it.
void EndDaemon(pid_t pid);
// True once a TCP connection to 127.0.0.1:port is accepted (wall clock).
bool WaitForListening(int port, int limitMs, pid_t pid = -1);

}  // namespace orvine::test
