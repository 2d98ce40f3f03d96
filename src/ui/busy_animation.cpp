/*
 * Moves a picture through eight places round a square, driven by timer ticks from outside.
 * StartBusyAnimation must fill the state first; StepBusyAnimation then measures the time since the
 * last move and gets new coordinates from BusyAnimationPlace, which depends only on its arguments.
 */
#include "ui/busy_animation.h"

#include "base/tick_clock.h"

namespace orvine {

void StartBusyAnimation(BusyAnimation& animation, int homeLeft, int homeTop, int width, int height,
                        int interval) {
  animation.lastStep = TickCount();
  animation.interval = interval;
  animation.index = 0;
  animation.homeLeft = homeLeft;
  animation.homeTop = homeTop;
  animation.width = width;
  animation.height = height;
  animation.left = homeLeft;
  animation.top = homeTop;
}

bool StepBusyAnimation(BusyAnimation& animation) {
  std::uint32_t now = TickCount();
  // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32. The 64-bit
  // result leaves room to negate the lowest 32-bit value.
  std::int64_t difference = static_cast<std::int32_t>(now - animation.lastStep);
  if (difference < 0) difference = -difference;
  if (difference <= animation.interval) return false;
  animation.index = (animation.index + 1) % kBusyAnimationPlaces;
  animation.lastStep = now;
  int left = 0;
  int top = 0;
  BusyAnimationPlace(animation.index, animation.homeLeft, animation.homeTop, animation.width,
                     animation.height, left, top);
  animation.left = left;
  animation.top = top;
  return true;
}

void BusyAnimationPlace(int index, int homeLeft, int homeTop, int width, int height, int& left,
                        int& top) {
  const int halfWidth = width / 2;
  const int halfHeight = height / 2;
  // Offsets of the eight places, clockwise from home.
  static constexpr int kColumn[kBusyAnimationPlaces] = {0, 1, 2, 2, 2, 1, 0, 0};
  static constexpr int kRow[kBusyAnimationPlaces] = {0, 0, 0, 1, 2, 2, 2, 1};
  // The second remainder brings negative indexes into range: -1 becomes 7.
  const int i = ((index % kBusyAnimationPlaces) + kBusyAnimationPlaces) % kBusyAnimationPlaces;
  auto offset = [](int step, int full, int half) {
    return step == 0 ? 0 : step == 1 ? half : full;
  };
  // Index 3 has column 2 and row 1: a full width right and half a height down.
  left = homeLeft + offset(kColumn[i], width, halfWidth);
  top = homeTop + offset(kRow[i], height, halfHeight);
}

}  // namespace orvine
