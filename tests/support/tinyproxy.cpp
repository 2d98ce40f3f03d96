/*
 * Runs a proxy as a child process for the life of one object. The constructor picks a port, writes
 * a configuration, spawns the program and polls the port until it accepts a connection or the
 * child ends. Only a successful start sets pid_, so ok() and the destructor both depend on that
 * field alone.
 */
#include "support/tinyproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/http_test_server.h"

extern char** environ;

namespace orvine::test {

pid_t SpawnDaemon(const std::vector<std::string>& argv, const std::string& logPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // Standard error copies descriptor 1, so this must follow the open above; O_APPEND keeps the
  // output of earlier attempts.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn wants writable char pointers. They point into copy, which must stay unchanged
  // until the call returns.
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void EndDaemon(pid_t pid) {
  // kill treats 0 and -1 as groups of processes, so the -1 of a failed spawn must not reach it.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

bool WaitForListening(int port, int limitMs, pid_t pid) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (pid > 0) {
      // Ended already? (Looked at without reaping; EndDaemon reaps it.)
      siginfo_t info{};
      // With WNOHANG, waitid also returns 0 while the child still runs; si_pid then stays 0, hence
      // the zeroed info and the second test.
      if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
        return false;
    }
    // Each try takes a new socket, as one whose connect failed cannot be reused portably.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TinyProxy::TinyProxy() {
  if (::access(kTinyproxyPath, X_OK) != 0) {
    error_ = std::string(kTinyproxyPath) + " is not installed";
    return;
  }
  // The port is free when chosen; another process could take it before the
  // proxy binds, so a failed start is tried again on a new port.
  for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
    port_ = ClosedLoopbackPort();
    std::string conf = dir_.File("tinyproxy.conf");
    WriteFileBytes(conf, "Port " + std::to_string(port_) +
                             "\n"
                             "Listen 127.0.0.1\n"
                             "Timeout 30\n"
                             "MaxClients 50\n"
                             "LogLevel Info\n"
                             "LogFile \"" +
                             dir_.File("tinyproxy.log") +
                             "\"\n"
                             "Allow 127.0.0.1\n"
                             "DisableViaHeader Yes\n");
    // The -d option keeps tinyproxy in the foreground, so pid is the proxy itself and not a parent
    // that exits at once.
    pid_t pid = SpawnDaemon({kTinyproxyPath, "-d", "-c", conf}, dir_.File("output.log"));
    if (pid > 0 && WaitForListening(port_, 5000, pid)) {
      pid_ = pid;
    } else {
      EndDaemon(pid);
      // This text stays even if a later attempt succeeds, so ok() decides whether it matters.
      error_ = "tinyproxy did not start: " + ReadFileBytes(dir_.File("output.log"));
    }
  }
}

TinyProxy::~TinyProxy() {
  EndDaemon(pid_);
}

std::string TinyProxy::Log() const {
  return ReadFileBytes(dir_.File("tinyproxy.log"));
}

}  // namespace orvine::test
