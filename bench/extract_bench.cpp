// Reading hits out of a large result page, and testing hits against a full
// result list.
//
// The page is built here: result blocks as a real engine sends them (a
// heading link, a displayed address, a snippet with highlighted words and
// character references, line breaks and indentation around the tags),
// separated by the clutter real pages carry between hits (scripts, menus,
// tracking links, ad blocks that look almost like a hit).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/extract.h"
#include "core/result_list.h"

namespace orvine {
namespace {

constexpr const char* kFormat =
    R"(<a class="hit" href="__URL__">__TITLE__</a></h2>__GAP__<p class="snippet">__PREVIEW__</p>)";

const char* const kWords[] = {"linux",  "kernel",  "release", "notes",   "download", "Manual",
                              "server", "Example", "search",  "project", "the",      "and",
                              "with",   "for",     "open",    "source",  "GNU",      "system"};

std::string Words(std::mt19937& random, int count, bool highlight) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    const char* w = kWords[random() % (sizeof kWords / sizeof kWords[0])];
    if (highlight && random() % 6 == 0) {
      out += "<b>";
      out += w;
      out += "</b>";
    } else {
      out += w;
    }
    if (random() % 15 == 0) out += " &amp;";
  }
  return out;
}

std::string Clutter(std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      return "<script type=\"text/javascript\">\n  window.track && track('serp', " +
             std::to_string(random()) + ");\n</script>\n";
    case 1:
      return "<ul class=\"menu\">\n  <li><a href=\"/prefs\">Settings</a></li>\n"
             "  <li><a href=\"/help\">Help</a></li>\n</ul>\n";
    case 2:
      // An ad: almost a result block, but not quite the hit pattern.
      return "<div class=\"result ad\">\n  <h2><a class=\"ad\" href=\"/click?id=" +
             std::to_string(random()) + "\">" + Words(random, 5, false) +
             "</a></h2>\n  <p class=\"snippet\">" + Words(random, 12, false) + "</p>\n</div>\n";
    default:
      return "<img src=\"/pixel.gif?r=" + std::to_string(random()) +
             "\" width=\"1\" height=\"1\" alt=\"\">\n";
  }
}

// About `size` bytes of result page; `hits` receives the number of hits in it.
std::string ResultPage(std::size_t size, int& hits) {
  std::mt19937 random(7);
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<title>Search results</title>\n"
      "<link rel=\"stylesheet\" href=\"/s.css\">\n</head>\n<body>\n";
  hits = 0;
  while (page.size() < size) {
    page += Clutter(random);
    page += "<div class=\"result\">\n  <h2><a class=\"hit\" href=\"";
    page += (random() % 3 == 0) ? "/url?q=" : "http://www.site";
    page += std::to_string(random() % 100000) + ".example/" + Words(random, 2, false) + ".html";
    page += "\">" + Words(random, 6, true) + "</a></h2>\n";
    page += "  <div class=\"extras\">\n    <span class=\"icon\"><img src=\"/ip/site" +
            std::to_string(random() % 100000) +
            ".example.ico\" height=\"16\" width=\"16\" alt=\"\"></span>\n"
            "    <a class=\"url\" href=\"http://www.site.example/docs\">www.site.example "
            "&rsaquo; docs</a>\n    <span class=\"date\">2024-05-17</span>\n  </div>\n";
    page += "  <p class=\"snippet\">" + Words(random, 30, true) + "</p>\n";
    page += "  <div class=\"actions\"><a href=\"/cache?u=" + std::to_string(random()) +
            "\">Cached</a> <a href=\"/similar?u=" + std::to_string(random()) +
            "\">Similar</a></div>\n</div>\n";
    for (int k = 0; k < 3; ++k) page += Clutter(random);
    ++hits;
  }
  page += "</body>\n</html>\n";
  return page;
}

SearchEngine BenchEngine() {
  SearchEngine engine;
  engine.name = "Bench";
  engine.format = kFormat;
  return engine;
}

// ExtractHit applied until it fails over a cleaned page of 4 MB: the work
// of the search on every page, and exactly what `orvine-cli extract` does.
void BM_ExtractHit(benchmark::State& state) {
  int hits = 0;
  std::string page = ResultPage(4u << 20, hits);
  StripTagWhitespace(page);
  SearchEngine engine = BenchEngine();
  EngineRequest request;
  request.address = "http://search.example/find?q=linux";
  ResultEntry entry = CreateResultEntry();
  int found = 0;
  for (auto _ : state) {
    found = 0;
    std::size_t position = 0;
    while (ExtractHit(page, position, engine, entry, request)) ++found;
    benchmark::DoNotOptimize(found);
  }
  if (found != hits) state.SkipWithError("not every hit was found");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(page.size()));
  state.counters["hits_per_page"] = found;
  state.counters["ns_per_hit"] =
      benchmark::Counter(static_cast<double>(found) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExtractHit)->Unit(benchmark::kMillisecond);

// The cleaning pass in front of it.
void BM_StripTagWhitespace(benchmark::State& state) {
  int hits = 0;
  const std::string original = ResultPage(4u << 20, hits);
  std::string page;
  for (auto _ : state) {
    state.PauseTiming();
    page = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(StripTagWhitespace(page.data(), page.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(original.size()));
}
BENCHMARK(BM_StripTagWhitespace)->Unit(benchmark::kMillisecond);

// A project holding 16000 hits, all in the three duplicate indexes.
struct FullProject {
  SearchProject project;
  std::vector<ResultEntry> fresh;  // hits the list does not hold yet
  std::vector<ResultEntry> known;  // copies of hits it holds

  explicit FullProject(int duplicateMode) {
    project.duplicateMode = static_cast<std::uint8_t>(duplicateMode);
    std::mt19937 random(11);
    // Four hits per server in the list; the fresh hits come from servers of
    // their own.
    auto make = [&](int i, const char* host) {
      ResultEntry e = CreateResultEntry();
      e.title = Words(random, 6, false) + " " + std::to_string(i);
      e.url = "http://" + std::string(host) + std::to_string(i % 4000) + ".site.example/docs/" +
              std::to_string(i) + "/index.html";
      e.description = Words(random, 25, false);
      e.engine = "Bench";
      return e;
    };
    BeginDuplicateDetection(project);
    for (int i = 0; i < kMaxSearchResults; ++i) {
      ResultEntry e = make(i, "www");
      int index = project.results.Append(CopyResultEntry(e));
      IndexResult(project, *project.results.At(index));
      if (i % 16 == 0) known.push_back(std::move(e));
    }
    for (int i = 0; i < 1000; ++i) fresh.push_back(make(1000000 + i, "new"));
  }
  ~FullProject() { EndDuplicateDetection(project); }
};

void AcceptHits(benchmark::State& state, int duplicateMode, bool duplicates) {
  FullProject full(duplicateMode);
  const std::vector<ResultEntry>& hits = duplicates ? full.known : full.fresh;
  std::size_t i = 0;
  int accepted = 0;
  for (auto _ : state) {
    accepted += AcceptHit(full.project, hits[i]);
    if (++i == hits.size()) i = 0;
  }
  benchmark::DoNotOptimize(accepted);
  if (accepted != (duplicates ? 0 : static_cast<int>(state.iterations())))
    state.SkipWithError("unexpected verdicts");
  state.counters["entries"] = full.project.results.Count();
}
BENCHMARK_CAPTURE(AcceptHits, titles_and_urls_new, kRemoveDuplicateTitleOrUrl, false);
BENCHMARK_CAPTURE(AcceptHits, titles_and_urls_duplicate, kRemoveDuplicateTitleOrUrl, true);
BENCHMARK_CAPTURE(AcceptHits, servers_new, kRemoveDuplicateServer, false);
BENCHMARK_CAPTURE(AcceptHits, urls_new, kRemoveDuplicateUrl, false);

// With a filter and include words on top of the duplicate test.
void BM_AcceptHitFiltered(benchmark::State& state) {
  FullProject full(kRemoveDuplicateTitleOrUrl);
  full.project.filterMode = kFilterTitleOrDescription;
  full.project.query = "linux kernel";
  full.project.includeWords = "*linux* *GNU*";
  full.project.excludeWords = "*casino*";
  std::size_t i = 0;
  int accepted = 0;
  for (auto _ : state) {
    accepted += AcceptHit(full.project, full.fresh[i]);
    if (++i == full.fresh.size()) i = 0;
  }
  benchmark::DoNotOptimize(accepted);
}
BENCHMARK(BM_AcceptHitFiltered);

}  // namespace
}  // namespace orvine

BENCHMARK_MAIN();
