/*
 * Keeps a history of recent searches for all engines in one flat list, summarises it per engine,
 * and carries it to and from a tab-separated text file. New searches and lines read from the file
 * both enter through AddEngineSearch, so the limit per engine holds for either source. StatsOf
 * reduces one engine's entries to figures, and EngineStatsText puts them into words. The order of
 * the list matters: trimming and the last failure both rely on the oldest entry coming first.
 */
#include "store/engine_record.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "base/program_files.h"
#include "base/text.h"
#include "store/record_stream.h"

namespace orvine {

namespace {

constexpr std::string_view kSignature = "orvine engine record 1";

// Takes a copy because it sorts. For 3, 5, 8, 9 the index is (4 - 1) / 2 = 1, giving 5. The empty
// case must leave first, since size() - 1 would wrap around.
int LowerMedian(std::vector<int> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[(values.size() - 1) / 2];
}

}  // namespace

void AddEngineSearch(EngineRecordBook& book, EngineSearchRecord record) {
  // Copied before record is moved away, as the name is still needed for counting and trimming.
  const std::string engine = record.engine;
  book.searches.push_back(std::move(record));
  int count = 0;
  for (const EngineSearchRecord& r : book.searches) count += r.engine == engine ? 1 : 0;
  // Starts at the front, where the oldest are, and stops as soon as the count fits: with 51
  // entries of this engine one is erased. erase answers the next position, so only the other
  // branch advances.
  for (auto it = book.searches.begin(); count > kRecordedSearches && it != book.searches.end();) {
    if (it->engine == engine) {
      it = book.searches.erase(it);
      --count;
    } else {
      ++it;
    }
  }
}

EngineStats StatsOf(const EngineRecordBook& book, std::string_view engine) {
  EngineStats stats;
  stats.engine = std::string(engine);
  std::vector<int> hits, times;
  for (const EngineSearchRecord& r : book.searches) {
    if (r.engine != engine) continue;
    ++stats.searches;
    if (r.answered) ++stats.answered;
    hits.push_back(r.hits);
    // A search without a first page has -1 here, which would drag the median down.
    if (r.firstPageMs >= 0) times.push_back(r.firstPageMs);
    if (!r.failure.empty()) {
      // Later entries overwrite earlier ones, so the newest failure remains.
      stats.lastFailure = r.failure;
      stats.lastFailureAt = r.at;
    }
  }
  // Without searches the hits become 0, while the time below keeps its -1, which tells
  // EngineStatsText to leave that part out.
  stats.medianHits = std::max(LowerMedian(hits), 0);
  stats.medianFirstPageMs = LowerMedian(times);
  return stats;
}

std::string EngineStatsText(const EngineStats& stats) {
  if (stats.searches == 0) return "no searches recorded";
  std::string text = "answered " + std::to_string(stats.answered) + " of " +
                     std::to_string(stats.searches) + ", median " +
                     std::to_string(stats.medianHits) + (stats.medianHits == 1 ? " hit" : " hits");
  if (stats.medianFirstPageMs >= 0)
    text += ", first page in " + std::to_string(stats.medianFirstPageMs) + " ms (median)";
  if (!stats.lastFailure.empty()) {
    std::time_t at = static_cast<std::time_t>(stats.lastFailureAt);
    std::tm local{};
    char when[32] = "?";
    if (localtime_r(&at, &local) != nullptr)
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    text += ", last failure: " + stats.lastFailure + " on " + when;
  }
  return text;
}

std::string EngineRecordPath() {
  return DataFilePath(kEngineRecordFileName);
}

Status ReadEngineRecord(const std::string& path, EngineRecordBook& book) {
  // Cleared before anything can fail, so no old entries remain whatever is answered.
  book.searches.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno == ENOENT ? kDone : kFailed;
  std::string line;
  if (!std::getline(in, line) || line != kSignature) return kDone;
  while (std::getline(in, line)) {
    // ENGINE <TAB> AT <TAB> ANSWERED <TAB> HITS <TAB> FIRST PAGE MS <TAB> FAILURE
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 6 || f[0].empty()) continue;
    long long at = 0;
    int answered = 0, hits = 0, ms = 0;
    if (std::sscanf(f[1].c_str(), "%lld", &at) != 1 ||
        std::sscanf(f[2].c_str(), "%d", &answered) != 1 ||
        std::sscanf(f[3].c_str(), "%d", &hits) != 1 || std::sscanf(f[4].c_str(), "%d", &ms) != 1)
      continue;
    EngineSearchRecord record;
    // Read as the writer writes them, so what is read survives a write.
    record.engine = TabField(f[0]);
    record.at = at;
    record.answered = answered != 0;
    record.hits = std::max(hits, 0);
    // Anything below -1 becomes -1, the one mark for no first page.
    record.firstPageMs = std::max(ms, -1);
    record.failure = TabField(f[5]);
    AddEngineSearch(book, std::move(record));
  }
  return kDone;
}

Status WriteEngineRecord(const std::string& path, const EngineRecordBook& book) {
  std::ostringstream text;
  text << kSignature << '\n';
  for (const EngineSearchRecord& r : book.searches)
    text << TabField(r.engine) << '\t' << r.at << '\t' << (r.answered ? 1 : 0) << '\t' << r.hits
         << '\t' << r.firstPageMs << '\t' << TabField(r.failure) << '\n';
  return ReplaceFileWithText(path, text.str());
}

}  // namespace orvine
