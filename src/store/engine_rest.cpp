/*
 * Decides from recorded refusals whether an engine may be asked at a given time, and keeps those
 * records in a tab-separated text file. A refusal updates the engine's single entry or adds one, a
 * proper answer removes it, and IsResting only compares its end with the caller's time. Changes
 * stay in memory until the caller writes the book with WriteRestBook. An expired entry is kept on
 * purpose, because the next 429 needs its repeat count.
 */
#include "store/engine_rest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "base/program_files.h"
#include "base/text.h"
#include "store/engine_record.h"
#include "store/record_stream.h"

namespace orvine {

namespace {

// The first line of the file; a file that does not begin with it is no book
// of ours and reads as empty.
constexpr std::string_view kSignature = "orvine engine rests 1";

EngineRest* FindRestOf(RestBook& book, std::string_view engine) {
  for (EngineRest& rest : book.rests)
    if (rest.engine == engine) return &rest;
  return nullptr;
}

// Finds the engine's entry or adds one with default values, which keeps engines unique in the
// book. The reference points into the vector, so it holds only until entries are added or removed.
EngineRest& RestOf(RestBook& book, std::string_view engine) {
  if (EngineRest* rest = FindRestOf(book, engine)) return *rest;
  EngineRest& rest = book.rests.emplace_back();
  rest.engine = std::string(engine);
  return rest;
}

}  // namespace

const EngineRest* FindRest(const RestBook& book, std::string_view engine) {
  for (const EngineRest& rest : book.rests)
    if (rest.engine == engine) return &rest;
  return nullptr;
}

bool IsResting(const RestBook& book, std::string_view engine, std::int64_t now) {
  const EngineRest* rest = FindRest(book, engine);
  // At exactly until the rest is already over.
  return rest != nullptr && rest->until > now;
}

void RecordTooManyRequests(RestBook& book, std::string_view engine, std::int64_t now) {
  // Asked before RestOf, which adds a missing entry and would make every engine look known.
  const bool known = FindRest(book, engine) != nullptr;
  EngineRest& rest = RestOf(book, engine);
  // A repeat only after 429s: a block page before starts the count again.
  const bool repeat = known && rest.reason == RestReason::kTooManyRequests;
  rest.repeats = repeat ? rest.repeats + 1 : 0;
  std::int64_t seconds = kFirstTooManyRequestsRestSeconds;
  // Repeats 0, 1, 2, 3 and 4 give 180, 360, 720, 1440 and 2880 seconds; the fifth gives 5760, cut
  // to 3600 below. Stopping once the limit is reached keeps a large count from overflowing.
  for (int i = 0; i < rest.repeats && seconds < kLongestRestSeconds; ++i) seconds *= 2;
  rest.reason = RestReason::kTooManyRequests;
  rest.since = now;
  rest.until = now + std::min(seconds, kLongestRestSeconds);
}

void RecordBlockPage(RestBook& book, std::string_view engine, std::int64_t now) {
  EngineRest& rest = RestOf(book, engine);
  rest.reason = RestReason::kBlocked;
  rest.repeats = 0;
  rest.since = now;
  rest.until = now + kBlockRestSeconds;
}

void RecordProperAnswer(RestBook& book, std::string_view engine) {
  // The whole entry goes, so a later 429 starts again at the shortest rest.
  std::erase_if(book.rests, [&](const EngineRest& rest) { return rest.engine == engine; });
}

std::string RestReasonText(RestReason reason) {
  return reason == RestReason::kTooManyRequests ? "status 429" : "blocked";
}

std::string RestingText(const EngineRest& rest) {
  std::time_t until = static_cast<std::time_t>(rest.until);
  std::tm local{};
  // Stays as it is when the time cannot be converted.
  char clock[16] = "--:--";
  if (localtime_r(&until, &local) != nullptr) std::strftime(clock, sizeof clock, "%H:%M", &local);
  return std::string("resting until ") + clock + " (" + RestReasonText(rest.reason) + ")";
}

std::string RestBookPath() {
  return DataFilePath(kRestFileName);
}

Status ReadRestBook(const std::string& path, RestBook& book) {
  book.rests.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno == ENOENT ? kDone : kFailed;
  std::string line;
  if (!std::getline(in, line) || line != kSignature) return kDone;
  while (std::getline(in, line)) {
    // NAME <TAB> REASON <TAB> SINCE <TAB> UNTIL <TAB> REPEATS
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != 5 || fields[0].empty()) continue;
    EngineRest rest;
    // A carriage return (a file edited elsewhere) reads as the blank the
    // writer would put there, so what is read survives a write.
    rest.engine = TabField(fields[0]);
    long long since = 0, until = 0;
    int reason = 0, repeats = 0;
    if (std::sscanf(fields[1].c_str(), "%d", &reason) != 1 ||
        std::sscanf(fields[2].c_str(), "%lld", &since) != 1 ||
        std::sscanf(fields[3].c_str(), "%lld", &until) != 1 ||
        std::sscanf(fields[4].c_str(), "%d", &repeats) != 1)
      continue;
    // Checked before the cast, so only the two known reasons enter the book.
    if (reason != static_cast<int>(RestReason::kTooManyRequests) &&
        reason != static_cast<int>(RestReason::kBlocked))
      continue;
    rest.reason = static_cast<RestReason>(reason);
    rest.since = since;
    rest.until = until;
    // The longest rest is reached at five repeats, so a cap of 64 shortens no rest.
    rest.repeats = std::clamp(repeats, 0, 64);
    // Of several lines for one engine the first wins. The cleaned name is compared, since cleaning
    // can make two names equal.
    if (FindRest(book, rest.engine) == nullptr) book.rests.push_back(std::move(rest));
  }
  return kDone;
}

Status WriteRestBook(const std::string& path, const RestBook& book) {
  std::ostringstream text;
  text << kSignature << '\n';
  // The reason is stored as its number, so the values of RestReason are part of the file format.
  for (const EngineRest& rest : book.rests)
    text << TabField(rest.engine) << '\t' << static_cast<int>(rest.reason) << '\t' << rest.since
         << '\t' << rest.until << '\t' << rest.repeats << '\n';
  return ReplaceFileWithText(path, text.str());
}

}  // namespace orvine
