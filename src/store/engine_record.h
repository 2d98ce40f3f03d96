// What each engine did in its last searches: whether it answered, how many
// hits it gave, how long its first page took, and how it failed. Kept in a
// small text file in the user's data folder (one line per engine and
// search, at most kRecordedSearches per engine), so that an engine that
// fails silently shows up over time; orvine-cli engines stats and the
// Preferences' engine page summarise it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace orvine {

// Searches kept per engine; older ones are dropped.
inline constexpr int kRecordedSearches = 50;

struct EngineSearchRecord {
  std::string engine;
  std::int64_t at = 0;    // wall-clock seconds when the search ended
  bool answered = false;  // a result page came with a 2xx status
  int hits = 0;           // hits it brought into the list
  int firstPageMs = -1;   // from its turn to its first page's answer; -1 without one
  std::string failure;    // how it failed ("status 503", "blocked", ...); empty when it did not

  friend bool operator==(const EngineSearchRecord&, const EngineSearchRecord&) = default;
};

// Oldest first.
struct EngineRecordBook {
  std::vector<EngineSearchRecord> searches;
};

// Adds a search of an engine, dropping its oldest beyond kRecordedSearches.
void AddEngineSearch(EngineRecordBook& book, EngineSearchRecord record);

struct EngineStats {
  std::string engine;
  int searches = 0;
  int answered = 0;
  int medianHits = 0;          // over every recorded search
  int medianFirstPageMs = -1;  // over the searches with a first page; -1 without any
  std::string lastFailure;     // empty when none is recorded
  std::int64_t lastFailureAt = 0;
};

// The summary of one engine (searches 0 when none is recorded). A median of
// an even number of values is the lower middle one.
EngineStats StatsOf(const EngineRecordBook& book, std::string_view engine);
// "answered 48 of 50, median 9 hits, first page in 420 ms (median), last
// failure: status 503 on 2027-01-04 14:05"; "no searches recorded".
std::string EngineStatsText(const EngineStats& stats);

inline constexpr const char kEngineRecordFileName[] = "orvine-engine-record.txt";
std::string EngineRecordPath();

// A missing file is an empty book (kDone); lines that do not read are
// skipped; kFailed only for a file that exists and cannot be read.
[[nodiscard]] Status ReadEngineRecord(const std::string& path, EngineRecordBook& book);
// Whole, into a replacement renamed over the old file once complete, so a
// write cut short leaves the previous record.
[[nodiscard]] Status WriteEngineRecord(const std::string& path, const EngineRecordBook& book);

}  // namespace orvine
