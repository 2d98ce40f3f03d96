// Hit harvesting: how the hits of a piece of a result page reach the result
// list, with the limits of a search. Shared by the normal search and the
// capture and replay modes, so filters, duplicate tests, limits and the hit
// callback behave the same in all three.
//
// A page is never held whole. It passes through one buffer of
// kPageBufferCapacity bytes: each new piece is appended behind the bytes
// carried from the previous one, cleaned (StripTagWhitespace) and mined, but
// only hits that begin in the first half of the buffer are taken; the tail
// behind the last hit taken (or the second half, when none was) moves to
// the front and waits for the next piece. So a hit that straddles the end of
// a piece is found once, in the following pass. When the page has ended, a
// final pass mines the carried bytes whole.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/engine.h"
#include "core/query.h"
#include "search/search_run.h"

namespace orvine {

// Mines page (length bytes, zero-terminated behind them) from `resume` with
// the engine's format, handing every hit to the result list of the run's
// project through AcceptHit, until no further hit is found, the stop flag is
// set, or, in a non-final pass, the next hit begins in the second half of
// the page. For every hit: PumpMessage; then the limits, read from the
// run's preferences at that moment: more than kMaxSearchResults entries or
// at least maxHitsTotal set the stop flag (and run.limitReached) and answer
// 0; the engine's hitCount at maxHitsPerEngine answers 0 (only this engine
// stops). An accepted hit is stored with the engine's next position and
// given to run.onHit.
//
// While the engine has a next-page template and its page variables are not
// all found yet (markerFound 0), they are searched in the part of the page
// already mined (all of it when final); once found, nextPage :=
// ComposeNextPageRequest, whose failure answers 0. On 0, nextPage := 0.
// resume receives the position where mining stopped. Answers 1 go on, 0
// stop this engine.
int HarvestHits(std::string_view page, SearchEngine& engine, EngineRequest& request, SearchRun& run,
                bool final, int& resume, std::uint8_t& nextPage, std::uint8_t& markerFound);

// One pass over a new piece: the pieceLength bytes behind the `carried` ones
// are cleaned, everything is harvested (non-final), and the unmined tail is
// moved to the front of the buffer (carried := its length). buffer holds at
// least `carried + pieceLength + 1` bytes. Answers what HarvestHits answered.
int HarvestPiece(char* buffer, int& carried, int pieceLength, SearchEngine& engine,
                 EngineRequest& request, SearchRun& run, std::uint8_t& nextPage,
                 std::uint8_t& markerFound);

// The final pass over the carried bytes at the front of the buffer.
int HarvestCarried(const char* buffer, int carried, SearchEngine& engine, EngineRequest& request,
                   SearchRun& run, std::uint8_t& nextPage, std::uint8_t& markerFound);

}  // namespace orvine
