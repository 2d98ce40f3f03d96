// Waits until a predicate holds or a wall-clock limit passes (for real peers,
// not for time-outs of the program, which tests reach through the tick clock).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace orvine::test {

inline bool WaitFor(const std::function<bool()>& predicate,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace orvine::test
