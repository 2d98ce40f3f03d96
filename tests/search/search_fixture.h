// Shared by the search tests: the network started around each test, a
// project, engines and preferences to search with, and result pages in the
// form the test engines' patterns read.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "core/result_list.h"
#include "net/name_lookup.h"
#include "net/net_session.h"
#include "net/net_wait.h"
#include "net/socket_layer.h"
#include "search/search.h"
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
  void TearDown() override {
    search_.reset();
    NetShutdown();
  }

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

  // Calls each() once before every step of the search, as a front end's
  // loop runs between two steps.
  void SetPump(std::function<void()> each) { pump_ = std::move(each); }

  // Prepares the project and steps a search to its end as a front end
  // does, but never waits more than a few milliseconds at a time: a test
  // that moves the tick clock from its pump is not held up by the real
  // time the search would wait. The search stays until the next one, so
  // Run() shows what it did.
  // begun, when given, sees the run before the first step.
  Status Search(SearchMode mode = SearchMode::kNormal,
                const std::function<void(SearchRun&)>& begun = {}) {
    search_.reset();
    const Status r = PrepareSearch(*project, preferences, &modified);
    if (r != kDone) return r;
    search_ = std::make_unique<orvine::Search>(*project, engines, preferences, mode);
    search_->SetObserver(&recorder_);
    search_->SetModifiedMark(&modified);
    search_->SetProgressCallback(onProgress);
    search_->run().onHit = onHit;
    search_->run().onCredit = onCredit;
    search_->run().rests = rests;
    search_->run().record = engineRecord;
    search_->run().askAnyway = askAnyway;
    if (begun) begun(search_->run());
    for (;;) {
      if (pump_) pump_();
      if (search_->Step()) break;
      SearchWait wait = search_->Wait();
      if (wait.timeoutMs > 0)
        ::poll(wait.fds.data(), wait.fds.size(), std::min(wait.timeoutMs, kNetIdleWaitMs));
    }
    return r;
  }

  // The run of the last search (an empty one before any).
  SearchRun& Run() { return search_ ? search_->run() : noRun_; }

  const EngineAccount* Account(std::string_view name) {
    for (const EngineAccount& account : Run().accounts)
      if (account.name == name) return &account;
    return nullptr;
  }
  std::string Ending(std::string_view name) {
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
  // Network status reports of the next search's transfers.
  std::function<void(NetProgress& progress)> onProgress;
  // The engines' rests the next search reads and marks, and the resting
  // engines it asks anyway.
  RestBook* rests = nullptr;
  // The engines' record the next search adds itself to.
  EngineRecordBook* engineRecord = nullptr;
  std::vector<std::string> askAnyway;
  // Every hit the next search accepts, after the test's own record of it.
  std::function<void(const ResultEntry& entry, int index)> onHit;
  // Stored entries the next search credits with another engine.
  std::function<void(const ResultEntry& entry, int index)> onCredit;
  bool modified = false;
  std::vector<SeenHit> hits;

 private:
  struct Recorder : SearchObserver {
    explicit Recorder(std::vector<SeenHit>& seen) : hits(seen) {}
    void HitAccepted(const ResultEntry& entry, int index) override {
      hits.push_back({std::string(entry.title()), std::string(entry.url()),
                      std::string(entry.engine()), entry.position, std::string(entry.description()),
                      index});
    }
    std::vector<SeenHit>& hits;
  };
  Recorder recorder_{hits};
  std::function<void()> pump_;
  std::unique_ptr<orvine::Search> search_;
  SearchRun noRun_;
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
