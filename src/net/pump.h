// The hooks through which the network keeps the application alive while it
// waits. Everything runs on one thread: every waiting loop calls PumpMessage
// once per pass, and where a pass finds nothing ready it waits a few
// milliseconds on its sockets and on the lookup wake-up instead of spinning.
//
// The front end installs its pump: the terminal front end drains the lookup
// completions (the default when nothing is installed); the desktop front end
// processes its pending events and drains the completions when LookupWakeFd()
// becomes readable.
#pragma once

#include <poll.h>

#include <functional>
#include <span>

namespace orvine {

// Longest pause of a loop that found nothing to do.
inline constexpr int kNetIdleWaitMs = 10;

// Processes pending events of the application; answers whether one was taken.
using PumpCallback = std::function<bool()>;
// Waits at most timeoutMs for one of fds to become ready (revents filled in),
// or for the application's own events.
using WaitCallback = std::function<void(std::span<pollfd> fds, int timeoutMs)>;

// An empty function restores the default.
void SetPumpCallback(PumpCallback pump);
void SetWaitCallback(WaitCallback wait);

// Calls the installed pump; the default drains the lookup completions.
bool PumpMessage();

// Waits on the given descriptors plus the lookup wake-up, through the wait
// callback (default: poll). Answers the number of ready descriptors.
int WaitForDescriptors(std::span<const pollfd> fds, int timeoutMs);

// For owners of stepped transfers (the search loop): returns at once when
// any stepped operation made progress since the previous call; otherwise
// waits at most timeoutMs on every socket that a step last found not ready
// and on the lookup wake-up. Call it after a pass over all transfers.
void WaitForNetActivity(int timeoutMs = kNetIdleWaitMs);

// Marks that work was done, so the next WaitForNetActivity does not wait.
// The layer calls it itself; owners call it for progress of their own.
void NoteNetProgress();

}  // namespace orvine
