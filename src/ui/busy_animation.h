// The small picture that walks round a square while a search runs. The
// front end owns the picture and a timer: it calls StartBusyAnimation when a
// search starts (at the picture's home place, interval 170 ms), then
// StepBusyAnimation on every timer tick (every 20 ms), and moves its
// picture to (left, top) whenever a step answers true. When the search ends
// it stops the timer and puts the picture back at (homeLeft, homeTop).
//
// The eight places, w and h being the picture's width and height (halves
// rounded down):
//   0 home            1 home + w/2, top   2 home + w, top     3 right, home + h/2
//   4 right, bottom   5 home + w/2, bottom 6 left, bottom     7 left, home + h/2
#pragma once

#include <cstdint>

namespace orvine {

inline constexpr int kBusyAnimationInterval = 170;      // ms between two places
inline constexpr int kBusyAnimationTimerInterval = 20;  // ms between two ticks
inline constexpr int kBusyAnimationPlaces = 8;

struct BusyAnimation {
  std::uint32_t lastStep = 0;  // tick of the last move
  std::int32_t interval = kBusyAnimationInterval;
  std::int32_t index = 0;  // 0..7
  std::int32_t homeLeft = 0;
  std::int32_t homeTop = 0;
  std::int32_t width = 0;  // of the picture
  std::int32_t height = 0;
  std::int32_t left = 0;  // where the picture is to be shown
  std::int32_t top = 0;
};

// Index 0, at home, last step now.
void StartBusyAnimation(BusyAnimation& animation, int homeLeft, int homeTop, int width, int height,
                        int interval = kBusyAnimationInterval);

// When more than the interval has passed since the last move (the absolute
// difference of the tick counts, so a clock that went back moves it too):
// the index advances (7 wraps to 0), left/top take the index's place, the
// last step becomes now, and the answer is true (move and repaint).
bool StepBusyAnimation(BusyAnimation& animation);

// The place of an index for a picture of this size at this home.
void BusyAnimationPlace(int index, int homeLeft, int homeTop, int width, int height, int& left,
                        int& top);

}  // namespace orvine
