// Reading hits out of a large result page (bench_pages.h), and testing hits
// against a full result list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "bench_pages.h"
#include "core/extract.h"
#include "core/result_list.h"

namespace orvine {
namespace {

using bench::kFormat;
using bench::ResultPage;
using bench::Words;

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
  DuplicateIndexes duplicates;
  std::vector<ResultEntry> fresh;  // hits the list does not hold yet
  std::vector<ResultEntry> known;  // copies of hits it holds

  explicit FullProject(int duplicateMode) {
    project.duplicateMode = static_cast<std::uint8_t>(duplicateMode);
    std::mt19937 random(11);
    // Four hits per server in the list; the fresh hits come from servers of
    // their own.
    auto make = [&](int i, const char* host) {
      ResultEntry e = CreateResultEntry();
      e.SetTitle(Words(random, 6, false) + " " + std::to_string(i));
      e.SetUrl("http://" + std::string(host) + std::to_string(i % 4000) + ".site.example/docs/" +
               std::to_string(i) + "/index.html");
      e.SetDescription(Words(random, 25, false));
      e.SetEngine("Bench");
      return e;
    };
    BeginDuplicateDetection(duplicates);
    for (int i = 0; i < kMaxSearchResults; ++i) {
      ResultEntry e = make(i, "www");
      int index = project.results.Append(CopyResultEntry(e));
      IndexResult(duplicates, *project.results.At(index));
      if (i % 16 == 0) known.push_back(std::move(e));
    }
    for (int i = 0; i < 1000; ++i) fresh.push_back(make(1000000 + i, "new"));
  }
  ~FullProject() { EndDuplicateDetection(duplicates); }
};

void AcceptHits(benchmark::State& state, int duplicateMode, bool duplicates) {
  FullProject full(duplicateMode);
  const std::vector<ResultEntry>& hits = duplicates ? full.known : full.fresh;
  std::size_t i = 0;
  int accepted = 0;
  for (auto _ : state) {
    accepted += AcceptHit(full.project, full.duplicates, hits[i]);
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
    accepted += AcceptHit(full.project, full.duplicates, full.fresh[i]);
    if (++i == full.fresh.size()) i = 0;
  }
  benchmark::DoNotOptimize(accepted);
}
BENCHMARK(BM_AcceptHitFiltered);

}  // namespace
}  // namespace orvine

BENCHMARK_MAIN();
