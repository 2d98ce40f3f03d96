// Pieces of the search and editing tests of the main window: engines that
// point at loopback servers, result pages in their pattern, and a result
// list filled without a search.
#pragma once

#include <QtTest/QtTest>

#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/result_list.h"
#include "store/catalogue.h"
#include "ui/main_window.h"
#include "ui_fixture.h"

namespace orvine::test {

// The hit pattern of every test engine.
inline constexpr const char kTestHitFormat[] =
    "<li><a href=\"__URL__\">__TITLE__</a>__PREVIEW__</li>";

struct TestEngine {
  std::string name;
  std::string home;    // the engine's own address
  std::string action;  // request template with __QUERY__
  std::string file;    // stem of stored pages
};

inline void WriteEngines(const ProgramHome& home, const std::vector<TestEngine>& specs) {
  EngineList engines = CreateEngineList();
  for (const TestEngine& s : specs) {
    auto e = CreateEngine();
    e->name = s.name;
    e->url = s.home;
    e->action = s.action;
    e->file = s.file;
    e->format = kTestHitFormat;
    engines.Append(std::move(e));
  }
  QVERIFY(WriteCatalogue(engines, home.CataloguePath(), 1) == kDone);
}

struct TestHit {
  std::string url;
  std::string title;
  std::string description;
};

// A result page that the test pattern reads these hits from, in order.
inline std::string ResultPage(const std::vector<TestHit>& hits) {
  std::string page = "<html><body><ul>\n";
  for (const TestHit& h : hits)
    page += "<li><a href=\"" + h.url + "\">" + h.title + "</a>" + h.description + "</li>\n";
  page += "</ul></body></html>\n";
  return page;
}

struct TestEntry {
  std::string title;
  std::string url;
  std::string engine;
  int position = 0;
  std::string description;
};

// Replaces the window's results with these entries and refills the view, as
// a project load does.
inline void FillResults(TFMain& window, const std::vector<TestEntry>& entries) {
  ResultList& results = window.State().currentProject->results;
  results.Clear();
  for (const TestEntry& t : entries) {
    auto e = std::make_unique<ResultEntry>(CreateResultEntry());
    e->SetTitle(t.title);
    e->SetUrl(t.url);
    e->SetEngine(t.engine);
    e->position = static_cast<std::int16_t>(t.position);
    e->SetDescription(t.description);
    results.Append(std::move(e));
  }
  window.FillResultView();
  window.EnableResultCommands();
}

// Titles of the results, and the captions of the list view's items.
inline std::vector<std::string> ResultTitles(TFMain& window) {
  std::vector<std::string> titles;
  for (const auto& e : window.State().currentProject->results) titles.emplace_back(e->title());
  return titles;
}
inline std::vector<std::string> ItemCaptions(TFMain& window) {
  std::vector<std::string> captions;
  for (int i = 0; i < Child<ResultListView>(window, "LVResult")->Count(); ++i)
    captions.push_back(Child<ResultListView>(window, "LVResult")->Text(i, 0).toStdString());
  return captions;
}

}  // namespace orvine::test
