// The running clock: the time of day as the clock shows it, the clock's place and colours,
// and the idle hook that keeps it on screen while the kit waits for a key.
#pragma once

#include <cstdint>
#include <string>

#include "console/kit.h"

namespace console {

// A time of day as the clock reads it.
struct ClockTime {
  int hour = 0;         // 0..23
  int minute = 0;       // 0..59
  int second = 0;       // 0..59
  int millisecond = 0;  // 0..999

  bool operator==(const ClockTime&) const = default;
};

// Where the clock gets the time, so tests can set it.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual ClockTime now() = 0;
};

// The system's local time.
class SystemTimeSource final : public TimeSource {
 public:
  ClockTime now() override;
};

class ScreenClock {
 public:
  // The kit and the time source must outlive the clock and every hook it
  // hands out.
  ScreenClock(Kit& kit, TimeSource& time) : kit_(kit), time_(time) {}

  // The clock's settings: column of its first character, row, colours.
  int clockColumn = 67;
  int clockRow = 1;
  int clockFg = 15;
  int clockBg = 0;

  // The time in 12-hour form with " a.m." or " p.m.", the hour padded with a
  // blank: always 13 characters, " 9:30:00 a.m.", "12:00:00 p.m.".
  std::string timeText();
  // Writes the clock once, in clockFg on clockBg at its place.
  void showClock();

  // A hook for Kit::setIdleHook. Each call shows the clock when what its
  // place holds differs from the time, place or colours it should show (so a
  // wait within one second writes nothing), and asks the kit to call again
  // just after the next whole second: the kit then sleeps until a key or the
  // clock's next change, never spinning.
  IdleHook idleHook();
  // What that hook does, once.
  unsigned tick();

  // How far past the second the wait ends, so a wake-up a little early
  // does not find the old second still showing.
  static constexpr unsigned kTickSlackMs = 5;

 private:
  Kit& kit_;
  TimeSource& time_;
};

}  // namespace console
