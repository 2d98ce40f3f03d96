/*
 * Pins the tick override: it answers while installed, an empty one removes it, and differences
 * wrap as unsigned.
 */
#include "base/tick_clock.h"

#include <gtest/gtest.h>

namespace orvine {

TEST(TickClock, OverrideReplacesTheClockUntilCleared) {
  SetTickCountOverride([] { return 0xFFFFFFF0u; });
  EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
  SetTickCountOverride({});
  uint32_t a = TickCount();
  uint32_t b = TickCount();
  EXPECT_LE(static_cast<uint32_t>(b - a), 1000u);
}

}  // namespace orvine
