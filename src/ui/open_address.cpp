/*
 * Opens addresses and documents by asking the installed source for a command at each call, then
 * falling back to OpenUrl or OpenDocument if the command is empty or fails.
 */
#include "ui/open_address.h"

#include <vector>

#include "ui/browser.h"
#include "ui/dialogs.h"

namespace orvine {

namespace {
BrowserCommandSource& Source() {
  static BrowserCommandSource source;
  return source;
}
}  // namespace

void SetBrowserCommandSource(BrowserCommandSource source) {
  Source() = std::move(source);
}

bool OpenInBrowser(std::string_view address) {
  // Calling an empty std::function throws, so without an installed source the command counts as
  // empty.
  const std::string command = Source() ? Source()() : std::string();
  if (!command.empty() && RunBrowserCommand(command, address)) return true;
  return OpenUrl(address, [] { PumpMessage(nullptr); });
}

bool OpenDocumentInBrowser(std::string_view path) {
  const std::string command = Source() ? Source()() : std::string();
  if (!command.empty() && IsSafeLaunchTarget(path)) {
    std::vector<std::string> words = SplitCommandLine(command);
    if (!words.empty()) {
      words.emplace_back(path);
      if (SpawnDetached(words)) return true;
    }
  }
  return OpenDocument(path, [] { PumpMessage(nullptr); });
}

}  // namespace orvine
