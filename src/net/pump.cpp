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
  return LookupWindowProc() > 0;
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
  if (wake >= 0 && set.back().revents != 0) LookupWindowProc();
  return ready;
}

void WaitForNetActivity(int timeoutMs) {
  if (Progress()) {
    Progress() = false;
    return;
  }
  std::vector<pollfd> set;
  net_internal::ForEachRecord(
      [](int fd, net_internal::SocketRecord& record, void* context) {
        auto& out = *static_cast<std::vector<pollfd>*>(context);
        short events = record.waitEvents;
        // A header seen in part keeps the socket readable; only more bytes
        // are news, and those are picked up after the pause.
        if (record.peeked > 0 && !record.tls) events &= ~POLLIN;
        if (events != 0) out.push_back(pollfd{fd, events, 0});
      },
      &set);
  WaitForDescriptors(set, timeoutMs);
  Progress() = false;
}

void NoteNetProgress() {
  Progress() = true;
}

}  // namespace orvine
