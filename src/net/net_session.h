// Everything the network layer keeps between calls, in one object: the stop
// flag and the time-out, the wait hook with the progress mark, the
// lookup service with its entries and the name cache, the TLS context, and
// the list of the live sockets (each NetSocket owns its TLS session and what
// it waits for; the list lets a wait cover all of them). The program promises one stop flag, one
// time-out and one cache per run; a NetSession is that run. Why an operation failed is no part of
// it: that stays with the connection, transfer or lookup it happened to.
//
// The layer's functions act on the current session: the one a
// NetSessionScope installed, else the default instance that the front ends
// use. A test makes its own session and installs it, so it starts from a
// fresh state and leaves nothing behind for the next test.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "net/name_lookup.h"
#include "net/net_progress.h"
#include "net/net_wait.h"
#include "net/socket_io.h"
#include "net/tls_session.h"

namespace orvine {

namespace net_internal {
struct LookupService;  // name_lookup.cpp: the queue the lookup workers fill
}

class NetSession {
 public:
  NetSession();
  // Ends the lookup service when it still runs (as NetShutdown does).
  ~NetSession();
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  // The session the layer acts on now.
  static NetSession& Current();
  // The front ends' session; it lives as long as the process.
  static NetSession& Default();

  // ---- stop flag and time-out (socket_layer.cpp) ----
  std::atomic<bool> stop{false};
  uint32_t timeout = 0;
  bool timeoutEnabled = false;
  bool started = false;  // between NetStartup and NetShutdown

  // ---- waits (net_wait.cpp) ----
  WaitCallback wait;
  // A stepped operation made progress since the last WaitForNetActivity.
  bool progress = false;

  // ---- name lookup (name_lookup.cpp) ----
  std::shared_ptr<net_internal::LookupService> lookupService;
  std::unique_ptr<NameCache> nameCache;
  std::array<LookupEntry, LookupEntry::kCount> lookupEntries{};
  uint32_t nextLookupTask = 1;
  bool failLookupStart = false;  // test hook: no worker can be started

  // ---- TLS (tls_session.cpp): made at the first TLS connection ----
  std::unique_ptr<ssl_ctx_st, net_internal::TlsContextDeleter> tlsContext;
  bool tlsContextMade = false;

  // ---- live sockets (socket_io.cpp): owned by their NetSocket ----
  std::vector<net_internal::SocketState*> sockets;
};

// While alive, the layer acts on `session`; the session found before comes
// back at the end. Scopes nest.
class NetSessionScope {
 public:
  explicit NetSessionScope(NetSession& session);
  ~NetSessionScope();
  NetSessionScope(const NetSessionScope&) = delete;
  NetSessionScope& operator=(const NetSessionScope&) = delete;

 private:
  NetSession* previous_;
};

}  // namespace orvine
