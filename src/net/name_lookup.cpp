/*
 * Turns host names into IPv4 addresses without blocking the caller. LookupStart answers from
 * dotted text or the cache. Otherwise repeated LookupStep calls claim a slot in the session's
 * table, start a detached worker thread and poll that slot. Workers never touch the table: they
 * queue completions under a mutex and signal an eventfd, and DeliverFinishedLookups moves them
 * into the table, so a waiting lookup makes no headway until that runs. Task numbers tie lookup,
 * slot and completion together, which lets late results of abandoned lookups be dropped.
 */
#include "net/name_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "base/status.h"
#include "net/net_session.h"

namespace orvine {

// ---- name cache ----

uint32_t NameCache::Lookup(std::string_view name) const {
  for (const auto& [known, address] : pairs_)
    if (known == name) return address;
  return kNoAddress;
}

// Does not look for an existing pair: if a name is added twice, Lookup finds the one stored first.
// Once the cache is full each further name overwrites slot 0, so the other pairs stay for the life
// of the cache.
void NameCache::Add(std::string_view name, uint32_t address) {
  if (count() < capacity_) {
    pairs_.emplace_back(std::string(name), address);
  } else if (!pairs_.empty()) {
    pairs_[0] = {std::string(name), address};
  }
}

namespace {

// One worker's result on its way to the table; error is getaddrinfo's code, and address counts
// only when it is 0.
struct Completion {
  uint32_t task;
  int error;
  uint32_t address;
};

}  // namespace

// Shared with the workers, which may outlive NetShutdown.
struct net_internal::LookupService {
  // Workers hold this while they check closed, push to queue and write to wakeFd, so a shutdown
  // cannot fall between those steps.
  std::mutex mu;
  std::deque<Completion> queue;
  int wakeFd = -1;
  bool closed = false;
  // Set with every completion, so that a delivery with nothing to take costs
  // no system call.
  std::atomic<bool> signalled{false};
  // Test hook: each worker waits this long before it resolves.
  std::atomic<int> delayMs{0};
};

namespace {

NetSession& Session() {
  return NetSession::Current();
}

// Blocks for as long as getaddrinfo takes, so it runs on a worker. Takes the first IPv4 address in
// the list, in network byte order. A successful answer without such an address is turned into
// EAI_NONAME, so error 0 always comes with a usable address.
uint32_t ResolveNow(const std::string& name, int& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  error = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  uint32_t address = kNoAddress;
  if (error == 0) {
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
      if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
        address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        break;
      }
    }
    if (address == kNoAddress) error = EAI_NONAME;
  }
  if (found != nullptr) ::freeaddrinfo(found);
  return address;
}

// Starts getaddrinfo on a thread of its own; false when no thread could be
// made (then no completion will ever come).
bool StartWorker(std::string name, uint32_t task) {
  NetSession& session = Session();
  if (session.failLookupStart || !session.lookupService) return false;
  try {
    // The thread owns its copy of the name and a share of the service, so neither the NameLookup
    // nor the session has to outlive it.
    std::thread([service = session.lookupService, name = std::move(name), task] {
      if (const int delay = service->delayMs.load(std::memory_order_relaxed); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      int error = 0;
      uint32_t address = ResolveNow(name, error);
      std::lock_guard<std::mutex> lock(service->mu);
      if (!service->closed) {
        service->queue.push_back({task, error, address});
        service->signalled.store(true, std::memory_order_release);
        uint64_t one = 1;
        ssize_t ignored = ::write(service->wakeFd, &one, sizeof one);
        (void)ignored;
      }
    }).detach();
  } catch (...) {
    return false;
  }
  return true;
}

// Task numbers skip 0 when the counter wraps: after 4294967295 comes 1. LookupStart uses 0 for a
// lookup that has no task yet.
uint32_t NextTask() {
  uint32_t& next = Session().nextLookupTask;
  uint32_t task = next++;
  if (next == 0) next = 1;
  return task;
}

// Frees the slot only while it still carries this lookup's task, since after a shutdown the same
// slot may already serve another lookup. The worker is not stopped; its completion later matches
// no pending entry.
void FreeEntry(NameLookup& lookup) {
  auto& entries = Session().lookupEntries;
  if (lookup.entry >= 0 && lookup.entry < LookupEntry::kCount &&
      entries[lookup.entry].task == lookup.task &&
      entries[lookup.entry].state != LookupEntry::kFree) {
    entries[lookup.entry] = LookupEntry{};
  }
  lookup.entry = -1;
}

}  // namespace

NameCache* NetNameCache() {
  return Session().nameCache.get();
}

// An index outside the table throws, as at() does.
const LookupEntry& LookupTableEntry(int index) {
  return Session().lookupEntries.at(index);
}

NameLookup::~NameLookup() {
  if (state == kWaiting) FreeEntry(*this);
}

bool IsNumericHost(std::string_view name) {
  size_t dot = name.rfind('.');
  size_t at = dot == std::string_view::npos ? 0 : dot + 1;
  if (at >= name.size()) return true;  // nothing there, so no letter either
  unsigned char c = static_cast<unsigned char>(name[at]);
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

uint32_t ParseDottedAddress(std::string_view name) {
  // inet_addr needs a terminated string, which a string_view does not promise.
  std::string text(name);
  return ::inet_addr(text.c_str());
}

// Answers 1 when the address is known at once, 0 when LookupStep has to be called until it stops
// answering kNotYet. A lookup still waiting gives up its slot first, so the same record can be
// started again. The name is cut to kNameStored characters, and the cut text is what gets resolved
// and cached.
int LookupStart(NameLookup& lookup, std::string_view name, NetProgress* progress) {
  if (lookup.state == NameLookup::kWaiting) FreeEntry(lookup);
  lookup.state = NameLookup::kNotStarted;
  lookup.name.assign(name.substr(0, NameLookup::kNameStored));
  lookup.address = kNoAddress;
  lookup.entry = -1;
  lookup.task = 0;
  lookup.failure = NetFailure::kNone;
  ReportProgress(progress, kNetResolving, lookup.name);
  if (IsNumericHost(lookup.name)) {
    uint32_t address = ParseDottedAddress(lookup.name);
    if (address != kNoAddress) {
      lookup.address = address;
      lookup.state = NameLookup::kResolvedState;
      return 1;
    }
  }
  if (Session().nameCache) {
    uint32_t address = Session().nameCache->Lookup(lookup.name);
    if (address != kNoAddress) {
      lookup.address = address;
      lookup.state = NameLookup::kResolvedState;
      return 1;
    }
  }
  return 0;
}

// Each call advances at most one state and never blocks on the resolver. With every slot taken the
// lookup stays kNotStarted and answers kNotYet, so the next call tries again. Once resolved or
// failed, further calls repeat the same answer.
Status LookupStep(NameLookup& lookup) {
  if (lookup.state == NameLookup::kNotStarted) {
    if (Session().stop.load()) {
      lookup.state = NameLookup::kFailedState;
      lookup.failure = NetFailure::kStopped;
    } else {
      for (int i = 0; i < LookupEntry::kCount; ++i) {
        if (Session().lookupEntries[i].state != LookupEntry::kFree) continue;
        uint32_t task = NextTask();
        if (!StartWorker(lookup.name, task)) {
          // No completion would ever come: fail now rather than wait for
          // the stop flag.
          lookup.state = NameLookup::kFailedState;
          lookup.failure = NetFailure::kCannotResolve;
        } else {
          // Filling the slot after the worker has started loses nothing: even an instant result
          // waits in the queue until a delivery looks for its task.
          Session().lookupEntries[i] = LookupEntry{LookupEntry::kPending, task, kNoAddress};
          lookup.entry = i;
          lookup.task = task;
          lookup.state = NameLookup::kWaiting;
        }
        Session().progress = true;  // the next WaitForNetActivity must not wait
        break;
      }
    }
  } else if (lookup.state == NameLookup::kWaiting) {
    if (Session().stop.load()) {
      FreeEntry(lookup);
      lookup.address = kNoAddress;
      lookup.state = NameLookup::kFailedState;
      lookup.failure = NetFailure::kStopped;
    } else {
      // The slot index alone proves nothing, as the table may have been cleared and the slot taken
      // by another task.
      bool ours = lookup.entry >= 0 && lookup.entry < LookupEntry::kCount &&
                  Session().lookupEntries[lookup.entry].task == lookup.task;
      LookupEntry* entry = ours ? &Session().lookupEntries[lookup.entry] : nullptr;
      if (entry == nullptr || entry->state == LookupEntry::kFree) {
        // Cancelled under us (the service was shut down).
        lookup.address = kNoAddress;
        lookup.state = NameLookup::kFailedState;
        lookup.failure = NetFailure::kCannotResolve;
      } else if (entry->state == LookupEntry::kResolved) {
        lookup.address = entry->address;
        lookup.state = NameLookup::kResolvedState;
        if (Session().nameCache) Session().nameCache->Add(lookup.name, lookup.address);
      } else if (entry->state == LookupEntry::kFailedState) {
        lookup.address = kNoAddress;
        lookup.state = NameLookup::kFailedState;
        lookup.failure = NetFailure::kCannotResolve;
      }
      if (lookup.state != NameLookup::kWaiting) {
        // The result has been copied into the lookup, so the slot can go to the next name right
        // away.
        FreeEntry(lookup);
        Session().progress = true;  // the next WaitForNetActivity must not wait
      }
    }
  }
  if (lookup.state == NameLookup::kResolvedState) return kDone;
  if (lookup.state == NameLookup::kFailedState) return kFailed;
  return kNotYet;
}

void CancelLookup(NameLookup& lookup) {
  if (lookup.state == NameLookup::kWaiting) {
    FreeEntry(lookup);
    lookup.state = NameLookup::kFailedState;
  }
}

// A completion whose task has no pending entry, because its lookup was cancelled or destroyed
// meanwhile, falls through the loop without effect.
void CompleteLookup(uint32_t task, int error, uint32_t address) {
  for (LookupEntry& entry : Session().lookupEntries) {
    if (entry.state != LookupEntry::kPending || entry.task != task) continue;
    if (error != 0) {
      entry.state = LookupEntry::kFailedState;
    } else {
      entry.address = address;
      entry.state = LookupEntry::kResolved;
    }
    Session().progress = true;  // the next WaitForNetActivity must not wait
    return;
  }
}

// Answers how many completions were taken, including those that no longer match an entry. The flag
// is cleared before the queue is emptied: a worker finishing in between has its result taken now
// and leaves the flag set, which costs one empty delivery. Clearing it afterwards could strand a
// result.
int DeliverFinishedLookups() {
  if (!Session().lookupService ||
      !Session().lookupService->signalled.exchange(false, std::memory_order_acq_rel))
    return 0;
  std::deque<Completion> taken;
  {
    std::lock_guard<std::mutex> lock(Session().lookupService->mu);
    uint64_t count = 0;
    // Resets the eventfd's counter so that a poll on it stops reporting it readable; being
    // non-blocking, it returns at once even at zero.
    ssize_t ignored = ::read(Session().lookupService->wakeFd, &count, sizeof count);
    (void)ignored;
    taken.swap(Session().lookupService->queue);
  }
  for (const Completion& c : taken) CompleteLookup(c.task, c.error, c.address);
  return static_cast<int>(taken.size());
}

int LookupWakeFd() {
  return Session().lookupService ? Session().lookupService->wakeFd : -1;
}

namespace net_internal {

// A repeated call keeps the existing cache and service, and tries the eventfd again if it could
// not be made before.
void StartLookupService(NetSession& session) {
  if (!session.nameCache) session.nameCache = std::make_unique<NameCache>(NameCache::kCapacity);
  if (session.lookupService) return;
  auto service = std::make_shared<LookupService>();
  service->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // Without a wake-up no lookup can be started; the layer then fails every
  // name that is neither dotted nor cached.
  if (service->wakeFd >= 0) session.lookupService = std::move(service);
}

// Clearing the table makes each waiting lookup fail at its next step. Setting closed under the
// mutex before the descriptor is closed keeps a late worker from writing to a number the system
// may have given to another file. The lock ends with its block, ahead of reset(), which may
// destroy the mutex.
void StopLookupService(NetSession& session) {
  for (LookupEntry& entry : session.lookupEntries) entry = LookupEntry{};
  if (session.lookupService) {
    std::lock_guard<std::mutex> lock(session.lookupService->mu);
    session.lookupService->closed = true;
    session.lookupService->queue.clear();
    ::close(session.lookupService->wakeFd);
    session.lookupService->wakeFd = -1;
  }
  session.lookupService.reset();
  session.nameCache.reset();
}

void SetLookupStartFailure(bool fail) {
  Session().failLookupStart = fail;
}

// The delay lives in the service, so it has no effect without one and is gone after a shutdown. It
// reaches workers that have not yet read it.
void SetLookupWorkerDelay(int ms) {
  if (Session().lookupService) Session().lookupService->delayMs.store(ms);
}

}  // namespace net_internal

}  // namespace orvine
