// A timed driver: the search's reading of real result pages (Bing and Brave
// pages as their servers sent them, bench/data) against ExtractHit alone on
// the same text, and the whole `orvine-cli extract` process against grep.
//
//   - "reading": ReadPageUnfiltered on the page as received, what a search
//     and `orvine-cli extract` run: decoded, cleaned and mined piece by
//     piece through the 10000-byte page buffer, every hit copied out.
//   - "ExtractHit alone": the same page decoded and cleaned beforehand and
//     held whole, ExtractHit applied place after place with the pattern the
//     reading chooses (and the scan memo every reader keeps), as the
//     harvest calls it.
//   - memchr for a byte the page does not hold, as the yardstick of a scan.
//
// Each engine's pages are read as they are and as one 30 MB page of their
// hits repeated (Repeated), read up to the most hits a search keeps. Then `orvine-cli extract` of
// the 30 MB Bing page, output thrown away, against `grep -F -c` of a literal the page does not
// hold, as whole processes, interleaved. Goals: reading at least 0.6 of ExtractHit alone on every
// page set; `extract` at most 1.2 times grep.
//
//   page_reading_bench [rounds] [folder of more pages]
//
// The optional folder holds more pages named bing*.htm or brave*.htm (or
// bing/ and brave/ folders of them), read beside the ones in bench/data.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "core/engine.h"
#include "core/extract.h"
#include "core/page_encoding.h"
#include "search/harvest.h"

namespace {

using namespace orvine;
using orvine::bench::NowMs;

constexpr std::size_t kRepeatedSize = 30u << 20;
// Pages as they are are read this often per sample, so a sample is long
// enough to time.
constexpr std::size_t kSampleBytes = 16u << 20;
constexpr const char* kMissingLiteral = "a literal that no page holds 7f3c";

struct Figures {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double At(int which) {
    std::sort(values.begin(), values.end());
    return which == 0 ? values.front() : which == 1 ? values[values.size() / 2] : values.back();
  }
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PageSet {
  std::string name;
  const SearchEngine* engine = nullptr;
  std::string address;
  std::vector<std::string> pages;  // as received
  std::size_t bytes = 0;
};

void AddPages(PageSet& set, const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(".htm")) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  for (const auto& path : found) {
    set.pages.push_back(ReadFile(path));
    set.bytes += set.pages.back().size();
  }
}

// One page of about kRepeatedSize bytes: the head of page up to its first
// hit, the stretch from its first hit to its last repeated, then the tail.
// Such a page holds more hits than a search keeps: the reading ends at the
// limit (kMaxSearchResults), and so does ExtractHit alone here.
std::string Repeated(const std::string& page, const SearchEngine& engine) {
  const std::string_view format = engine.format;
  const std::string lead(format.substr(0, format.find(kCaptureMarker)));
  const std::size_t first = page.find(lead);
  const std::size_t last = page.rfind(lead);
  if (first == std::string::npos || last == first) return page;
  const std::string_view stretch = std::string_view(page).substr(first, last - first);
  std::string out = page.substr(0, first);
  while (out.size() + stretch.size() + (page.size() - last) < kRepeatedSize) out += stretch;
  out += page.substr(last);
  return out;
}

// What ExtractHit alone reads: the page decoded and cleaned, whole.
std::string Cleaned(const std::string& page) {
  std::string text = DecodePage(page);
  StripTagWhitespace(text);
  return text;
}

// Hits with an address that format gives on text, at most `most`.
int ExtractAlone(const std::string& text, std::string_view format, const SearchEngine& engine,
                 const EngineRequest& request, int most = kMaxSearchResults + 1) {
  ResultEntry entry = CreateResultEntry();
  HitAttempt attempt;
  ScanMemo memo;
  std::size_t position = 0;
  int hits = 0;
  for (;;) {
    const std::size_t start = position;
    if (!ExtractHitWith(format, text, position, engine, entry, request, &attempt, &memo)) {
      if (attempt.leadAt == std::string_view::npos || position <= start) break;
      continue;
    }
    // The reading ends where a search must: past kMaxSearchResults.
    if (!entry.url().empty() && ++hits >= most) break;
  }
  return hits;
}

// The pattern the reading takes for a page, as the reader chooses it: the
// first of the engine's patterns that gives a hit.
std::string_view ChosenFormat(const std::string& text, const SearchEngine& engine,
                              const EngineRequest& request) {
  const std::vector<std::string_view> formats = EngineFormats(engine);
  for (std::string_view format : formats)
    if (ExtractAlone(text, format, engine, request, 1) > 0) return format;
  return formats.front();
}

int Reading(const std::string& page, const SearchEngine& engine, const std::string& address) {
  EngineRequest request;
  request.address = address;
  return static_cast<int>(ReadPageUnfiltered(page, engine, request).hits.size());
}

volatile std::size_t g_sink = 0;

struct Way {
  const char* name;
  Figures speed;  // MB/s
  int hits = 0;
};

// Rounds of the three ways over `pages` (as received) and `texts` (the same
// decoded and cleaned), interleaved, each sample at least kSampleBytes.
void Measure(const char* title, const PageSet& set, const std::vector<std::string>& pages,
             int rounds, bool& ok) {
  EngineRequest request;
  request.address = set.address;
  std::vector<std::string> texts;
  std::vector<std::string_view> formats;
  std::size_t bytes = 0;
  for (const std::string& page : pages) {
    texts.push_back(Cleaned(page));
    formats.push_back(ChosenFormat(texts.back(), *set.engine, request));
    bytes += page.size();
  }
  const int repeat = static_cast<int>(std::max<std::size_t>(1, kSampleBytes / bytes));
  Way ways[3] = {{"reading (ReadPageUnfiltered)", {}}, {"ExtractHit alone", {}}, {"memchr", {}}};
  for (int r = 0; r < rounds; ++r) {
    for (int w = 0; w < 3; ++w) {
      int hits = 0;
      const double start = NowMs();
      for (int k = 0; k < repeat; ++k) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
          if (w == 0) {
            hits += Reading(pages[i], *set.engine, set.address);
          } else if (w == 1) {
            hits += ExtractAlone(texts[i], formats[i], *set.engine, request);
          } else {
            const void* at = std::memchr(pages[i].data(), '\x01', pages[i].size());
            g_sink = g_sink + (at == nullptr ? 1 : 0);
          }
        }
      }
      const double ms = NowMs() - start;
      ways[w].speed.Add(static_cast<double>(bytes) * repeat / 1e6 / (ms / 1e3));
      ways[w].hits = hits / repeat;
    }
  }
  std::printf("%s: %zu pages, %.1f MB, MB/s (min / median / max)\n", title, pages.size(),
              static_cast<double>(bytes) / 1e6);
  for (Way& way : ways) {
    std::printf("  %-30s %8.0f %8.0f %8.0f", way.name, way.speed.At(0), way.speed.At(1),
                way.speed.At(2));
    if (&way != &ways[2]) std::printf("   %6d hits", way.hits);
    std::printf("\n");
  }
  const double share = ways[0].speed.At(1) / ways[1].speed.At(1);
  std::printf("  reading / ExtractHit alone (medians) %.2f, of memchr %.3f%s\n", share,
              ways[0].speed.At(1) / ways[2].speed.At(1),
              ways[0].hits == ways[1].hits ? "" : "   (hit counts DIFFER)");
  ok = ok && share >= 0.6 && ways[0].hits == ways[1].hits;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::filesystem::path source = ORVINE_SOURCE_DIR;
  EngineList engines(kEngineListCapacity, kEngineListGrowth);
  if (ReadEngineDefinitions(engines, (source / "data" / "engines.txt").string()) != kDone) {
    std::fprintf(stderr, "page_reading_bench: cannot read data/engines.txt\n");
    return 1;
  }
  auto engineNamed = [&engines](const char* name) -> const SearchEngine* {
    for (const auto& engine : engines)
      if (engine->name == name) return engine.get();
    return nullptr;
  };
  PageSet sets[2];
  sets[0].name = "Bing";
  sets[0].engine = engineNamed("Bing");
  sets[0].address = "https://www.bing.com/search?q=great+blue+heron+sound";
  sets[1].name = "Brave";
  sets[1].engine = engineNamed("Brave");
  sets[1].address = "https://search.brave.com/search?q=masi+uno+riser&source=web";
  const char* const prefixes[] = {"bing", "brave"};
  for (int s = 0; s < 2; ++s) {
    if (sets[s].engine == nullptr) {
      std::fprintf(stderr, "page_reading_bench: data/engines.txt has no %s\n",
                   sets[s].name.c_str());
      return 1;
    }
    AddPages(sets[s], source / "bench" / "data", prefixes[s]);
    if (argc > 2) {
      AddPages(sets[s], argv[2], prefixes[s]);
      AddPages(sets[s], std::filesystem::path(argv[2]) / prefixes[s], prefixes[s]);
    }
  }

  bool ok = true;
  std::string bigBing;
  for (PageSet& set : sets) {
    Measure((set.name + " pages as they are").c_str(), set, set.pages, rounds, ok);
    // The repetition of the first page of bench/data.
    std::vector<std::string> big{Repeated(set.pages.front(), *set.engine)};
    Measure((set.name + " hits repeated to 30 MB").c_str(), set, big, rounds, ok);
    if (&set == &sets[0]) bigBing = std::move(big.front());
  }

  // The whole processes.
  // Kept beside the benchmark, for hyperfine or a profiler to read again.
  const std::string pagePath = std::string(ORVINE_BIN_DIR) + "/page_reading_bench-bing30.htm";
  {
    std::ofstream out(pagePath, std::ios::binary);
    out << bigBing;
  }
  const std::string cli = std::string(ORVINE_BIN_DIR) + "/orvine-cli";
  const std::vector<std::string> extract = {
      cli,        "extract", "--defs", (source / "data" / "engines.txt").string(),
      "--engine", "Bing",    "--base", sets[0].address,
      pagePath};
  const std::vector<std::string> grep = {"/usr/bin/grep", "-F", "-c", kMissingLiteral, pagePath};
  Figures extractMs, grepMs, ratio;
  bool ran = true;
  for (int r = 0; r < rounds; ++r) {
    const bench::ChildCost e = bench::RunChildTimed(extract, "/dev/null");
    const bench::ChildCost g = bench::RunChildTimed(grep, "/dev/null");
    ran = ran && e.ok;
    extractMs.Add(e.wallMs);
    grepMs.Add(g.wallMs);
    ratio.Add(e.wallMs / g.wallMs);
  }
  std::printf("whole processes on the %.1f MB Bing page, wall ms (min / median / max):\n",
              static_cast<double>(bigBing.size()) / 1e6);
  std::printf("  orvine-cli extract   %7.1f %7.1f %7.1f%s\n", extractMs.At(0), extractMs.At(1),
              extractMs.At(2), ran ? "" : "   (FAILED)");
  std::printf("  grep -F -c (missing) %7.1f %7.1f %7.1f\n", grepMs.At(0), grepMs.At(1),
              grepMs.At(2));
  std::printf("  extract / grep       %7.2f %7.2f %7.2f\n", ratio.At(0), ratio.At(1), ratio.At(2));
  std::printf("  (the same with hyperfine: hyperfine -N -w 2 '");
  for (const std::string& a : extract) std::printf("%s ", a.c_str());
  std::printf("' '/usr/bin/grep -F -c \"%s\" %s')\n", kMissingLiteral, pagePath.c_str());
  ok = ok && ran && extractMs.At(1) <= 1.2 * grepMs.At(1);
  std::printf(
      "goal: reading at least 0.6 of ExtractHit alone everywhere, extract at most 1.2 "
      "x grep: %s\n",
      ok ? "met" : "MISSED");
  return 0;
}
