#include "store/history.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "base/program_files.h"

namespace orvine {

namespace {

// How long a write waits for another program's lock before it gives up:
// long enough for a second window's short write, short enough that the
// end of a search never feels stuck.
constexpr int kBusyTimeoutMs = 250;

// One prepared statement, finalised when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
  void Bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, int v) { sqlite3_bind_int(stmt_, i, v); }
  void Bind(int i, std::string_view v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(stmt_); }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t Int64(int col) { return sqlite3_column_int64(stmt_, col); }
  int Int(int col) { return sqlite3_column_int(stmt_, col); }
  double Double(int col) { return sqlite3_column_double(stmt_, col); }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n))
             : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// Each step from one version to the next, in order: kMigrations[v - 1]
// brings version v - 1 to version v. A database is never changed but by
// these steps, each in the transaction that also sets its version.
const char* const kMigrations[] = {
    // 0 -> 1: searches, the engines they asked, their hits and the hits'
    // engines. Deleting a search deletes the rest with it.
    "CREATE TABLE search("
    " id INTEGER PRIMARY KEY,"
    " query TEXT NOT NULL,"
    " query_mode INTEGER NOT NULL,"
    " duplicate_mode INTEGER NOT NULL,"
    " filter_mode INTEGER NOT NULL,"
    " merge INTEGER NOT NULL,"
    " include_words TEXT NOT NULL,"
    " exclude_words TEXT NOT NULL,"
    " started_at INTEGER NOT NULL,"
    " ended_at INTEGER NOT NULL,"
    " stopped INTEGER NOT NULL);"
    "CREATE INDEX search_by_query ON search(query, query_mode, id);"
    "CREATE INDEX search_by_start ON search(started_at);"
    "CREATE TABLE search_engine("
    " search INTEGER NOT NULL REFERENCES search(id) ON DELETE CASCADE,"
    " place INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " ending TEXT NOT NULL,"
    " pages INTEGER NOT NULL,"
    " hits INTEGER NOT NULL,"
    " PRIMARY KEY(search, place)) WITHOUT ROWID;"
    "CREATE TABLE hit("
    " id INTEGER PRIMARY KEY,"
    " search INTEGER NOT NULL REFERENCES search(id) ON DELETE CASCADE,"
    " arrival INTEGER NOT NULL,"
    " title TEXT NOT NULL,"
    " url TEXT NOT NULL,"
    " description TEXT NOT NULL,"
    " found TEXT NOT NULL);"
    "CREATE INDEX hit_by_search ON hit(search, arrival);"
    "CREATE TABLE hit_engine("
    " hit INTEGER NOT NULL REFERENCES hit(id) ON DELETE CASCADE,"
    " place INTEGER NOT NULL,"
    " engine TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " PRIMARY KEY(hit, place)) WITHOUT ROWID;",
    // 1 -> 2: the full-text index of the hits, over the hit table itself
    // (no second copy of the texts), kept in step by triggers and filled
    // from the hits already there.
    "CREATE VIRTUAL TABLE hit_text USING fts5("
    " title, description, url, content='hit', content_rowid='id');"
    "CREATE TRIGGER hit_text_add AFTER INSERT ON hit BEGIN"
    " INSERT INTO hit_text(rowid, title, description, url)"
    " VALUES (new.id, new.title, new.description, new.url); END;"
    "CREATE TRIGGER hit_text_remove AFTER DELETE ON hit BEGIN"
    " INSERT INTO hit_text(hit_text, rowid, title, description, url)"
    " VALUES ('delete', old.id, old.title, old.description, old.url); END;"
    "INSERT INTO hit_text(hit_text) VALUES ('rebuild');",
    // 2 -> 3: a hit stored waits in hit_text_pending until IndexPending
    // indexes it; a hit deleted while it waits leaves the index alone (it
    // was never in it), and one deleted after leaves it with its words.
    "CREATE TABLE hit_text_pending(id INTEGER PRIMARY KEY);"
    "DROP TRIGGER hit_text_add;"
    "DROP TRIGGER hit_text_remove;"
    "CREATE TRIGGER hit_text_add AFTER INSERT ON hit BEGIN"
    " INSERT INTO hit_text_pending(id) VALUES (new.id); END;"
    "CREATE TRIGGER hit_text_remove AFTER DELETE ON hit BEGIN"
    " INSERT INTO hit_text(hit_text, rowid, title, description, url)"
    " SELECT 'delete', old.id, old.title, old.description, old.url"
    " WHERE NOT EXISTS (SELECT 1 FROM hit_text_pending WHERE id = old.id);"
    " DELETE FROM hit_text_pending WHERE id = old.id; END;",
};
static_assert(std::size(kMigrations) == kHistorySchemaVersion);

std::string FoundText(const FoundDate& d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{d.year},
                unsigned{d.month}, unsigned{d.day}, unsigned{d.hour}, unsigned{d.minute},
                unsigned{d.second});
  return buffer;
}

FoundDate ParseFound(const std::string& text) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  FoundDate f;
  if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) == 6) {
    f.year = static_cast<std::uint16_t>(y);
    f.month = static_cast<std::uint8_t>(mo);
    f.day = static_cast<std::uint8_t>(d);
    f.hour = static_cast<std::uint8_t>(h);
    f.minute = static_cast<std::uint8_t>(mi);
    f.second = static_cast<std::uint8_t>(s);
  }
  return f;
}

HistoryProblem ProblemOfCode(int code) {
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return HistoryProblem::kDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return HistoryProblem::kLocked;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return HistoryProblem::kReadOnly;
    case SQLITE_FULL:
      return HistoryProblem::kDiskFull;
    case SQLITE_CANTOPEN:
      return HistoryProblem::kCannotOpen;
    default:
      return HistoryProblem::kOther;
  }
}

// Bytes the full-text syntax takes as part of a bare word.
bool IsBareWordByte(unsigned char c) {
  return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z');
}

bool AllBareWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return IsBareWordByte(static_cast<unsigned char>(c));
  });
}

// One whitespace-free piece of the user's words outside quotes. People type
// addresses and words with dots, hyphens or plus signs (ex.org, x-ray, c++)
// that the full-text syntax refuses as bare words; such a word is quoted so
// it is matched as the words it holds, while the operators, column filters,
// parentheses and prefix stars stay what they are.
std::string QuoteLooseWord(std::string_view piece) {
  std::size_t open = 0;
  while (open < piece.size() && piece[open] == '(') ++open;
  std::size_t end = piece.size();
  while (end > open && piece[end - 1] == ')') --end;
  const bool star = end > open && piece[end - 1] == '*';
  std::string_view word = piece.substr(open, end - open - (star ? 1 : 0));
  std::string out(piece.substr(0, open));
  const std::size_t colon = word.find(':');
  if (colon != std::string_view::npos && colon > 0 && AllBareWord(word.substr(0, colon))) {
    const std::string_view name = word.substr(0, colon);
    const std::string_view rest = word.substr(colon + 1);
    const bool column = name == "title" || name == "description" || name == "url";
    // A column filter keeps its column, and a word meant as one (a name and
    // a word) still meets the syntax's answer; "http://...", "std::vector",
    // "10:30" or "OpenBSD:" are words.
    const bool meantAsFilter =
        !rest.empty() && rest[0] != '/' && rest[0] != ':' && !(name[0] >= '0' && name[0] <= '9');
    if (column || meantAsFilter) {
      out += word.substr(0, colon + 1);
      word.remove_prefix(colon + 1);
    }
  }
  if (word.empty() || AllBareWord(word)) {
    out += word;
  } else {
    out += '"';
    out += word;  // holds no quote: quotes end a piece
    out += '"';
  }
  if (star) out += '*';
  out += piece.substr(end);
  return out;
}

// The user's words as the full-text syntax reads them: quoted phrases are
// kept as typed, every other piece goes through QuoteLooseWord.
std::string FullTextWords(std::string_view words) {
  std::string out;
  out.reserve(words.size() + 8);
  std::size_t i = 0;
  while (i < words.size()) {
    const char c = words[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < words.size()) {
        if (words[j] == '"') {
          if (j + 1 < words.size() && words[j + 1] == '"') {
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        ++j;
      }
      out += words.substr(i, j - i);
      i = j;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      out += c;
      ++i;
    } else {
      std::size_t j = i;
      while (j < words.size() && words[j] != '"' && words[j] != ' ' && words[j] != '\t' &&
             words[j] != '\n' && words[j] != '\r')
        ++j;
      out += QuoteLooseWord(words.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

}  // namespace

std::string HistoryPath() {
  return DataFilePath(kHistoryFileName);
}

std::string_view HistoryProblemWords(HistoryProblem problem) {
  switch (problem) {
    case HistoryProblem::kNone:
      return "no problem";
    case HistoryProblem::kCannotOpen:
      return "the history file cannot be opened";
    case HistoryProblem::kDamaged:
      return "the history file is damaged";
    case HistoryProblem::kLocked:
      return "another program is using the history file";
    case HistoryProblem::kReadOnly:
      return "the history file cannot be written";
    case HistoryProblem::kDiskFull:
      return "the disk is full";
    case HistoryProblem::kNewer:
      return "the history file was written by a newer version of the program";
    case HistoryProblem::kNoFullText:
      return "the SQLite library has no full-text search (FTS5)";
    case HistoryProblem::kQuerySyntax:
      return "the search words are not valid full-text query syntax";
    case HistoryProblem::kOther:
      break;
  }
  return "the history file cannot be used";
}

HistoryStore::HistoryStore(std::string path) : path_(std::move(path)) {}

HistoryStore::~HistoryStore() {
  Close();
}

void HistoryStore::Close() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Status HistoryStore::Succeed() {
  problem_ = HistoryProblem::kNone;
  problemText_.clear();
  return kDone;
}

Status HistoryStore::Fail(HistoryProblem problem, const char* what) {
  problem_ = problem;
  problemText_ = std::string(HistoryProblemWords(problem));
  if (what != nullptr && *what != '\0') problemText_ += std::string(" (") + what + ")";
  return kFailed;
}

Status HistoryStore::FailFromDatabase(const char* what) {
  // The failed system call's reason, before anything below can change it.
  const int lastErrno = errno;
  const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
  std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  if (what != nullptr) detail = std::string(what) + ": " + detail;
  HistoryProblem problem = ProblemOfCode(code);
  // An input/output error says little; the system's own reason says more
  // (a file system that is full or read-only, a file size limit).
  const int primary = code & 0xff;
  if (db_ != nullptr && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN)) {
    const int error = sqlite3_system_errno(db_) != 0 ? sqlite3_system_errno(db_) : lastErrno;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) problem = HistoryProblem::kDiskFull;
    if (error == EROFS || error == EACCES || error == EPERM) problem = HistoryProblem::kReadOnly;
  }
  if (detail.find("no such module: fts5") != std::string::npos)
    problem = HistoryProblem::kNoFullText;
  return Fail(problem, detail.c_str());
}

Status HistoryStore::Execute(const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  sqlite3_free(error);
  return rc == SQLITE_OK ? kDone : kFailed;
}

Status HistoryStore::Open() {
  if (db_ != nullptr) return Succeed();
  if (!EnsureParentDirectory(path_))
    return Fail(HistoryProblem::kCannotOpen, DirectoryOfPath(path_).c_str());
  // Everything the user searched for is in there: a new file is theirs
  // alone (SQLite gives its log files the database's mode). An empty file
  // is an empty database.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  const int rc =
      sqlite3_open_v2(path_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Status s = db_ ? FailFromDatabase("open") : Fail(HistoryProblem::kCannotOpen, path_.c_str());
    Close();
    return s;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  // A file opened read-only (its mode, a read-only file system) would fail
  // only at the first write, after the search: said now instead.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    // The problem is kept for the user; the answer is the one below.
    (void)Fail(HistoryProblem::kReadOnly, path_.c_str());
    Close();
    return kFailed;
  }
  // The log keeps a write that was cut off (a crash, a kill) out of the
  // database: at most the search being written is lost. NORMAL syncs at
  // checkpoints only, which is safe against a crash of the program.
  // secure_delete overwrites what Clear history removes.
  {
    Statement wal(db_, "PRAGMA journal_mode=WAL");
    int step = wal.ok() ? wal.Step() : SQLITE_ERROR;
    if (step != SQLITE_ROW || wal.Text(0) != "wal") {
      Status s = FailFromDatabase("journal mode");
      if (step == SQLITE_ROW) s = Fail(HistoryProblem::kReadOnly, "no write-ahead log");
      Close();
      return s;
    }
  }
  if (Execute("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA secure_delete=ON;") !=
      kDone) {
    Status s = FailFromDatabase("settings");
    Close();
    return s;
  }
  if (Migrate() != kDone) {
    Close();
    return kFailed;
  }
  return Succeed();
}

Status HistoryStore::Migrate() {
  // A database of this version is left alone without taking the write
  // lock, so a look at the history never waits for a search being written.
  {
    Statement read(db_, "PRAGMA user_version");
    if (!read.ok() || read.Step() != SQLITE_ROW) return FailFromDatabase("schema version");
    if (read.Int(0) == kHistorySchemaVersion) return kDone;
  }
  // Otherwise the version is read again and raised inside one write
  // transaction, so two programs starting at once do not both run a step.
  if (Execute("BEGIN IMMEDIATE") != kDone) return FailFromDatabase("migration");
  int version = 0;
  {
    Statement read(db_, "PRAGMA user_version");
    if (!read.ok() || read.Step() != SQLITE_ROW) {
      Status s = FailFromDatabase("schema version");
      (void)Execute("ROLLBACK");
      return s;
    }
    version = read.Int(0);
  }
  if (version > kHistorySchemaVersion) {
    (void)Execute("ROLLBACK");
    const std::string what = "version " + std::to_string(version);
    return Fail(HistoryProblem::kNewer, what.c_str());
  }
  for (int v = version; v < kHistorySchemaVersion; ++v) {
    if (Execute(kMigrations[v]) != kDone) {
      const std::string what = "migration to version " + std::to_string(v + 1);
      Status s = FailFromDatabase(what.c_str());
      (void)Execute("ROLLBACK");
      return s;
    }
  }
  if (version != kHistorySchemaVersion) {
    // PRAGMA takes no parameters; the number is our own constant.
    const std::string set = "PRAGMA user_version=" + std::to_string(kHistorySchemaVersion);
    if (Execute(set.c_str()) != kDone) {
      Status s = FailFromDatabase("schema version");
      (void)Execute("ROLLBACK");
      return s;
    }
  }
  if (Execute("COMMIT") != kDone) {
    Status s = FailFromDatabase("migration");
    (void)Execute("ROLLBACK");
    return s;
  }
  return kDone;
}

Status HistoryStore::AddSearch(HistorySearch& search) {
  if (Open() != kDone) return kFailed;
  if (Execute("BEGIN IMMEDIATE") != kDone) return FailFromDatabase("write");
  auto abandon = [this](const char* what) {
    Status s = FailFromDatabase(what);
    (void)Execute("ROLLBACK");
    return s;
  };
  Statement addSearch(db_,
                      "INSERT INTO search(query, query_mode, duplicate_mode, filter_mode, merge,"
                      " include_words, exclude_words, started_at, ended_at, stopped)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  Statement addEngine(db_,
                      "INSERT INTO search_engine(search, place, name, ending, pages, hits)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  Statement addHit(db_,
                   "INSERT INTO hit(search, arrival, title, url, description, found)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  Statement addHitEngine(db_,
                         "INSERT INTO hit_engine(hit, place, engine, position)"
                         " VALUES (?1, ?2, ?3, ?4)");
  if (!addSearch.ok() || !addEngine.ok() || !addHit.ok() || !addHitEngine.ok())
    return abandon("write");
  addSearch.Bind(1, std::string_view(search.query));
  addSearch.Bind(2, search.queryMode);
  addSearch.Bind(3, search.duplicateMode);
  addSearch.Bind(4, search.filterMode);
  addSearch.Bind(5, search.merge);
  addSearch.Bind(6, std::string_view(search.includeWords));
  addSearch.Bind(7, std::string_view(search.excludeWords));
  addSearch.Bind(8, search.startedAt);
  addSearch.Bind(9, search.endedAt);
  addSearch.Bind(10, search.stopped ? 1 : 0);
  if (addSearch.Step() != SQLITE_DONE) return abandon("write");
  const std::int64_t searchId = sqlite3_last_insert_rowid(db_);
  for (std::size_t i = 0; i < search.engines.size(); ++i) {
    const HistoryEngine& e = search.engines[i];
    addEngine.Reset();
    addEngine.Bind(1, searchId);
    addEngine.Bind(2, static_cast<int>(i));
    addEngine.Bind(3, std::string_view(e.name));
    addEngine.Bind(4, std::string_view(e.ending));
    addEngine.Bind(5, e.pages);
    addEngine.Bind(6, e.hits);
    if (addEngine.Step() != SQLITE_DONE) return abandon("write");
  }
  std::vector<std::int64_t> hitIds;
  hitIds.reserve(search.hits.size());
  int written = 0;
  for (const HistoryHit& h : search.hits) {
    addHit.Reset();
    addHit.Bind(1, searchId);
    addHit.Bind(2, h.arrival);
    addHit.Bind(3, std::string_view(h.title));
    addHit.Bind(4, std::string_view(h.url));
    addHit.Bind(5, std::string_view(h.description));
    addHit.Bind(6, std::string_view(FoundText(h.found)));
    if (addHit.Step() != SQLITE_DONE) return abandon("write");
    const std::int64_t hitId = sqlite3_last_insert_rowid(db_);
    hitIds.push_back(hitId);
    for (std::size_t i = 0; i < h.engines.size(); ++i) {
      addHitEngine.Reset();
      addHitEngine.Bind(1, hitId);
      addHitEngine.Bind(2, static_cast<int>(i));
      addHitEngine.Bind(3, std::string_view(h.engines[i].engine));
      addHitEngine.Bind(4, h.engines[i].position);
      if (addHitEngine.Step() != SQLITE_DONE) return abandon("write");
    }
    ++written;
    if (onHitWritten) onHitWritten(written);
  }
  if (Execute("COMMIT") != kDone) return abandon("write");
  search.id = searchId;
  for (std::size_t i = 0; i < hitIds.size(); ++i) search.hits[i].id = hitIds[i];
  return Succeed();
}

namespace {

// The engines asked by a search, in order.
std::vector<std::string> EngineNames(sqlite3* db, std::int64_t searchId) {
  std::vector<std::string> names;
  Statement s(db, "SELECT name FROM search_engine WHERE search = ?1 ORDER BY place");
  if (!s.ok()) return names;
  s.Bind(1, searchId);
  while (s.Step() == SQLITE_ROW) names.push_back(s.Text(0));
  return names;
}

}  // namespace

Status HistoryStore::ListSearches(std::string_view queryContains,
                                  std::vector<HistorySummary>& out) {
  out.clear();
  if (Open() != kDone) return kFailed;
  // instr, not LIKE: the user's text has no wildcards.
  Statement s(db_,
              "SELECT s.id, s.query, s.query_mode, s.started_at, s.stopped,"
              " (SELECT count(*) FROM hit h WHERE h.search = s.id)"
              " FROM search s"
              " WHERE ?1 = '' OR instr(lower(s.query), lower(?1)) > 0"
              " ORDER BY s.started_at DESC, s.id DESC");
  if (!s.ok()) return FailFromDatabase("list");
  s.Bind(1, queryContains);
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    HistorySummary summary;
    summary.id = s.Int64(0);
    summary.query = s.Text(1);
    summary.queryMode = s.Int(2);
    summary.startedAt = s.Int64(3);
    summary.stopped = s.Int(4) != 0;
    summary.hitCount = s.Int(5);
    out.push_back(std::move(summary));
  }
  if (rc != SQLITE_DONE) return FailFromDatabase("list");
  for (HistorySummary& summary : out) summary.engines = EngineNames(db_, summary.id);
  return Succeed();
}

Status HistoryStore::ReadSearch(std::int64_t id, HistorySearch& out) {
  out = HistorySearch{};
  if (Open() != kDone) return kFailed;
  Statement s(db_,
              "SELECT query, query_mode, duplicate_mode, filter_mode, merge, include_words,"
              " exclude_words, started_at, ended_at, stopped FROM search WHERE id = ?1");
  if (!s.ok()) return FailFromDatabase("read");
  s.Bind(1, id);
  int rc = s.Step();
  if (rc == SQLITE_DONE) {
    (void)Succeed();  // no problem to keep: the search is just not there
    return kRefused;
  }
  if (rc != SQLITE_ROW) return FailFromDatabase("read");
  out.id = id;
  out.query = s.Text(0);
  out.queryMode = s.Int(1);
  out.duplicateMode = s.Int(2);
  out.filterMode = s.Int(3);
  out.merge = s.Int(4);
  out.includeWords = s.Text(5);
  out.excludeWords = s.Text(6);
  out.startedAt = s.Int64(7);
  out.endedAt = s.Int64(8);
  out.stopped = s.Int(9) != 0;

  Statement engines(db_,
                    "SELECT name, ending, pages, hits FROM search_engine WHERE search = ?1"
                    " ORDER BY place");
  Statement hits(db_,
                 "SELECT id, arrival, title, url, description, found FROM hit WHERE search = ?1"
                 " ORDER BY arrival, id");
  Statement hitEngines(db_,
                       "SELECT e.hit, e.engine, e.position FROM hit_engine e"
                       " JOIN hit h ON h.id = e.hit WHERE h.search = ?1"
                       " ORDER BY h.arrival, h.id, e.place");
  if (!engines.ok() || !hits.ok() || !hitEngines.ok()) return FailFromDatabase("read");
  engines.Bind(1, id);
  while ((rc = engines.Step()) == SQLITE_ROW)
    out.engines.push_back({engines.Text(0), engines.Text(1), engines.Int(2), engines.Int(3)});
  if (rc != SQLITE_DONE) return FailFromDatabase("read");
  hits.Bind(1, id);
  while ((rc = hits.Step()) == SQLITE_ROW) {
    HistoryHit h;
    h.id = hits.Int64(0);
    h.arrival = hits.Int(1);
    h.title = hits.Text(2);
    h.url = hits.Text(3);
    h.description = hits.Text(4);
    h.found = ParseFound(hits.Text(5));
    out.hits.push_back(std::move(h));
  }
  if (rc != SQLITE_DONE) return FailFromDatabase("read");
  // Both lists come in the same order, so the engines are dealt out in one
  // pass.
  hitEngines.Bind(1, id);
  std::size_t at = 0;
  while ((rc = hitEngines.Step()) == SQLITE_ROW) {
    const std::int64_t hitId = hitEngines.Int64(0);
    while (at < out.hits.size() && out.hits[at].id != hitId) ++at;
    if (at == out.hits.size()) break;
    out.hits[at].engines.push_back({hitEngines.Text(1), hitEngines.Int(2)});
  }
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return FailFromDatabase("read");
  return Succeed();
}

Status HistoryStore::IndexPending(int maxHits, int* left) {
  if (left) *left = 0;
  if (Open() != kDone) return kFailed;
  if (maxHits <= 0) maxHits = 1;
  if (Execute("BEGIN IMMEDIATE") != kDone) return FailFromDatabase("index");
  auto abandon = [this] {
    Status s = FailFromDatabase("index");
    (void)Execute("ROLLBACK");
    return s;
  };
  {
    // The same oldest ids in both statements: every waiting id has its hit
    // (a deleted hit takes its id out of the waiting list).
    Statement add(db_,
                  "INSERT INTO hit_text(rowid, title, description, url)"
                  " SELECT h.id, h.title, h.description, h.url FROM hit h"
                  " WHERE h.id IN (SELECT id FROM hit_text_pending ORDER BY id LIMIT ?1)");
    Statement done(db_,
                   "DELETE FROM hit_text_pending"
                   " WHERE id IN (SELECT id FROM hit_text_pending ORDER BY id LIMIT ?1)");
    if (!add.ok() || !done.ok()) return abandon();
    add.Bind(1, maxHits);
    done.Bind(1, maxHits);
    if (add.Step() != SQLITE_DONE || done.Step() != SQLITE_DONE) return abandon();
  }
  if (Execute("COMMIT") != kDone) return abandon();
  if (left) *left = PendingCount();
  return Succeed();
}

int HistoryStore::PendingCount() {
  if (Open() != kDone) return 0;
  Statement s(db_, "SELECT count(*) FROM hit_text_pending");
  return s.ok() && s.Step() == SQLITE_ROW ? s.Int(0) : 0;
}

Status HistoryStore::FindHits(std::string_view words, int limit, std::vector<HistoryFound>& out) {
  out.clear();
  if (Open() != kDone) return kFailed;
  // Nothing stored is left out of a find.
  if (PendingCount() > 0 && IndexPending(std::numeric_limits<int>::max()) != kDone) return kFailed;
  Statement s(db_,
              "SELECT h.id, h.search, h.arrival, h.title, h.url, h.description, h.found,"
              " s.query, s.started_at, hit_text.rank"
              " FROM hit_text JOIN hit h ON h.id = hit_text.rowid"
              " JOIN search s ON s.id = h.search"
              " WHERE hit_text MATCH ?1 ORDER BY hit_text.rank LIMIT ?2");
  Statement engines(db_, "SELECT engine, position FROM hit_engine WHERE hit = ?1 ORDER BY place");
  if (!s.ok() || !engines.ok()) return FailFromDatabase("find");
  const std::string query = FullTextWords(words);
  s.Bind(1, query);
  s.Bind(2, limit);
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) {
    HistoryFound f;
    f.hit.id = s.Int64(0);
    f.searchId = s.Int64(1);
    f.hit.arrival = s.Int(2);
    f.hit.title = s.Text(3);
    f.hit.url = s.Text(4);
    f.hit.description = s.Text(5);
    f.hit.found = ParseFound(s.Text(6));
    f.query = s.Text(7);
    f.startedAt = s.Int64(8);
    f.rank = s.Double(9);
    out.push_back(std::move(f));
  }
  if (rc != SQLITE_DONE) {
    out.clear();
    std::string message = sqlite3_errmsg(db_);
    // The statement itself was prepared, so a plain error while it steps
    // is FTS5 refusing the words ("unterminated string", "syntax error
    // near ...", "no such column"); the database is fine then.
    if (sqlite3_extended_errcode(db_) == SQLITE_ERROR) {
      (void)Fail(HistoryProblem::kQuerySyntax, message.c_str());  // kept for the user
      return kRefused;
    }
    return FailFromDatabase("find");
  }
  for (HistoryFound& f : out) {
    engines.Reset();
    engines.Bind(1, f.hit.id);
    while (engines.Step() == SQLITE_ROW) f.hit.engines.push_back({engines.Text(0), engines.Int(1)});
  }
  return Succeed();
}

Status HistoryStore::PreviousSearch(std::string_view query, int queryMode, std::int64_t beforeId,
                                    std::int64_t& id) {
  id = 0;
  if (Open() != kDone) return kFailed;
  Statement s(db_,
              "SELECT id FROM search WHERE query = ?1 AND query_mode = ?2"
              " AND (?3 = 0 OR id < ?3) ORDER BY id DESC LIMIT 1");
  if (!s.ok()) return FailFromDatabase("read");
  s.Bind(1, query);
  s.Bind(2, queryMode);
  s.Bind(3, beforeId);
  const int rc = s.Step();
  if (rc == SQLITE_DONE) {
    (void)Succeed();  // no problem to keep: the search is just not there
    return kRefused;
  }
  if (rc != SQLITE_ROW) return FailFromDatabase("read");
  id = s.Int64(0);
  return Succeed();
}

Status HistoryStore::SearchUrls(std::int64_t id, std::unordered_set<std::string>& out) {
  out.clear();
  if (Open() != kDone) return kFailed;
  Statement s(db_, "SELECT url FROM hit WHERE search = ?1");
  if (!s.ok()) return FailFromDatabase("read");
  s.Bind(1, id);
  int rc;
  while ((rc = s.Step()) == SQLITE_ROW) out.insert(s.Text(0));
  if (rc != SQLITE_DONE) return FailFromDatabase("read");
  return Succeed();
}

Status HistoryStore::RemoveWhere(const char* selectIds, std::int64_t parameter, int* removed) {
  if (removed) *removed = 0;
  if (Open() != kDone) return kFailed;
  if (Execute("BEGIN IMMEDIATE") != kDone) return FailFromDatabase("delete");
  auto abandon = [this] {
    Status s = FailFromDatabase("delete");
    (void)Execute("ROLLBACK");
    return s;
  };
  std::vector<std::int64_t> ids;
  {
    Statement select(db_, selectIds);
    if (!select.ok()) return abandon();
    if (std::string_view(selectIds).find("?1") != std::string_view::npos) select.Bind(1, parameter);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) ids.push_back(select.Int64(0));
    if (rc != SQLITE_DONE) return abandon();
  }
  // The hits one by one through their own table, so the full-text index's
  // trigger sees each of them; their engines and the search's engines go
  // with their rows.
  Statement hits(db_, "DELETE FROM hit WHERE search = ?1");
  Statement search(db_, "DELETE FROM search WHERE id = ?1");
  if (!hits.ok() || !search.ok()) return abandon();
  for (std::int64_t id : ids) {
    hits.Reset();
    hits.Bind(1, id);
    if (hits.Step() != SQLITE_DONE) return abandon();
    search.Reset();
    search.Bind(1, id);
    if (search.Step() != SQLITE_DONE) return abandon();
  }
  if (Execute("COMMIT") != kDone) return abandon();
  // What was removed leaves the log too, not only the database.
  if (!ids.empty()) (void)Execute("PRAGMA wal_checkpoint(TRUNCATE)");
  if (removed) *removed = static_cast<int>(ids.size());
  return Succeed();
}

Status HistoryStore::DeleteSearch(std::int64_t id) {
  int removed = 0;
  if (RemoveWhere("SELECT id FROM search WHERE id = ?1", id, &removed) != kDone) return kFailed;
  return removed == 1 ? kDone : kRefused;
}

Status HistoryStore::ClearAll(int* removed) {
  return RemoveWhere("SELECT id FROM search", 0, removed);
}

Status HistoryStore::ClearOlderThan(int days, std::int64_t now, int* removed) {
  const std::int64_t before = now - static_cast<std::int64_t>(std::max(days, 0)) * 86400;
  return RemoveWhere("SELECT id FROM search WHERE started_at < ?1", before, removed);
}

// --- diff --------------------------------------------------------------------

namespace {

struct Placed {
  int position = 0;
  const HistoryHit* hit = nullptr;
};

// engine -> address key (DuplicateUrlKey) -> its first place there; and
// the engines in first-seen order. Hits are known by their key: the address
// kept for a page may be its http or its https form, with or without a
// tracking parameter, as the engines that answered gave it.
using EngineHits = std::map<std::string, std::map<std::string, Placed>>;

void Collect(const HistorySearch& search, EngineHits& byEngine, std::vector<std::string>& order) {
  auto note = [&](const std::string& engine) {
    if (std::find(order.begin(), order.end(), engine) == order.end()) order.push_back(engine);
  };
  for (const HistoryEngine& e : search.engines) note(e.name);
  for (const HistoryHit& h : search.hits) {
    for (const HistoryHitEngine& e : h.engines) {
      note(e.engine);
      byEngine[e.engine].try_emplace(DuplicateUrlKey(h.url), Placed{e.position, &h});
    }
  }
}

// address key -> every engine that found a hit at that address (several hits
// of one address stay apart when duplicates are kept), and the keys in the
// order they first arrived.
struct EnginesByUrl {
  std::map<std::string, std::vector<std::string>> engines;
  std::vector<std::pair<std::string, const HistoryHit*>> order;
};

EnginesByUrl CollectEngines(const HistorySearch& search) {
  EnginesByUrl out;
  for (const HistoryHit& h : search.hits) {
    const std::string key = DuplicateUrlKey(h.url);
    auto [at, added] = out.engines.try_emplace(key);
    if (added) out.order.emplace_back(key, &h);
    for (const HistoryHitEngine& e : h.engines) at->second.push_back(e.engine);
  }
  for (auto& [url, names] : out.engines) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  return out;
}

// The engines of a search that received no result page and gave no hit:
// they failed, rested or were stopped before they answered, so the search
// says nothing of what they would have found.
std::set<std::string> Unanswered(const HistorySearch& search) {
  std::set<std::string> out;
  for (const HistoryEngine& e : search.engines)
    if (!EngineAnswered(search, e.name)) out.insert(e.name);
  return out;
}

}  // namespace

HistoryDiff DiffSearches(const HistorySearch& older, const HistorySearch& newer) {
  EngineHits oldHits, newHits;
  std::vector<std::string> order, oldOrder;
  Collect(newer, newHits, order);
  Collect(older, oldHits, oldOrder);
  for (const std::string& e : oldOrder)
    if (std::find(order.begin(), order.end(), e) == order.end()) order.push_back(e);
  // An engine that did not answer one of the two searches is not compared:
  // its hits neither went nor came, the engine was not heard.
  std::set<std::string> unheard = Unanswered(older);
  unheard.merge(Unanswered(newer));

  HistoryDiff diff;
  static const std::map<std::string, Placed> kNone;
  for (const std::string& engine : order) {
    if (unheard.count(engine) != 0) continue;
    auto o = oldHits.find(engine);
    auto n = newHits.find(engine);
    const auto& was = o == oldHits.end() ? kNone : o->second;
    const auto& now = n == newHits.end() ? kNone : n->second;
    if (was.empty() && now.empty()) continue;
    HistoryEngineChanges changes;
    changes.engine = engine;
    for (const auto& [url, placed] : now) {
      auto before = was.find(url);
      if (before == was.end())
        changes.came.push_back({placed.hit->url, placed.hit->title, placed.position});
      else if (before->second.position != placed.position)
        changes.moved.push_back(
            {placed.hit->url, placed.hit->title, before->second.position, placed.position});
    }
    for (const auto& [url, placed] : was)
      if (now.find(url) == now.end())
        changes.went.push_back({placed.hit->url, placed.hit->title, placed.position});
    auto byPosition = [](const auto& a, const auto& b) { return a.position < b.position; };
    std::sort(changes.came.begin(), changes.came.end(), byPosition);
    std::sort(changes.went.begin(), changes.went.end(), byPosition);
    std::sort(
        changes.moved.begin(), changes.moved.end(),
        [](const HistoryMove& a, const HistoryMove& b) { return a.newPosition < b.newPosition; });
    diff.engines.push_back(std::move(changes));
  }

  const EnginesByUrl was = CollectEngines(older), now = CollectEngines(newer);
  auto heard = [&unheard](std::vector<std::string> names) {
    std::erase_if(names, [&unheard](const std::string& n) { return unheard.count(n) != 0; });
    return names;
  };
  for (const auto& [url, hit] : now.order) {
    auto o = was.engines.find(url);
    if (o == was.engines.end()) continue;
    std::vector<std::string> oldEngines = heard(o->second);
    std::vector<std::string> newEngines = heard(now.engines.at(url));
    if (oldEngines != newEngines)
      diff.enginesChanged.push_back(
          {hit->url, hit->title, std::move(oldEngines), std::move(newEngines)});
  }
  return diff;
}

bool EngineAnswered(const HistorySearch& search, std::string_view engine) {
  for (const HistoryEngine& e : search.engines) {
    if (e.name != engine || e.pages == 0) continue;
    // A first page that Stop or a time-out cut off before any hit came was
    // not read: it tells nothing of what the engine would have found.
    const bool cutOff = e.hits == 0 && (e.ending == "stopped" || e.ending == "timed out");
    if (!cutOff) return true;
  }
  for (const HistoryHit& h : search.hits)
    for (const HistoryHitEngine& e : h.engines)
      if (e.engine == engine) return true;
  return false;
}

bool HasChanges(const HistoryDiff& diff) {
  if (!diff.enginesChanged.empty()) return true;
  for (const HistoryEngineChanges& e : diff.engines)
    if (!e.came.empty() || !e.went.empty() || !e.moved.empty()) return true;
  return false;
}

}  // namespace orvine
