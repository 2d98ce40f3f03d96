#include "search/search_session.h"

#include <algorithm>

#include "net/socket_layer.h"

namespace orvine {

Status PrepareSearch(SearchProject& project, Preferences& preferences, bool* projectModified) {
  SetNetStop(false);
  if (project.query.empty()) return kRefused;
  preferences.recentQueries.Add(project.query);
  if (projectModified != nullptr) *projectModified = true;
  if (project.merge == 0) project.results.Clear();
  // Hits kept by merging arrived before anything this search brings.
  project.nextArrival = 0;
  for (const auto& entry : project.results)
    project.nextArrival = std::max(project.nextArrival, entry->arrival + 1);
  return kDone;
}

}  // namespace orvine
