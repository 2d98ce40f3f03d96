/*
 * Puts the progress and the failures of an update check into words. UpdateProgressText words one
 * step of a transfer. UpdateFailureReason starts from the fixed sentence of UpdateFailureText and
 * adds at most one detail, either the HTTP status or the network failure. The functions keep no
 * state and read only what they are handed.
 */
#include "store/update_texts.h"

namespace orvine {

std::string UpdateProgressText(const UpdateProgress& progress) {
  switch (progress.step) {
    case UpdateStep::kTransferStarts:
      return std::string(kUpdateProgressCaption);
    case UpdateStep::kResolving:
      return "Resolving";
    case UpdateStep::kConnecting:
      return "Connecting";
    case UpdateStep::kConnected:
      return "Connected";
    case UpdateStep::kSendingRequest:
      return "Sending Request";
    case UpdateStep::kWaitingReply:
      return "Waiting for reply";
    case UpdateStep::kReceivedReply:
      return "Received Reply";
    case UpdateStep::kReceiving:
      // Without a known length only the byte count is shown. Otherwise 512 of 2048 bytes with
      // percent 25 reads "512 / 2048 (25 %)"; percent is taken as given, not worked out here.
      if (progress.length <= 0) return "Received " + std::to_string(progress.received) + " bytes";
      return std::to_string(progress.received) + " / " + std::to_string(progress.length) + " (" +
             std::to_string(progress.percent) + " %)";
  }
  // Reached only by a value outside the enumerators. The switch has no default label, so a
  // compiler can warn when a new step is left without words.
  return {};
}

std::string UpdateFailureReason(const UpdateRequest& request) {
  // The catalogue came but not its signature: a server that was given the
  // catalogue alone is told what it lacks.
  std::string why = request.failure == UpdateFailure::kDownloadFailed && request.signatureFailed
                        ? "the catalogue's signature could not be downloaded"
                        : UpdateFailureText(request.failure);
  // A refusing answer is named by its status, as the engines' accounts do.
  const bool refused =
      (request.netFailure == NetFailure::kBadStatus || request.netFailure == NetFailure::kNone) &&
      request.httpStatus != 0 && (request.httpStatus < 200 || request.httpStatus > 299);
  // A 404 with kBadStatus ends in ": status 404". A 200 answer whose body was too large is no
  // refusal and gets the network failure's text instead. With neither a refusing status nor a
  // network failure, as after a bad signature, the sentence stays as it is.
  if (refused) {
    why += ": status " + std::to_string(request.httpStatus);
  } else if (request.netFailure != NetFailure::kNone) {
    why += ": ";
    why += NetFailureText(request.netFailure);
    // The download is made beside the catalogue file.
    if (request.netFailure == NetFailure::kCannotCreateFile ||
        request.netFailure == NetFailure::kDiskFull)
      why += " beside '" + request.cataloguePath + "'";
  }
  return why;
}

// Answers string literals, which live as long as the program, so the caller neither copies nor
// frees them.
const char* UpdateFailureText(UpdateFailure failure) {
  switch (failure) {
    case UpdateFailure::kNone:
      return "no failure";
    case UpdateFailure::kNotHttps:
      return "the update address is not an https address";
    case UpdateFailure::kBusy:
      return "another transfer is running";
    case UpdateFailure::kCancelled:
      return "cancelled";
    case UpdateFailure::kDescriptionFailed:
      return "the update description could not be fetched";
    case UpdateFailure::kNoAddress:
      return "the update description lists no https download address";
    case UpdateFailure::kDownloadFailed:
      return "the catalogue could not be downloaded";
    case UpdateFailure::kBadSignature:
      return "the catalogue's signature does not match";
    case UpdateFailure::kNotACatalogue:
      return "the downloaded file is not a complete engine catalogue";
    case UpdateFailure::kCannotReplace:
      return "the catalogue file could not be replaced";
  }
  return "failed";
}

}  // namespace orvine
