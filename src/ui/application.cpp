#include "ui/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "store/builtin_texts.h"
#include "store/program_data.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/widgets_util.h"

namespace orvine {

namespace {
const char kDesktopUsage[] =
    "usage: orvine [FILE.orv]\n"
    "       orvine --capture | --replay\n"
    "       orvine --build-catalogue DEFINITIONS CATALOGUE VERSION\n"
    "       orvine --version\n"
    "\n"
    "The desktop meta-search client. FILE.orv opens that project; --capture\n"
    "stores every result page a search fetches, --replay searches the stored\n"
    "pages instead of the network. See orvine(1) for where the files are.\n";
}  // namespace

int RunDesktopApplication(int argc, char** argv) {
  // Answered before the toolkit starts, so it works without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(VersionReport("orvine").c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kDesktopUsage, stdout);
    return 0;
  }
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
