// Engines that rest: an engine that turned the program away (a block or
// CAPTCHA page, or "429 Too Many Requests") is not asked again for a while,
// so a block is not made longer by asking on. The rests are kept in a small
// text file in the user's data folder, so they hold across runs of either
// front end.
//
// The times are wall-clock seconds (time_t), since a rest outlives the run
// that began it; every function takes "now" so that the rules are tested
// without waiting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace orvine {

enum class RestReason : int {
  kTooManyRequests = 1,  // the server answered 429
  kBlocked = 2,          // its page was a block or CAPTCHA page
};

// A 429 rests an engine this long the first time, twice as long at each
// repeat, and never longer than kLongestRestSeconds; a block page rests it
// kBlockRestSeconds.
inline constexpr std::int64_t kFirstTooManyRequestsRestSeconds = 3 * 60;
inline constexpr std::int64_t kLongestRestSeconds = 60 * 60;
inline constexpr std::int64_t kBlockRestSeconds = 60 * 60;

struct EngineRest {
  std::string engine;
  RestReason reason = RestReason::kBlocked;
  std::int64_t since = 0;  // when the latest refusal came
  std::int64_t until = 0;  // the engine is not asked before this
  int repeats = 0;         // 429s in a row before the latest (its rest doubles each time)

  friend bool operator==(const EngineRest&, const EngineRest&) = default;
};

// Every engine with a rest on record. A record stays after its rest is
// over, until the engine answers properly again, so that a 429 at the next
// ask counts as a repeat.
struct RestBook {
  std::vector<EngineRest> rests;
};

// The record of an engine, or nullptr.
const EngineRest* FindRest(const RestBook& book, std::string_view engine);
// Whether the engine is resting at now.
[[nodiscard]] bool IsResting(const RestBook& book, std::string_view engine, std::int64_t now);

// A 429 at now: the first one rests the engine kFirstTooManyRequestsRestSeconds,
// each further one (no proper answer between) twice as long as the one
// before, up to kLongestRestSeconds.
void RecordTooManyRequests(RestBook& book, std::string_view engine, std::int64_t now);
// A block page at now: kBlockRestSeconds (also after 429s).
void RecordBlockPage(RestBook& book, std::string_view engine, std::int64_t now);
// A proper answer ends the rest and forgets the repeats.
void RecordProperAnswer(RestBook& book, std::string_view engine);

// "blocked" or "status 429".
std::string RestReasonText(RestReason reason);
// "resting until 14:05 (blocked)", the time in local time.
std::string RestingText(const EngineRest& rest);

// The book's file: DataFilePath(kRestFileName).
inline constexpr const char kRestFileName[] = "orvine-engine-rests.txt";
std::string RestBookPath();

// Reads the book; a missing file is an empty book (kDone), lines that do
// not read are skipped. kFailed only when the file exists but cannot be read.
[[nodiscard]] Status ReadRestBook(const std::string& path, RestBook& book);
// Writes it whole into a replacement file that is renamed over the old one
// only when complete, so a write that is cut short (the program killed,
// the disk full) leaves the previous book. Makes the folder when needed.
[[nodiscard]] Status WriteRestBook(const std::string& path, const RestBook& book);

}  // namespace orvine
