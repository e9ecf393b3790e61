// A clock for tests: time stands still until a test moves it or the code under test sleeps, so
// retries, time-outs and midnight are tested without waiting.
#pragma once

#include <functional>
#include <vector>

#include "data/platform/clock.h"

namespace test_support {

// Hundredths of a second in an hour, for starting times: FakeClock(8 * kHour) is 08:00.
inline constexpr long long kHour = 360000;

class FakeClock final : public data::Clock {
 public:
  // Starts at the given time of day in hundredths of a second since midnight, on the year,
  // month, day and weekday of `date` (its time of day does not count).
  explicit FakeClock(long long hundredths = 12 * kHour, const data::LocalTime& date = {})
      : date_(date) {
    setTime(hundredths);
  }

  data::LocalTime now() override {
    data::LocalTime t = date_;
    const long long h = ms_ / 10;
    t.hour = static_cast<int>(h / kHour);
    t.minute = static_cast<int>(h / 6000 % 60);
    t.second = static_cast<int>(h / 100 % 60);
    t.hundredths = static_cast<int>(h % 100);
    return t;
  }

  // Sleeping moves the time on (past midnight back to 0; the date stays) and is written down;
  // onSleep then runs, so a test can change the world at a chosen moment of a wait.
  void sleepMs(unsigned milliseconds) override {
    advanceMs(milliseconds);
    sleeps.push_back(milliseconds);
    if (onSleep) {
      onSleep();
    }
  }

  void advanceMs(long long milliseconds) { ms_ = (ms_ + milliseconds) % kDayMs; }
  void setTime(long long hundredths) { ms_ = hundredths * 10 % kDayMs; }
  long long elapsedSleepMs() const {
    long long total = 0;
    for (unsigned s : sleeps) {
      total += s;
    }
    return total;
  }

  std::vector<unsigned> sleeps;
  std::function<void()> onSleep;

 private:
  static constexpr long long kDayMs = 86400LL * 1000;
  data::LocalTime date_;
  long long ms_ = 0;
};

}  // namespace test_support
