// The two other ways of running a search, chosen for the whole run of the
// application by a command-line switch:
//
// - capture: for every enabled engine, one request at a time with the
//   waiting HTTP client, the engine's home page and every result page of the
//   query are stored in the search directory (stored_pages.h) exactly as
//   received, and the result pages are harvested as the normal search does;
// - replay: nothing is fetched; every enabled engine's stored first result
//   page (STEM1.htm) is harvested, so a pattern can be tried on a stored
//   page without the network.
//
// Both read their pages through PageReader (harvest.h), so filters, duplicates,
// limits and run.onHit behave as in a normal search. A Search (search.h) in
// one of these modes hands its engines to them strictly one after the
// other, one engine per step.
#pragma once

#include <cstdio>
#include <string_view>

#include "core/engine.h"
#include "core/query.h"
#include "net/net_progress.h"
#include "net/socket_layer.h"
#include "search/search_run.h"

namespace orvine {

// Replay keeps the composed address (the base of the stored page's links)
// in a field of this capacity; an engine whose address does not fit is
// skipped.
inline constexpr int kReplayAddressCapacity = 500;

// Stores page 0 (the home page, its result not looked at), then the result
// pages 1, 2, ... while the search goes on and each page yields the next
// one. A page that is not 2xx, a failed transfer or a page file that cannot
// be created ends the engine silently.
void CaptureEngine(const SearchEngine& engine, SearchRun& run, NetProgress& progress);
// Reads the body of an open 2xx answer into the buffer piece by piece
// (ReadBody), writes every piece raw to file, then cleans, harvests and
// carries it as a page scan does; a final pass over the carried bytes.
// Answers nextPage (1 when the next page's request was composed).
// bodyFailure, when given, receives why the body ended early. contentType,
// the answer's Content-Type value, may name the page's encoding; the file
// gets the bytes as received all the same.
int CaptureBody(NetConnection& connection, char* buffer, int capacity, const SearchEngine& engine,
                EngineTally& tally, EngineRequest& request, SearchRun& run, NetProgress& progress,
                std::FILE* file, NetFailure* bodyFailure = nullptr, int* goOnOut = nullptr,
                std::string_view contentType = {});

// Harvests the stored page 1 of the engine; a missing page adds nothing.
// The whole file is read even after a limit was reached (the limits still
// keep further hits out); a next page the harvest composes is not used.
void ReplayEngine(const SearchEngine& engine, SearchRun& run);

}  // namespace orvine
