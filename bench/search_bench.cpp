// A timed driver: one search over 12 loopback engines, each answering every
// page after 200 ms, 3 pages each (10 hits a page, the next page reached
// through a page variable). With three engines in flight the ideal wall
// time is 12 x 3 x 200 ms / 3 = 2.4 s. Reports wall time against that ideal
// and the CPU time of the searching thread (the test server runs on threads
// of its own). Goal: wall within 15 % of the ideal, CPU under 5 % of wall.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "core/engine.h"
#include "core/result_list.h"
#include "net/pump.h"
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

std::string Page(const std::string& engine, int page) {
  std::string text = "<html><body><ul>\n";
  for (int i = 0; i < kHitsPerPage; ++i) {
    std::string n = std::to_string(page * kHitsPerPage + i);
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
  SearchRun run;
  Result result;
  run.onHit = [&result](const ResultEntry&, int) { ++result.hits; };

  double wall = NowMs(), cpu = ThreadCpuMs();
  PrepareSearch(run, *project, engines, preferences);
  RunPreparedSearch(run, SearchMode::kNormal);
  FinishSearch(run);
  result.cpuMs = ThreadCpuMs() - cpu;
  result.wallMs = NowMs() - wall;
  return result;
}

}  // namespace

int main() {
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

  std::printf("search over %d engines x %d pages, each page after %d ms; ideal %.0f ms\n", kEngines,
              kPages, kDelayMs, kIdealMs);
  std::vector<Result> results;
  constexpr int kRuns = 5;
  for (int i = 0; i < kRuns; ++i) {
    Result r = SearchOnce(server);
    results.push_back(r);
    std::printf(
        "  run %d: wall %.0f ms (%+.1f %% of ideal), cpu %.1f ms (%.2f %% of wall), %d hits\n",
        i + 1, r.wallMs, 100.0 * (r.wallMs - kIdealMs) / kIdealMs, r.cpuMs,
        100.0 * r.cpuMs / r.wallMs, r.hits);
  }
  std::sort(results.begin(), results.end(),
            [](const Result& a, const Result& b) { return a.wallMs < b.wallMs; });
  const Result& median = results[kRuns / 2];
  const bool wallOk = median.wallMs <= kIdealMs * 1.15;
  const bool cpuOk = median.cpuMs < 0.05 * median.wallMs;
  std::printf(
      "median: wall %.0f ms (%+.1f %%, goal within 15 %%: %s), cpu %.1f ms (%.2f %% of "
      "wall, goal under 5 %%: %s)\n",
      median.wallMs, 100.0 * (median.wallMs - kIdealMs) / kIdealMs, wallOk ? "met" : "MISSED",
      median.cpuMs, 100.0 * median.cpuMs / median.wallMs, cpuOk ? "met" : "MISSED");
  server.Stop();
  NetShutdown();
  return median.hits == kEngines * kPages * kHitsPerPage ? 0 : 1;
}
