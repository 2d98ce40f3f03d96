// The main window's process-wide state: the project shown, its file, the
// engine catalogue, the preferences and the modes of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/engine.h"
#include "core/result_list.h"
#include "store/preferences.h"

namespace orvine {

struct ApplicationState {
  // The search shown in the window; present from start-up on, replaced
  // whenever a project is created or loaded.
  std::unique_ptr<SearchProject> currentProject;
  // The project's file; empty while the project has none.
  std::string currentFileName;
  // currentFileName was made from the query and the project was never
  // written to it nor read from it: a file of that name is someone else's
  // (an earlier search's), so Save asks through Save As.
  bool fileNameFromQuery = false;
  // The results changed since the project was last loaded or saved.
  bool projectModified = false;
  EngineList engineCatalogue{kEngineListCapacity, kEngineListGrowth};
  int32_t catalogueVersion = 0;
  Preferences preferences;
  // The network layer was started.
  bool netStarted = false;
  std::string helpFilePath;
  // Set by the command-line switches; every search runs in that mode.
  bool captureMode = false;
  bool replayMode = false;
};

}  // namespace orvine
