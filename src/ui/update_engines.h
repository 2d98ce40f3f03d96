// The File menu's Update Engines command: the engine update under the
// progress dialog, its messages, and the reload of the engine list.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/update.h"
#include "store/update_texts.h"
#include "ui/progress_dialog.h"

class QSocketNotifier;
class QTimer;

namespace orvine {

class TFMain;
class ProgressDialogHost;
struct EngineShape;

// The engine update's state, owned by the window: whether an update runs,
// the address it reads, the request whose outcome lasts from one command to
// the next, and while it runs the check the window steps from its event
// loop (one socket notifier per socket the check waits on and a timer for
// its time-out, as for a search).
class EngineUpdate {
 public:
  EngineUpdate();
  ~EngineUpdate();
  EngineUpdate(const EngineUpdate&) = delete;
  EngineUpdate& operator=(const EngineUpdate&) = delete;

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

  // The window goes: an update under way ends without a word (its
  // connection closed, the catalogue as it was).
  void Abandon();

 private:
  friend void UpdateEngines(TFMain& window);
  friend void StepEngineUpdate(TFMain& window);
  friend void FinishEngineUpdate(TFMain& window);

  bool running_ = false;
  std::string address_;
  UpdateRequest request_;
  ProgressRun progress_;
  // While an update runs: the engines before it (for the report), the
  // host of its progress dialog, the check, and what wakes the window
  // for its next step. The check goes before its host.
  std::vector<EngineShape> before_;
  std::unique_ptr<ProgressDialogHost> host_;
  std::unique_ptr<UpdateCheck> check_;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
  std::unique_ptr<QTimer> timer_;
};

// What UpdateEnginesClick does: starts the check for a newer catalogue and
// returns; the window's event loop steps it (StepEngineUpdate). At its
// end (FinishEngineUpdate) a replaced catalogue file is read into the
// engine list keeping the selection by name, and the outcome reported:
// the new version with the engines new, changed and removed, and the new
// ones offered to be switched on. Every command asks the server anew.
// Start Search (menu, button and tool bar) and Update Engines itself are
// disabled while it runs; the window stays live. The state is the window's
// `EngineUpdates()`.
void UpdateEngines(TFMain& window);
// Steps the window's update for a few milliseconds while work is ready,
// then arms what wakes the window for the next step; at the end of the
// check, FinishEngineUpdate. Nothing while the cancel question is open.
void StepEngineUpdate(TFMain& window);
// The end of the update: the engine list reloaded after a replacement, the
// outcome reported, the start commands enabled again.
void FinishEngineUpdate(TFMain& window);

// The progress dialog's cancel question ("Updating engines", "Stop
// updating the engines?"). Yes stops the transfer and answers true; any other answer
// lets it go on and answers false.
bool ConfirmUpdateCancel();

}  // namespace orvine
