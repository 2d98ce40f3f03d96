#include "core/result_list.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>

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

// --- the texts of an entry ---------------------------------------------------

// The block: this header, the four lengths (16 bits each, 32 when a text is
// longer), the four texts end to end, then each engine name behind its
// length (same width). A block whose only name is its engine text keeps no
// name bytes.
struct EntryTexts::Header {
  std::atomic<std::uint32_t> holders{1};
  std::uint16_t names = 0;
  bool wide = false;
  bool nameIsEngine = false;
};

namespace {
constexpr std::size_t kNarrowLimit = UINT16_MAX;

std::size_t LengthWidth(bool wide) {
  return wide ? 4 : 2;
}

std::size_t ReadLength(const unsigned char* at, bool wide) {
  if (!wide) return static_cast<std::size_t>(at[0]) | static_cast<std::size_t>(at[1]) << 8;
  std::uint32_t v = 0;
  std::memcpy(&v, at, 4);
  return v;
}

void WriteLength(unsigned char* at, std::size_t length, bool wide) {
  if (!wide) {
    at[0] = static_cast<unsigned char>(length & 0xFF);
    at[1] = static_cast<unsigned char>(length >> 8);
    return;
  }
  const auto v = static_cast<std::uint32_t>(length);
  std::memcpy(at, &v, 4);
}
}  // namespace

EntryTexts EntryTexts::Make(const std::array<std::string_view, kFields>& fields,
                            const std::vector<std::string_view>& names) {
  EntryTexts made;
  const bool nameIsEngine = names.size() == 1 && names[0] == fields[kEngine];
  std::size_t bytes = 0;
  bool wide = false;
  for (std::string_view f : fields) {
    bytes += f.size();
    wide = wide || f.size() > kNarrowLimit;
  }
  if (!nameIsEngine) {
    for (std::string_view n : names) {
      bytes += n.size();
      wide = wide || n.size() > kNarrowLimit;
    }
  }
  if (bytes == 0 && names.empty()) return made;  // nothing to keep: no block
  const std::size_t width = LengthWidth(wide);
  const std::size_t nameCount = nameIsEngine ? 0 : names.size();
  const std::size_t size = sizeof(Header) + width * (kFields + nameCount) + bytes;
  void* raw = ::operator new(size);
  auto* header = new (raw) Header;
  header->names = static_cast<std::uint16_t>(std::min<std::size_t>(names.size(), UINT16_MAX));
  header->wide = wide;
  header->nameIsEngine = nameIsEngine;
  unsigned char* at = reinterpret_cast<unsigned char*>(header + 1);
  for (std::string_view f : fields) {
    WriteLength(at, f.size(), wide);
    at += width;
  }
  for (std::string_view f : fields) {
    if (!f.empty()) std::memcpy(at, f.data(), f.size());
    at += f.size();
  }
  for (std::size_t i = 0; i < nameCount && i < header->names; ++i) {
    WriteLength(at, names[i].size(), wide);
    at += width;
    if (!names[i].empty()) std::memcpy(at, names[i].data(), names[i].size());
    at += names[i].size();
  }
  made.block_ = header;
  return made;
}

std::string_view EntryTexts::Get(Field field) const {
  if (block_ == nullptr) return {};
  const bool wide = block_->wide;
  const std::size_t width = LengthWidth(wide);
  const unsigned char* lengths = reinterpret_cast<const unsigned char*>(block_ + 1);
  const char* text = reinterpret_cast<const char*>(lengths + width * kFields);
  for (int f = 0; f < field; ++f) text += ReadLength(lengths + width * f, wide);
  return std::string_view(text, ReadLength(lengths + width * field, wide));
}

int EntryTexts::NameCount() const {
  return block_ == nullptr ? 0 : block_->names;
}

std::string_view EntryTexts::Name(int i) const {
  if (block_ == nullptr || i < 0 || i >= block_->names) return {};
  if (block_->nameIsEngine) return Get(kEngine);
  const bool wide = block_->wide;
  const std::size_t width = LengthWidth(wide);
  const unsigned char* lengths = reinterpret_cast<const unsigned char*>(block_ + 1);
  const unsigned char* at = lengths + width * kFields;
  for (int f = 0; f < kFields; ++f) at += ReadLength(lengths + width * f, wide);
  for (int n = 0; n < i; ++n) at += width + ReadLength(at, wide);
  return std::string_view(reinterpret_cast<const char*>(at + width), ReadLength(at, wide));
}

void EntryTexts::Hold() noexcept {
  if (block_ != nullptr) block_->holders.fetch_add(1, std::memory_order_relaxed);
}

void EntryTexts::Release() noexcept {
  if (block_ == nullptr) return;
  if (block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Header();
    ::operator delete(static_cast<void*>(block_));
  }
  block_ = nullptr;
}

namespace {
std::vector<std::string_view> NamesOf(const EntryTexts& texts) {
  std::vector<std::string_view> names;
  const int count = texts.NameCount();
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) names.push_back(texts.Name(i));
  return names;
}

std::array<std::string_view, EntryTexts::kFields> FieldsOf(const EntryTexts& texts) {
  return {texts.Get(EntryTexts::kTitle), texts.Get(EntryTexts::kUrl),
          texts.Get(EntryTexts::kEngine), texts.Get(EntryTexts::kDescription)};
}
}  // namespace

void ResultEntry::Set(EntryTexts::Field field, std::string_view text) {
  // The new block is made from the old one's texts before the old one goes
  // (text may even be a view into it).
  std::array<std::string_view, EntryTexts::kFields> fields = FieldsOf(texts);
  fields[field] = text;
  texts = EntryTexts::Make(fields, NamesOf(texts));
}

void ResultEntry::SetTexts(std::string_view title, std::string_view url, std::string_view engine,
                           std::string_view description) {
  texts = EntryTexts::Make({title, url, engine, description}, NamesOf(texts));
}

std::vector<std::string> ResultEntry::foundBy() const {
  std::vector<std::string> names;
  for (int i = 0; i < texts.NameCount(); ++i) names.emplace_back(texts.Name(i));
  return names;
}

void ResultEntry::SetFoundBy(const std::vector<std::string>& names) {
  std::vector<std::string_view> views(names.begin(), names.end());
  texts = EntryTexts::Make(FieldsOf(texts), views);
}

void ResultEntry::SetFoundBy(const std::vector<std::string>& names, std::string_view engineText) {
  std::array<std::string_view, EntryTexts::kFields> fields = FieldsOf(texts);
  fields[EntryTexts::kEngine] = engineText;
  std::vector<std::string_view> views(names.begin(), names.end());
  texts = EntryTexts::Make(fields, views);
}

ResultEntry CreateResultEntry() {
  ResultEntry entry;
  entry.found = CurrentFoundDate();
  return entry;
}

std::unique_ptr<ResultEntry> CopyResultEntry(const ResultEntry& entry) {
  // The copy shares the texts' block.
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

namespace {

bool IsTrackingParameter(std::string_view name) {
  static constexpr std::string_view kNamed[] = {"fbclid", "gclid", "msclkid", "mc_eid"};
  if (name.size() >= 4 && EqualsIgnoreCase(name.substr(0, 4), "utm_")) return true;
  for (std::string_view named : kNamed)
    if (EqualsIgnoreCase(name, named)) return true;
  return false;
}

void AppendLowerCase(std::string& out, std::string_view text) {
  for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

std::string DuplicateUrlKey(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  const std::string_view scheme = url.substr(0, sep);
  const bool https = EqualsIgnoreCase(scheme, "https");
  if (!https && !EqualsIgnoreCase(scheme, "http")) return std::string(url);

  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find('#'));
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = rest.substr(authorityEnd);
  const std::size_t question = tail.find('?');
  std::string_view path = tail.substr(0, question);
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : tail.substr(question + 1);

  std::string key;
  // A user name is the user's own text: its case is kept.
  std::string_view user;
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    user = authority.substr(0, at + 1);
    authority = authority.substr(at + 1);
  }
  // The port follows the first ':' behind the host: behind "]" for a
  // bracketed address, whose own colons belong to it. (A name holds no
  // colon, so splitting at the first keeps a key the key of itself.)
  std::string_view host = authority;
  std::string_view port;
  const std::size_t bracket = authority.empty() || authority[0] != '[' ? 0 : authority.find(']');
  const std::size_t colon =
      bracket == std::string_view::npos ? std::string_view::npos : authority.find(':', bracket);
  if (colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string_view defaultPort = https ? "443" : "80";
  const bool ownPort = !port.empty() && port != defaultPort;
  // On a port of its own an https server is not the http one: its key keeps
  // the scheme.
  key = https && ownPort ? "https://" : "http://";
  key += user;
  AppendLowerCase(key, host);
  if (ownPort) {
    key += ':';
    key += port;
  }
  key += path.empty() ? std::string_view("/") : path;

  bool first = true;
  while (question != std::string_view::npos) {
    const std::size_t amp = query.find('&');
    const std::string_view parameter = query.substr(0, amp);
    if (!IsTrackingParameter(parameter.substr(0, parameter.find('=')))) {
      key += first ? '?' : '&';
      key += parameter;
      first = false;
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return key;
}

// --- the duplicate indexes -------------------------------------------------

namespace {
std::uint32_t KeyHash(std::string_view key) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}
}  // namespace

std::string DuplicateKeyIndex::KeyOf(const EntryTexts& texts) const {
  switch (keys_) {
    case Keys::kTitle:
      return std::string(texts.Get(EntryTexts::kTitle));
    case Keys::kUrl:
      return DuplicateUrlKey(texts.Get(EntryTexts::kUrl));
    case Keys::kServer:
      return ServerKey(texts.Get(EntryTexts::kUrl));
  }
  return {};
}

bool DuplicateKeyIndex::Holds(const EntryTexts& texts, std::string_view key) const {
  if (keys_ == Keys::kTitle) return texts.Get(EntryTexts::kTitle) == key;
  return KeyOf(texts) == key;
}

std::size_t DuplicateKeyIndex::Find(std::string_view key, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.record == 0) return i;
    if (slot.hash == hash && Holds(texts_[slot.record - 1], key)) return i;
  }
}

bool DuplicateKeyIndex::Contains(std::string_view key) const {
  return !texts_.empty() && slots_[Find(key, KeyHash(key))].record != 0;
}

DuplicateOwner* DuplicateKeyIndex::OwnerOf(std::string_view key) {
  if (texts_.empty() || owners_.empty()) return nullptr;
  const Slot& slot = slots_[Find(key, KeyHash(key))];
  if (slot.record == 0) return nullptr;
  DuplicateOwner& owner = owners_[slot.record - 1];
  return owner.entry != nullptr ? &owner : nullptr;
}

void DuplicateKeyIndex::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.record == 0) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].record != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void DuplicateKeyIndex::Add(std::string_view key, const EntryTexts& texts,
                            const DuplicateOwner& owner) {
  // At most half the slots in use: the probes stay short.
  if ((texts_.size() + 1) * 2 > slots_.size()) Grow();
  const std::uint32_t hash = KeyHash(key);
  Slot& slot = slots_[Find(key, hash)];
  if (slot.record != 0) {
    if (!owners_.empty() && owners_[slot.record - 1].entry == nullptr)
      owners_[slot.record - 1] = owner;
    return;
  }
  texts_.push_back(texts);
  if (keys_ != Keys::kServer) owners_.push_back(owner);
  slot.hash = hash;
  slot.record = static_cast<std::uint32_t>(texts_.size());
}

void DuplicateKeyIndex::ForgetOwners() {
  for (DuplicateOwner& owner : owners_) owner = DuplicateOwner{};
}

void DuplicateKeyIndex::Reclaim(std::string_view key, const DuplicateOwner& owner) {
  if (texts_.empty() || owners_.empty()) return;
  const Slot& slot = slots_[Find(key, KeyHash(key))];
  if (slot.record != 0 && owners_[slot.record - 1].entry == nullptr)
    owners_[slot.record - 1] = owner;
}

void DuplicateKeyIndex::Rehome(std::string_view key, const EntryTexts& from, const EntryTexts& to) {
  if (texts_.empty() || from.Same(to)) return;
  const Slot& slot = slots_[Find(key, KeyHash(key))];
  if (slot.record == 0) return;
  EntryTexts& held = texts_[slot.record - 1];
  if (held.Same(from) && Holds(to, key)) held = to;
}

void BeginDuplicateDetection(DuplicateIndexes& indexes) {
  indexes.byUrl = std::make_unique<DuplicateKeyIndex>(DuplicateKeyIndex::Keys::kUrl);
  indexes.byTitle = std::make_unique<DuplicateKeyIndex>(DuplicateKeyIndex::Keys::kTitle);
  indexes.byServer = std::make_unique<DuplicateKeyIndex>(DuplicateKeyIndex::Keys::kServer);
}

void IndexAllResults(DuplicateIndexes& indexes, const ResultList& results) {
  for (int i = 0; i < results.Count(); ++i) IndexResult(indexes, *results.At(i), i, &results);
}

namespace {
bool Holds(const std::unique_ptr<DuplicateKeyIndex>& index, std::string_view key) {
  return index && index->Contains(key);
}
}  // namespace

void IndexResult(DuplicateIndexes& indexes, const ResultEntry& entry, int index,
                 const ResultList* results) {
  // Only an entry of the results can be credited later.
  DuplicateOwner owner;
  if (index >= 0 && results != nullptr && results->At(index) == &entry) {
    owner.entry = results->At(index);
    owner.index = index;
  }
  if (indexes.byUrl) indexes.byUrl->Add(DuplicateUrlKey(entry.url()), entry.texts, owner);
  if (indexes.byTitle) indexes.byTitle->Add(entry.title(), entry.texts, owner);
  if (indexes.byServer)
    indexes.byServer->Add(ServerKey(entry.url()), entry.texts, DuplicateOwner{});
}

void RenumberOwners(DuplicateIndexes& indexes, const ResultList& results) {
  if (!indexes.byUrl || !indexes.byTitle) return;
  indexes.byUrl->ForgetOwners();
  indexes.byTitle->ForgetOwners();
  for (int i = 0; i < results.Count(); ++i) {
    const ResultEntry* entry = results.At(i);
    indexes.byUrl->Reclaim(DuplicateUrlKey(entry->url()), {entry, i});
    indexes.byTitle->Reclaim(entry->title(), {entry, i});
  }
}

bool IsDuplicate(const DuplicateIndexes& indexes, const ResultEntry& entry, int duplicateMode) {
  switch (duplicateMode) {
    case kRemoveDuplicateUrl:
      return Holds(indexes.byUrl, DuplicateUrlKey(entry.url()));
    case kRemoveDuplicateTitle:
      return Holds(indexes.byTitle, entry.title());
    case kRemoveDuplicateTitleOrUrl:
      return Holds(indexes.byTitle, entry.title()) ||
             Holds(indexes.byUrl, DuplicateUrlKey(entry.url()));
    case kRemoveDuplicateServer:
      return Holds(indexes.byServer, ServerKey(entry.url()));
    default:
      return false;
  }
}

void EndDuplicateDetection(DuplicateIndexes& indexes) {
  indexes.byUrl.reset();
  indexes.byTitle.reset();
  indexes.byServer.reset();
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
      return true;
    case kFilterTitleOrDescription:
      return matches(entry.title()) || matches(entry.description());
    case kFilterTitle:
      return matches(entry.title());
    case kFilterUrl:
      return matches(entry.url());
    default:
      return false;
  }
}

bool MatchesWordList(const ResultEntry& entry, std::string_view patterns) {
  if (patterns.empty()) return false;
  // Every word of the whole field takes part: read with the common 255-character
  // limit, a long list lost its later words, and a pattern cut at that limit
  // could become "*", which matches every hit.
  constexpr std::size_t kList = SearchProject::kWordListCapacity;
  return MatchesAnyPattern(entry.title(), patterns, kList) ||
         MatchesAnyPattern(entry.description(), patterns, kList);
}

HitVerdict JudgeHit(SearchProject& project, const DuplicateIndexes& indexes,
                    const ResultEntry& entry) {
  if (!PassesFilter(entry, project.query, project.filterMode, project.queryMode))
    return HitVerdict::kRejected;
  if (IsDuplicate(indexes, entry, project.duplicateMode)) return HitVerdict::kDuplicate;
  if (!project.includeWords.empty() && !MatchesWordList(entry, project.includeWords))
    return HitVerdict::kRejected;
  if (!project.excludeWords.empty() && MatchesWordList(entry, project.excludeWords))
    return HitVerdict::kRejected;
  return HitVerdict::kAccepted;
}

bool AcceptHit(SearchProject& project, const DuplicateIndexes& indexes, const ResultEntry& entry) {
  return JudgeHit(project, indexes, entry) == HitVerdict::kAccepted;
}

// --- found by ---------------------------------------------------------------

namespace {
constexpr std::string_view kFoundBySeparator = ", ";
}  // namespace

std::string FoundByText(const std::vector<std::string>& names, std::size_t capacity) {
  std::string text;
  const std::size_t more = kFoundBySeparator.size() + kFoundByMore.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    const std::size_t separator = i == 0 ? 0 : kFoundBySeparator.size();
    // Room is kept for ", ..." while further names follow.
    const std::size_t needed = text.size() + separator + names[i].size() + (last ? 0 : more);
    if (needed > capacity) {
      if (i == 0) {
        // A single name longer than the field keeps what fits, as every
        // text of an entry does.
        text = names[0].substr(0, last ? capacity : capacity - std::min(capacity, more));
        if (last) return text;
      }
      if (text.size() + more <= capacity) {
        text += kFoundBySeparator;
        text += kFoundByMore;
      }
      return text;
    }
    if (i > 0) text += kFoundBySeparator;
    text += names[i];
  }
  return text;
}

std::vector<std::string> SplitFoundBy(std::string_view text) {
  std::vector<std::string> names;
  if (text.empty()) return names;
  for (;;) {
    const std::size_t at = text.find(kFoundBySeparator);
    names.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text = text.substr(at + kFoundBySeparator.size());
  }
  return names;
}

int FoundCount(const ResultEntry& entry) {
  return entry.FoundByCount() == 0 ? 1 : entry.FoundByCount();
}

void StartFoundBy(ResultEntry& stored, int rank) {
  stored.SetFoundBy({std::string(stored.engine())});
  stored.relevance = 1.0 / std::max(rank, 1);
}

namespace {
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

DuplicateOwner* OwnerOf(const SearchProject& project, const DuplicateIndexes& indexes,
                        const ResultEntry& hit) {
  auto byUrl = [&]() -> DuplicateOwner* {
    return indexes.byUrl->OwnerOf(DuplicateUrlKey(hit.url()));
  };
  auto byTitle = [&]() -> DuplicateOwner* { return indexes.byTitle->OwnerOf(hit.title()); };
  switch (project.duplicateMode) {
    case kRemoveDuplicateUrl:
      return byUrl();
    case kRemoveDuplicateTitle:
      return byTitle();
    case kRemoveDuplicateTitleOrUrl: {
      // The same page before a page of the same title.
      DuplicateOwner* owner = byUrl();
      return owner != nullptr ? owner : byTitle();
    }
    default:
      return nullptr;
  }
}

// Where the owner's entry is now: where it was last seen, unless the list
// was sorted since; -1 when it is gone.
int CurrentIndex(const SearchProject& project, DuplicateOwner& owner) {
  if (project.results.At(owner.index) == owner.entry) return owner.index;
  for (int i = 0; i < project.results.Count(); ++i) {
    if (project.results.At(i) == owner.entry) {
      owner.index = i;
      return i;
    }
  }
  return -1;
}
}  // namespace

int DuplicateOwnerIndex(SearchProject& project, const DuplicateIndexes& indexes,
                        const ResultEntry& hit) {
  if (!indexes.byUrl || !indexes.byTitle) return -1;
  DuplicateOwner* owner = OwnerOf(project, indexes, hit);
  return owner != nullptr ? CurrentIndex(project, *owner) : -1;
}

int CreditDuplicate(SearchProject& project, const DuplicateIndexes& indexes, const ResultEntry& hit,
                    int rank) {
  if (!indexes.byUrl || !indexes.byTitle || hit.engine().empty()) return -1;
  DuplicateOwner* owner = OwnerOf(project, indexes, hit);
  if (owner == nullptr) return -1;
  const int index = CurrentIndex(project, *owner);
  if (index < 0) return -1;
  ResultEntry& kept = *project.results.At(index);
  const EntryTexts before = kept.texts;
  std::vector<std::string> names =
      kept.FoundByCount() == 0 ? SplitFoundBy(kept.engine()) : kept.foundBy();
  for (const std::string& name : names)
    if (name == hit.engine()) return -1;
  names.emplace_back(hit.engine());
  kept.SetFoundBy(names, FoundByText(names));
  if (kept.relevance <= 0) kept.relevance = 1.0 / (std::max<int>(kept.position, 0) + 1);
  kept.relevance += 1.0 / std::max(rank, 1);
  // The same page offered over https is opened that way. Its address key is
  // the same for both forms, so nothing else moves.
  if (StartsWithIgnoreCase(kept.url(), "http://") && StartsWithIgnoreCase(hit.url(), "https://") &&
      DuplicateUrlKey(kept.url()) == DuplicateUrlKey(hit.url()))
    kept.SetUrl(hit.url());
  // The credit gave the entry a new block; the keys the indexes read from
  // the old one are the same in the new one, so the old one can go. (The
  // indexes' contents do not change, only where they read them.)
  const std::string_view beforeUrl = before.Get(EntryTexts::kUrl);
  indexes.byUrl->Rehome(DuplicateUrlKey(beforeUrl), before, kept.texts);
  indexes.byTitle->Rehome(before.Get(EntryTexts::kTitle), before, kept.texts);
  if (indexes.byServer) indexes.byServer->Rehome(ServerKey(beforeUrl), before, kept.texts);
  return index;
}

void RestoreFoundBy(ResultEntry& entry) {
  entry.SetFoundBy(SplitFoundBy(entry.engine()));
  // A hit of an earlier version keeps 0: its relevance is worked out from
  // its position whenever asked, and it is saved again as it was read.
  entry.relevance =
      entry.reserved > 0 ? static_cast<double>(entry.reserved) / kRelevanceUnits : 0.0;
}

std::int16_t StoredRelevance(const ResultEntry& entry) {
  if (entry.relevance <= 0) return entry.reserved;
  const long units = std::lround(entry.relevance * kRelevanceUnits);
  return static_cast<std::int16_t>(std::clamp<long>(units, 1, INT16_MAX));
}

long RelevanceUnits(const ResultEntry& entry) {
  const double relevance =
      entry.relevance > 0 ? entry.relevance : 1.0 / (std::max<int>(entry.position, 0) + 1);
  return std::lround(relevance * kRelevanceUnits);
}

// --- sorting and finding -----------------------------------------------------

namespace {
int ComparePositions(const ResultEntry& a, const ResultEntry& b) {
  return a.position < b.position ? -1 : (a.position > b.position ? 1 : 0);
}

template <typename T>
int Compare(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareFoundDates(const FoundDate& a, const FoundDate& b) {
  if (int r = Compare(a.year, b.year)) return r;
  if (int r = Compare(a.month, b.month)) return r;
  if (int r = Compare(a.day, b.day)) return r;
  if (int r = Compare(a.hour, b.hour)) return r;
  if (int r = Compare(a.minute, b.minute)) return r;
  return Compare(a.second, b.second);
}
}  // namespace

int CompareRelevance(const ResultEntry& a, const ResultEntry& b) {
  // Higher relevance first, then more engines, then the earlier arrival:
  // when it was found, then the order the project received it in.
  if (int r = Compare(RelevanceUnits(b), RelevanceUnits(a))) return r;
  if (int r = Compare(FoundCount(b), FoundCount(a))) return r;
  if (int r = CompareFoundDates(a.found, b.found)) return r;
  return Compare(a.arrival, b.arrival);
}

namespace {
// What the orders compare, taken once per entry before a sort.
struct TextAndPosition {
  std::string_view text;
  std::int16_t position;
};
struct RelevanceKey {
  long units;
  int engines;
  FoundDate found;
  std::uint32_t arrival;
};
}  // namespace

Status SortResults(SearchProject& project, int order) {
  ResultList& results = project.results;
  auto compareTexts = [](std::string_view a, std::string_view b) { return CompareUnsigned(a, b); };
  switch (order) {
    case kSortByTitle:
      results.SortByKey([](const ResultEntry& e) { return e.title(); }, compareTexts);
      return kDone;
    case kSortByUrl:
      results.SortByKey([](const ResultEntry& e) { return e.url(); }, compareTexts);
      return kDone;
    case kSortByEngine:
      results.SortByKey(
          [](const ResultEntry& e) {
            return TextAndPosition{e.engine(), e.position};
          },
          [](const TextAndPosition& a, const TextAndPosition& b) {
            int r = CompareUnsigned(a.text, b.text);
            return r != 0 ? r : Compare(a.position, b.position);
          });
      return kDone;
    case kSortByPosition:
      results.SortByKey(
          [](const ResultEntry& e) {
            return TextAndPosition{e.engine(), e.position};
          },
          [](const TextAndPosition& a, const TextAndPosition& b) {
            int r = Compare(a.position, b.position);
            return r != 0 ? r : CompareUnsigned(a.text, b.text);
          });
      return kDone;
    case kSortByRelevance:
      // The comparison of CompareRelevance, its figures worked out once.
      results.SortByKey(
          [](const ResultEntry& e) {
            return RelevanceKey{RelevanceUnits(e), FoundCount(e), e.found, e.arrival};
          },
          [](const RelevanceKey& a, const RelevanceKey& b) {
            if (int r = Compare(b.units, a.units)) return r;
            if (int r = Compare(b.engines, a.engines)) return r;
            if (int r = CompareFoundDates(a.found, b.found)) return r;
            return Compare(a.arrival, b.arrival);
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
  // The expression holds for the hit as a whole: "number AND linux" finds
  // the hit with "number" in its title and "linux" in its description, and
  // "pizza AND NOT box" does not find "The Pizza Box" for a description
  // without "box". A line break between the fields keeps a phrase from
  // running from one into the next.
  std::string whole;
  whole.reserve(entry.title().size() + entry.description().size() + entry.url().size() + 2);
  whole.append(entry.title())
      .append("\n")
      .append(entry.description())
      .append("\n")
      .append(entry.url());
  return MatchBoolean(whole, expression);
}

}  // namespace orvine
