// The busy picture's walk round its square while a search runs.
#include <QtTest/QtTest>

#include <array>
#include <cstddef>

#include "support/tick_override.h"
#include "ui/busy_animation.h"

using namespace orvine;

// Drives the animation with a hand-set clock, so each step falls due at an exact tick and the test
// never sleeps; the checks build on each other, since every pass starts from the place and time
// the last one left.
class BusyAnimationTest : public QObject {
  Q_OBJECT
 private slots:
  void WalksTheEightPlacesOneIntervalApart() {
    test::ManualTickClock clock(5000);
    BusyAnimation animation;
    StartBusyAnimation(animation, 100, 40, 21, 11, 170);
    QCOMPARE(animation.left, 100);
    QCOMPARE(animation.top, 40);
    struct Place {
      int left, top;
    };
    // Offsets are 0, half or the full 21 and 11, halves rounded down: 100 + 10 = 110, 40 + 5 = 45.
    // The ninth entry repeats the first to prove the wrap.
    const std::array<Place, 9> places = {{{110, 40},
                                          {121, 40},
                                          {121, 45},
                                          {121, 51},
                                          {110, 51},
                                          {100, 51},
                                          {100, 45},
                                          {100, 40},
                                          {110, 40}}};
    for (std::size_t i = 0; i < places.size(); ++i) {
      const QByteArray step = QByteArray::number(static_cast<int>(i));
      // Waiting counts from the last step, so each pass needs 171 ticks.
      clock.Advance(170);
      QVERIFY2(!StepBusyAnimation(animation), step);  // not more than the interval yet
      clock.Advance(1);
      QVERIFY2(StepBusyAnimation(animation), step);
      QCOMPARE(animation.index, static_cast<int>((i + 1) % 8));
      QCOMPARE(animation.left, places[i].left);
      QCOMPARE(animation.top, places[i].top);
    }
    // A clock that went back far enough moves it as well.
    clock.Set(clock.Now() - 500);
    // Last step at 5000 + 9 * 171 = 6539, clock now 6039.
    QVERIFY(StepBusyAnimation(animation));
  }
};

QTEST_GUILESS_MAIN(BusyAnimationTest)
#include "busy_animation_test.moc"
