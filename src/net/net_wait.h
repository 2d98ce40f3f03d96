// Waiting on the network. Everything runs on one thread: the owner of
// stepped operations (the search, the waiting loop RunStepped) steps them,
// and where a pass finds nothing ready it waits on their sockets and on the
// lookup wake-up instead of spinning.
#pragma once

#include <poll.h>

#include <functional>
#include <span>

namespace orvine {

// Longest pause of a loop that found nothing to do.
inline constexpr int kNetIdleWaitMs = 10;

// Waits at most timeoutMs for one of fds to become ready (revents filled
// in). Installed in place of poll by a test that moves its tick clock while
// a waiting call waits.
using WaitCallback = std::function<void(std::span<pollfd> fds, int timeoutMs)>;

// An empty function restores poll.
void SetWaitCallback(WaitCallback wait);

// Waits on the given descriptors plus the lookup wake-up, through the wait
// callback (default: poll); a wake-up that came delivers the finished
// lookups. Answers the number of ready descriptors.
int WaitForDescriptors(std::span<const pollfd> fds, int timeoutMs);

// For owners of stepped transfers: returns at once when any stepped
// operation made progress since the previous call; otherwise waits at most
// timeoutMs on every socket that a step last found not ready and on the
// lookup wake-up. Call it after a pass over all transfers.
void WaitForNetActivity(int timeoutMs = kNetIdleWaitMs);

// Marks that work was done, so the next WaitForNetActivity does not wait.
// The layer calls it itself; owners call it for progress of their own.
void NoteNetProgress();

}  // namespace orvine
