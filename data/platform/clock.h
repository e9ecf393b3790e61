// Time of day, the date and blocking waits, behind an interface so tests use a fake clock.
#pragma once

#include <cstdint>

namespace data {

struct LocalTime {
  int year = 1980;
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int weekday = 2;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  bool operator==(const LocalTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // A plain blocking wait; nothing else runs meanwhile.
  virtual void sleepMs(unsigned milliseconds) = 0;
};

// The system's local time and real sleeping.
class SystemClock final : public Clock {
 public:
  LocalTime now() override;
  void sleepMs(unsigned milliseconds) override;
};

// Seconds since midnight with hundredths, 0 <= t < 86400.
double timeOfDay(Clock& clock);
// True when at least `seconds` whole seconds have passed since stamp; a stamp
// from before midnight counts as stamp - 86400.
bool timeOutElapsed(Clock& clock, double stamp, std::int16_t seconds);

}  // namespace data
