#include "ui/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <exception>
#include <memory>

#include "store/builtin_texts.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/widgets_util.h"

namespace orvine {

int RunDesktopApplication(int argc, char** argv) {
  QApplication app(argc, argv);
  try {
    DecipherBuiltInTexts();
    app.setApplicationName("orvine");
    app.setWindowIcon(AppIcon());
    // Qt has taken its own options out; the rest is the program's command line.
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    auto window = std::make_unique<TFMain>(arguments);
    if (window->CloseAfterCreate()) return 0;  // reported; nothing is saved
    CenterOnScreen(*window);
    window->show();
    app.exec();
    window.reset();  // FormDestroy: the preferences are written
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "Orvine", QString::fromUtf8(e.what()));
  }
  return 0;
}

}  // namespace orvine
