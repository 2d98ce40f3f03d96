#include "ui/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "base/version.h"
#include "store/builtin_texts.h"
#include "store/program_data.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"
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

// SIGTERM (the session ending, `kill`) closes the window the way the close
// button does, so the preferences and the window's settings are written
// instead of lost. The handler only writes a byte; the event loop does the
// rest.
int g_terminationPipe[2] = {-1, -1};

void OnTerminate(int) {
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_terminationPipe[1], &byte, 1);
}

std::unique_ptr<QSocketNotifier> CloseOnTermination(QWidget& window) {
  if (::pipe2(g_terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(g_terminationPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
    char buffer[16];
    while (::read(g_terminationPipe[0], buffer, sizeof buffer) > 0) {
    }
    window.close();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  return notifier;
}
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
  StartFontLoading();
  QApplication app(argc, argv);
  try {
    DecipherBuiltInTexts();
    app.setApplicationName("orvine");
    app.setApplicationVersion(kProgramVersion);
    // The desktop entry's name: the window belongs to that menu entry.
    QGuiApplication::setDesktopFileName("org.example.orvine");
    app.setWindowIcon(AppIcon());
    // Qt has taken its own options out; the rest is the program's command line.
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    // Started again while a window runs (a project opened from the file
    // manager, or the menu entry): the running window takes the project,
    // and this start ends. The switches start a program of their own.
    const bool plainStart =
        arguments.isEmpty() || (arguments.size() == 1 && !arguments[0].startsWith('-'));
    const QString instance = InstanceName();
    if (plainStart) {
      const QString file =
          arguments.isEmpty() ? QString() : QFileInfo(arguments[0]).absoluteFilePath();
      if (HandToRunningInstance(instance, file)) {
        EndFontLoading();  // its thread ends before the program does
        return 0;
      }
    }
    auto window = std::make_unique<TFMain>(arguments);
    WaitForFontLoading();
    if (window->CloseAfterCreate()) {  // reported; nothing is saved
      window.reset();
      EndFontLoading();
      return 0;
    }
    if (!window->layoutRestored) {
      window->GiveFirstSize();
      CenterOnScreen(*window);
    }
    window->show();
    std::unique_ptr<InstanceServer> server;
    if (plainStart)
      server = std::make_unique<InstanceServer>(
          instance, [w = window.get()](const QString& file) { w->OpenHandedFile(file); });
    auto termination = CloseOnTermination(*window);
    app.exec();
    ::signal(SIGTERM, SIG_DFL);
    server.reset();
    window.reset();  // FormDestroy: the preferences are written
    EndFontLoading();
  } catch (const std::exception& e) {
    EndFontLoading();
    QMessageBox::critical(nullptr, "Orvine", QString::fromUtf8(e.what()));
  }
  return 0;
}

}  // namespace orvine
