// The words for the engine update's steps and failures. Both front ends show
// them (the desktop in its progress dialog and messages, the terminal in
// status lines), so the update itself reports data and this file words it.
#pragma once

#include <string>
#include <string_view>

#include "store/update.h"

namespace orvine {

// The caption of the update's progress display while it transfers, and of
// the desktop's cancel question.
inline constexpr std::string_view kUpdateProgressCaption = "Updating engines";

// The status line of a step of the update's transfers ("Resolving",
// "Received 77 bytes", "512 / 2048 (25 %)"); for the start of a transfer,
// the caption.
std::string UpdateProgressText(const UpdateProgress& progress);

// A short lower-case phrase for the failure.
const char* UpdateFailureText(UpdateFailure failure);

// Why the last check of request failed, as both front ends say it: the
// failure, then the transfer's reason ("the update description could not be
// fetched: cannot resolve"); a file that could not be made or written is
// named ("...: cannot create the file beside '/home/u/.local/share/orvine/
// orvine-engines.dat'").
std::string UpdateFailureReason(const UpdateRequest& request);

}  // namespace orvine
