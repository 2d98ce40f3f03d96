// Shared by the search tests: the network started around each test, a
// project, engines and preferences to search with, and result pages in the
// form the test engines' patterns read.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/result_list.h"
#include "net/name_lookup.h"
#include "net/net_session.h"
#include "net/pump.h"
#include "net/socket_layer.h"
#include "search/search_run.h"
#include "search/search_session.h"
#include "store/preferences.h"

namespace orvine::test {

// Every test engine reads hits of this form.
inline constexpr std::string_view kHitFormat =
    "<li><a href=\"__URL__\">__TITLE__</a><p>__PREVIEW__</p></li>";

// count hits "<tag> <i>" linking to /hit/<tag>/<i>, i from `from`, one per
// line, then `tail` (a next-page marker, say).
inline std::string HitsPage(std::string_view tag, int from, int count, std::string_view tail = "") {
  std::string page = "<html><body>\n<ul>\n";
  for (int i = from; i < from + count; ++i) {
    std::string n = std::to_string(i);
    page += "<li><a href=\"/hit/" + std::string(tag) + "/" + n + "\">" + std::string(tag) + " " +
            n + "</a><p>about " + std::string(tag) + " " + n + "</p></li>\n";
  }
  page += "</ul>\n";
  page += tail;
  page += "\n</body></html>\n";
  return page;
}

struct SeenHit {
  std::string title;
  std::string url;
  std::string engine;
  int position = 0;
  std::string description;
  int index = 0;
};

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetStartup();
    project = CreateProject();
    project->query = "cats";
    project->duplicateMode = kKeepDuplicates;
  }
  void TearDown() override { NetShutdown(); }

  // A network session of its own: nothing of the test before carries over.
  NetSession session_;
  NetSessionScope scope_{session_};

  // An enabled engine reading kHitFormat.
  SearchEngine& AddEngine(const std::string& name, const std::string& action,
                          const std::string& more = "",
                          const std::vector<std::string>& variables = {}, int escapeVariables = 0,
                          const std::string& file = "") {
    auto engine = CreateEngine();
    engine->name = name;
    engine->url = "http://127.0.0.1/";
    engine->file = file;
    engine->action = action;
    engine->more = more;
    engine->format = std::string(kHitFormat);
    engine->escapeVariables = static_cast<std::uint8_t>(escapeVariables);
    for (const std::string& pattern : variables) {
      auto variable = std::make_unique<PageVariable>();
      variable->pattern = pattern;
      engine->variables.Append(std::move(variable));
    }
    engine->enabled = 1;
    SearchEngine& stored = *engine;
    engines.Append(std::move(engine));
    return stored;
  }

  // Calls each() once per pass of the run's loops (and per hit), keeping the
  // lookup completions flowing as the terminal front end's pump does.
  void SetPump(std::function<void()> each) {
    SetPumpCallback([each = std::move(each)] {
      each();
      return LookupWindowProc() > 0;
    });
  }

  Status Search(SearchMode mode = SearchMode::kNormal) {
    run.onHit = [this](const ResultEntry& entry, int index) {
      hits.push_back(
          {entry.title, entry.url, entry.engine, entry.position, entry.description, index});
    };
    const Status r = PrepareSearch(run, *project, engines, preferences, &modified);
    if (r != kDone) return r;
    RunPreparedSearch(run, mode);
    FinishSearch(run);
    return r;
  }

  const EngineAccount* Account(std::string_view name) const {
    for (const EngineAccount& account : run.accounts)
      if (account.name == name) return &account;
    return nullptr;
  }
  std::string Ending(std::string_view name) const {
    const EngineAccount* account = Account(name);
    return account != nullptr ? EngineEndingText(*account) : "(no account)";
  }
  std::vector<SeenHit> HitsOf(std::string_view engine) const {
    std::vector<SeenHit> out;
    for (const SeenHit& hit : hits)
      if (hit.engine == engine) out.push_back(hit);
    return out;
  }

  std::unique_ptr<SearchProject> project;
  EngineList engines{kEngineListCapacity, kEngineListGrowth};
  Preferences preferences;
  SearchRun run;
  bool modified = false;
  std::vector<SeenHit> hits;
};

// ORVINE_HOME pointing at a directory for the life of the object.
class ProgramHome {
 public:
  explicit ProgramHome(const std::string& path) { ::setenv("ORVINE_HOME", path.c_str(), 1); }
  ~ProgramHome() { ::unsetenv("ORVINE_HOME"); }
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;
};

}  // namespace orvine::test
