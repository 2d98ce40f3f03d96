#include "ui/application.h"

#include <QApplication>
#include <QMainWindow>

namespace orvine {

int RunDesktopApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Orvine");
  window.show();
  return app.exec();
}

}  // namespace orvine
