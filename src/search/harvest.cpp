#include "search/harvest.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "base/text.h"
#include "core/block_page.h"
#include "core/extract.h"
#include "core/result_list.h"
#include "search/search.h"
#include "store/preferences.h"

namespace orvine {

namespace {
// Hits of other engines looked for on a page without hits.
constexpr std::size_t kOtherUrlsLooked = 200;
}  // namespace

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Whether the next hit of the page from position begins at or behind
// `half`: where the format's leading literal is found. A format that begins
// with a capture starts its hit right at the position; one whose literal
// cannot be found (or cannot match at all) finds no hit, and ExtractHit
// says so itself.
bool NextHitStartsAt(std::string_view page, std::size_t position, std::string_view format,
                     std::size_t half, ScanMemo& memo) {
  std::size_t marker = format.find(kCaptureMarker);
  if (marker == std::string_view::npos || marker == 0) return position >= half;
  std::string_view lead = format.substr(0, marker);
  if (lead.size() > kMaxCapturePrefixLength) return false;
  // The memo keeps where the lead was found, so ExtractHit's own search of
  // it from the same place costs nothing.
  const std::size_t at = FindFoldedIn(page, position, page.size(), lead, &memo);
  return at != npos && at >= half;
}

}  // namespace

bool TotalLimitReached(const SearchRun& run) {
  const int count = run.project->results.Count();
  return count > kMaxSearchResults || count >= run.preferences->maxHitsTotal;
}

bool EngineLimitReached(const SearchRun& run, const EngineTally& tally) {
  return tally.hitCount >= run.preferences->maxHitsPerEngine;
}

void EndSearchAtLimit(SearchRun& run) {
  run.limitReached = true;
}

// --- the reading of a page ----------------------------------------------------------

void PageReader::Start(char* buffer, int capacity, const SearchEngine& engine, EngineTally& tally,
                       EngineRequest& request, SearchRun& run, std::string_view contentType) {
  buffer_ = buffer;
  capacity_ = capacity;
  engine_ = &engine;
  tally_ = &tally;
  request_ = &request;
  run_ = &run;
  account_ = FindAccount(run, engine);
  goOn_ = true;
  nextPage_ = false;
  markerFound_ = false;
  extracted_ = false;
  carried_ = 0;
  total_ = 0;
  hitFrom_ = 0;
  hitsOnPage_ = 0;
  keptPage_.clear();
  // Without an account nobody asks whether the page was a block page or
  // whether its markup changed; an engine that has found hits in this run
  // is asked the first only.
  keepLimit_ = account_ == nullptr   ? 0
               : account_->hits == 0 ? kKeptPageCapacity
                                     : kBlockWatchCapacity;
  pageAddress_ = request.address;
  dropped_ = 0;
  variableFrom_.assign(static_cast<std::size_t>(engine.variables.Count()), 0);
  missingVariables_.clear();
  formats_ = EngineFormats(engine);
  format_ = formats_.size() == 1 ? 0 : -1;
  buffer_[0] = '\0';
  decoder_.Start(contentType);
  memo_.Reset();
  variableMemo_.Reset();
  ResetVariables(engine, variables_);
}

std::span<char> PageReader::Space() {
  // Left uninitialised: every byte is written by the receive before it is read.
  if (!piece_) piece_.reset(new char[kPieceCapacity]);
  return std::span<char>(piece_.get(), kPieceCapacity);
}

std::span<char> PageReader::FreeSpace() const {
  return std::span<char>(buffer_ + carried_, static_cast<std::size_t>(capacity_ - 1 - carried_));
}

bool PageReader::AddPiece(int length) {
  return AddBytes(std::string_view(piece_.get(), static_cast<std::size_t>(length)));
}

bool PageReader::AddBytes(std::string_view bytes) {
  decoder_.Put(bytes);
  Drain(false);
  // The caller's bytes (the next piece is written over these) are not
  // read after this; what was not taken is the decoder's own from here.
  decoder_.Keep();
  return goOn_;
}

void PageReader::Drain(bool pageEnded) {
  while (goOn_ && decoder_.Pending() > 0) {
    const std::span<char> space = FreeSpace();
    // A pass over less than a full buffer would mine hits the next piece
    // may still lengthen: the text waits until it fills the space.
    if (!pageEnded && decoder_.Pending() < space.size()) break;
    // Text that passed through the decoder is cleaned on its way into the
    // buffer, in the one pass that copies it; converted text is copied,
    // then cleaned where it lies.
    const std::string_view direct = decoder_.TakeDirect(space.size());
    if (!direct.empty()) {
      Pass(static_cast<int>(StripTagWhitespaceTo(direct.data(), direct.size(), space.data())));
      continue;
    }
    const std::size_t n = decoder_.Take(space.data(), space.size());
    if (n > 0) {
      Pass(static_cast<int>(StripTagWhitespace(space.data(), n)));
      continue;
    }
    // Not even one character fits: a hit that ended within the first bytes
    // of a full buffer left nearly all of it carried. A pass over no new
    // text mines what the carried text still gives and carries less (the
    // second half at least, when it takes nothing), as after any piece.
    const int before = carried_;
    Pass(0);
    // Each such pass frees room (what it carries is at most what the
    // pass's hits and variables still need, never the whole text); should
    // one not, the loop must still end.
    if (carried_ >= before) break;
  }
}

void PageReader::Pass(int cleaned) {
  total_ = carried_ + cleaned;
  buffer_[total_] = '\0';
  if (hitsOnPage_ == 0 && keptPage_.size() < keepLimit_)
    WatchForBlockPage(std::string_view(buffer_ + carried_, static_cast<std::size_t>(cleaned)));
  const std::size_t passStart = hitFrom_;
  Harvest(false);
  extracted_ = true;

  // What the next pass needs: the bytes from where the next hit begins (the
  // format's leading text, where this pass's search found it; when it found
  // none, only the last bytes, where its beginning may lie), and from where
  // each page variable still looked for goes on. What the search ruled out
  // is neither moved nor searched again. A pass that took nothing and
  // cannot say where the next hit begins carries its second half: a hit
  // there is still whole in the next pass.
  const std::size_t half = static_cast<std::size_t>(total_ / 2);
  std::size_t keep = std::max(hitFrom_, NextHitPlace());
  if (keep == passStart) keep = std::max(keep, half);
  std::size_t carryFrom = keep;
  const bool variablesWanted = goOn_ && !markerFound_ && !engine_->more.empty();
  if (variablesWanted) {
    for (std::size_t i = 0; i < variables_.size(); ++i)
      if (!variables_[i]) carryFrom = std::min(carryFrom, variableFrom_[i]);
  }
  carried_ = total_ - static_cast<int>(carryFrom);
  std::memmove(buffer_, buffer_ + carryFrom, static_cast<std::size_t>(carried_));
  buffer_[carried_] = '\0';
  hitFrom_ = keep - carryFrom;
  for (std::size_t& from : variableFrom_) from = from >= carryFrom ? from - carryFrom : 0;
  // What the searches ruled out in the carried bytes holds there still, so
  // the second half of a buffer is not searched again in the next pass.
  memo_.Drop(carryFrom);
  variableMemo_.Drop(carryFrom);
  dropped_ += carryFrom;
}

std::size_t PageReader::NextHitPlace() {
  // Before a pattern is chosen any of them may begin a hit anywhere.
  if (format_ < 0) return hitFrom_;
  const std::string_view format = Format();
  const std::size_t marker = format.find(kCaptureMarker);
  if (marker == std::string_view::npos || marker == 0 || marker > kMaxCapturePrefixLength)
    return hitFrom_;
  const std::string_view lead = format.substr(0, marker);
  const std::string_view text(buffer_, static_cast<std::size_t>(total_));
  // The harvest has just looked for it from here: the memo answers.
  const std::size_t at = FindFoldedIn(text, hitFrom_, text.size(), lead, &memo_);
  if (at != npos) return at;
  return text.size() - std::min(text.size(), lead.size() - 1);
}

bool PageReader::Finish() {
  decoder_.Finish();
  Drain(true);
  if (goOn_ && extracted_) {
    total_ = carried_;
    Harvest(true);
  }
  // The next page is composed once the page is read: composing changes the
  // request's address, which the links of this page still resolve against.
  if (goOn_ && markerFound_) {
    nextPage_ = ComposeNextPageRequest(*request_, *engine_, variables_) == kDone;
    if (!nextPage_) goOn_ = false;
  }
  missingVariables_.clear();
  if (!engine_->more.empty()) {
    std::size_t i = 0;
    for (const auto& variable : engine_->variables)
      if (!variables_[i++]) missingVariables_.push_back(variable->pattern);
  }
  ReleaseVariables(variables_);
  if (!goOn_) nextPage_ = false;
  // The engine's account tells the user why an engine found nothing: a
  // page that turned the query away says so.
  if (account_ != nullptr) {
    const std::string_view query =
        run_->project != nullptr ? std::string_view(run_->project->query) : std::string_view();
    account_->blocked =
        hitsOnPage_ == 0 &&
        LooksLikeBlockPage(std::string_view(keptPage_).substr(0, kBlockWatchCapacity), query);
    // A page that is no block page, without hits, may still show results
    // the definition no longer reads.
    if (hitsOnPage_ == 0 && account_->hits == 0 && extracted_) {
      std::vector<std::string_view> otherUrls;
      if (run_->project != nullptr)
        for (const auto& entry : run_->project->results) {
          if (otherUrls.size() >= kOtherUrlsLooked) break;
          otherUrls.push_back(entry->url());
        }
      DecideMarkupChanged(*account_, std::move(keptPage_), pageAddress_, query, otherUrls);
    }
  }
  keptPage_.clear();
  return goOn_;
}

void PageReader::WatchForBlockPage(std::string_view text) {
  // Only a page without hits can be a block page, and such pages are short:
  // the text is kept until the first hit, and only its start.
  if (hitsOnPage_ != 0 || keptPage_.size() >= keepLimit_) return;
  keptPage_.append(text.substr(0, keepLimit_ - keptPage_.size()));
}

void PageReader::Harvest(bool final) {
  const std::string_view page(buffer_, static_cast<std::size_t>(total_));
  const std::size_t half = page.size() / 2;
  const std::size_t passStart = hitFrom_;
  if (format_ < 0) {
    for (std::size_t i = 0; i < formats_.size(); ++i) {
      if (FindsHit(page, formats_[i], final)) {
        format_ = static_cast<int>(i);
        break;
      }
    }
  }
  const std::string_view format = Format();
  std::size_t position = hitFrom_;
  while (SearchGoesOn(*run_) && goOn_ && (final || position < half)) {
    // A hit beginning in the second half may be cut by the end of the
    // piece; it is taken whole in the next pass.
    if (!final && NextHitStartsAt(page, position, format, half, memo_)) break;
    const std::size_t start = position;
    if (!ExtractHitWith(format, page, position, *engine_, scratch_, *request_, &attempt_, &memo_)) {
      // The leading text matched but its first capture did not: no hit
      // here, and the page goes on behind that text.
      if (attempt_.leadAt == npos || position <= start) break;
      Place(HitPlace::kNoHit, false);
      continue;
    }
    if (scratch_.url().empty()) {
      // A partial match (its URL capture failed) is no hit to show.
      Place(HitPlace::kNoUrl, true);
      continue;
    }
    Place(HitPlace::kHit, true);
    ++hitsOnPage_;
    keptPage_.clear();
    keptPage_.shrink_to_fit();
    TakeHit();
  }
  hitFrom_ = position;
  // No pattern has been chosen: the places the first one passed over may
  // hold the hits of another one in a later pass, beyond the first half
  // that every pattern was tried on.
  if (format_ < 0 && !final) hitFrom_ = std::min(position, std::max(passStart, half));

  if (goOn_ && !markerFound_ && !engine_->more.empty()) SearchVariables(page, final);
  if (!goOn_) nextPage_ = false;
}

bool PageReader::FindsHit(std::string_view page, std::string_view format, bool final) {
  const std::size_t half = page.size() / 2;
  std::size_t position = hitFrom_;
  ResultEntry probe = CreateResultEntry();
  HitAttempt attempt;
  while (final || position < half) {
    if (!final && NextHitStartsAt(page, position, format, half, memo_)) return false;
    const std::size_t start = position;
    if (!ExtractHitWith(format, page, position, *engine_, probe, *request_, &attempt, &memo_)) {
      if (attempt.leadAt == npos || position <= start) return false;
      continue;
    }
    if (!probe.url().empty()) return true;
  }
  return false;
}

void PageReader::TakeHit() {
  SearchRun& run = *run_;
  EngineTally& tally = *tally_;
  // Limits lowered during the run, or entries kept by merging, may stand
  // at a limit before this hit: it is dropped.
  if (TotalLimitReached(run)) {
    goOn_ = false;
    EndSearchAtLimit(run);
    return;
  }
  if (EngineLimitReached(run, tally)) {
    goOn_ = false;
    return;
  }
  SearchProject& project = *run.project;
  // The place the engine ranked this hit at, whatever becomes of it.
  const int rank = ++tally.ranked;
  const HitVerdict verdict = JudgeHit(project, run.duplicates, scratch_);
  if (account_ != nullptr) {
    ++account_->offered;
    if (verdict == HitVerdict::kDuplicate) ++account_->duplicates;
  }
  if (verdict == HitVerdict::kAccepted) {
    std::unique_ptr<ResultEntry> copy = CopyResultEntry(scratch_);
    ResultEntry* stored = copy.get();
    int index = project.results.Append(std::move(copy));
    if (index >= 0) {
      stored->position = static_cast<std::int16_t>(tally.hitCount);
      stored->arrival = project.nextArrival++;
      StartFoundBy(*stored, rank);
      ++tally.hitCount;
      if (account_ != nullptr) account_->hits = tally.hitCount;
      IndexResult(run.duplicates, *stored, index, &project.results);
      if (run.projectModified != nullptr) *run.projectModified = true;
      if (run.onHit) run.onHit(*stored, index);
      TellHitAccepted(run.observer, *stored, index);
    }
  } else if (verdict == HitVerdict::kDuplicate) {
    if (const int owner = DuplicateOwnerIndex(project, run.duplicates, scratch_);
        owner >= 0 && !scratch_.engine().empty())
      run.refound.push_back({DuplicateUrlKey(project.results.At(owner)->url()),
                             std::string(scratch_.engine()), rank});
    // Another engine's agreement is kept with the hit it repeats.
    const int index = CreditDuplicate(project, run.duplicates, scratch_, rank);
    if (index >= 0) {
      if (run.projectModified != nullptr) *run.projectModified = true;
      if (run.onCredit) run.onCredit(*project.results.At(index), index);
      TellHitCredited(run.observer, *project.results.At(index), index);
    }
  }
  // The moment a limit is reached nothing more is asked of any server:
  // servers rate-limit clients that send needless requests.
  if (TotalLimitReached(run)) {
    goOn_ = false;
    EndSearchAtLimit(run);
  } else if (EngineLimitReached(run, tally)) {
    goOn_ = false;
  }
}

void PageReader::SearchVariables(std::string_view page, bool final) {
  std::string name;
  std::string value;
  CaptureTrace trace;
  bool all = true;
  std::size_t i = 0;
  for (const auto& variable : engine_->variables) {
    std::optional<std::string>& found = variables_[i];
    std::size_t& from = variableFrom_[i++];
    if (found) continue;
    bool captured = false;
    // The prefixes that cannot reach their suffix are passed over at once.
    from = SkipHopelessPrefixes(page, from, variable->pattern, &variableMemo_);
    for (;;) {
      std::size_t position = from;
      std::size_t patternPosition = 0;
      // The memo keeps how far each literal was ruled out: a prefix found
      // again and again (Bing's 'href="') does not have its suffix looked for
      // through the same stretch each time.
      if (NextCapture(page, position, variable->pattern, patternPosition, name, value, true, &trace,
                      &variableMemo_)) {
        captured = true;
        break;
      }
      if (trace.failure == CaptureFailure::kNoPrefix) {
        // Not on the rest of this text; its first bytes may be its last.
        const std::size_t tail = trace.literal.empty() ? 0 : trace.literal.size() - 1;
        from = std::max(from, page.size() - std::min(tail, page.size()));
        break;
      }
      if (trace.failure == CaptureFailure::kNoSuffix && trace.ranOut && !final) {
        // It may lie across the end of this text: tried again from its
        // start once more of the page is there.
        from = trace.prefixAt;
        break;
      }
      if (trace.failure == CaptureFailure::kPattern ||
          trace.failure == CaptureFailure::kNoCapture || position <= from) {
        // It cannot match from here (a pattern that cannot match at all,
        // or one whose prefix is empty).
        from = page.size();
        break;
      }
      from = position;  // behind this prefix: its next occurrence
    }
    if (captured) {
      Unquote(value);
      found = value;
    } else {
      all = false;
    }
  }
  markerFound_ = all;
}

void PageReader::Place(HitPlace::Outcome outcome, bool withEntry) {
  if (!onPlace) return;
  HitPlace place;
  place.outcome = outcome;
  place.attempt = attempt_;
  place.offset = attempt_.leadAt + dropped_;
  place.attempt.leadAt = place.offset;
  if (place.attempt.failure != CaptureFailure::kNone) place.attempt.failedAt += dropped_;
  if (withEntry) place.entry = scratch_;
  onPlace(place);
}

int ReadPageInPieces(std::string_view page, PageReader& reader) {
  // Pieces as large as a receive takes, read where they lie.
  std::size_t read = 0;
  while (read < page.size() && reader.goOn()) {
    const std::size_t n = std::min(PageReader::kPieceCapacity, page.size() - read);
    reader.AddBytes(page.substr(read, n));
    read += n;
  }
  return reader.Finish();
}

UnfilteredPage ReadPageUnfiltered(std::string_view page, const SearchEngine& engine,
                                  EngineRequest& request, bool wantPlaces,
                                  std::string_view contentType) {
  std::unique_ptr<SearchProject> project = CreateProject();
  project->duplicateMode = kKeepDuplicates;
  project->filterMode = kFilterNone;
  Preferences preferences;
  preferences.maxHitsPerEngine = std::numeric_limits<std::int16_t>::max();
  preferences.maxHitsTotal = std::numeric_limits<std::int16_t>::max();
  EngineList none(kEngineListCapacity, kEngineListGrowth);
  SearchRun run;
  run.running = true;
  run.project = project.get();
  run.engines = &none;
  run.preferences = &preferences;
  UnfilteredPage result;
  EngineTally tally;

  // Left uninitialised, as a receive's piece is: the reader writes every
  // byte of it before it reads it, and zeroing it cost each page a pass.
  const std::unique_ptr<char[]> buffer(new char[kPageBufferCapacity + kPageBufferSpare]);
  PageReader reader;
  reader.Start(buffer.get(), kPageBufferCapacity, engine, tally, request, run, contentType);
  if (wantPlaces)
    reader.onPlace = [&result](const HitPlace& place) { result.places.push_back(place); };
  ReadPageInPieces(page, reader);
  // Every hit offered was taken, in page order: the list's entries are
  // the hits, moved out rather than copied.
  result.hits.reserve(static_cast<std::size_t>(project->results.Count()));
  for (auto& entry : project->results) result.hits.push_back(std::move(*entry));
  result.nextPage = reader.nextPage();
  result.variablesFound = reader.markerFound();
  result.missingVariables = reader.missingVariables();
  return result;
}

}  // namespace orvine
