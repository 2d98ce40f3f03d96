// The two other ways of running a search, chosen for the whole run of the
// application by a command-line switch, as variants of the engine slot
// (scheduler.h) that the search steps like any other:
//
// - capture: for every enabled engine the engine's home page and every
//   result page of the query are stored in the search directory
//   (stored_pages.h) exactly as received, and the result pages are
//   harvested as the normal search does: the body is copied into the page
//   file piece by piece as the scan reads it;
// - replay: nothing is fetched; every enabled engine's stored first result
//   page (STEM1.htm) is harvested, read from its file piece by piece
//   instead of from a transfer, so a pattern can be tried on a stored page
//   without the network.
//
// Both read their pages through PageReader (harvest.h), so filters,
// duplicates, limits and run.onHit behave as in a normal search. A Search
// (search.h) in one of these modes has one slot: the engines are served
// strictly one after the other.
#pragma once

#include <string_view>

#include "base/status.h"
#include "search/scheduler.h"

namespace orvine {

// Replay keeps the composed address (the base of the stored page's links)
// in a field of this capacity; an engine whose address does not fit is
// skipped.
inline constexpr int kReplayAddressCapacity = 500;

// Capture, at the slot's start: the engine's home page is asked for, to be
// stored as page 0 (its result not looked at). An engine without a usable
// page file goes straight on to its result pages.
void StartCaptureHome(EngineSlot& slot);
// One step of the home page (kHomeRequest, kHomeBody). A page that is not
// 2xx, a failed transfer or a file that cannot be made leaves no file;
// then the result pages follow (StartPage), or for an engine without
// a search address the engine is done.
void StepCaptureHome(EngineSlot& slot);
// Capture, at a 2xx result page: its file is created (the charset the
// answer named beside it) and the scan copies the body into it. false,
// the engine's ending set, when the file cannot be created.
bool OpenCapturedPage(EngineSlot& slot, std::string_view contentType);
// The captured page's transfer is over. A page that did not come to its
// end (stopped, failed, cut by the harvest) is removed with its charset,
// so that a replay finds no page rather than taking a cut one as whole.
void CloseCapturedPage(EngineSlot& slot, bool complete);

// Replay, at the slot's start: the stored page 1 is opened and its reading
// begins; a missing page or an address too long ends the engine at once.
void StartReplay(EngineSlot& slot);
// One piece of the stored page (kReplayPage). The whole file is read even
// after a limit was reached (the limits still keep further hits out); a
// next page the harvest composes is not used. At the end of the file the
// engine ends.
void StepReplay(EngineSlot& slot);

}  // namespace orvine
