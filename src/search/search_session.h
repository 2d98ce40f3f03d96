// What the start command of a front end does around a search, apart from
// its widgets. Both front ends call the same three operations:
//
//   SearchRun run;                       // the front end owns it (one per window)
//   run.onHit = ...;                     // show the hit (list view row, output line)
//   ... put the controls into project (query, modes, include/exclude words, merge)
//   if (PrepareSearch(run, project, engines, preferences, &modified) != kDone)
//     ... tell the user to type a query; nothing was changed
//   ... widgets: empty the list view unless project.merge, caption, busy state,
//       StartBusyAnimation (busy_animation.h)
//   RunPreparedSearch(run, mode);        // returns when the search is over
//   FinishSearch(run);
//   ... widgets: stop the animation, idle state, result commands
//
// The Stop command (a button, Ctrl+C) calls StopSearch(run) from the
// application's event handling, which the run keeps serving through the
// network pump (net/pump.h) while it works.
#pragma once

#include "base/status.h"
#include "core/engine.h"
#include "core/result_list.h"
#include "search/search_run.h"
#include "store/preferences.h"

namespace orvine {

// How the searches of this run of the application are carried out (chosen
// once, by a command-line switch).
enum class SearchMode { kNormal, kCapture, kReplay };

// Prepares project and run for a search, in this order:
//  - the network's stop flag is cleared;
//  - an empty project.query answers kRefused, and nothing else happens;
//  - the query goes to the front of preferences.recentQueries;
//  - *projectModified := true (when given);
//  - unless project.merge is set, the results are cleared (released);
//  - run: running := 1, project, engines, preferences and projectModified
//    set, accounts reset; onHit and onProgress stay as the caller set them;
//  - duplicate detection starts over the entries kept, so that with merge
//    the existing entries count as already seen.
// Answers kDone. project, engines and preferences must outlive the run;
// no entry of project.results may be released until FinishSearch.
[[nodiscard]] Status PrepareSearch(SearchRun& run, SearchProject& project,
                                   const EngineList& engines, Preferences& preferences,
                                   bool* projectModified = nullptr);

// RunSearch, RunCaptureSearch or RunReplaySearch.
void RunPreparedSearch(SearchRun& run, SearchMode mode);

// Ends the project's duplicate detection; the entries may change again.
void FinishSearch(SearchRun& run);

}  // namespace orvine
