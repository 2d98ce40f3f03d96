// A timed driver: one search that brings 2000 hits from 20 loopback engines
// (one page of 100 hits each), run through the real main window on the
// offscreen platform (Enter in the query box, the hits shown as they come,
// the list repainted) and the same search through `orvine-cli search` with
// its output thrown away. Then Stop pressed in the window while the hits
// pour in, timed from the click to the end of the search. Goals: the
// window's wall time at most 1.5 times the terminal's; Stop within 100 ms.
//
// Every search is kept in the history as a user's is; with "off" as the
// second argument the history is switched off, for the figures without it.
//
//   window_search_bench [rounds] [off]
#if __has_include(<QApplication>)

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/program_files.h"
#include "bench_clock.h"
#include "bench_window_home.h"
#include "core/engine.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "store/history_settings.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

using namespace orvine;

namespace {

constexpr int kEngines = 20;
constexpr int kHitsPerEngine = 100;
constexpr int kHits = kEngines * kHitsPerEngine;
constexpr char kFormat[] = "<li><a href=\"__URL__\">__TITLE__</a>__PREVIEW__</li>";

std::string Page(int engine) {
  std::string page = "<html><head><title>results</title></head><body><ol>\n";
  for (int i = 0; i < kHitsPerEngine; ++i) {
    const std::string id = std::to_string(engine) + "-" + std::to_string(i);
    page += "<li><a href=\"http://site" + id + ".example/page/" + id + ".html\">Result " + id +
            " about the benchmark query</a> A description of result " + id +
            " with a few more words in it, as engines give them.</li>\n";
  }
  page += "</ol></body></html>\n";
  return page;
}

struct Figures {
  std::vector<double> ms;
  void Add(double m) { ms.push_back(m); }
  double Median() {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
  void Print(const char* what) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-36s min %8.1f ms  median %8.1f ms  max %8.1f ms\n", what, ms.front(),
                ms[ms.size() / 2], ms.back());
  }
};

// Serves the event loop, which steps the window's search, until it is over.
void WaitForSearchEnd(TFMain& window) {
  while (window.searchBusy) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void SearchFor(TFMain& window) {
  QLineEdit* edit = window.findChild<QComboBox*>("CBQuery")->lineEdit();
  edit->setText("benchmark");
  QTest::keyClick(edit, Qt::Key_Return);
  WaitForSearchEnd(window);
  QCoreApplication::processEvents();  // and the list has been painted
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bool historyOn = !(argc > 2 && std::string(argv[2]) == "off");

  test::TempDir home;
  const auto built = bench::UseWindowHome(home);
  const std::string cli = (built / "orvine-cli").string();
  if (!std::filesystem::exists(cli)) {
    std::fprintf(stderr, "orvine-cli is not built beside this program\n");
    return 1;
  }

  test::HttpTestServer server;
  server.Route("/", test::Reply(200, "<html>home</html>"));
  const std::string catalogue = ModuleFilePath(BuiltInText(TextId::kCatalogueFileName));
  {
    EngineList engines = CreateEngineList();
    for (int i = 0; i < kEngines; ++i) {
      const std::string path = "/e" + std::to_string(i);
      server.Route(path, test::Reply(200, Page(i)));
      auto e = CreateEngine();
      e->name = "Engine" + std::to_string(i);
      e->url = server.Url("/");
      e->action = server.Url(path + "?q=__QUERY__");
      e->format = kFormat;
      engines.Append(std::move(e));
    }
    if (WriteCatalogue(engines, catalogue, 1) != kDone) {
      std::fprintf(stderr, "cannot write the engine catalogue\n");
      return 1;
    }
  }

  if (WriteHistorySettings({historyOn, true}) != kDone) {
    std::fprintf(stderr, "cannot write the history setting\n");
    return 1;
  }

  SetMessageBoxResponder([](int, const std::string&, const std::string& text) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return int(kIdNo);
  });
  TFMain window({});
  window.resize(900, 650);
  window.show();
  QCoreApplication::processEvents();
  const ResultListView* list = window.findChild<ResultListView*>("LVResult");
  Preferences& prefs = window.State().preferences;
  prefs.maxHitsTotal = 32767;
  prefs.maxHitsPerEngine = kHitsPerEngine;
  // Every hit is kept, as in the terminal below.
  window.findChild<QComboBox*>("CBDup")->setCurrentIndex(0);
  std::printf("%d engines x %d hits, %d rounds, history %s\n", kEngines, kHitsPerEngine, rounds,
              historyOn ? "on" : "off");
  std::fflush(stdout);

  Figures windowWall, windowCpu, cliWall, cliCpu, stop, ratios;
  for (int r = 0; r < rounds; ++r) {
    window.State().projectModified = false;
    const double wall = bench::NowMs(), cpu = bench::ThreadCpuMs();
    SearchFor(window);
    windowWall.Add(bench::NowMs() - wall);
    windowCpu.Add(bench::ThreadCpuMs() - cpu);
    if (list->Count() != kHits) {
      std::fprintf(stderr, "the window showed %d hits, not %d\n", list->Count(), kHits);
      return 1;
    }

    const bench::ChildCost c = bench::RunChildTimed(
        {cli, "search", "--catalogue", catalogue, "--max-total", "32767", "--max-per-engine",
         std::to_string(kHitsPerEngine), "--duplicates", "0", "benchmark"},
        "/dev/null", "/dev/null");
    if (!c.ok) {
      std::fprintf(stderr, "orvine-cli search failed\n");
      return 1;
    }
    cliWall.Add(c.wallMs);
    ratios.Add(windowWall.ms.back() / c.wallMs);
    cliCpu.Add(c.cpuMs);

    // Stop while the hits pour in: from the click to the end of the run.
    window.State().projectModified = false;
    double clicked = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (clicked == 0 && window.searchBusy && list->Count() >= kHits / 5) {
        clicked = bench::NowMs();
        QTest::mouseClick(window.findChild<QPushButton*>("BStop"), Qt::LeftButton);
      }
    });
    watch.start(1);
    QLineEdit* edit = window.findChild<QComboBox*>("CBQuery")->lineEdit();
    edit->setText("benchmark");
    QTest::keyClick(edit, Qt::Key_Return);
    WaitForSearchEnd(window);
    const double ended = bench::NowMs();
    watch.stop();
    if (clicked == 0) {
      std::fprintf(stderr, "the search ended before Stop could be pressed\n");
    } else {
      stop.Add(ended - clicked);
    }
  }
  windowWall.Print("window: wall");
  windowCpu.Print("window: CPU of the window's thread");
  cliWall.Print("orvine-cli search: wall");
  cliCpu.Print("orvine-cli search: CPU");
  const double ratio = windowWall.Median() / cliWall.Median();
  std::printf("window / terminal (median wall)      %.2f  (goal at most 1.5)\n", ratio);
  // Each round's window search against the terminal's search right after
  // it, so a busy moment of the machine weighs on both.
  std::sort(ratios.ms.begin(), ratios.ms.end());
  std::printf("window / terminal per round          min %.2f  median %.2f  max %.2f\n",
              ratios.ms.front(), ratios.ms[ratios.ms.size() / 2], ratios.ms.back());
  if (!stop.ms.empty()) {
    stop.Print("Stop: click to end of search");
    std::printf("Stop goal: within 100 ms (median %.1f ms)\n", stop.Median());
  }
  window.State().projectModified = false;
  return 0;
}

#else
int main() {
  return 0;
}
#endif
