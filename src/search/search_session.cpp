#include "search/search_session.h"

#include <algorithm>

#include "net/socket_layer.h"
#include "search/capture_replay.h"
#include "search/scheduler.h"

namespace orvine {

Status PrepareSearch(SearchRun& run, SearchProject& project, const EngineList& engines,
                     Preferences& preferences, bool* projectModified) {
  SetNetStop(false);
  if (project.query.empty()) return kRefused;
  preferences.recentQueries.Add(project.query);
  if (projectModified != nullptr) *projectModified = true;
  if (project.merge == 0) project.results.Clear();
  // Hits kept by merging arrived before anything this search brings.
  project.nextArrival = 0;
  for (const auto& entry : project.results)
    project.nextArrival = std::max(project.nextArrival, entry->arrival + 1);
  run.running = 1;
  run.project = &project;
  run.engines = &engines;
  run.preferences = &preferences;
  run.projectModified = projectModified;
  ResetAccounts(run);
  BeginDuplicateDetection(project);
  IndexAllResults(project);
  return kDone;
}

void RunPreparedSearch(SearchRun& run, SearchMode mode) {
  switch (mode) {
    case SearchMode::kCapture:
      RunCaptureSearch(run);
      break;
    case SearchMode::kReplay:
      RunReplaySearch(run);
      break;
    case SearchMode::kNormal:
      RunSearch(run);
      break;
  }
}

void FinishSearch(SearchRun& run) {
  if (run.project != nullptr) EndDuplicateDetection(*run.project);
}

}  // namespace orvine
