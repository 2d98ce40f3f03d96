// The history of searches: storing one search of 16000 hits (the most a
// search keeps) in one transaction, as the end of a search does, and
// finding past hits by their words in a history of 1000 searches of 200
// hits each, as `orvine-cli history find` and the History window do.
//
// The texts are made of words drawn from a vocabulary of 5000 with a few
// words far more common than the rest, as in real titles and descriptions,
// so the full-text index does the work real hits give it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/history.h"

namespace orvine {
namespace {

class Words {
 public:
  Words() : random_(1000) {
    static const char* const kSyllables[] = {"ka",  "lo",  "mi",  "ne",  "ru",  "sa",
                                             "ti",  "vo",  "ber", "dan", "gor", "hel",
                                             "jin", "por", "sel", "tur", "wen", "zig"};
    for (int i = 0; i < 5000; ++i) {
      std::string w;
      int n = i;
      do {
        w += kSyllables[n % 18];
        n /= 18;
      } while (n > 0);
      words_.push_back(w);
    }
  }
  // Word i with a chance of about 1 / (i + 1): a few words are everywhere.
  const std::string& Next() {
    const double u = std::uniform_real_distribution<double>(0, 1)(random_);
    const auto i = static_cast<std::size_t>(std::exp(u * std::log(5000.0))) - 1;
    return words_[std::min(i, words_.size() - 1)];
  }
  std::string Text(int count) {
    std::string t;
    for (int i = 0; i < count; ++i) {
      if (i) t += ' ';
      t += Next();
    }
    return t;
  }
  const std::string& At(std::size_t i) const { return words_[i]; }
  std::mt19937& random() { return random_; }

 private:
  std::mt19937 random_;
  std::vector<std::string> words_;
};

HistorySearch MakeSearch(Words& words, int hits, std::int64_t startedAt) {
  static const char* const kEngines[] = {"DuckDuckGo", "Bing", "Brave", "Mojeek", "Wikipedia"};
  HistorySearch s;
  s.query = words.Text(3);
  s.startedAt = startedAt;
  s.endedAt = startedAt + 5;
  for (const char* e : kEngines) s.engines.push_back({e, "done", 10, hits / 5});
  for (int i = 0; i < hits; ++i) {
    HistoryHit h;
    h.arrival = i;
    h.title = words.Text(6 + static_cast<int>(words.random()() % 6));
    h.url = "https://" + words.Next() + ".example.org/" + words.Next() + "/" + std::to_string(i);
    h.description = words.Text(25 + static_cast<int>(words.random()() % 20));
    h.found = FoundDate{4, 1, 2027, 10, 30, static_cast<std::uint8_t>(i % 60)};
    h.engines.push_back({kEngines[i % 5], i / 5});
    if (i % 3 == 0) h.engines.push_back({kEngines[(i + 1) % 5], -1});
    s.hits.push_back(std::move(h));
  }
  return s;
}

std::string BenchPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("orvine-history-bench-" + std::to_string(::getpid())) / name)
      .string();
}

void Remove(const std::string& path) {
  std::error_code ec;
  for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(path + tail, ec);
}

// What the end of a search waits for: the search and its hits in one
// transaction.
void BM_StoreSearchOf16000Hits(benchmark::State& state) {
  Words words;
  const std::string path = BenchPath("store.sqlite");
  Remove(path);
  // The searches pile up in one history, as a user's do.
  for (auto _ : state) {
    state.PauseTiming();
    HistorySearch search = MakeSearch(words, kMaxSearchResults, 1790000000);
    HistoryStore store(path);
    if (store.Open() != kDone) state.SkipWithError(store.problemText().c_str());
    state.ResumeTiming();
    if (store.AddSearch(search) != kDone) state.SkipWithError(store.problemText().c_str());
    state.PauseTiming();
    if (store.IndexPending(kMaxSearchResults) != kDone) state.SkipWithError("index failed");
    state.ResumeTiming();
  }
  state.counters["db_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  Remove(path);
}
BENCHMARK(BM_StoreSearchOf16000Hits)->Unit(benchmark::kMillisecond)->Iterations(10);

// What follows it while nothing else runs (the window's idle chunks, the
// end of orvine-cli search): the words of those 16000 hits into the
// full-text index.
void BM_IndexSearchOf16000Hits(benchmark::State& state) {
  Words words;
  const std::string path = BenchPath("index.sqlite");
  Remove(path);
  for (auto _ : state) {
    state.PauseTiming();
    HistorySearch search = MakeSearch(words, kMaxSearchResults, 1790000000);
    HistoryStore store(path);
    if (store.AddSearch(search) != kDone) state.SkipWithError(store.problemText().c_str());
    state.ResumeTiming();
    if (store.IndexPending(kMaxSearchResults) != kDone) state.SkipWithError("index failed");
  }
  Remove(path);
}
BENCHMARK(BM_IndexSearchOf16000Hits)->Unit(benchmark::kMillisecond)->Iterations(5);

// One history of 1000 searches of 200 hits for every find below.
const std::string& BigHistory() {
  static const std::string path = [] {
    const std::string p = BenchPath("find.sqlite");
    Remove(p);
    Words words;
    HistoryStore store(p);
    for (int i = 0; i < 1000; ++i) {
      HistorySearch s = MakeSearch(words, 200, 1790000000 + i * 600);
      if (store.AddSearch(s) != kDone) std::abort();
    }
    if (store.IndexPending(1000 * 200) != kDone) std::abort();
    return p;
  }();
  return path;
}

// What each find looks for, from a word in nearly every hit to a word in a
// few.
struct FindCase {
  const char* name;
  std::string words;
};

std::vector<FindCase> FindCases() {
  Words w;
  return {
      {"rare word", w.At(3000)},
      {"middling word", w.At(300)},
      {"common word", w.At(20)},
      {"two words", w.At(150) + " " + w.At(400)},
      {"phrase", "\"" + w.At(5) + " " + w.At(6) + "\""},
      {"prefix", w.At(700).substr(0, 4) + "*"},
      {"word OR word", w.At(900) + " OR " + w.At(1200)},
  };
}

void BM_FindIn1000Searches(benchmark::State& state) {
  const FindCase c = FindCases()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(c.name);
  HistoryStore store(BigHistory());
  if (store.Open() != kDone) state.SkipWithError(store.problemText().c_str());
  std::size_t found = 0;
  for (auto _ : state) {
    std::vector<HistoryFound> hits;
    if (store.FindHits(c.words, 100, hits) != kDone)
      state.SkipWithError(store.problemText().c_str());
    found = hits.size();
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindIn1000Searches)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// The History window's list and `history list`: every search, newest first.
void BM_ListOf1000Searches(benchmark::State& state) {
  HistoryStore store(BigHistory());
  for (auto _ : state) {
    std::vector<HistorySummary> list;
    if (store.ListSearches("", list) != kDone || list.size() != 1000)
      state.SkipWithError("list failed");
  }
}
BENCHMARK(BM_ListOf1000Searches)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvine

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(orvine::BenchPath("x").substr(0, orvine::BenchPath("x").size() - 2),
                              ec);
  return 0;
}
