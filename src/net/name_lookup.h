// Host name resolution: the name cache, the five asynchronous lookup entries
// and the stepped lookup. getaddrinfo runs on a worker thread; its completion
// is queued under a mutex and the loop is woken through an eventfd, whose
// queue DeliverFinishedLookups drains (a search step, a wait that the
// wake-up ended, and the front end's notifier call it).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"
#include "net/net_progress.h"

namespace orvine {

// IPv4 addresses are kept in network byte order; "none" is also the value
// inet_addr answers for a text that is not an address.
inline constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

// Every resolved name, kept for the life of the process. A full table
// replaces its first pair again and again.
class NameCache {
 public:
  static constexpr int kCapacity = 500;

  explicit NameCache(int capacity = kCapacity) : capacity_(capacity) {}

  // Exact, case-sensitive match; kNoAddress on a miss.
  uint32_t Lookup(std::string_view name) const;
  void Add(std::string_view name, uint32_t address);

  int count() const { return static_cast<int>(pairs_.size()); }
  int capacity() const { return capacity_; }
  const std::pair<std::string, uint32_t>& pair(int i) const { return pairs_[i]; }

 private:
  int capacity_;
  std::vector<std::pair<std::string, uint32_t>> pairs_;
};

// The process's cache; null outside NetStartup .. NetShutdown.
NameCache* NetNameCache();

// One outstanding asynchronous lookup.
struct LookupEntry {
  enum State : int { kFree = 0, kPending = 1, kResolved = 2, kFailedState = 3 };
  static constexpr int kCount = 5;

  int state = kFree;
  uint32_t task = 0;  // the worker's task number, never 0
  uint32_t address = kNoAddress;
};

const LookupEntry& LookupTableEntry(int index);

// One stepped resolution.
struct NameLookup {
  enum State : int {
    kNotStarted = 11,
    kWaiting = 2,
    kResolvedState = 1,
    kFailedState = -1,
  };
  static constexpr int kNameCapacity = 96;  // its first 93 characters are stored
  static constexpr int kNameStored = 93;

  NameLookup() = default;
  // A lookup dropped while it waits gives its entry back.
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  std::string name;
  uint32_t address = kNoAddress;
  int state = kNotStarted;
  int entry = -1;
  uint32_t task = 0;
  // Why the lookup failed (kStopped, kCannotResolve); kNone while it has not.
  NetFailure failure = NetFailure::kNone;
};

// 1 when the first character after the last "." (or the first character
// when there is none) is not an ASCII letter.
bool IsNumericHost(std::string_view name);

// inet_addr of the name; kNoAddress when it is not a dotted address.
uint32_t ParseDottedAddress(std::string_view name);

// 1 resolved at once (dotted address or cache), 0 not yet.
int LookupStart(NameLookup& lookup, std::string_view name, NetProgress* progress);
// 1 resolved, 0 failed (lookup.failure says why), 3 not yet.
[[nodiscard]] Status LookupStep(NameLookup& lookup);
// Gives a waiting lookup's entry back (its completion will be ignored).
void CancelLookup(NameLookup& lookup);

// Drains the queue of completions; answers how many were taken.
int DeliverFinishedLookups();
// One completion: the first pending entry with this task becomes resolved
// (error 0) or failed; a task that matches no pending entry changes nothing.
void CompleteLookup(uint32_t task, int error, uint32_t address);
// Readable while completions wait in the queue; -1 outside NetStartup.
int LookupWakeFd();

class NetSession;

namespace net_internal {
// The lookup service and the name cache of a session (NetStartup and
// NetShutdown start and stop the current one's).
void StartLookupService(NetSession& session);
void StopLookupService(NetSession& session);
// Test hook: when set, starting a worker fails, as when no thread can be made.
void SetLookupStartFailure(bool fail);
// Test hook: the current session's workers wait ms before they resolve, so a
// test can be sure a lookup is still out when it looks.
void SetLookupWorkerDelay(int ms);
}  // namespace net_internal

}  // namespace orvine
