// The File menu's Update Engines command: the engine update under the
// progress dialog, its messages, and the reload of the engine list.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "store/update.h"
#include "store/update_texts.h"
#include "ui/progress_dialog.h"

namespace orvine {

class TFMain;

// The engine update's state, owned by the window: whether an update runs,
// the address it reads and the request whose outcome lasts from one
// command to the next.
class EngineUpdate {
 public:
  // An update is running (a search must not start meanwhile: the Enter key
  // of the query box reaches Start Search past the disabled buttons).
  bool Running() const { return running_; }

  // The address of the update description the command reads; empty (the
  // default) for the built-in one. For tests and mirrors.
  void SetAddress(std::string address) { address_ = std::move(address); }

  // The update request of this window: a completed check is not repeated.
  // ResetUpdateCheck clears it.
  UpdateRequest& Request() { return request_; }

  // The progress dialog of the transfers; its window exists while they run.
  ProgressRun& Progress() { return progress_; }

 private:
  friend void UpdateEngines(TFMain& window);

  bool running_ = false;
  std::string address_;
  UpdateRequest request_;
  ProgressRun progress_;
};

// What UpdateEnginesClick does: checks for a newer catalogue, replaces
// the catalogue file and reloads the engine list keeping the selection by
// name, then reports the outcome: the new version with the engines new,
// changed and removed, and the new ones offered to be switched on. Every
// command asks the server anew. Start Search (menu, button and tool bar)
// and Update Engines itself are disabled while it runs; the window stays
// live. The state is the window's `EngineUpdates()`.
void UpdateEngines(TFMain& window);

// The progress dialog's cancel question ("Updating engines", "Stop
// updating the engines?"). Yes stops the transfer and answers 1; any other answer lets
// it go on and answers 0.
int ConfirmUpdateCancel();

}  // namespace orvine
