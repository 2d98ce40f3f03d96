// The engine update: fetch the update description, and when it offers a
// catalogue newer than the loaded one, download that catalogue, check it,
// and put it in place of the catalogue file.
//
// The check is an object the front end steps (UpdateCheck), as it steps a
// search: the desktop from its event loop, the terminal with poll(). Each
// transfer runs under the front end's progress display
// (UpdateProgressHost), which is told the steps as data and shows them in
// the words of store/update_texts.h: the desktop in its progress dialog
// with a Cancel button, the terminal in status lines. Cancelling sets the
// network stop flag, so the transfer fails at its next step.
//
// Safety of the catalogue file: the catalogue is downloaded into memory
// (at most kUpdateDownloadLimit bytes), with its detached signature from
// beside it (store/catalogue_signature.h); only a catalogue signed by the
// built-in key that reads as a whole catalogue with at least one engine is
// written, through the descriptor it was created with, into a replacement
// file (OpenReplacementFile) that is renamed over the catalogue, so the user
// always keeps either the old or the new catalogue. The description and the
// catalogue are fetched over https only (certificates verified by the
// network layer); a transfer redirected away from https fails.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/containers.h"
#include "base/status.h"
#include "core/engine.h"
#include "net/net_progress.h"
#include "store/update_info.h"

namespace orvine {

// The part of the description's answer that is used; the rest is dropped
// while it is received.
inline constexpr int kUpdateDescriptionCapacity = 4096;

enum UpdateResult : int {
  kUpdateFailed = -1,
  kUpdateNone = 0,      // outcome before the first completed check
  kUpdateReplaced = 1,  // the catalogue file holds the new catalogue
  kUpdateUpToDate = 2,
};

// Why the last check answered kUpdateFailed (for the terminal's message;
// the desktop shows its one failure message).
enum class UpdateFailure {
  kNone,
  kNotHttps,           // the description address is not an https address
  kBusy,               // another progress run was active
  kCancelled,          // the user cancelled a transfer
  kDescriptionFailed,  // the description could not be fetched
  kNoAddress,          // a newer version, but no https download address
  kDownloadFailed,     // the catalogue could not be downloaded
  kBadSignature,       // the download is not signed by the built-in key
  kNotACatalogue,      // the download is no complete catalogue with an engine
  kCannotReplace,      // the catalogue file could not be replaced
};
// UpdateFailureText (store/update_texts.h) words it.

// One record for the whole run; the front end fills the inputs before each
// check and keeps outcome from one check to the next.
struct UpdateRequest {
  std::string url;  // of the update description
  // The version of the catalogue the program runs with (ChooseCatalogue's
  // pick, not necessarily the file at cataloguePath): an offer, and the file
  // downloaded for it, must be newer than this to be put in place.
  int32_t currentVersion = 0;
  std::string cataloguePath;
  uint8_t useProxy = 0;
  std::string proxyHost;
  int32_t proxyPort = 0;
  UpdateResult outcome = kUpdateNone;
  // Filled by CheckForUpdate.
  UpdateFailure failure = UpdateFailure::kNone;
  NetFailure netFailure = NetFailure::kNone;  // of the transfer that failed
  // The HTTP status of that transfer's last answer, 0 when none came: a
  // refused download says which status refused it.
  int32_t httpStatus = 0;
  // The download that failed (kDownloadFailed) was the catalogue's
  // signature, not the catalogue: the reason names it.
  bool signatureFailed = false;
  int32_t offeredVersion = 0;  // of the last description read
  std::string downloadUrl;     // the address the catalogue came from
  // Draws the download address among n; none: std::rand.
  std::function<int(int)> random;
};

// Where a transfer of the update is; the front end words it.
enum class UpdateStep {
  kTransferStarts,  // a transfer (the description, then the catalogue) begins
  kResolving,
  kConnecting,
  kConnected,
  kSendingRequest,
  kWaitingReply,
  kReceivedReply,
  kReceiving,  // body bytes arrived: received, and of length when known
};
struct UpdateProgress {
  UpdateStep step = UpdateStep::kTransferStarts;
  int64_t received = 0;
  int64_t length = 0;  // > 0 when the answer announced it, else unknown
  int percent = 0;     // of length, cut down; 0 while length is unknown
};
// The step a transfer's status report stands for, or none for statuses the
// update does not show.
std::optional<UpdateProgress> UpdateProgressOf(const NetProgress& progress);

// How a front end shows a transfer. Everything runs on the caller's
// thread, from inside UpdateCheck::Step.
class UpdateProgressHost {
 public:
  virtual ~UpdateProgressHost() = default;
  // A transfer begins under the progress display; false when another
  // progress run is active (the transfer is then not made).
  virtual bool BeginProgress() = 0;
  // Each step of the transfer under way.
  virtual void ShowProgress(const UpdateProgress& progress) = 0;
  // The transfer has ended and the display goes; true when the user
  // cancelled it.
  virtual bool EndProgress() = 0;
};

// outcome := kUpdateNone (the start-up does it).
void ResetUpdateCheck(UpdateRequest& request);

// What a check waits for between two steps.
struct UpdateWait {
  std::vector<pollfd> fds;  // events to wait for; revents left to the caller
  // The longest wait before the next Step is due: 0 when work is ready.
  int timeoutMs = 0;
};

// One check for a newer catalogue, in steps:
//
//   UpdateCheck check(request, host);
//   while (!check.Step()) {
//     UpdateWait wait = check.Wait();
//     ... wait on wait.fds for at most wait.timeoutMs
//   }
//   check.result()
//
// Step() does the work that is ready without waiting (a step of the
// transfer under way, and what follows when it ends) and answers whether
// the check has ended. The request and the host must outlive the check;
// destroying it mid-transfer ends the connection and leaves the catalogue
// as it was.
class UpdateCheck {
 public:
  UpdateCheck(UpdateRequest& request, UpdateProgressHost& host);
  ~UpdateCheck();
  UpdateCheck(const UpdateCheck&) = delete;
  UpdateCheck& operator=(const UpdateCheck&) = delete;

  [[nodiscard]] bool Step();
  UpdateWait Wait() const;
  bool Ended() const;
  // Once ended: as CheckForUpdate answers.
  UpdateResult result() const;

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// The longest wait UpdateCheck::Wait names.
inline constexpr int kUpdateWaitCapMs = 100;

// The check stepped to its end, waiting with poll() between steps.
// kUpdateFailed, kUpdateReplaced or kUpdateUpToDate; a downloaded catalogue
// that is not newer than currentVersion leaves the file as it was and counts
// as up to date. After a completed check
// (replaced or up to date) the next ones answer the same without touching
// the network or any file; a failed one leaves outcome at kUpdateNone.
[[nodiscard]] UpdateResult CheckForUpdate(UpdateRequest& request, UpdateProgressHost& host);

// After a replacement: the catalogue file read into a new list that takes
// the place of engines, with the selection applied by name and collected
// again, so engines new in the catalogue are disabled and names of engines
// it dropped leave the selection. kFailed when the file cannot be opened
// (engines, version and selection then stay as they were).
[[nodiscard]] Status ReloadCatalogue(EngineList& engines, int32_t& version, const std::string& path,
                                     StringList& selection);

}  // namespace orvine
