/*
 * Runs a child program with its three standard streams connected to pipes and returns its output
 * and exit status. It prepares the descriptors and environment, spawns the child, then feeds input
 * and collects both outputs in one poll loop until all three pipes are finished. Only then does it
 * wait for the child and translate its status.
 */
#include "support/run_process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace orvine::test {

// argv[0] must be a path to the program, since posix_spawn does not search PATH.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const std::vector<std::string>& extra_env) {
  ProcessResult result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // These run in the child after the dup2 steps. If it kept its copy of in[1], it would never see
  // the end of its own input.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&actions, fd);

  std::vector<std::string> env_store;
  // An entry of extra_env replaces an inherited variable of the same name.
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    // With "LANG=C" in extra_env, an inherited "LANG=en_US" is left out here and the new entry is
    // added below.
    for (const std::string& x : extra_env) replaced = replaced || name_of(x) == name_of(entry);
    if (!replaced) env_store.push_back(std::move(entry));
  }
  for (const std::string& e : extra_env) env_store.push_back(e);
  std::vector<char*> envp, args;
  // The pointers refer into env_store, so it must not change from here until the spawn.
  for (std::string& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; with out[1] or err[1] still open here, the reads would
  // never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    // posix_spawn returns the error number itself rather than setting errno.
    result.err = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }

  // A child that exits without reading its input then makes write fail instead of killing the
  // caller. The setting is process-wide and stays in place after the return.
  std::signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (input.empty()) {
    // Closing at once lets the child read end of file immediately.
    close(in[1]);
    in[1] = -1;
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open || in[1] >= 0) {
    pollfd fds[3];
    int n = 0;
    // An index of -1 marks a pipe that is already closed and so has no slot in this round.
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) {
      out_i = n;
      fds[n++] = {out[0], POLLIN, 0};
    }
    if (err_open) {
      err_i = n;
      fds[n++] = {err[0], POLLIN, 0};
    }
    if (in[1] >= 0) {
      in_i = n;
      fds[n++] = {in[1], POLLOUT, 0};
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int idx, int fd, std::string& into, bool& open) {
      // A hang-up is also answered with a read, which returns any bytes still in the pipe first
      // and 0 once it is empty.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0)
        into.append(buf, static_cast<size_t>(got));
      else
        open = false;
    };
    drain(out_i, out[0], result.out, out_open);
    drain(err_i, err[0], result.err, err_open);
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in[1], input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // Closing after the last byte tells the child that its input has ended; a failed write ends
      // the feeding too.
      if (put <= 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Exit code 3 is returned as 3, while death by signal 9 becomes 137, as shells report it.
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace orvine::test
