#include "search/harvest.h"

#include <cstring>
#include <string>

#include "base/text.h"
#include "core/extract.h"
#include "core/result_list.h"
#include "net/pump.h"
#include "net/socket_layer.h"

namespace orvine {

namespace {

// Whether the next hit of the page from position begins at or behind
// `half`: where the format's leading literal is found. A format that begins
// with a capture starts its hit right at the position; one whose literal
// cannot be found (or cannot match at all) finds no hit, and ExtractHit
// says so itself.
bool NextHitStartsAt(std::string_view page, int position, std::string_view format, int half) {
  std::size_t marker = format.find(kCaptureMarker);
  if (marker == std::string_view::npos || marker == 0) return position >= half;
  std::string_view lead = format.substr(0, marker);
  if (lead.size() > kMaxCapturePrefixLength) return false;
  int at = FindTextIgnoreCase(page.substr(static_cast<std::size_t>(position)), lead, false);
  return at >= 0 && position + at >= half;
}

}  // namespace

int HarvestHits(std::string_view page, SearchEngine& engine, EngineRequest& request, SearchRun& run,
                bool final, int& resume, std::uint8_t& nextPage, std::uint8_t& markerFound) {
  SearchProject& project = *run.project;
  const int length = static_cast<int>(page.size());
  const int half = length / 2;
  int goOn = 1;
  std::size_t position = static_cast<std::size_t>(resume);
  ResultEntry scratch = CreateResultEntry();

  while (!IsNetStopped() && goOn == 1 && (final || static_cast<int>(position) < half)) {
    // A hit beginning in the second half may be cut by the end of the
    // piece; it is taken whole in the next pass.
    if (!final && NextHitStartsAt(page, static_cast<int>(position), engine.format, half)) break;
    if (!ExtractHit(page, position, engine, scratch, request)) break;
    PumpMessage();
    const Preferences& preferences = *run.preferences;
    const int count = project.results.Count();
    if (count > kMaxSearchResults || count >= preferences.maxHitsTotal) {
      goOn = 0;
      run.limitReached = true;
      SetNetStop(true);
      break;
    }
    if (engine.hitCount >= preferences.maxHitsPerEngine) {
      goOn = 0;
      break;
    }
    if (AcceptHit(project, scratch)) {
      std::unique_ptr<ResultEntry> copy = CopyResultEntry(scratch);
      ResultEntry* stored = copy.get();
      int index = project.results.Append(std::move(copy));
      if (index >= 0) {
        stored->position = static_cast<std::int16_t>(engine.nextPosition);
        ++engine.nextPosition;
        ++engine.hitCount;
        if (run.onHit) run.onHit(*stored, index);
        if (run.projectModified != nullptr) *run.projectModified = true;
        IndexResult(project, *stored);
      }
    }
  }

  if (goOn == 1 && !engine.more.empty() && markerFound == 0) {
    std::size_t end =
        final ? page.size() : (position != 0 ? position : static_cast<std::size_t>(half));
    markerFound = static_cast<std::uint8_t>(CaptureVariables(page.substr(0, end), engine));
    if (markerFound != 0) {
      nextPage = static_cast<std::uint8_t>(ComposeNextPageRequest(request, engine));
      if (nextPage == 0) goOn = 0;
    }
  }
  if (goOn == 0) nextPage = 0;
  resume = static_cast<int>(position);
  return goOn;
}

int HarvestPiece(char* buffer, int& carried, int pieceLength, SearchEngine& engine,
                 EngineRequest& request, SearchRun& run, std::uint8_t& nextPage,
                 std::uint8_t& markerFound) {
  const int cleaned =
      static_cast<int>(StripTagWhitespace(buffer + carried, static_cast<std::size_t>(pieceLength)));
  const int total = carried + cleaned;
  buffer[total] = '\0';
  int resume = 0;
  int goOn = HarvestHits(std::string_view(buffer, static_cast<std::size_t>(total)), engine, request,
                         run, false, resume, nextPage, markerFound);
  if (resume == 0) resume = total / 2;
  carried = total - resume;
  std::memmove(buffer, buffer + resume, static_cast<std::size_t>(carried));
  buffer[carried] = '\0';
  return goOn;
}

int HarvestCarried(const char* buffer, int carried, SearchEngine& engine, EngineRequest& request,
                   SearchRun& run, std::uint8_t& nextPage, std::uint8_t& markerFound) {
  int resume = 0;
  return HarvestHits(std::string_view(buffer, static_cast<std::size_t>(carried)), engine, request,
                     run, true, resume, nextPage, markerFound);
}

}  // namespace orvine
