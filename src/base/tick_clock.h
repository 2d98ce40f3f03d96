// Milliseconds since some fixed moment, wrapping at 32 bits like the system
// tick counter every time-out of the program is measured with. Tests replace
// the clock to reach time-outs without sleeping.
#pragma once

#include <cstdint>
#include <functional>

namespace orvine {

uint32_t TickCount();

// Replaces the clock until cleared with an empty function.
void SetTickCountOverride(std::function<uint32_t()> clock);

}  // namespace orvine
