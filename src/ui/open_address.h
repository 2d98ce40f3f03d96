// Every web address and page the program opens (exports, web links, an
// engine's page, the banner's address, links of the manual) goes the way
// View Result sends a hit: to the web browser of the preferences when one
// is set, else to the desktop's opener (xdg-open, then the registered
// browser).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/browser.h"

namespace orvine {

// Where the browser command of the preferences is read at the moment an
// address is opened; the main window installs it for its life. Empty: no
// command (the desktop's opener alone).
using BrowserCommandSource = std::function<std::string()>;
void SetBrowserCommandSource(BrowserCommandSource source);

// onFailed on the application's thread, for OpenUrl and OpenDocument: a
// failure found out after they returned is shown like one they answer.
LaunchFailed OnWindowThread(std::function<void()> onFailed);

// Opens a web address without waiting for the program that takes it. True
// when a program started; false at once for an address that is no web
// address (OpenUrl's rule). onFailed, when given, is told later on the
// application's thread when the desktop's opener started but nothing
// opened the address after all.
bool OpenInBrowser(std::string_view address, std::function<void()> onFailed = {});

// Opens a document the program wrote (an exported page) the same way: the
// browser command's words and the path as one argument of its own, else
// OpenDocument.
bool OpenDocumentInBrowser(std::string_view path, std::function<void()> onFailed = {});

}  // namespace orvine
