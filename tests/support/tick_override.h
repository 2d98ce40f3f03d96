// A hand-driven tick clock for the duration of a test.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/tick_clock.h"

namespace orvine::test {

class ManualTickClock {
 public:
  explicit ManualTickClock(uint32_t start = 1000) : now_(start) {
    // The callback captures this, which is why the class cannot be copied.
    SetTickCountOverride([this] { return now_.load(); });
  }
  // Takes the callback away before now_ is destroyed.
  ~ManualTickClock() { SetTickCountOverride({}); }
  ManualTickClock(const ManualTickClock&) = delete;
  ManualTickClock& operator=(const ManualTickClock&) = delete;

  // Wraps as unsigned arithmetic does: from 4294967290, advancing by 10 gives 4.
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t ms) { now_ = ms; }
  uint32_t Now() const { return now_; }

 private:
  std::atomic<uint32_t> now_;
};

}  // namespace orvine::test
