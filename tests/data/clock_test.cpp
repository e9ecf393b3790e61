// Time of day in seconds and the time-out test with its midnight roll-over.
#include <gtest/gtest.h>

#include "data/platform/clock.h"
#include "support/fake_clock.h"

namespace {

using test_support::FakeClock;

long long at(int h, int m, int s, int c) {
  return ((h * 60LL + m) * 60 + s) * 100 + c;
}

TEST(ClockTest, TimeOfDayIsSecondsSinceMidnightWithHundredths) {
  FakeClock clock(at(13, 5, 9, 42));
  EXPECT_DOUBLE_EQ(data::timeOfDay(clock), 13 * 3600 + 5 * 60 + 9 + 0.42);
  clock.setTime(at(23, 59, 59, 99));
  EXPECT_DOUBLE_EQ(data::timeOfDay(clock), 86399.99);
  clock.setTime(0);
  EXPECT_DOUBLE_EQ(data::timeOfDay(clock), 0.0);
}

struct TimeOutCase {
  long long stamp;  // hundredths
  long long now;    // hundredths
  std::int16_t seconds;
  bool expected;
};

TEST(ClockTest, TimeOutCountsWholeSecondsAcrossMidnight) {
  const TimeOutCase cases[] = {
      {at(12, 0, 0, 0), at(12, 0, 9, 99), 10, false},  // 9.99 s
      {at(12, 0, 0, 0), at(12, 0, 10, 0), 10, true},   // 10.00 s
      {at(12, 0, 0, 0), at(12, 0, 0, 0), 0, true},
      {at(12, 0, 0, 0), at(12, 0, 0, 0), 1, false},
      // 86399.50 and 3.20 after midnight: 3.70 s, cut to 3.
      {8639950, 320, 3, true},
      {8639950, 320, 4, false},
      {8639999, 0, 1, false},  // 0.01 s over midnight
      // 7.08 to 17.08 is 9.999... s in binary floating point; it is 10 whole seconds.
      {708, 1708, 10, true},
      {1234, 2234, 10, true},
  };
  for (const TimeOutCase& c : cases) {
    FakeClock clock(c.now);
    EXPECT_EQ(data::timeOutElapsed(clock, static_cast<double>(c.stamp) / 100.0, c.seconds),
              c.expected)
        << "stamp " << c.stamp << " now " << c.now << " seconds " << c.seconds;
  }
}

TEST(ClockTest, StampFromTimeOfDayTimesOutAfterTenSecondsOfSleeping) {
  // Stamps come from timeOfDay itself; 40 waits of 250 ms are exactly 10 seconds.
  for (long long start : {at(7, 0, 0, 8), at(23, 59, 55, 0), at(0, 0, 0, 0)}) {
    FakeClock clock(start);
    const double stamp = data::timeOfDay(clock);
    for (int i = 0; i < 39; ++i) {
      clock.sleepMs(250);
    }
    EXPECT_FALSE(data::timeOutElapsed(clock, stamp, 10)) << start;
    clock.sleepMs(250);
    EXPECT_TRUE(data::timeOutElapsed(clock, stamp, 10)) << start;
  }
}

TEST(ClockTest, SystemClockGivesAValidTimeOfDay) {
  data::SystemClock clock;
  const data::LocalTime t = clock.now();
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.weekday, 0);
  EXPECT_LE(t.weekday, 6);
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
  const double seconds = data::timeOfDay(clock);
  EXPECT_GE(seconds, 0.0);
  EXPECT_LT(seconds, 86400.0);
}

}  // namespace
