// The result list view with 16000 results (the most a search keeps): a
// refill (FillResultView, as after a load or a sort), a sort by each order
// followed by the refill, and the same number of hits added one by one as a
// search adds them. Timed driver on the offscreen platform; every figure
// includes the repaint that follows (the events are processed before the
// clock stops).
//
//   result_view_bench [rounds]
#if __has_include(<QApplication>)

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/program_files.h"
#include "bench_window_home.h"
#include "core/engine.h"
#include "core/result_list.h"
#include "store/builtin_texts.h"
#include "store/catalogue.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

using namespace orvine;

namespace {

constexpr int kResults = 16000;

std::vector<std::unique_ptr<ResultEntry>> MakeEntries(std::mt19937& random) {
  static const char* const kEngines[] = {"AltaVista", "Excite",     "HotBot", "Infoseek",
                                         "Lycos",     "WebCrawler", "Yahoo"};
  std::uniform_int_distribution<int> word(0, 25);
  std::vector<std::unique_ptr<ResultEntry>> entries;
  for (int i = 0; i < kResults; ++i) {
    auto e = std::make_unique<ResultEntry>(CreateResultEntry());
    std::string w;
    for (int k = 0; k < 12; ++k) w += static_cast<char>('a' + word(random));
    e->SetTitle("Result " + w + " about something");
    e->SetUrl("http://www." + w.substr(0, 8) + ".example/path/" + w + ".html");
    e->SetEngine(kEngines[i % 7]);
    e->position = static_cast<std::int16_t>(i / 7);
    e->SetDescription("A description of " + w + " with a few more words in it.");
    entries.push_back(std::move(e));
  }
  return entries;
}

void Shuffle(ResultList& results, std::mt19937& random) {
  std::vector<std::unique_ptr<ResultEntry>> all;
  while (results.Count() > 0) all.push_back(results.TakeAt(results.Count() - 1));
  std::shuffle(all.begin(), all.end(), random);
  for (auto& e : all) results.Append(std::move(e));
}

double Settle(QElapsedTimer& clock) {
  QCoreApplication::processEvents();
  return clock.nsecsElapsed() / 1e9;
}

struct Figures {
  std::vector<double> seconds;
  void Add(double s) { seconds.push_back(s); }
  void Print(const char* what) {
    std::sort(seconds.begin(), seconds.end());
    std::printf("%-34s min %7.3f s  median %7.3f s  max %7.3f s\n", what, seconds.front(),
                seconds[seconds.size() / 2], seconds.back());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  test::TempDir home;
  bench::UseWindowHome(home);
  {
    EngineList engines = CreateEngineList();
    auto e = CreateEngine();
    e->name = "Bench";
    engines.Append(std::move(e));
    if (WriteCatalogue(engines, ModuleFilePath(BuiltInText(TextId::kCatalogueFileName)), 1) !=
        kDone) {
      std::fprintf(stderr, "cannot write the engine catalogue\n");
      return 1;
    }
  }

  // A message box would wait for a person: report it and go on.
  SetMessageBoxResponder([](int, const std::string&, const std::string& text) {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return int(kIdOk);
  });
  TFMain window({});
  window.resize(1000, 700);
  window.show();
  QCoreApplication::processEvents();

  std::mt19937 random(1234);
  ResultList& results = window.State().currentProject->results;
  for (auto& e : MakeEntries(random)) results.Append(std::move(e));
  std::printf("%d results, %d rounds\n", results.Count(), rounds);
  std::fflush(stdout);

  Figures refill;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer clock;
    clock.start();
    window.FillResultView();
    refill.Add(Settle(clock));
  }
  refill.Print("FillResultView");

  const char* const kOrderNames[] = {"sort by title + refill", "sort by url + refill",
                                     "sort by engine + refill", "sort by position + refill"};
  for (int order = 0; order < 4; ++order) {
    Figures sort;
    for (int r = 0; r < rounds; ++r) {
      Shuffle(results, random);
      QElapsedTimer clock;
      clock.start();
      window.SortBy(order);
      sort.Add(Settle(clock));
    }
    sort.Print(kOrderNames[order]);
  }

  // As a search adds them: one item and one count update per hit.
  Figures add;
  for (int r = 0; r < std::min(rounds, 3); ++r) {
    window.findChild<ResultListView*>("LVResult")->Clear();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < results.Count(); ++i) {
      window.AddHitToView(*results[i], i);
      if (i % 64 == 0) QCoreApplication::processEvents();
    }
    add.Add(Settle(clock));
  }
  add.Print("AddHitToView x 16000");

  window.State().projectModified = false;
  return 0;
}

#else

#include <cstdio>

int main() {
  std::puts("result_view_bench needs the desktop build (ORVINE_GUI=ON)");
  return 0;
}

#endif
