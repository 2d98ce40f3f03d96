#pragma once

namespace orvine {

// Runs the desktop application: the main window, its message loop and the
// orderly end. Answers the process exit status (0 also after a fatal
// start-up failure, which has been reported in a message box).
int RunDesktopApplication(int argc, char** argv);

}  // namespace orvine
