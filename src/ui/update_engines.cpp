#include "ui/update_engines.h"

#include "base/program_files.h"
#include "net/socket_layer.h"
#include "store/builtin_texts.h"
#include "store/program_data.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"

namespace orvine {

namespace {

// The update's transfers shown in the progress dialog; its Cancel button
// asks ConfirmUpdateCancel.
class ProgressDialogHost : public UpdateProgressHost {
 public:
  int RunWithProgress(const std::function<void()>& work) override {
    return orvine::RunWithProgress(work, ConfirmUpdateCancel);
  }
  // The texts are final: "%" in them is not a placeholder.
  void ShowProgress(const UpdateProgress& progress) override {
    if (progress.step == UpdateStep::kTransferStarts) {
      orvine::SetProgressCaption("%s", {kUpdateProgressCaption});
      return;
    }
    orvine::SetProgressStatus("%s", {UpdateProgressText(progress)});
    if (progress.step == UpdateStep::kReceiving && progress.length > 0)
      orvine::SetProgress(progress.received, progress.length);
  }
};

bool g_updating = false;
std::string g_updateAddress;

}  // namespace

bool UpdateRunning() {
  return g_updating;
}

void SetUpdateAddress(std::string address) {
  g_updateAddress = std::move(address);
}

UpdateRequest& RunUpdateRequest() {
  static UpdateRequest request;
  return request;
}

int ConfirmUpdateCancel() {
  if (ShowMessageBox(kMbQuestion, kUpdateProgressCaption, "Cancel Process ?") != kIdYes) return 0;
  // The transfer fails at its next look at the stop flag; a waiting name
  // lookup gives up as well.
  SetNetStop(true);
  return 1;
}

void UpdateEngines(TFMain& window) {
  // The menu stays live during the transfers: a second command would find
  // the progress dialog busy and end the first one's disabled state early.
  if (g_updating) return;
  g_updating = true;
  window.SetStartCommandsEnabled(false);

  ApplicationState& state = window.State();
  const Preferences& preferences = state.preferences;
  UpdateRequest& request = RunUpdateRequest();
  request.url =
      g_updateAddress.empty() ? std::string(BuiltInText(TextId::kUpdateAddress)) : g_updateAddress;
  request.currentVersion = state.catalogueVersion;
  // An update goes to the user's own folder only; the shipped catalogue
  // stays as installed.
  request.cataloguePath = UserCataloguePath();
  EnsureParentDirectory(request.cataloguePath);
  request.useProxy = preferences.useProxy;
  request.proxyHost = preferences.proxyHost;
  // Stored in 16 bits: ports above 32767 come back negative when read signed.
  request.proxyPort = static_cast<uint16_t>(preferences.proxyPort);
  // The time-out a search would use, also when none ran yet.
  SetNetTimeout(static_cast<uint32_t>(preferences.timeoutSeconds) * 1000u, true);

  ProgressDialogHost host;
  UpdateResult r = CheckForUpdate(request, host);
  std::string_view caption = BuiltInText(TextId::kUpdateCaption);
  if (r == kUpdateReplaced) {
    // The file was checked before it replaced the old one; one that went
    // meanwhile leaves the list as it was.
    static_cast<void>(ReloadCatalogue(state.engineCatalogue, state.catalogueVersion,
                                      request.cataloguePath, state.preferences.selectedEngines));
    ShowMessageBox(kMbInformation, caption, BuiltInText(TextId::kUpdateDone));
  } else if (r == kUpdateUpToDate) {
    ShowMessageBox(kMbInformation, caption, BuiltInText(TextId::kUpdateUpToDate));
  } else {
    // The reason the check knows, as the terminal gives it: "the update
    // description could not be fetched: cannot resolve".
    std::string why = UpdateFailureText(request.failure);
    if (request.netFailure != NetFailure::kNone) {
      why += ": ";
      why += NetFailureText(request.netFailure);
    }
    ShowMessageBox(kMbError, caption, BuiltInText(TextId::kUpdateFailedBecause), {why});
  }

  window.SetStartCommandsEnabled(true);
  g_updating = false;
}

}  // namespace orvine
