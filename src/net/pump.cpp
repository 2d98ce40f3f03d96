#include "net/pump.h"

#include <vector>

#include "net/name_lookup.h"
#include "net/net_session.h"
#include "net/socket_io.h"

namespace orvine {

namespace {
PumpCallback& Pump() {
  return NetSession::Current().pump;
}
WaitCallback& Wait() {
  return NetSession::Current().wait;
}
bool& Progress() {
  return NetSession::Current().progress;
}
}  // namespace

void SetPumpCallback(PumpCallback pump) {
  Pump() = std::move(pump);
}
void SetWaitCallback(WaitCallback wait) {
  Wait() = std::move(wait);
}

bool PumpMessage() {
  if (Pump()) return Pump()();
  return DeliverFinishedLookups() > 0;
}

int WaitForDescriptors(std::span<const pollfd> fds, int timeoutMs) {
  std::vector<pollfd> set(fds.begin(), fds.end());
  int wake = LookupWakeFd();
  if (wake >= 0) set.push_back(pollfd{wake, POLLIN, 0});
  for (pollfd& p : set) p.revents = 0;
  if (Wait()) {
    Wait()(set, timeoutMs);
  } else if (::poll(set.data(), set.size(), timeoutMs) < 0) {
    for (pollfd& p : set) p.revents = 0;
  }
  int ready = 0;
  for (const pollfd& p : set) ready += p.revents != 0;
  // A completion that woke us is taken at once, so a pump that does not
  // drain the queue can never turn the wake-up into a busy loop.
  if (wake >= 0 && set.back().revents != 0) DeliverFinishedLookups();
  return ready;
}

void WaitForNetActivity(int timeoutMs) {
  if (Progress()) {
    Progress() = false;
    return;
  }
  std::vector<pollfd> set;
  for (const net_internal::SocketState* socket : NetSession::Current().sockets) {
    short events = socket->waitEvents;
    // A header seen in part keeps the socket readable; only more bytes are
    // news, and those are picked up after the pause.
    if (socket->peeked > 0 && !socket->tls) events &= ~POLLIN;
    if (events != 0) set.push_back(pollfd{socket->fd, events, 0});
  }
  WaitForDescriptors(set, timeoutMs);
  Progress() = false;
}

void NoteNetProgress() {
  Progress() = true;
}

}  // namespace orvine
