// The history of searches: every search that ended (also a stopped one) is
// kept in an SQLite database in the user's data folder, with its query and
// options, when it ran, how each engine it asked ended, and every hit with
// the engines that found it, their positions and the order it arrived in.
// A full-text index (FTS5) over the hits' titles, descriptions and addresses
// is kept in step with the hits by triggers, so a hit is found by its words
// as soon as its search is stored and forgotten as soon as it is deleted.
//
// The store never stands in a search's way: it is opened when it is first
// needed (the first search that ends, a look at the history), a search is
// written in one transaction after it ended, and a database that cannot be
// opened or written answers kFailed with the reason (problem(), Problem-
// Text()); the front end tells the user once and the searches go on.
//
// All SQL is fixed text with bound parameters: nothing a user typed or an
// engine sent becomes part of a statement. Full-text words are handed to
// FTS5's MATCH as a parameter too; a syntax error in them is a
// kRefused answer with FTS5's own words in problemText().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/status.h"
#include "core/result_list.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvine {

// The file's name in the data folder (base/program_files.h).
inline constexpr const char kHistoryFileName[] = "history.sqlite";
// The layout this program writes. Version 1: searches, their engines, hits
// and the hits' engines; version 2 adds the full-text index of the hits;
// version 3 indexes a stored hit afterwards (IndexPending) instead of in
// the transaction that stores it.
inline constexpr int kHistorySchemaVersion = 3;

// DataFilePath(kHistoryFileName): ~/.local/share/orvine/history.sqlite, or
// in ORVINE_HOME, or beside the executable of a build tree.
std::string HistoryPath();

// How one engine of a stored search ended.
struct HistoryEngine {
  std::string name;
  std::string ending;  // the words the front ends show ("done", "timed out", ...)
  int pages = 0;
  int hits = 0;

  friend bool operator==(const HistoryEngine&, const HistoryEngine&) = default;
};

// One engine that found a hit, with the hit's place among its hits.
struct HistoryHitEngine {
  std::string engine;
  int position = 0;  // 0-based, as ResultEntry::position; -1 when not known

  friend bool operator==(const HistoryHitEngine&, const HistoryHitEngine&) = default;
};

struct HistoryHit {
  std::int64_t id = 0;  // given by the store
  int arrival = 0;      // 0-based: the order in which the search accepted it
  std::string title;
  std::string url;
  std::string description;
  FoundDate found;
  std::vector<HistoryHitEngine> engines;  // at least one for a hit of a search
};

struct HistorySearch {
  std::int64_t id = 0;  // given by the store when it is added
  std::string query;
  int queryMode = 0;
  int duplicateMode = kRemoveDuplicateTitleOrUrl;
  int filterMode = kFilterNone;
  int merge = 0;
  std::string includeWords;
  std::string excludeWords;
  std::int64_t startedAt = 0;  // seconds since 1970 (UTC)
  std::int64_t endedAt = 0;
  bool stopped = false;                // Stop ended it
  std::vector<HistoryEngine> engines;  // in the order they were asked
  std::vector<HistoryHit> hits;        // in arrival order
};

// A line of the history's list.
struct HistorySummary {
  std::int64_t id = 0;
  std::string query;
  int queryMode = 0;
  std::int64_t startedAt = 0;
  bool stopped = false;
  int hitCount = 0;
  std::vector<std::string> engines;  // asked, in order
};

// A hit found by its words, with the search it belongs to.
struct HistoryFound {
  std::int64_t searchId = 0;
  std::string query;
  std::int64_t startedAt = 0;
  double rank = 0;  // FTS5's bm25: smaller is better
  HistoryHit hit;
};

enum class HistoryProblem : int {
  kNone = 0,
  kCannotOpen,   // the file or its folder cannot be made or opened
  kDamaged,      // not a database, or a damaged one
  kLocked,       // another program holds it
  kReadOnly,     // it cannot be written
  kDiskFull,     // no room left
  kNewer,        // written by a newer version of the program
  kNoFullText,   // the SQLite library lacks FTS5
  kQuerySyntax,  // the full-text words are not FTS5 syntax (the database is fine)
  kOther,
};

// "the history file is damaged", "the disk is full", ... : why, in a few
// words, for the front ends' "history is not being kept" message.
std::string_view HistoryProblemWords(HistoryProblem problem);

class HistoryStore {
 public:
  explicit HistoryStore(std::string path);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  const std::string& path() const { return path_; }

  // Opens the database, making its folder and the file when they are
  // missing, in write-ahead-log mode, and brings an older layout up to
  // kHistorySchemaVersion. Answers kDone at once when it is open already;
  // kFailed with problem() set (and the database closed) when it cannot.
  // Every operation below opens it first.
  [[nodiscard]] Status Open();
  bool IsOpen() const { return db_ != nullptr; }
  void Close();

  // Why the last operation failed; kNone after one that succeeded.
  HistoryProblem problem() const { return problem_; }
  // HistoryProblemWords with SQLite's own message behind it.
  const std::string& problemText() const { return problemText_; }

  // The whole search in one transaction; search.id and each hit's id are
  // set. A failure leaves the database as it was. Its hits join the
  // full-text index later, in IndexPending: indexing the words of 16000
  // hits takes several times as long as storing them, and the end of a
  // search should not wait for it.
  [[nodiscard]] Status AddSearch(HistorySearch& search);

  // Adds at most maxHits of the stored hits not yet in the full-text index
  // to it, oldest first, in one transaction; left (when given) is how many
  // still wait. A write cut off here leaves them waiting, nothing lost.
  // FindHits indexes whatever waits before it looks.
  [[nodiscard]] Status IndexPending(int maxHits, int* left = nullptr);
  // How many stored hits wait for the index (0 when the history cannot be
  // read).
  int PendingCount();

  // Newest first; with queryContains, only the searches whose query holds
  // that text (letter case of a to z ignored).
  [[nodiscard]] Status ListSearches(std::string_view queryContains,
                                    std::vector<HistorySummary>& out);
  // kRefused when there is no search of that id.
  [[nodiscard]] Status ReadSearch(std::int64_t id, HistorySearch& out);
  // Hits whose title, description or address match words (FTS5 query
  // syntax), best first, at most limit of them. kRefused with problem()
  // kQuerySyntax when words are not valid FTS5 syntax.
  [[nodiscard]] Status FindHits(std::string_view words, int limit, std::vector<HistoryFound>& out);

  // The search that came last before beforeId (0: before every search)
  // with the same query and query mode: kDone with its id, kRefused when
  // there is none.
  [[nodiscard]] Status PreviousSearch(std::string_view query, int queryMode, std::int64_t beforeId,
                                      std::int64_t& id);
  // The addresses of a search's hits.
  [[nodiscard]] Status SearchUrls(std::int64_t id, std::unordered_set<std::string>& out);

  // A search with its engines and hits; kRefused when there is none.
  [[nodiscard]] Status DeleteSearch(std::int64_t id);
  // Every search; removed (when given) counts them.
  [[nodiscard]] Status ClearAll(int* removed = nullptr);
  // The searches that started more than days days before now.
  [[nodiscard]] Status ClearOlderThan(int days, std::int64_t now, int* removed = nullptr);

  // Called inside AddSearch's transaction after each hit is written, with
  // the count written so far (tests interrupt a write there).
  std::function<void(int written)> onHitWritten;

 private:
  Status Fail(HistoryProblem problem, const char* what);
  Status FailFromDatabase(const char* what);
  Status Succeed();
  Status Migrate();
  Status Execute(const char* sql);
  Status RemoveWhere(const char* selectIds, std::int64_t parameter, int* removed);

  std::string path_;
  sqlite3* db_ = nullptr;
  HistoryProblem problem_ = HistoryProblem::kNone;
  std::string problemText_;
};

// What changed between two searches, per engine, hits known by address.
struct HistoryMove {
  std::string url;
  std::string title;
  int oldPosition = 0;  // 0-based
  int newPosition = 0;
};
struct HistoryPlacedHit {
  std::string url;
  std::string title;
  int position = 0;  // 0-based, in the search it is in
};
struct HistoryEngineChanges {
  std::string engine;
  std::vector<HistoryPlacedHit> came;  // in the newer search only, by new position
  std::vector<HistoryPlacedHit> went;  // in the older search only, by old position
  std::vector<HistoryMove> moved;      // in both at other positions, by new position
};
// A hit in both searches whose engines are not the same.
struct HistoryEnginesChanged {
  std::string url;
  std::string title;
  std::vector<std::string> oldEngines;
  std::vector<std::string> newEngines;
};
struct HistoryDiff {
  // Every engine of either search that found a hit in one of them: the
  // newer search's engines in their order, then the older one's others.
  std::vector<HistoryEngineChanges> engines;
  std::vector<HistoryEnginesChanged> enginesChanged;  // in the newer search's order
};

HistoryDiff DiffSearches(const HistorySearch& older, const HistorySearch& newer);
// Whether the search heard the engine: it received a result page or a hit
// names it. One that failed, rested or was stopped before its first page,
// or whose page Stop or a time-out cut off before its first hit, says
// nothing about its hits (DiffSearches leaves it out).
[[nodiscard]] bool EngineAnswered(const HistorySearch& search, std::string_view engine);
// Whether the diff holds any change at all.
[[nodiscard]] bool HasChanges(const HistoryDiff& diff);

}  // namespace orvine
