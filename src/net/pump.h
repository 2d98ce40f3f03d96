// The hook through which a waiting call keeps the application alive while
// it waits: RunStepped calls PumpMessage once per pass. The terminal front
// end installs none (the default delivers the finished lookups); the desktop
// front end processes its pending events.
#pragma once

#include <functional>

#include "net/net_wait.h"

namespace orvine {

// Processes pending events of the application; answers whether one was taken.
using PumpCallback = std::function<bool()>;

// An empty function restores the default.
void SetPumpCallback(PumpCallback pump);

// Calls the installed pump; the default delivers the finished lookups.
bool PumpMessage();

}  // namespace orvine
