/*
 * Tries the preferences' browser command first and falls back to the desktop's opener when there
 * is no command or it fails to start. Both open functions fetch the command again on each call
 * through one shared source, and only the fallback is given onFailed.
 */
#include "ui/open_address.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <vector>

#include "ui/browser.h"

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

// No callback gives an empty LaunchFailed, not a wrapper around nothing.
LaunchFailed OnWindowThread(std::function<void()> onFailed) {
  if (!onFailed) return {};
  return [onFailed = std::move(onFailed)] {
    // Queued to the application's thread: the watching thread shows
    // nothing itself.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, onFailed, Qt::QueuedConnection);
  };
}

bool OpenInBrowser(std::string_view address, std::function<void()> onFailed) {
  const std::string command = Source() ? Source()() : std::string();
  if (!command.empty() && RunBrowserCommand(command, address)) return true;
  return OpenUrl(address, OnWindowThread(std::move(onFailed)));
}

bool OpenDocumentInBrowser(std::string_view path, std::function<void()> onFailed) {
  const std::string command = Source() ? Source()() : std::string();
  // A path that fails this check is not put on the command line; it goes to OpenDocument instead.
  if (!command.empty() && IsSafeLaunchTarget(path)) {
    std::vector<std::string> words = SplitCommandLine(command);
    if (!words.empty()) {
      words.emplace_back(path);
      if (SpawnDetached(words)) return true;
    }
  }
  return OpenDocument(path, OnWindowThread(std::move(onFailed)));
}

}  // namespace orvine
