// A timed driver: one search over 12 loopback engines, each answering every
// page after 200 ms, 3 pages each (10 hits a page, the next page reached
// through a page variable). With three engines in flight the ideal wall
// time is 12 x 3 x 200 ms / 3 = 2.4 s. Reports wall time against that ideal
// and the CPU time of the searching thread (the test server runs on threads
// of its own), min / median / max, for small pages and for pages padded to
// 200 KB and to 2 MB (the hits spread over the page). Goal: wall at most
// 1.10 times the ideal, CPU under 5 % of wall.
//
//   search_bench [rounds]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "core/engine.h"
#include "core/result_list.h"
#include "net/net_wait.h"
#include "net/socket_layer.h"
#include "search/search_session.h"
#include "store/preferences.h"
#include "support/http_test_server.h"

namespace {

using orvine::bench::NowMs;
using orvine::bench::ThreadCpuMs;

using namespace orvine;

constexpr int kEngines = 12;
constexpr int kPages = 3;
constexpr int kHitsPerPage = 10;
constexpr int kDelayMs = 200;
constexpr double kIdealMs = kEngines * kPages * kDelayMs / 3.0;

// Clutter between hits, so that a page of `size` bytes carries its hits
// spread over all of it (0: no clutter).
std::string Padding(std::size_t size) {
  static const std::string kBlock =
      "<div class=\"ad\">\n  <a href=\"/click?id=42\">sponsored words</a>\n  <span>more "
      "text of the advert &amp; its small print</span>\n</div>\n";
  std::string text;
  while (text.size() + kBlock.size() <= size / kHitsPerPage) text += kBlock;
  return text;
}

std::size_t g_pageSize = 0;

std::string Page(const std::string& engine, int page) {
  static std::string padding;
  static std::size_t paddedFor = 0;
  if (paddedFor != g_pageSize + 1) {
    padding = Padding(g_pageSize);
    paddedFor = g_pageSize + 1;
  }
  std::string text = "<html><body><ul>\n";
  for (int i = 0; i < kHitsPerPage; ++i) {
    std::string n = std::to_string(page * kHitsPerPage + i);
    text += padding;
    text += "<li><a href=\"/hit/" + engine + "/" + n + "\">" + engine + " hit " + n +
            "</a><p>what " + engine + " says about hit " + n + "</p></li>\n";
  }
  text += "</ul>\n";
  if (page < kPages)
    text += "<input type=\"hidden\" name=\"s\" value=\"" + std::to_string(page + 1) + "\">\n";
  return text + "</body></html>\n";
}

struct Result {
  double wallMs = 0;
  double cpuMs = 0;
  int hits = 0;
};

Result SearchOnce(test::HttpTestServer& server) {
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  for (int i = 0; i < kEngines; ++i) {
    auto engine = CreateEngine();
    engine->name = "e" + std::to_string(i);
    engine->url = server.Url("/");
    engine->action = server.Url("/" + engine->name + "?q=__QUERY__");
    engine->more = "/" + engine->name + "?s=__S__";
    auto variable = std::make_unique<PageVariable>();
    variable->pattern = "<input type=\"hidden\" name=\"s\" value=\"__S__\">";
    engine->variables.Append(std::move(variable));
    engine->format = "<li><a href=\"__URL__\">__TITLE__</a><p>__PREVIEW__</p></li>";
    engine->enabled = 1;
    engines.Append(std::move(engine));
  }
  auto project = CreateProject();
  project->query = "cats";
  project->duplicateMode = kKeepDuplicates;
  Preferences preferences;
  Result result;
  struct Counter : SearchObserver {
    int* hits;
    explicit Counter(int* h) : hits(h) {}
    void HitAccepted(const ResultEntry&, int) override { ++*hits; }
  } counter(&result.hits);

  double wall = NowMs(), cpu = ThreadCpuMs();
  if (PrepareSearch(*project, preferences) != kDone) return result;
  {
    Search search(*project, engines, preferences);
    search.SetObserver(&counter);
    RunSearchToEnd(search);
  }
  result.cpuMs = ThreadCpuMs() - cpu;
  result.wallMs = NowMs() - wall;
  return result;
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
  server.SetHandler([](const test::CapturedRequest& request) {
    std::string path = request.Path();
    std::string target = request.target;
    int page = 1;
    if (std::size_t at = target.find("s="); at != std::string::npos)
      page = std::stoi(target.substr(at + 2));
    return test::Reply(200, Page(path.substr(1), page)).DelayedBy(kDelayMs);
  });

  std::printf(
      "search over %d engines x %d pages, each page after %d ms; ideal %.0f ms; %d rounds\n",
      kEngines, kPages, kDelayMs, kIdealMs, rounds);
  bool ok = true;
  for (std::size_t size : {std::size_t(0), std::size_t(200) << 10, std::size_t(2) << 20}) {
    g_pageSize = size;
    Figures wall, cpu, share;
    bool allHits = true;
    for (int i = 0; i < rounds; ++i) {
      Result r = SearchOnce(server);
      wall.Add(r.wallMs / kIdealMs);
      cpu.Add(r.cpuMs);
      share.Add(100.0 * r.cpuMs / r.wallMs);
      allHits = allHits && r.hits == kEngines * kPages * kHitsPerPage;
    }
    std::printf("  pages of %s:\n", size == 0           ? "about 1 KB"
                                    : size < (1u << 20) ? "200 KB"
                                                        : "2 MB");
    std::printf("    wall / ideal   min %5.3f  median %5.3f  max %5.3f\n", wall.At(0), wall.At(1),
                wall.At(2));
    std::printf("    cpu ms         min %5.0f  median %5.0f  max %5.0f\n", cpu.At(0), cpu.At(1),
                cpu.At(2));
    std::printf("    cpu %% of wall  min %5.2f  median %5.2f  max %5.2f%s\n", share.At(0),
                share.At(1), share.At(2), allHits ? "" : "   (hits MISSING)");
    ok = ok && allHits && wall.At(1) <= 1.10 && share.At(1) < 5.0;
  }
  std::printf("goal: wall at most 1.10 x ideal, cpu under 5 %% of wall (medians): %s\n",
              ok ? "met" : "MISSED");
  server.Stop();
  NetShutdown();
  return ok ? 0 : 1;
}
