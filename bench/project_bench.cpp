// Writing and reading a project of 16000 results (the most a search keeps),
// as the Save and Open commands do: through the record stream to a real file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/result_list.h"
#include "store/project_file.h"

namespace orvine {
namespace {

// Builds one synthetic project in memory and times three paths over it: writing to a temporary
// file, reading that file back, and writing to a memory device. Each benchmark builds its project
// before its timed loop, so generation is not measured. The fixed random seed gives every run the
// same entries, which keeps figures comparable. The two file benchmarks share one path and delete
// the file when they end.
std::unique_ptr<SearchProject> BigProject() {
  std::mt19937 random(16000);
  auto project = CreateProject();
  project->query = "linux kernel release notes";
  const char* engines[] = {"DuckDuckGo", "Mojeek", "Marginalia", "Wiby", "Bing"};
  for (int i = 0; i < kMaxSearchResults; ++i) {
    auto e = std::make_unique<ResultEntry>();
    e->SetTitle("Result number " + std::to_string(i) + " about the Linux kernel release");
    e->SetUrl("https://site" + std::to_string(random() % 5000) + ".example.org/path/to/page" +
              std::to_string(i) + ".html?ref=search");
    e->SetEngine(engines[i % 5]);
    // Five engines take turns, so entry 7 comes from engines[2] at position 1; the highest
    // position, 3199, fits in int16_t.
    e->position = static_cast<int16_t>(i / 5);
    // Lengths vary from 120 to 279 bytes.
    e->SetDescription(std::string(120 + random() % 160, 'd'));
    e->found = FoundDate{18, 12, 2024, 10, 30, static_cast<uint8_t>(i % 60)};
    project->results.Append(std::move(e));
  }
  return project;
}

// The process id keeps benchmark processes running at the same time from overwriting each other's
// file.
std::string BenchPath() {
  return (std::filesystem::temp_directory_path() /
          ("orvine-project-bench-" + std::to_string(::getpid()) + ".orv"))
      .string();
}

void BM_WriteProject16000(benchmark::State& state) {
  auto project = BigProject();
  std::string path = BenchPath();
  for (auto _ : state) {
    if (WriteProject(path, *project) != kDone) state.SkipWithError("write failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteProject16000)->Unit(benchmark::kMillisecond);

void BM_ReadProject16000(benchmark::State& state) {
  auto project = BigProject();
  std::string path = BenchPath();
  // An error reported here, before the loop, makes the library skip every iteration.
  if (WriteProject(path, *project) != kDone) state.SkipWithError("write failed");
  for (auto _ : state) {
    // A fresh project each iteration; creating it and freeing its entries count in the measured
    // time.
    auto back = CreateProject();
    // The count check also catches a read that reports success but returns too few or too many
    // results.
    if (ReadProject(path, *back) != kDone || back->results.Count() != kMaxSearchResults)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(back);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadProject16000)->Unit(benchmark::kMillisecond);

// The same bytes without the disk: what the format itself costs.
void BM_WriteProject16000ToMemory(benchmark::State& state) {
  auto project = BigProject();
  for (auto _ : state) {
    // Each iteration starts with a new device, so its setup is timed too.
    auto stream = OpenRecordStream(std::make_unique<MemoryDevice>(), true);
    WriteProject(*stream, *project);
    benchmark::DoNotOptimize(stream->file.get());
    (void)CloseRecordStream(std::move(stream));  // memory takes every byte
  }
}
BENCHMARK(BM_WriteProject16000ToMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvine

BENCHMARK_MAIN();
