// A timed driver: how long the main window takes from the start of its
// process to its first paint, against a bare Qt Widgets window built here
// (a QMainWindow of the same size with nothing in it, and one that shows a
// single label, so that its fonts are loaded), all as whole
// processes started by this program (this program again, in a child mode),
// interleaved. The time runs from the spawn to the end of the event-loop
// pass that painted the window first. Goal: at most 1.5 times the bare
// window, on the offscreen platform and, when a display is there (run under
// xvfb-run), on it too.
//
//   window_start_bench [rounds]
//   xvfb-run -a window_start_bench [rounds]
#if __has_include(<QApplication>)

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_window_home.h"
#include "store/builtin_texts.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/widgets_util.h"

using namespace orvine;

namespace {

// Writes the time of the first paint once that pass of the event loop is
// over, and ends the program.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, [] {
        std::printf("%.3f\n", bench::NowMs());
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

// The child: starts the way the desktop program does (the main window) or
// a bare window, and reports its first paint.
int Child(int argc, char** argv, bool bare, bool label) {
  if (!bare) StartFontLoading();  // as the desktop program starts
  QApplication app(argc, argv);
  FirstPaint paint;
  if (bare) {
    QMainWindow window;
    window.resize(900, 650);
    // With one line of text the toolkit loads its fonts, as any real
    // window's first paint must.
    if (label) window.setCentralWidget(new QLabel("Orvine"));
    window.installEventFilter(&paint);
    window.show();
    return app.exec();
  }
  SetMessageBoxResponder([](int, const std::string&, const std::string& text) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return int(kIdNo);
  });
  DecipherBuiltInTexts();
  app.setApplicationName("orvine");
  app.setWindowIcon(AppIcon());
  TFMain window({});
  WaitForFontLoading();
  window.installEventFilter(&paint);
  window.show();
  const int status = app.exec();
  EndFontLoading();
  return status;
}

struct Figures {
  std::vector<double> ms;
  void Add(double v) { ms.push_back(v); }
  double At(int which) {
    std::sort(ms.begin(), ms.end());
    return which == 0 ? ms.front() : which == 1 ? ms[ms.size() / 2] : ms.back();
  }
};

// Spawn to first paint, in ms; negative when the child failed.
double StartOnce(const std::string& self, const char* mode, const std::string& out) {
  const double spawned = bench::NowMs();
  const bench::ChildCost cost = bench::RunChildTimed({self, mode}, out.c_str(), "/dev/null");
  if (!cost.ok) return -1;
  std::ifstream in(out);
  double painted = 0;
  if (!(in >> painted)) return -1;
  return painted - spawned;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child-window") == 0)
    return Child(argc, argv, false, false);
  if (argc > 1 && std::strcmp(argv[1], "--child-bare") == 0) return Child(argc, argv, true, false);
  if (argc > 1 && std::strcmp(argv[1], "--child-label") == 0) return Child(argc, argv, true, true);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

  test::TempDir home;
  const auto built = bench::UseWindowHome(home);
  std::error_code ec;
  // The shipped catalogue and help, as an installation has them.
  for (const char* shipped : {"orvine-engines.dat", "help"})
    std::filesystem::create_symlink(built / shipped, home.path() / shipped, ec);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  const std::string out = (home.path() / "painted.txt").string();

  std::vector<std::string> platforms = {"offscreen"};
  if (std::getenv("DISPLAY") != nullptr) platforms.push_back("xcb");
  bool ok = true;
  for (const std::string& platform : platforms) {
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    // A first start of each, unmeasured: the files are in the page cache,
    // and the window has saved its preferences, as for a returning user.
    StartOnce(self, "--child-bare", out);
    StartOnce(self, "--child-label", out);
    StartOnce(self, "--child-window", out);
    Figures bare, label, window, ratio, labelRatio;
    bool failed = false;
    for (int r = 0; r < rounds; ++r) {
      const double b = StartOnce(self, "--child-bare", out);
      const double l = StartOnce(self, "--child-label", out);
      const double w = StartOnce(self, "--child-window", out);
      if (b < 0 || l < 0 || w < 0) {
        failed = true;
        continue;
      }
      bare.Add(b);
      label.Add(l);
      window.Add(w);
      ratio.Add(w / b);
      labelRatio.Add(w / l);
    }
    if (failed || bare.ms.empty()) {
      std::printf("%s: a child did not start\n", platform.c_str());
      ok = false;
      continue;
    }
    std::printf("%s, spawn to first paint, %d rounds, ms (min / median / max):\n", platform.c_str(),
                rounds);
    std::printf("  bare Qt window        %7.1f %7.1f %7.1f\n", bare.At(0), bare.At(1), bare.At(2));
    std::printf("  bare, one label       %7.1f %7.1f %7.1f\n", label.At(0), label.At(1),
                label.At(2));
    std::printf("  main window           %7.1f %7.1f %7.1f\n", window.At(0), window.At(1),
                window.At(2));
    std::printf("  main / bare           %7.2f %7.2f %7.2f\n", ratio.At(0), ratio.At(1),
                ratio.At(2));
    std::printf("  main / bare, label    %7.2f %7.2f %7.2f\n", labelRatio.At(0), labelRatio.At(1),
                labelRatio.At(2));
    ok = ok && window.At(1) <= 1.5 * bare.At(1);
  }
  std::printf("goal: the main window at most 1.5 x the bare window (medians): %s\n",
              ok ? "met" : "MISSED");
  return 0;
}

#else
int main() {
  return 0;
}
#endif
