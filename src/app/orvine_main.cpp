/*
 * Passes the command line to RunDesktopApplication, whose result becomes the exit status.
 */
#include "ui/application.h"

int main(int argc, char** argv) {
  return orvine::RunDesktopApplication(argc, argv);
}
