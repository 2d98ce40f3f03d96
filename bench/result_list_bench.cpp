// A timed driver: what one hit costs the result list as the list grows, and
// what sorting a full list costs.
//
// Adding a hit is what the search does for every accepted one: AcceptHit
// (duplicate test on the indexes), the stored copy appended to the list and
// IndexResult in all three duplicate indexes. It is timed in batches around
// the 1000th and the 16000th entry; goal: the 16000th at most 1.5 times the
// 1000th. Sorting 16000 entries by each order; goals: under 15 ms each, and
// at most 1.2 times a std::stable_sort of the same entries with the same
// comparison (which keeps ties in list order, where the list's sort keeps
// the order of its gap passes).
//
//   result_list_bench [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "core/result_list.h"

namespace {

using namespace orvine;
using orvine::bench::NowMs;

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Min() { return Sorted().front(); }
  double Median() { return Sorted()[values.size() / 2]; }
  double Max() { return Sorted().back(); }
  std::vector<double>& Sorted() {
    std::sort(values.begin(), values.end());
    return values;
  }
};

const char* const kWords[] = {"linux",  "kernel",  "release", "notes",   "download", "Manual",
                              "server", "Example", "search",  "project", "the",      "and",
                              "with",   "for",     "open",    "source",  "GNU",      "system"};
const char* const kEngines[] = {"AltaVista", "Excite",     "HotBot", "Infoseek",
                                "Lycos",     "WebCrawler", "Yahoo"};

// Hit i of a search: distinct title and address, a few hits per server,
// engines taking turns.
ResultEntry MakeHit(std::mt19937& random, int i) {
  ResultEntry e = CreateResultEntry();
  std::string words;
  for (int k = 0; k < 6; ++k) {
    if (k) words += ' ';
    words += kWords[random() % (sizeof kWords / sizeof kWords[0])];
  }
  e.SetTitle(words + " " + std::to_string(random() % 1000000) + "-" + std::to_string(i));
  e.SetUrl("http://www.site" + std::to_string(random() % 5000) + ".example/docs/" +
           std::to_string(random()) + "/" + std::to_string(i) + ".html");
  e.SetDescription(words + " and more words about it");
  e.SetEngine(kEngines[i % 7]);
  e.position = static_cast<std::int16_t>(i / 7);
  return e;
}

void AddHit(SearchProject& project, DuplicateIndexes& duplicates, const ResultEntry& hit) {
  if (!AcceptHit(project, duplicates, hit)) return;
  int index = project.results.Append(CopyResultEntry(hit));
  if (index >= 0) IndexResult(duplicates, *project.results.At(index));
}

// Microseconds per hit for the `batch` hits that take the list from
// `before` entries to `before + batch`.
double CostAround(int before, int batch, unsigned seed) {
  std::mt19937 random(seed);
  SearchProject project;
  DuplicateIndexes duplicates;
  BeginDuplicateDetection(duplicates);
  for (int i = 0; i < before; ++i) AddHit(project, duplicates, MakeHit(random, i));
  std::vector<ResultEntry> hits;
  for (int i = 0; i < batch; ++i) hits.push_back(MakeHit(random, before + i));
  double start = NowMs();
  for (const ResultEntry& hit : hits) AddHit(project, duplicates, hit);
  double us = (NowMs() - start) * 1000.0 / batch;
  if (project.results.Count() != before + batch) {
    std::fprintf(stderr, "result_list_bench: a hit was refused\n");
    std::exit(1);
  }
  EndDuplicateDetection(duplicates);
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  constexpr int kBatch = 200;

  Figures at1000, at16000;
  for (int r = 0; r < rounds; ++r) {
    at1000.Add(CostAround(1000 - kBatch / 2, kBatch, 100 + r));
    at16000.Add(CostAround(kMaxSearchResults - kBatch / 2, kBatch, 100 + r));
  }
  std::printf("adding a hit (AcceptHit + append + IndexResult), %d rounds of %d hits:\n", rounds,
              kBatch);
  std::printf("  around the 1000th   min %6.2f us  median %6.2f us  max %6.2f us\n", at1000.Min(),
              at1000.Median(), at1000.Max());
  std::printf("  around the 16000th  min %6.2f us  median %6.2f us  max %6.2f us\n", at16000.Min(),
              at16000.Median(), at16000.Max());
  const double ratio = at16000.Median() / at1000.Median();
  std::printf("  16000th / 1000th (medians) %.2f (goal at most 1.5: %s)\n", ratio,
              ratio <= 1.5 ? "met" : "MISSED");

  const char* const kOrders[] = {"title", "url", "engine", "position", "relevance"};
  std::mt19937 random(16000);
  std::vector<ResultEntry> hits;
  for (int i = 0; i < kMaxSearchResults; ++i) hits.push_back(MakeHit(random, i));
  // Some titles and addresses twice, as a search without duplicate removal
  // keeps them.
  for (int i = 0; i < kMaxSearchResults; i += 17) {
    hits[i].SetTitle(hits[i / 2].title());
    hits[i].SetUrl(hits[i / 3].url());
  }
  std::printf(
      "SortResults of %d entries against std::stable_sort with the same comparison, %d rounds "
      "(shuffled before each, the two interleaved):\n",
      kMaxSearchResults, rounds);
  bool sortOk = true;
  bool ratioOk = true;
  for (int order = 0; order < 5; ++order) {
    const auto compare = [order](const ResultEntry& a, const ResultEntry& b) {
      const auto positions = [](const ResultEntry& x, const ResultEntry& y) {
        return x.position < y.position ? -1 : (x.position > y.position ? 1 : 0);
      };
      switch (order) {
        case kSortByTitle:
          return CompareUnsigned(a.title(), b.title());
        case kSortByUrl:
          return CompareUnsigned(a.url(), b.url());
        case kSortByEngine: {
          const int r = CompareUnsigned(a.engine(), b.engine());
          return r != 0 ? r : positions(a, b);
        }
        case kSortByPosition: {
          const int r = positions(a, b);
          return r != 0 ? r : CompareUnsigned(a.engine(), b.engine());
        }
        default:
          return CompareRelevance(a, b);
      }
    };
    Figures ms, stable, ratio;
    for (int r = 0; r < rounds; ++r) {
      std::shuffle(hits.begin(), hits.end(), random);
      SearchProject project;
      std::vector<std::unique_ptr<ResultEntry>> plain;
      for (const ResultEntry& hit : hits) {
        project.results.Append(CopyResultEntry(hit));
        plain.push_back(CopyResultEntry(hit));
      }
      double start = NowMs();
      const Status sorted = SortResults(project, order);
      const double ours = NowMs() - start;
      start = NowMs();
      std::stable_sort(
          plain.begin(), plain.end(),
          [&compare](const std::unique_ptr<ResultEntry>& a, const std::unique_ptr<ResultEntry>& b) {
            return compare(*a, *b) < 0;
          });
      const double theirs = NowMs() - start;
      ms.Add(ours);
      stable.Add(theirs);
      ratio.Add(ours / theirs);
      sortOk = sortOk && sorted == kDone;
    }
    std::printf(
        "  by %-9s min %7.2f ms  median %7.2f ms  max %7.2f ms   std::stable_sort "
        "%6.2f %6.2f %6.2f   ratio %5.2f %5.2f %5.2f\n",
        kOrders[order], ms.Min(), ms.Median(), ms.Max(), stable.Min(), stable.Median(),
        stable.Max(), ratio.Min(), ratio.Median(), ratio.Max());
    sortOk = sortOk && ms.Median() < 15.0;
    ratioOk = ratioOk && ms.Median() <= 1.2 * stable.Median();
  }
  std::printf("  goal at most 1.2 x std::stable_sort each (medians): %s\n",
              ratioOk ? "met" : "MISSED");
  std::printf("  goal under 15 ms each (medians): %s\n", sortOk ? "met" : "MISSED");
  return 0;
}
