// What the start command of a front end does around a search, apart from
// its widgets. Both front ends do the same:
//
//   ... put the controls into project (query, modes, include/exclude words, merge)
//   if (PrepareSearch(project, preferences, &modified) != kDone)
//     ... tell the user to type a query; nothing was changed
//   ... widgets: empty the list view unless project.merge, caption, busy state
//   Search search(project, engines, preferences, mode);   // search.h
//   search.SetObserver(...);                              // show hits as they come
//   ... step it: the window from its event loop, the terminal with
//       RunSearchToEnd; Stop is search.Stop()
//   ... widgets (at SearchEnded): idle state, result commands, the accounts
#pragma once

#include "base/status.h"
#include "core/result_list.h"
#include "search/search.h"
#include "store/preferences.h"

namespace orvine {

// Prepares the project for a search, in this order:
//  - the network's stop flag is cleared;
//  - an empty project.query answers kRefused, and nothing else happens;
//  - the query goes to the front of preferences.recentQueries;
//  - *projectModified := true (when given);
//  - unless project.merge is set, the results are cleared (released);
//  - the arrival numbers of this search start behind those of the kept hits.
// Answers kDone.
[[nodiscard]] Status PrepareSearch(SearchProject& project, Preferences& preferences,
                                   bool* projectModified = nullptr);

}  // namespace orvine
