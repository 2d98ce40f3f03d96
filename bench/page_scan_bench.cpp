// A timed driver: how fast hits are read out of a page of 4 MB, for a
// normal result page (bench_pages.h) and for pages that make a matcher do
// needless work:
//   - a page made only of "<" (the first byte of the format everywhere),
//   - hits that never close (every title capture runs to its longest value
//     and fails),
//   - partial leading literals (every beginning of the format's leading
//     literal, none of them whole).
// Two ways for each page: ExtractHit applied until it fails over the whole
// page, with the scan memo and the split base address it keeps (what
// `orvine-cli extract` once did), and the search's way, piece after piece
// through the 10000-byte page buffer (PageReader). Goal: every
// pathological page at least a third as fast as the normal one.
//
//   page_scan_bench [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_pages.h"
#include "core/extract.h"
#include "core/result_list.h"
#include "search/harvest.h"
#include "search/search_run.h"
#include "store/preferences.h"

namespace {

using namespace orvine;
using orvine::bench::NowMs;

constexpr std::size_t kPageSize = 4u << 20;

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  std::vector<double>& Sorted() {
    std::sort(values.begin(), values.end());
    return values;
  }
};

std::string OnlyOpenBrackets() {
  return std::string(kPageSize, '<');
}

// Hits whose title never ends: the format's "</a></h2>" never comes.
std::string NeverClosing() {
  std::string page;
  for (int i = 0; page.size() < kPageSize; ++i)
    page += "<a class=\"hit\" href=\"/u/" + std::to_string(i) +
            "\">a title that goes on and on without its end tag " + std::to_string(i) + " ";
  return page;
}

// Every beginning of the leading literal, none of it whole.
std::string PartialLeads() {
  const std::string lead =
      std::string(bench::kFormat).substr(0, std::string(bench::kFormat).find("__"));
  std::string page;
  for (std::size_t n = 1; page.size() < kPageSize; n = n % (lead.size() - 1) + 1)
    page += lead.substr(0, n) + " x ";
  return page;
}

SearchEngine Engine() {
  SearchEngine engine;
  engine.name = "Bench";
  engine.format = bench::kFormat;
  return engine;
}

// MB/s of ExtractHit over the whole page.
double Whole(const std::string& page, int& hits) {
  SearchEngine engine = Engine();
  EngineRequest request;
  request.address = "http://search.example/find?q=linux";
  ResultEntry entry = CreateResultEntry();
  hits = 0;
  std::size_t position = 0;
  ScanMemo memo;
  double start = NowMs();
  while (ExtractHit(page, position, engine, entry, request, nullptr, &memo)) ++hits;
  double ms = NowMs() - start;
  return page.size() / 1e6 / (ms / 1e3);
}

// MB/s of the search's piecewise mining. The filter lets no hit pass, so
// only the reading is measured, not the result list.
double Pieces(const std::string& page, int& hits) {
  SearchEngine engine = Engine();
  EngineRequest request;
  request.address = "http://search.example/find?q=linux";
  SearchProject project;
  project.filterMode = 99;  // lets nothing pass
  Preferences preferences;
  SearchRun run;
  run.running = 1;  // a run that is not running reads nothing
  run.project = &project;
  run.preferences = &preferences;
  hits = 0;
  std::vector<char> buffer(kPageBufferCapacity + 10);
  EngineTally tally;
  PageReader reader;
  std::size_t offset = 0;
  double start = NowMs();
  reader.Start(buffer.data(), kPageBufferCapacity, engine, tally, request, run);
  while (offset < page.size()) {
    const std::span<char> space = reader.Space();
    const std::size_t piece = std::min(space.size(), page.size() - offset);
    std::memcpy(space.data(), page.data() + offset, piece);
    offset += piece;
    reader.AddPiece(static_cast<int>(piece));
  }
  reader.Finish();
  double ms = NowMs() - start;
  return page.size() / 1e6 / (ms / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int normalHits = 0;
  std::string normal = bench::ResultPage(kPageSize, normalHits);
  StripTagWhitespace(normal);
  struct Page {
    const char* name;
    std::string text;
  };
  const Page pages[] = {{"normal result page", normal},
                        {"only \"<\"", OnlyOpenBrackets()},
                        {"hits that never close", NeverClosing()},
                        {"partial leading literals", PartialLeads()}};
  std::printf("reading hits out of 4 MB pages, %d rounds, MB/s (min / median / max)\n", rounds);
  bool ok = true;
  for (int way = 0; way < 2; ++way) {
    std::printf("%s:\n", way == 0 ? "ExtractHit over the whole page" : "in pieces, as the search");
    double normalMedian = 0;
    for (const Page& page : pages) {
      Figures speed;
      int hits = 0;
      for (int r = 0; r < rounds; ++r)
        speed.Add(way == 0 ? Whole(page.text, hits) : Pieces(page.text, hits));
      std::vector<double>& s = speed.Sorted();
      double median = s[s.size() / 2];
      if (&page == &pages[0]) normalMedian = median;
      double share = median / normalMedian;
      std::printf("  %-26s %8.0f %8.0f %8.0f   %5.2f of normal   %6d hits\n", page.name, s.front(),
                  median, s.back(), share, hits);
      ok = ok && share >= 1.0 / 3.0;
    }
  }
  std::printf("goal: every page at least a third as fast as the normal one: %s\n",
              ok ? "met" : "MISSED");
  return 0;
}
