// The engine update: fetch the update description, and when it offers a
// catalogue newer than the loaded one, download that catalogue, check it,
// and put it in place of the catalogue file.
//
// Both transfers are waiting transfers run under the front end's progress
// display (UpdateProgressHost): the desktop shows its progress dialog with a
// Cancel button, the terminal prints the status lines. Cancelling sets the
// network stop flag, so the transfer fails at its next check.
//
// Safety of the catalogue file: a downloaded file replaces the catalogue
// only when it reads as a whole catalogue with at least one engine, and the
// replacement is a rename of a complete copy written beside it, so the user
// always keeps either the old or the new catalogue. The description and the
// catalogue are fetched over https only (certificates verified by the
// network layer); a transfer redirected away from https fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/containers.h"
#include "core/engine.h"
#include "net/http_client.h"
#include "net/net_progress.h"
#include "store/update_info.h"

namespace orvine {

// The part of the description's answer that is used; the rest is dropped
// while it is received.
inline constexpr int kUpdateDescriptionCapacity = 4096;
// Header buffer and body scratch of FetchToMemory.
inline constexpr int kUpdateHeaderCapacity = 4096;
// CopyFileOver copies in blocks of at most this many bytes.
inline constexpr int kCopyBlockSize = 60000;
// Caption of the progress display while the update transfers.
inline constexpr std::string_view kUpdateProgressCaption = "Update database";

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
  kNotACatalogue,      // the download is no complete catalogue with an engine
  kCannotReplace,      // the catalogue file could not be replaced
};
// A short lower-case phrase for the failure.
const char* UpdateFailureText(UpdateFailure failure);

// One record for the whole run; the front end fills the inputs before each
// check and keeps outcome from one check to the next.
struct UpdateRequest {
  std::string url;  // of the update description
  int32_t currentVersion = 0;
  std::string cataloguePath;
  uint8_t useProxy = 0;
  std::string proxyHost;
  int32_t proxyPort = 0;
  int32_t outcome = kUpdateNone;
  // Filled by CheckForUpdate.
  UpdateFailure failure = UpdateFailure::kNone;
  NetFailure netFailure = NetFailure::kNone;  // of the transfer that failed
  int32_t offeredVersion = 0;                 // of the last description read
  std::string downloadUrl;                    // the address the catalogue came from
  // Draws the download address among n; none: std::rand.
  std::function<int(int)> random;
};

// How a front end shows a transfer. Everything runs on the caller's thread;
// the front end keeps its window alive through the network's pump.
class UpdateProgressHost {
 public:
  virtual ~UpdateProgressHost() = default;
  // Runs work under the progress display. 0 when it ended without a
  // cancel; 1 when the user cancelled, or when another progress run was
  // active (work is then not run).
  virtual int RunWithProgress(const std::function<void()>& work) = 0;
  virtual void SetProgressCaption(std::string_view text) = 0;
  virtual void SetProgressStatus(std::string_view text) = 0;
  virtual void SetProgress(int64_t position, int64_t maximum) = 0;
};

// outcome := 0 (the start-up does it).
void ResetUpdateCheck(UpdateRequest& request);

// kUpdateFailed, kUpdateReplaced or kUpdateUpToDate. After a completed check
// (replaced or up to date) the next ones answer the same without touching
// the network or any file; a failed one leaves outcome at 0.
int CheckForUpdate(UpdateRequest& request, UpdateProgressHost& host);

// The progress text of a status report, or none for statuses that show
// nothing.
std::optional<std::string> UpdateProgressText(const NetProgress& progress);
// The progress callback of the update: the text to the status line, and
// with a known length the bar. Answers 1.
int ShowUpdateProgress(const NetProgress& progress, UpdateProgressHost& host);

using UpdateProgressFn = std::function<void(NetProgress&)>;

// The body of url into buffer, at most capacity bytes kept (length := the
// bytes kept). 1 on success; 0 when no header came, 501 for a 501 or 503
// answer, -1 for any other failure (a transfer that left https included).
int FetchToMemory(std::string& buffer, int& length, int capacity, std::string_view url,
                  bool useProxy, std::string_view proxyHost, int proxyPort,
                  const UpdateProgressFn& callback);
// Reads the rest of the body from socket (then closes it): the first
// capacity bytes go to buffer, the rest is dropped. 1, or -1 when a read
// failed or the body ended before its announced length.
int ReadIntoBuffer(int socket, std::string& buffer, int& received, int capacity,
                   std::span<char> scratch, NetProgress* progress);
// The body of url into file: the result of DownloadToFile, except that a
// transfer redirected away from https is -1 (the file removed).
int FetchToFile(const std::string& file, std::string_view url, bool useProxy,
                std::string_view proxyHost, int proxyPort, std::string_view referer, int method,
                const UpdateProgressFn& callback);

// 1 when the file at path reads as a complete engine catalogue: the
// signature, the version, a count of at least one engine, and every engine
// record it announces whole to its last field. Else 0.
int CheckCatalogueFile(const std::string& path);
// The same over bytes in memory.
int CheckCatalogueBytes(std::string_view bytes);

// Makes target a copy of source, atomically: the copy is written beside
// target and renamed over it once complete and synced, keeping target's
// permission bits and taking source's modification time. 1 when target
// now holds the copy; 0 on any failure (target then stays as it was), and
// also when both name the same file (names compared ignoring ASCII case).
int CopyFileOver(const std::string& target, const std::string& source);

// After a replacement: the catalogue file read into a new list that takes
// the place of engines, with the selection applied by name and collected
// again, so engines new in the catalogue are disabled and names of engines
// it dropped leave the selection. 1; 0 when the file cannot be opened
// (engines, version and selection then stay as they were).
int ReloadCatalogue(EngineList& engines, int32_t& version, const std::string& path,
                    StringList& selection);

}  // namespace orvine
