// Clocks shared by the timed benchmark drivers: wall time, the CPU time of
// the calling thread, and a child program's wall and CPU time (curl runs as
// the yardstick beside our own client).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace orvine::bench {

inline double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct ChildCost {
  double wallMs = 0;
  double cpuMs = 0;  // user + system time of the child
  bool ok = false;   // started and exited with status 0
};

// Runs argv (argv[0] a full path, no shell) to its end; its standard output
// and error go to stdoutPath and stderrPath when they are given.
inline ChildCost RunChildTimed(std::vector<std::string> argv, const char* stdoutPath = nullptr,
                               const char* stderrPath = nullptr) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  ChildCost c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutPath != nullptr)
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (stderrPath != nullptr)
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  double wall = NowMs();
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return c;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  c.wallMs = NowMs() - wall;
  c.cpuMs = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
            usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
  c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return c;
}

}  // namespace orvine::bench
