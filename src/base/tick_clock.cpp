/*
 * Answers from a replaceable function kept in one shared static, or from the steady clock while
 * that is empty.
 */
#include "base/tick_clock.h"

#include <chrono>

namespace orvine {

namespace {
std::function<uint32_t()>& Override() {
  static std::function<uint32_t()> clock;
  return clock;
}
}  // namespace

uint32_t TickCount() {
  if (Override()) return Override()();
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Keeps only the low 32 bits, so 4294967297 ms gives 1.
  return static_cast<uint32_t>(ms);
}

void SetTickCountOverride(std::function<uint32_t()> clock) {
  Override() = std::move(clock);
}

}  // namespace orvine
