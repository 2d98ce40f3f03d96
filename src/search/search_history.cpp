#include "search/search_history.h"

#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace orvine {

namespace {

// How many searches of a query before the last one are read to find one
// that heard an engine the last did not.
constexpr int kSearchesLookedBack = 20;

std::int64_t Now() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// "Bing, Brave" -> the names; a name that holds no ", " stays whole.
std::vector<std::string> EngineNamesOf(std::string_view field) {
  std::vector<std::string> names;
  while (!field.empty()) {
    const std::size_t comma = field.find(", ");
    names.emplace_back(field.substr(0, comma));
    if (comma == std::string_view::npos) break;
    field.remove_prefix(comma + 2);
  }
  if (names.empty()) names.emplace_back();
  return names;
}

}  // namespace

HistorySearch HistoryOfSearch(const SearchRun& run, int firstHit, std::int64_t startedAt,
                              std::int64_t endedAt) {
  HistorySearch search;
  search.startedAt = startedAt;
  search.endedAt = endedAt;
  // Stop is the only thing that takes running back to 0.
  search.stopped = !run.running;
  for (const EngineAccount& account : run.accounts)
    search.engines.push_back(
        {account.name, EngineEndingText(account), account.pages, account.hits});
  const SearchProject* project = run.project;
  if (project == nullptr) return search;
  search.query = project->query;
  search.queryMode = project->queryMode;
  search.duplicateMode = project->duplicateMode;
  search.filterMode = project->filterMode;
  search.merge = project->merge;
  search.includeWords = project->includeWords;
  search.excludeWords = project->excludeWords;
  const ResultList& results = project->results;
  if (firstHit < 0) firstHit = 0;
  // Where each engine that found a hit after another delivered it ranked it
  // (its first such place), so a comparison of searches sees those places too.
  std::map<std::pair<std::string_view, std::string_view>, int> creditedRank;
  for (const SearchRun::Refound& r : run.refound)
    creditedRank.try_emplace({r.key, r.engine}, r.rank);
  for (int i = firstHit; i < results.Count(); ++i) {
    const ResultEntry& entry = *results[i];
    HistoryHit hit;
    hit.arrival = i - firstHit;
    hit.title = entry.title();
    hit.url = entry.url();
    hit.description = entry.description();
    hit.found = entry.found;
    // The engine that delivered the hit knows its place; the others that
    // found it too ranked it where their duplicate was seen (-1 when that
    // is not known, e.g. an entry credited before a merge).
    std::vector<std::string> names =
        entry.FoundByCount() == 0 ? EngineNamesOf(entry.engine()) : entry.foundBy();
    std::string key;
    if (names.size() > 1 && !creditedRank.empty()) key = DuplicateUrlKey(entry.url());
    for (std::size_t n = 0; n < names.size(); ++n) {
      int position = n == 0 ? int{entry.position} : -1;
      if (n > 0 && !key.empty()) {
        const auto found = creditedRank.find({key, names[n]});
        if (found != creditedRank.end()) position = found->second - 1;
      }
      hit.engines.push_back({std::move(names[n]), position});
    }
    search.hits.push_back(std::move(hit));
  }
  // Entries kept from before a merge that this search's engines found
  // again are its hits too, else the history says they all went.
  std::map<std::string, std::vector<HistoryHitEngine>> again;
  for (const SearchRun::Refound& r : run.refound) {
    std::vector<HistoryHitEngine>& engines = again[r.key];
    bool known = false;
    for (const HistoryHitEngine& e : engines) known = known || e.engine == r.engine;
    if (!known) engines.push_back({r.engine, r.rank - 1});
  }
  for (int i = 0; i < firstHit && i < results.Count() && !again.empty(); ++i) {
    const ResultEntry& entry = *results[i];
    const auto found = again.find(DuplicateUrlKey(entry.url()));
    if (found == again.end()) continue;
    HistoryHit hit;
    hit.arrival = static_cast<int>(search.hits.size());
    hit.title = entry.title();
    hit.url = entry.url();
    hit.description = entry.description();
    hit.found = entry.found;
    hit.engines = std::move(found->second);
    again.erase(found);
    search.hits.push_back(std::move(hit));
  }
  return search;
}

SearchHistory::SearchHistory(std::string path) : store_(std::move(path)) {}

void SearchHistory::Begin(const SearchRun& run) {
  begun_ = true;
  firstHit_ = run.project != nullptr ? run.project->results.Count() : 0;
  startedAt_ = Now();
}

Status SearchHistory::End(const SearchRun& run, bool keep) {
  if (!begun_) return kRefused;
  begun_ = false;
  if (!keep) return kRefused;
  HistorySearch search = HistoryOfSearch(run, firstHit_, startedAt_, Now());
  if (store_.AddSearch(search) != kDone) {
    if (!told_) {
      told_ = true;
      warning_ = "History is not being kept: " + store_.problemText() + ".";
    }
    return kFailed;
  }
  lastId_ = search.id;
  lastQuery_ = search.query;
  lastMode_ = search.queryMode;
  return kDone;
}

Status SearchHistory::PreviousUrls(std::unordered_set<std::string>& urls,
                                   std::int64_t& previousId) {
  urls.clear();
  previousId = 0;
  if (lastId_ == 0) return kRefused;
  const Status found = store_.PreviousSearch(lastQuery_, lastMode_, lastId_, previousId);
  if (found != kDone) return found;
  std::unordered_set<std::string> addresses;
  if (const Status read = store_.SearchUrls(previousId, addresses); read != kDone) return read;
  for (const std::string& address : addresses) urls.insert(DuplicateUrlKey(address));
  // An engine the search before did not hear (a 429, a rest, a failure)
  // would bring back all it ever found as new: its hits are compared with
  // the last earlier search that heard it.
  HistorySearch current, before;
  if (store_.ReadSearch(lastId_, current) != kDone ||
      store_.ReadSearch(previousId, before) != kDone)
    return kDone;
  std::set<std::string> unheard;
  for (const HistoryEngine& e : current.engines)
    if (EngineAnswered(current, e.name) && !EngineAnswered(before, e.name)) unheard.insert(e.name);
  std::int64_t from = previousId;
  for (int step = 0; !unheard.empty() && step < kSearchesLookedBack; ++step) {
    std::int64_t earlierId = 0;
    HistorySearch earlier;
    if (store_.PreviousSearch(lastQuery_, lastMode_, from, earlierId) != kDone ||
        store_.ReadSearch(earlierId, earlier) != kDone)
      break;
    for (auto engine = unheard.begin(); engine != unheard.end();) {
      if (!EngineAnswered(earlier, *engine)) {
        ++engine;
        continue;
      }
      for (const HistoryHit& hit : earlier.hits)
        for (const HistoryHitEngine& e : hit.engines)
          if (e.engine == *engine) urls.insert(DuplicateUrlKey(hit.url));
      engine = unheard.erase(engine);
    }
    from = earlierId;
  }
  return kDone;
}

std::string SearchHistory::TakeWarning() {
  return std::exchange(warning_, std::string());
}

}  // namespace orvine
