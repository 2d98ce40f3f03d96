#include "net/net_wait.h"

#include <vector>

#include "net/name_lookup.h"
#include "net/net_session.h"
#include "net/socket_io.h"

namespace orvine {

void SetWaitCallback(WaitCallback wait) {
  NetSession::Current().wait = std::move(wait);
}

int WaitForDescriptors(std::span<const pollfd> fds, int timeoutMs) {
  const WaitCallback& wait = NetSession::Current().wait;
  std::vector<pollfd> set(fds.begin(), fds.end());
  int wake = LookupWakeFd();
  if (wake >= 0) set.push_back(pollfd{wake, POLLIN, 0});
  for (pollfd& p : set) p.revents = 0;
  if (wait) {
    wait(set, timeoutMs);
  } else if (::poll(set.data(), set.size(), timeoutMs) < 0) {
    for (pollfd& p : set) p.revents = 0;
  }
  int ready = 0;
  for (const pollfd& p : set) ready += p.revents != 0;
  // A completion that woke us is taken at once, so that the wake-up can
  // never turn into a busy loop.
  if (wake >= 0 && set.back().revents != 0) DeliverFinishedLookups();
  return ready;
}

void WaitForNetActivity(int timeoutMs) {
  NetSession& net = NetSession::Current();
  if (net.progress) {
    net.progress = false;
    return;
  }
  std::vector<pollfd> set;
  for (const net_internal::SocketState* socket : net.sockets) {
    short events = socket->waitEvents;
    // A header seen in part keeps the socket readable; only more bytes are
    // news, and those are picked up after the pause.
    if (socket->peeked > 0 && !socket->tls) events &= ~POLLIN;
    if (events != 0) set.push_back(pollfd{socket->fd, events, 0});
  }
  WaitForDescriptors(set, timeoutMs);
  net.progress = false;
}

void NoteNetProgress() {
  NetSession::Current().progress = true;
}

}  // namespace orvine
