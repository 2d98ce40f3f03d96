/*
 * Finds the command the desktop uses for web addresses and starts programs with an address or a
 * document path. The lookup asks xdg-mime for a desktop file id through RunQuery, then goes
 * through FindDesktopFile and ReadDesktopExec, with $BROWSER as the second choice. Command text is
 * split into words before an address is added, so the address stays within one argument. OpenUrl
 * and OpenDocument try xdg-open first, and a watcher thread turns to the registered command when
 * that fails. Children started to open something are waited for on detached threads, and no state
 * is kept between calls.
 */
#include "ui/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "net/url.h"

extern char** environ;

namespace orvine {

namespace {

constexpr int kQueryTimeoutMs = 3000;  // xdg-mime answers at once on a sane desktop
// Compared before a block of up to 512 bytes is appended, so the text can end above it: at 4095
// bytes a full block still goes in, giving 4607.
constexpr std::size_t kQueryOutputLimit = 4096;

// A variable that is set but empty counts as unset, so an empty XDG_DATA_DIRS still gives the two
// default folders.
std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string(fallback);
}

// The result is a copy, so a caller may pass a temporary string.
std::string TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
    --e;
  return std::string(s.substr(b, e - b));
}

// Empty entries are left out: "/a::/b" gives "/a" and "/b".
std::vector<std::string> SplitPathList(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    if (colon > start) out.push_back(list.substr(start, colon - start));
    // After the last entry this is size + 1, which is what ends the loop.
    start = colon + 1;
  }
  return out;
}

// The pointers borrow the text of argv, so argv must stay alive and unchanged until the spawn call
// has returned. The closing null marks the end of the list for posix_spawnp.
std::vector<char*> ArgPointers(const std::vector<std::string>& argv) {
  std::vector<char*> p;
  p.reserve(argv.size() + 1);
  for (const auto& a : argv) p.push_back(const_cast<char*>(a.c_str()));
  p.push_back(nullptr);
  return p;
}

// The monotonic clock keeps deadlines right when the wall clock is set during a wait.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reaps a child we no longer wait for, so it never lingers as a zombie.
void ReapInBackground(pid_t pid) {
  // The lambda holds only a copy of the pid, so the detached thread can outlive its caller. A wait
  // broken by a signal is started again.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Runs a short query program and collects its standard output. False when it
// cannot be started, does not answer in time or exits with failure.
bool RunQuery(const std::vector<std::string>& argv, std::string& out) {
  out.clear();
  int fds[2];
  // O_CLOEXEC keeps both pipe ends from leaking into started programs; the dup2 action below gives
  // the child a copy on its standard output without that flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  auto args = ArgPointers(argv);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Our own write end has to go, or read would never report the end of the output even after the
  // child has exited.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  long long deadline = NowMs() + kQueryTimeoutMs;
  bool timed_out = false;
  char buf[512];
  for (;;) {
    // Worked out afresh each round, so a program that trickles output cannot stretch the limit:
    // 1200 ms after the start, poll waits at most 1800 ms more.
    long long left = deadline - NowMs();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      timed_out = true;
      break;
    }
    ssize_t got = read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Past the limit the bytes are still read but dropped, so a talkative child does not block on
    // a full pipe.
    if (out.size() < kQueryOutputLimit) out.append(buf, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  // The kill comes before the wait, because waitpid would otherwise block for as long as the
  // silent program runs.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Undoes the escapes of a desktop file's string values (\s \n \t \r \\);
// quoting inside Exec is left to SplitCommandLine.
std::string UnescapeDesktopValue(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char c = v[i + 1];
      if (c == 's') {
        out += ' ';
        ++i;
        continue;
      }
      if (c == 'n') {
        out += '\n';
        ++i;
        continue;
      }
      if (c == 't') {
        out += '\t';
        ++i;
        continue;
      }
      if (c == 'r') {
        out += '\r';
        ++i;
        continue;
      }
      if (c == '\\') {
        out += "\\\\";  // stays an escaped backslash for the quote rules
        ++i;
        continue;
      }
    }
    // An unknown escape such as \x reaches this line too and keeps its backslash, as does a
    // backslash at the very end.
    out += v[i];
  }
  return out;
}

// An empty word needs quotes as well, since without them it would vanish when the line is split
// again.
bool NeedsQuotes(std::string_view w) {
  if (w.empty()) return true;
  for (char c : w)
    if (c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\\') return true;
  return false;
}

// Inside the quotes only '"' and '\' get a backslash, the counterpart of what SplitCommandLine
// takes off: a"b becomes "a\"b" and reads back as a"b.
std::string QuoteWord(std::string_view w) {
  if (!NeedsQuotes(w)) return std::string(w);
  std::string out = "\"";
  for (char c : w) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Shared by SubstituteUrl and HasQuotedFieldCode, so both agree on which codes stand for the
// address.
bool IsPlaceholderLetter(char c) {
  return c == 'u' || c == 'U' || c == 'f' || c == 'F' || c == '1' || c == 'h' || c == 's';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  // Kept apart from cur so that a quoted empty word counts: a "" b gives three words, the middle
  // one empty.
  bool in_word = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        cur += c;
      continue;
    }
    if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else if (c == '\\' && i + 1 < line.size()) {
        cur += line[++i];
      } else {
        cur += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_word) {
        words.push_back(cur);
        cur.clear();
        in_word = false;
      }
      continue;
    }
    // Set before the quote test, so an opening quote alone begins a word. Quotes within a word do
    // not end it: a"b c"d is the single word ab cd.
    in_word = true;
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\\' && i + 1 < line.size()) {
      cur += line[++i];
    } else {
      cur += c;
    }
  }
  // An unclosed quote is no error: what was gathered up to the end becomes the last word.
  if (in_word) words.push_back(cur);
  return words;
}

std::string ReadDesktopExec(const std::string& desktop_file_path) {
  std::ifstream in(desktop_file_path);
  if (!in) return "";
  std::string line;
  bool in_entry = false;
  while (std::getline(in, line)) {
    std::string t = TrimBlanks(line);
    if (t.empty() || t[0] == '#') continue;
    if (t[0] == '[') {
      // Any other group header switches this off again, so an Exec belonging to another group is
      // passed over.
      in_entry = t == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    // Only the first '=' divides key and value, so a value such as "prog --url=%u" stays whole.
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    // The key must match exactly, so TryExec is not taken for Exec. The first match ends the
    // search.
    if (TrimBlanks(std::string_view(t).substr(0, eq)) != "Exec") continue;
    return UnescapeDesktopValue(TrimBlanks(std::string_view(t).substr(eq + 1)));
  }
  return "";
}

std::string FindDesktopFile(std::string_view desktop_id) {
  // An empty id, as left by an xdg-mime that printed nothing, is refused here, as is one that
  // already holds a '/'.
  if (desktop_id.empty() || desktop_id.find('/') != std::string_view::npos) return "";
  std::vector<std::string> dirs;
  const char* home = std::getenv("HOME");
  std::string data_home = EnvOr("XDG_DATA_HOME", "");
  if (data_home.empty() && home && *home) data_home = std::string(home) + "/.local/share";
  if (!data_home.empty()) dirs.push_back(data_home);
  for (auto& d : SplitPathList(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
    dirs.push_back(d);
  // A desktop id maps '-' to a sub-folder when the plain name is not there
  // ("kde4-konqbrowser.desktop" may live in applications/kde4/).
  std::vector<std::string> names{std::string(desktop_id)};
  std::string nested(desktop_id);
  for (std::size_t i = 0; i < nested.size(); ++i) {
    if (nested[i] == '-') {
      // Each candidate changes one '-' only: "a-b-c" adds "a/b-c" and "a-b/c", tried after the
      // plain name.
      std::string one = nested;
      one[i] = '/';
      names.push_back(one);
    }
  }
  // Folders form the outer loop, so a nested match in the user's data folder wins over a plain
  // match in a system one.
  for (const auto& d : dirs) {
    for (const auto& n : names) {
      std::string p = d + "/applications/" + n;
      if (access(p.c_str(), R_OK) == 0) return p;
    }
  }
  return "";
}

bool ReadRegisteredHttpCommand(std::string& out, std::size_t capacity) {
  out.clear();
  std::string answer;
  if (RunQuery({"xdg-mime", "query", "default", "x-scheme-handler/http"}, answer)) {
    std::string id = TrimBlanks(answer);
    // Only the first line of the answer is used as the id.
    std::size_t nl = id.find('\n');
    if (nl != std::string::npos) id = TrimBlanks(id.substr(0, nl));
    std::string file = FindDesktopFile(id);
    if (!file.empty()) out = ReadDesktopExec(file);
  }
  // Reached with an empty out when the query fails, the desktop file is not found or it has no
  // Exec line.
  if (out.empty()) {
    // $BROWSER lists commands separated by ':'; the first is the preferred one.
    const char* b = std::getenv("BROWSER");
    if (b && *b) {
      std::string list(b);
      out = TrimBlanks(list.substr(0, list.find(':')));
    }
  }
  if (out.size() > capacity) out.resize(capacity);
  return !out.empty();
}

// Words are quoted again so that RunBrowserCommand splits the result into the same words: "/opt/my
// app/run" --new %u gives "/opt/my app/run", quotes included.
std::string BrowserProgramFromCommand(std::string_view registered) {
  std::string out;
  for (const auto& w : SplitCommandLine(registered)) {
    if (w.find('%') != std::string::npos || (!w.empty() && w[0] == '-')) break;
    if (!out.empty()) out += ' ';
    out += QuoteWord(w);
  }
  return out;
}

bool DetectBrowser(std::string& out) {
  out.clear();
  std::string registered;
  // A command with a quoted field code is not used as the browser (its
  // program alone would be `sh`).
  if (ReadRegisteredHttpCommand(registered, kBrowserCommandCapacity) &&
      !HasQuotedFieldCode(registered))
    out = BrowserProgramFromCommand(registered);
  if (out.size() > kBrowserCommandCapacity) out.resize(kBrowserCommandCapacity);
  return !out.empty();
}

std::vector<std::string> SubstituteUrl(std::string_view command_template,
                                       std::string_view address) {
  // Splitting comes first, so blanks or quotes in the address cannot create further words.
  std::vector<std::string> words = SplitCommandLine(command_template);
  std::vector<std::string> out;
  for (const auto& w : words) {
    std::string cur;
    bool substituted = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
      if (w[i] != '%') {
        cur += w[i];
        continue;
      }
      if (i + 1 >= w.size()) break;  // a lone '%' at the end is dropped
      char next = w[++i];
      if (next == '%') {
        cur += '%';
      } else if (IsPlaceholderLetter(next)) {
        // The rest of the word and all later words are given up: prog --url=%u --new gives prog
        // and --url=ADDRESS.
        cur += address;
        substituted = true;
        break;
      }
      // any other field code is dropped with its '%'
    }
    // A word made only of a dropped code, such as %i, disappears instead of becoming an empty
    // argument.
    if (!cur.empty() || substituted) out.push_back(cur);
    if (substituted) return out;
  }
  out.emplace_back(address);
  return out;
}

// Words are joined without quotes, so splitting this line again may give other words than
// SubstituteUrl did.
std::string SubstituteUrlLine(std::string_view command_template, std::string_view address,
                              std::size_t capacity) {
  std::string line;
  for (const auto& w : SubstituteUrl(command_template, address)) {
    if (!line.empty()) line += ' ';
    line += w;
  }
  if (line.size() > capacity) line.resize(capacity);
  return line;
}

bool IsSafeLaunchTarget(std::string_view target) {
  return !target.empty() && target[0] != '-';
}

bool HasQuotedFieldCode(std::string_view tmpl) {
  // The same quoting as SplitCommandLine.
  char quote = 0;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (quote != 0 && c == quote) {
      quote = 0;
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == '\\' && quote != '\'' && i + 1 < tmpl.size()) {
      ++i;
    } else if (c == '%' && i + 1 < tmpl.size()) {
      // In sh -c "prog %u" the double quote is still open at %u, so the answer is true; in "my
      // prog" %u it has closed, so the scan goes on.
      if (quote != 0 && IsPlaceholderLetter(tmpl[i + 1])) return true;
      ++i;  // "%%", another field code, or a placeholder outside quotes
    }
  }
  return false;
}

namespace {

bool Spawn(const std::vector<std::string>& argv, pid_t& pid) {
  // Without a program name there is nothing to search PATH for.
  if (argv.empty() || argv[0].empty()) return false;
  auto args = ArgPointers(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The child gets its own process group, so a terminal's Ctrl+C meant for
  // us does not also end the browser.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  // An empty signal mask keeps the child from inheriting signals that the calling thread has
  // blocked.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv) {
  pid_t pid = 0;
  if (!Spawn(argv, pid)) return false;
  // Each started child must be waited for once; here that duty passes to the background thread.
  ReapInBackground(pid);
  return true;
}

bool RunBrowserCommand(std::string_view command, std::string_view address) {
  if (!IsSafeLaunchTarget(address) || !IsWebAddress(address)) return false;
  // The command line is the command, a blank and the address, within its
  // capacity; the address is what gives way.
  std::string cmd(command.substr(0, std::min(command.size(), kBrowserLineCapacity)));
  // One character is set aside for the blank: a command of 23 characters leaves 2023 - 23 - 1 =
  // 1999 for the address.
  std::size_t room =
      cmd.size() + 1 < kBrowserLineCapacity ? kBrowserLineCapacity - cmd.size() - 1 : 0;
  std::vector<std::string> argv = SplitCommandLine(cmd);
  if (argv.empty()) return false;
  // Added after the split, so quotes and backslashes in the address reach the program unchanged.
  argv.emplace_back(address.substr(0, std::min(address.size(), room)));
  return SpawnDetached(argv);
}

namespace {

// Open also passes document paths here, so the web address test is left to RunRegisteredBrowser
// and OpenUrl.
bool StartRegistered(std::string_view address) {
  if (!IsSafeLaunchTarget(address)) return false;
  std::string tmpl;
  if (!ReadRegisteredHttpCommand(tmpl, kRegisteredCommandCapacity)) return false;
  if (HasQuotedFieldCode(tmpl)) return SpawnDetached({"xdg-open", std::string(address)});
  std::vector<std::string> argv = SubstituteUrl(tmpl, address);
  // Keep the whole line within its capacity, as the address gives way.
  std::size_t total = 0;
  for (auto& w : argv) {
    std::size_t room = total < kRegisteredLineCapacity ? kRegisteredLineCapacity - total : 0;
    if (w.size() > room) w.resize(room);
    // The extra one counts the blank between words: after words of 10 and 3 characters total is
    // 15, which leaves 499 - 15 = 484 for the address.
    total += w.size() + 1;
  }
  if (argv.size() < 2) return false;  // only the address: nothing to start it with
  return SpawnDetached(argv);
}

// Waits for xdg-open on a thread of its own, so the caller (the window)
// never waits for it: a failed one gives way to the registered browser.
void WatchXdgOpen(pid_t pid, std::string target, LaunchFailed onFailed, int wait_ms) {
  // The target and the callback are moved into the thread, which may outlive the caller's own
  // strings.
  std::thread([pid, target = std::move(target), onFailed = std::move(onFailed), wait_ms] {
    const long long deadline = NowMs() + wait_ms;
    for (;;) {
      int status = 0;
      // WNOHANG answers 0 while xdg-open still runs; the loop then checks the deadline and sleeps
      // 10 ms before asking again.
      const pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        break;  // xdg-open found nothing to open it with
      }
      if (r < 0 && errno != EINTR) break;
      if (NowMs() >= deadline) {
        // Still busy starting the handler: taken as opened, and reaped
        // whenever it ends.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return;
      }
      usleep(10000);
    }
    // Runs on this thread, so the registry query and the callback do not hold up the caller; the
    // callback must therefore cope with being called from a foreign thread.
    if (!StartRegistered(target) && onFailed) onFailed();
  }).detach();
}

bool Open(std::string_view target, LaunchFailed onFailed, int wait_ms) {
  if (!IsSafeLaunchTarget(target)) return false;
  pid_t pid = 0;
  // Only a failure to start is answered here; a later failure of xdg-open is reported through
  // onFailed after true was returned.
  if (!Spawn({"xdg-open", std::string(target)}, pid)) return StartRegistered(target);
  WatchXdgOpen(pid, std::string(target), std::move(onFailed), wait_ms);
  return true;
}

}  // namespace

bool RunRegisteredBrowser(std::string_view address) {
  return IsWebAddress(address) && StartRegistered(address);
}

bool OpenUrl(std::string_view target, LaunchFailed onFailed, int wait_ms) {
  return IsWebAddress(target) && Open(target, std::move(onFailed), wait_ms);
}

bool OpenDocument(std::string_view path, LaunchFailed onFailed, int wait_ms) {
  return Open(path, std::move(onFailed), wait_ms);
}

}  // namespace orvine
