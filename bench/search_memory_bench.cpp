// A measuring driver: the peak memory of a search that collects 16000 hits
// (the most a search keeps) against the peak of the same search stopped at
// its first hit, each run in a process of its own (a child forked from this
// one, the loopback engines left in the parent), its peak resident size
// taken from the kernel when it ends. The hits are as long as real ones (a
// title of about 60 characters, an address of about 70, a description of
// about 170), with duplicate detection on, as the window searches. Goal: the
// difference at most 1.5 times the hits' text (titles, addresses,
// descriptions).
//
//   search_memory_bench [rounds]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/result_list.h"
#include "net/socket_layer.h"
#include "search/search_session.h"
#include "store/preferences.h"
#include "support/http_test_server.h"

namespace {

using namespace orvine;

constexpr int kEngines = 160;
constexpr int kHitsPerPage = 100;  // one page each: 16000 hits in all

const char* const kWords[] = {"linux",  "kernel", "release", "notes",   "download", "manual",
                              "server", "guide",  "search",  "project", "history",  "open",
                              "source", "system", "install", "config",  "update",   "review"};

std::string Words(unsigned seed, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[(seed * 7 + static_cast<unsigned>(i) * 13) % (sizeof kWords / sizeof kWords[0])];
  }
  return out;
}

std::string Page(int engine) {
  std::string page = "<html><body><ol>\n";
  for (int i = 0; i < kHitsPerPage; ++i) {
    const std::string id = std::to_string(engine) + "-" + std::to_string(i);
    const unsigned seed = static_cast<unsigned>(engine * kHitsPerPage + i);
    page += "<li><a href=\"https://www.site" + id + ".example/articles/" + Words(seed, 3) + "/" +
            id + ".html\">" + Words(seed + 1, 7) + " " + id + "</a><p>" + Words(seed + 2, 22) +
            " (" + id + ")</p></li>\n";
  }
  return page + "</ol></body></html>\n";
}

struct Peak {
  long kilobytes = 0;  // the child's peak resident size
  long long text = 0;  // bytes of the hits' titles, addresses, descriptions
  int hits = 0;
  bool ok = false;
};

// The search in a child; it writes its hits and their text to a pipe.
Peak SearchInChild(test::HttpTestServer& server, int maxHits) {
  int fds[2];
  Peak peak;
  if (pipe(fds) != 0) return peak;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    EngineList engines(kEngineListCapacity, kEngineListGrowth);
    for (int i = 0; i < kEngines; ++i) {
      auto engine = CreateEngine();
      engine->name = "Engine " + std::to_string(i);
      engine->url = server.Url("/");
      engine->action = server.Url("/e" + std::to_string(i) + "?q=__QUERY__");
      engine->format = "<li><a href=\"__URL__\">__TITLE__</a><p>__PREVIEW__</p></li>";
      engine->enabled = 1;
      engines.Append(std::move(engine));
    }
    auto project = CreateProject();
    project->query = "linux";
    project->duplicateMode = kRemoveDuplicateTitleOrUrl;
    Preferences preferences;
    preferences.maxHitsTotal = static_cast<std::int16_t>(maxHits);
    preferences.maxHitsPerEngine = kHitsPerPage;
    if (PrepareSearch(*project, preferences) == kDone) {
      Search search(*project, engines, preferences);
      RunSearchToEnd(search);
    }
    long long text = 0;
    for (const auto& entry : project->results)
      text += static_cast<long long>(entry->title().size() + entry->url().size() +
                                     entry->description().size());
    const std::string answer =
        std::to_string(project->results.Count()) + " " + std::to_string(text) + "\n";
    const ssize_t written = write(fds[1], answer.data(), answer.size());
    _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string answer;
  char buffer[128];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return peak;
  peak.kilobytes = usage.ru_maxrss;
  peak.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
            std::sscanf(answer.c_str(), "%d %lld", &peak.hits, &peak.text) == 2;
  return peak;
}

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double At(int which) {
    std::sort(values.begin(), values.end());
    return which == 0 ? values.front() : which == 1 ? values[values.size() / 2] : values.back();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  NetStartup();
  test::HttpTestServer server;
  std::vector<std::string> pages;
  for (int i = 0; i < kEngines; ++i) pages.push_back(Page(i));
  server.SetHandler([&pages](const test::CapturedRequest& request) {
    const std::string path = request.Path();
    const int engine = std::atoi(path.c_str() + 2);
    return test::Reply(200, pages[static_cast<std::size_t>(engine) % pages.size()]);
  });
  Figures full, one, above, share;
  int hits = 0;
  long long text = 0;
  bool ok = true;
  for (int r = 0; r < rounds; ++r) {
    const Peak a = SearchInChild(server, kMaxSearchResults);
    const Peak b = SearchInChild(server, 1);
    ok = ok && a.ok && b.ok && a.hits == kMaxSearchResults && b.hits == 1;
    if (!a.ok || !b.ok) continue;
    hits = a.hits;
    text = a.text;
    full.Add(a.kilobytes / 1024.0);
    one.Add(b.kilobytes / 1024.0);
    const double difference = (a.kilobytes - b.kilobytes) * 1024.0;
    above.Add(difference / 1048576.0);
    share.Add(difference / static_cast<double>(a.text));
  }
  if (full.values.empty()) {
    std::printf("search_memory_bench: the searches failed\n");
    return 1;
  }
  std::printf("peak resident size of a search, %d rounds, MB (min / median / max):\n", rounds);
  std::printf("  %5d hits            %7.1f %7.1f %7.1f\n", hits, full.At(0), full.At(1),
              full.At(2));
  std::printf("  1 hit                %7.1f %7.1f %7.1f\n", one.At(0), one.At(1), one.At(2));
  std::printf("  difference           %7.1f %7.1f %7.1f\n", above.At(0), above.At(1), above.At(2));
  std::printf("  hits' text           %7.1f MB (%.0f bytes a hit)\n", text / 1048576.0,
              static_cast<double>(text) / std::max(1, hits));
  std::printf("  difference / text    %7.2f %7.2f %7.2f%s\n", share.At(0), share.At(1), share.At(2),
              ok ? "" : "   (a search FAILED or missed hits)");
  std::printf("goal: the difference at most 1.5 x the hits' text (median): %s\n",
              ok && share.At(1) <= 1.5 ? "met" : "MISSED");
  server.Stop();
  NetShutdown();
  return 0;
}
