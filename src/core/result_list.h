// The result list: one ResultEntry per hit, held by the current
// SearchProject together with the options of its search, and the tests a
// hit must pass before it enters the list (filter, duplicates, include and
// exclude words).
//
// Duplicate detection belongs to a search: the search owns a
// DuplicateIndexes (three hash indexes: by url, by title, by server, with
// the owners of the keys) that hold the texts their keys were read from (an
// entry's texts block, which never changes), so the entries of the list may
// be cut, deleted or sorted while the search runs; what was seen stays seen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/containers.h"
#include "base/status.h"

namespace orvine {

// The local date and time at which a hit was extracted; stored in project
// files as day, month, year (full, 16-bit), hour, minute, second.
struct FoundDate {
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint16_t year = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;

  friend bool operator==(const FoundDate&, const FoundDate&) = default;
};

// The current local date and time.
FoundDate CurrentFoundDate();

// The texts of one hit in a single allocation: title, address, engine
// text, description and the names of the engines that found it, end to end
// behind their lengths. A block never changes once made; entries that copy
// one share it, and so do the duplicate indexes, whose keys are the texts
// of the hits they saw (the count of holders is in the block).
class EntryTexts {
 public:
  enum Field : int { kTitle = 0, kUrl = 1, kEngine = 2, kDescription = 3, kFields = 4 };

  EntryTexts() = default;
  EntryTexts(const EntryTexts& other) noexcept : block_(other.block_) { Hold(); }
  EntryTexts(EntryTexts&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  EntryTexts& operator=(const EntryTexts& other) noexcept {
    if (block_ != other.block_) {
      Release();
      block_ = other.block_;
      Hold();
    }
    return *this;
  }
  EntryTexts& operator=(EntryTexts&& other) noexcept {
    if (this != &other) {
      Release();
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  ~EntryTexts() { Release(); }

  // A block of these texts; names empty, or exactly {engine}, cost nothing
  // beyond the engine text.
  static EntryTexts Make(const std::array<std::string_view, kFields>& fields,
                         const std::vector<std::string_view>& names);

  std::string_view Get(Field field) const;
  // How many engine names the block keeps, and each.
  int NameCount() const;
  std::string_view Name(int i) const;
  // The same block (not merely equal texts).
  bool Same(const EntryTexts& other) const { return block_ == other.block_; }

 private:
  struct Header;
  void Hold() noexcept;
  void Release() noexcept;

  Header* block_ = nullptr;
};

// One hit. The texts (title, url, engine, description) are read and set
// through their accessors, since they lie together in one block
// (EntryTexts); the fields are laid out to take 32 bytes.
struct ResultEntry {
  // Every text of an entry is at most this many characters (the extraction
  // buffers and the project file both hold 1000 bytes with a terminator).
  static constexpr std::size_t kTextCapacity = 999;

  // title: cleaned (references decoded, tags removed, trimmed); url:
  // absolute; engine: name of the engine that delivered it; description:
  // cleaned like the title. The views stay valid until a text of this
  // entry is set again.
  const std::string_view title() const { return texts.Get(EntryTexts::kTitle); }
  const std::string_view url() const { return texts.Get(EntryTexts::kUrl); }
  const std::string_view engine() const { return texts.Get(EntryTexts::kEngine); }
  const std::string_view description() const { return texts.Get(EntryTexts::kDescription); }
  void SetTitle(std::string_view text) { Set(EntryTexts::kTitle, text); }
  void SetUrl(std::string_view text) { Set(EntryTexts::kUrl, text); }
  void SetEngine(std::string_view text) { Set(EntryTexts::kEngine, text); }
  void SetDescription(std::string_view text) { Set(EntryTexts::kDescription, text); }
  // All four at once (one block instead of four).
  void SetTexts(std::string_view title, std::string_view url, std::string_view engine,
                std::string_view description);

  std::int16_t position = 0;  // 0-based among the hits accepted from its engine
  // 0 in a hit of an earlier version; a project file keeps the hit's
  // relevance here (StoredRelevance), which earlier readers keep as it is.
  std::int16_t reserved = 0;
  FoundDate found;

  // Not stored as such: every engine that found the hit, in the order they
  // found it, the first being the one that delivered it. `engine` shows them
  // joined (FoundByText), which is what a project file keeps. Empty in a
  // scratch entry.
  std::vector<std::string> foundBy() const;
  int FoundByCount() const { return texts.NameCount(); }
  std::string_view FoundByName(int i) const { return texts.Name(i); }
  void SetFoundBy(const std::vector<std::string>& names);
  // The names and the engine text together (one block).
  void SetFoundBy(const std::vector<std::string>& names, std::string_view engineText);

  // The order in which the hits of a project arrived (ties of the relevance
  // order).
  std::uint32_t arrival = 0;
  // The sum, over the engines that found it, of 1 / the place each ranked it
  // at (1 for an engine's first hit). 0 until the hit is stored.
  double relevance = 0;

  EntryTexts texts;

 private:
  void Set(EntryTexts::Field field, std::string_view text);
};

// The scratch entry of an extraction: empty texts, position 0, reserved 0,
// found = now.
ResultEntry CreateResultEntry();
// The stored copy of a hit.
std::unique_ptr<ResultEntry> CopyResultEntry(const ResultEntry& entry);

// The result list of a project: it owns its entries.
using ResultList = RecordList<std::unique_ptr<ResultEntry>>;
inline constexpr int kResultListInitialCapacity = 20;
inline constexpr int kResultListGrowBy = 5;
// The scheduler stops every search once the list holds more than this many.
inline constexpr int kMaxSearchResults = 16000;

// Items of CBDup, in this order; the value is stored in project files.
enum DuplicateMode : std::uint8_t {
  kKeepDuplicates = 0,             // "DO NOT Remove Duplicate"
  kRemoveDuplicateUrl = 1,         // "Remove Duplicate URL"
  kRemoveDuplicateTitle = 2,       // "Remove Duplicate TITLES"
  kRemoveDuplicateTitleOrUrl = 3,  // "Remove Duplicate TITLES and URL"
  kRemoveDuplicateServer = 4,      // "Remove Duplicate SERVERS"
};

// Items of CBFil, in this order; the value is stored in project files. Any
// other value lets no hit pass.
enum FilterMode : std::uint8_t {
  kFilterNone = 0,                // "NONE"
  kFilterTitleOrDescription = 1,  // "TITLE or DESCRIPTION must include query string"
  kFilterTitle = 2,               // "TITLE must include query string"
  kFilterUrl = 3,                 // "URL must include query string"
};

// The orders of SortResults, all ascending.
enum SortOrder : int {
  kSortByTitle = 0,
  kSortByUrl = 1,
  kSortByEngine = 2,    // engine, then position
  kSortByPosition = 3,  // position, then engine
  // The most relevant first (RelevanceUnits), then the hit found by more
  // engines, then the one that arrived first.
  kSortByRelevance = 4,
};

// The stored entry that owns a key of a running search, so that a duplicate
// dropped from another engine can credit the hit it repeats. The entry is
// held by its address with the index it was last seen at, since the list
// may be sorted in the middle of a search; when entries are cut or deleted
// the search renumbers the owners (RenumberOwners), so a gone entry owns
// nothing.
struct DuplicateOwner {
  const ResultEntry* entry = nullptr;
  int index = -1;
};

// One duplicate index: the distinct keys seen by a running search, by hash,
// with each key's owner. A key is not copied: the index holds the texts
// block of the entry that brought it (EntryTexts), which stays as it was
// while the index holds it, so the entries may be cut, deleted, sorted or
// changed while what was seen stays seen. A key is read back from its block
// the way it was made (the title, DuplicateUrlKey or ServerKey of the
// address) only when its hash matches. A slot (at most half of them in use)
// holds the key's hash and the number of its record; the records (block and
// owner) lie side by side.
class DuplicateKeyIndex {
 public:
  enum class Keys : std::uint8_t { kTitle, kUrl, kServer };

  explicit DuplicateKeyIndex(Keys keys) : keys_(keys) {}

  // Distinct keys held.
  int Count() const { return static_cast<int>(texts_.size()); }
  [[nodiscard]] bool Contains(std::string_view key) const;
  // The key's owner when it has one, else null (always null for server
  // keys, which have no owners).
  DuplicateOwner* OwnerOf(std::string_view key);
  // Records key, which is the key of texts, unless it is held; a held key
  // without an owner takes owner (which may be none).
  void Add(std::string_view key, const EntryTexts& texts, const DuplicateOwner& owner);
  // Every key loses its owner (before RenumberOwners gives them new ones).
  void ForgetOwners();
  // The owner of a held key without one becomes owner; nothing else changes.
  void Reclaim(std::string_view key, const DuplicateOwner& owner);
  // A held key read from the block from is read from to from now on, when
  // to gives the same key (an entry credited with another engine changed
  // its block): the old block need not be kept for it.
  void Rehome(std::string_view key, const EntryTexts& from, const EntryTexts& to);
  // The key of texts, made as this index makes its keys.
  std::string KeyOf(const EntryTexts& texts) const;

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t record = 0;  // 1 + the record's number; 0 while free
  };
  bool Holds(const EntryTexts& texts, std::string_view key) const;
  std::size_t Find(std::string_view key, std::uint32_t hash) const;
  void Grow();

  Keys keys_;
  std::vector<Slot> slots_;             // a power of two, or none
  std::vector<EntryTexts> texts_;       // per record: where its key is read
  std::vector<DuplicateOwner> owners_;  // per record, but for server keys
};

struct DuplicateIndexes {
  std::unique_ptr<DuplicateKeyIndex> byUrl;     // address keys (DuplicateUrlKey)
  std::unique_ptr<DuplicateKeyIndex> byTitle;   // titles
  std::unique_ptr<DuplicateKeyIndex> byServer;  // server keys, no owners
};

// The current project: the hits, the current entry of the main window and
// the options of its search. Fields from query to reserved are what the
// main window copies from its controls and what a project file stores.
struct SearchProject {
  static constexpr std::size_t kQueryCapacity = 199;     // characters
  static constexpr std::size_t kWordListCapacity = 999;  // characters
  static constexpr std::size_t kReservedBytes = 10;

  ResultList results{kResultListInitialCapacity, kResultListGrowBy};
  std::int16_t current = 0;
  std::string query;  // as typed
  std::uint8_t duplicateMode = kRemoveDuplicateTitleOrUrl;
  std::uint8_t filterMode = kFilterNone;
  std::uint8_t merge = 0;      // non-zero: a search keeps the existing entries
  std::uint8_t queryMode = 0;  // QueryMode of core/query.h
  std::string includeWords;    // blank-separated wildcard patterns
  std::string excludeWords;    // blank-separated wildcard patterns
  std::array<std::uint8_t, kReservedBytes> reserved{};

  // The arrival number the next stored hit gets.
  std::uint32_t nextArrival = 0;
};

// A new project: no results, empty texts, duplicate mode 3, the other
// options 0.
std::unique_ptr<SearchProject> CreateProject();

// --- duplicate detection ---------------------------------------------------

// The server key of an address: its host piece as IsHttpUrl gives it, port
// included, compared as written; empty for an address without a host. A host
// longer than kServerKeyCapacity is kept whole (see the .cpp).
inline constexpr std::size_t kServerKeyCapacity = 95;
std::string ServerKey(std::string_view url);

// The key an address is compared by for duplicates (never what is stored or
// opened): for http and https addresses the scheme counts as http (but an
// https server on a port of its own is not the http one there), the host
// is in lower case without a trailing dot, the scheme's default port is
// dropped, an empty path is "/", the fragment is dropped, and so are the
// tracking parameters of the query (utm_*, fbclid, gclid, msclkid, mc_eid;
// "?" goes with the last of them). A path's letter case, every other query
// parameter and every host label ("www." included) still count. Any other
// address is its own key.
std::string DuplicateUrlKey(std::string_view url);

// Creates the three (empty) indexes; existing ones are replaced.
void BeginDuplicateDetection(DuplicateIndexes& indexes);
// IndexResult for every entry of results, in list order, with its index.
void IndexAllResults(DuplicateIndexes& indexes, const ResultList& results);
// Records the keys of an entry in the three indexes; keys already present
// are not inserted again. Nothing happens while no detection runs. With its
// index in the results, the entry is also the owner of its keys that were
// new (or had lost their owner), which a duplicate dropped later credits
// (CreditDuplicate).
// results is the list the entry is stored in (its owner is only an entry
// of it).
void IndexResult(DuplicateIndexes& indexes, const ResultEntry& entry, int index = -1,
                 const ResultList* results = nullptr);
// After entries of the results were removed or moved (Cut, Delete, a sort
// during a search): every key keeps being seen, and its owner is the first
// entry now in results that has it (-1 when none has).
void RenumberOwners(DuplicateIndexes& indexes, const ResultList& results);
// Whether the entry is a duplicate in the given mode of what the indexes
// hold (false also when no detection runs or the mode is unknown).
[[nodiscard]] bool IsDuplicate(const DuplicateIndexes& indexes, const ResultEntry& entry,
                               int duplicateMode);
// Drops the three indexes.
void EndDuplicateDetection(DuplicateIndexes& indexes);

// --- filters and word lists ------------------------------------------------

// Whether the entry passes filterMode for the query in queryMode
// (MatchQuery). A filter that matches trims the query in place in every mode
// but the Boolean one.
[[nodiscard]] bool PassesFilter(const ResultEntry& entry, std::string& query, int filterMode,
                                int queryMode);
// Whether patterns is non-empty and one of its blank-separated wildcard
// patterns matches the whole title or the whole description.
[[nodiscard]] bool MatchesWordList(const ResultEntry& entry, std::string_view patterns);

// Whether the hit may enter the list: the filter, then the duplicate test
// against the search's indexes, then the include words (one must match) and
// the exclude words (none may match), each check final.
[[nodiscard]] bool AcceptHit(SearchProject& project, const DuplicateIndexes& indexes,
                             const ResultEntry& entry);

// What AcceptHit decides, telling a duplicate apart from a hit that failed
// a filter or a word list.
enum class HitVerdict : int { kAccepted, kRejected, kDuplicate };
[[nodiscard]] HitVerdict JudgeHit(SearchProject& project, const DuplicateIndexes& indexes,
                                  const ResultEntry& entry);

// --- found by ---------------------------------------------------------------

// The engine names joined by ", " in their order, within capacity
// characters: a name that does not fit is cut off whole with the ones after
// it, and ", ..." (still within capacity) says that more follow.
inline constexpr std::string_view kFoundByMore = "...";
std::string FoundByText(const std::vector<std::string>& names,
                        std::size_t capacity = ResultEntry::kTextCapacity);
// The names of such a text, "..." kept as a name of its own.
std::vector<std::string> SplitFoundBy(std::string_view text);
// How many engines found the entry (at least 1).
int FoundCount(const ResultEntry& entry);

// A hit just stored: its own engine is the first that found it, at rank
// (1-based, the place its engine ranked it at).
void StartFoundBy(ResultEntry& stored, int rank);
// The duplicate hit (dropped by JudgeHit) credits the stored entry it
// repeats in the project's duplicate mode: the hit's engine joins its
// engines and adds 1/rank to its relevance, and when the stored address is
// http and the hit's is the same page over https, the https address is
// kept. Answers the index of the credited entry, or -1 when nothing changed
// (no running detection, a mode that compares neither addresses nor titles,
// or an engine that found the entry already).
int CreditDuplicate(SearchProject& project, const DuplicateIndexes& indexes, const ResultEntry& hit,
                    int rank);
// The index of the stored entry hit duplicates, or -1 (no running
// detection, a mode that compares nothing, or no such entry). Changes
// nothing.
int DuplicateOwnerIndex(SearchProject& project, const DuplicateIndexes& indexes,
                        const ResultEntry& hit);

// An entry read from a project file: its engines from its engine text, its
// relevance from what the file kept (StoredRelevance); a hit of an earlier
// version weighs 1 / (position + 1) and is written back unchanged.
void RestoreFoundBy(ResultEntry& entry);
// The relevance in the units a project file keeps it in: thousandths, at
// least 1 for a stored hit, at most what 16 bits hold.
inline constexpr int kRelevanceUnits = 1000;
std::int16_t StoredRelevance(const ResultEntry& entry);
// The relevance as the order compares it: in the same thousandths, so that
// a hit read back sorts as it did before it was saved.
long RelevanceUnits(const ResultEntry& entry);

// --- sorting and finding -----------------------------------------------------

// Sorts the results in one of the SortOrders with the list's Shell sort
// (equal keys end up in the order its gap sequence gives). Answers kDone, or
// kFailed and leaves the list alone for an unknown order.
[[nodiscard]] Status SortResults(SearchProject& project, int order);
// The comparison of kSortByRelevance (negative: a comes first).
int CompareRelevance(const ResultEntry& a, const ResultEntry& b);

// Index of the first entry at or after start (a negative start counts as 0)
// for which EntryMatchesExpression holds, or -1.
int FindNextMatch(const SearchProject& project, int start, std::string_view expression);
// Whether the hit as a whole (title, description and url together, one line
// each) satisfies the Boolean expression: the matcher of the search-time
// filter (MatchBoolean of core/query.h).
[[nodiscard]] bool EntryMatchesExpression(const ResultEntry& entry, std::string_view expression);

}  // namespace orvine
