#include "core/result_list.h"

#include <ctime>

#include "base/text.h"
#include "core/query.h"
#include "net/url.h"

namespace orvine {

FoundDate CurrentFoundDate() {
  // Every extracted hit asks for the time; the broken-down local time only
  // changes once a second, so it is worked out again only then.
  thread_local std::time_t cachedAt = -1;
  thread_local FoundDate cached;
  std::time_t now = std::time(nullptr);
  if (now == cachedAt) return cached;
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return FoundDate{};
  cached.day = static_cast<std::uint8_t>(local.tm_mday);
  cached.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  cached.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  cached.hour = static_cast<std::uint8_t>(local.tm_hour);
  cached.minute = static_cast<std::uint8_t>(local.tm_min);
  cached.second = static_cast<std::uint8_t>(local.tm_sec);
  cachedAt = now;
  return cached;
}

ResultEntry CreateResultEntry() {
  ResultEntry entry;
  entry.found = CurrentFoundDate();
  return entry;
}

std::unique_ptr<ResultEntry> CopyResultEntry(const ResultEntry& entry) {
  return std::make_unique<ResultEntry>(entry);
}

std::unique_ptr<SearchProject> CreateProject() {
  return std::make_unique<SearchProject>();
}

// --- duplicate detection ---------------------------------------------------

// The server key is the index's own string, so there is no fixed field a
// long host could run over. A host longer than kServerKeyCapacity is kept
// whole rather than cut: cutting would make two different servers that share
// their first 95 characters look like one and drop hits of the second. The
// URL model already bounds the host piece (UrlParts::kHostCapacity).
std::string ServerKey(std::string_view url) {
  std::string host;
  IsHttpUrl(url, &host);
  return host;
}

void BeginDuplicateDetection(SearchProject& project) {
  project.byUrl =
      std::make_unique<EntryTextIndex>(kDuplicateIndexInitialCapacity, kDuplicateIndexGrowBy);
  project.byTitle =
      std::make_unique<EntryTextIndex>(kDuplicateIndexInitialCapacity, kDuplicateIndexGrowBy);
  project.byServer =
      std::make_unique<ServerKeyIndex>(kDuplicateIndexInitialCapacity, kDuplicateIndexGrowBy);
}

void IndexAllResults(SearchProject& project) {
  for (const auto& entry : project.results) IndexResult(project, *entry);
}

void IndexResult(SearchProject& project, const ResultEntry& entry) {
  // A refused key (already present, or a full index) stays with us and is
  // simply dropped.
  if (project.byUrl) project.byUrl->Add(std::string_view(entry.url));
  if (project.byTitle) project.byTitle->Add(std::string_view(entry.title));
  if (project.byServer) {
    // The copy is made only for a key the index does not hold yet.
    std::string key = ServerKey(entry.url);
    if (!project.byServer->Contains(key))
      project.byServer->Add(std::make_unique<std::string>(std::move(key)));
  }
}

namespace {
bool Holds(const std::unique_ptr<EntryTextIndex>& index, std::string_view key) {
  return index && index->Contains(key);
}
}  // namespace

bool IsDuplicate(const SearchProject& project, const ResultEntry& entry, int duplicateMode) {
  switch (duplicateMode) {
    case kRemoveDuplicateUrl:
      return Holds(project.byUrl, entry.url) ? 1 : 0;
    case kRemoveDuplicateTitle:
      return Holds(project.byTitle, entry.title) ? 1 : 0;
    case kRemoveDuplicateTitleOrUrl:
      return Holds(project.byTitle, entry.title) || Holds(project.byUrl, entry.url) ? 1 : 0;
    case kRemoveDuplicateServer:
      return project.byServer && project.byServer->Contains(ServerKey(entry.url)) ? 1 : 0;
    default:
      return 0;
  }
}

void EndDuplicateDetection(SearchProject& project) {
  project.byUrl.reset();
  project.byTitle.reset();
  project.byServer.reset();
}

// --- filters and word lists ------------------------------------------------

bool PassesFilter(const ResultEntry& entry, std::string& query, int filterMode, int queryMode) {
  // Each match keeps the project's query trimmed in the word modes, so the
  // project is saved with the form the search matched against.
  auto matches = [&](std::string_view text) {
    if (queryMode != kQueryBoolean) Trim(query);
    return MatchQuery(text, query, queryMode);
  };
  switch (filterMode) {
    case kFilterNone:
      return 1;
    case kFilterTitleOrDescription:
      return matches(entry.title) || matches(entry.description) ? 1 : 0;
    case kFilterTitle:
      return matches(entry.title) ? 1 : 0;
    case kFilterUrl:
      return matches(entry.url) ? 1 : 0;
    default:
      return 0;
  }
}

bool MatchesWordList(const ResultEntry& entry, std::string_view patterns) {
  if (patterns.empty()) return 0;
  // Every word of the whole field takes part: read with the common 255-character
  // limit, a long list lost its later words, and a pattern cut at that limit
  // could become "*", which matches every hit.
  constexpr std::size_t kList = SearchProject::kWordListCapacity;
  return MatchesAnyPattern(entry.title, patterns, kList) ||
                 MatchesAnyPattern(entry.description, patterns, kList)
             ? 1
             : 0;
}

bool AcceptHit(SearchProject& project, const ResultEntry& entry) {
  if (!PassesFilter(entry, project.query, project.filterMode, project.queryMode)) return 0;
  if (IsDuplicate(project, entry, project.duplicateMode)) return 0;
  if (!project.includeWords.empty() && !MatchesWordList(entry, project.includeWords)) return 0;
  if (!project.excludeWords.empty() && MatchesWordList(entry, project.excludeWords)) return 0;
  return 1;
}

// --- sorting and finding -----------------------------------------------------

namespace {
int ComparePositions(const ResultEntry& a, const ResultEntry& b) {
  return a.position < b.position ? -1 : (a.position > b.position ? 1 : 0);
}
}  // namespace

Status SortResults(SearchProject& project, int order) {
  switch (order) {
    case kSortByTitle:
      project.results.Sort([](const ResultEntry& a, const ResultEntry& b) {
        return CompareUnsigned(a.title, b.title);
      });
      return kDone;
    case kSortByUrl:
      project.results.Sort(
          [](const ResultEntry& a, const ResultEntry& b) { return CompareUnsigned(a.url, b.url); });
      return kDone;
    case kSortByEngine:
      project.results.Sort([](const ResultEntry& a, const ResultEntry& b) {
        int r = CompareUnsigned(a.engine, b.engine);
        return r != 0 ? r : ComparePositions(a, b);
      });
      return kDone;
    case kSortByPosition:
      project.results.Sort([](const ResultEntry& a, const ResultEntry& b) {
        int r = ComparePositions(a, b);
        return r != 0 ? r : CompareUnsigned(a.engine, b.engine);
      });
      return kDone;
    default:
      return kFailed;
  }
}

int FindNextMatch(const SearchProject& project, int start, std::string_view expression) {
  for (int i = start < 0 ? 0 : start; i < project.results.Count(); ++i) {
    if (EntryMatchesExpression(*project.results.At(i), expression)) return i;
  }
  return -1;
}

bool EntryMatchesExpression(const ResultEntry& entry, std::string_view expression) {
  return MatchBoolean(entry.title, expression) || MatchBoolean(entry.description, expression) ||
                 MatchBoolean(entry.url, expression)
             ? 1
             : 0;
}

}  // namespace orvine
