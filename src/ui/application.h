#pragma once

namespace orvine {

// Runs the desktop application; answers the process exit status.
int RunDesktopApplication(int argc, char** argv);

}  // namespace orvine
