// The system clock, and the time-of-day arithmetic that the retry rules use.
#include "data/platform/clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace data {

LocalTime SystemClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.weekday = parts.tm_wday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  // A leap second shows as 59 so that the time of day stays below 86400.
  t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10'000'000);
  return t;
}

void SystemClock::sleepMs(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // A signal cuts nanosleep short; the wait goes on for the time that is left.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

double timeOfDay(Clock& clock) {
  const LocalTime t = clock.now();
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
}

bool timeOutElapsed(Clock& clock, double stamp, std::int16_t seconds) {
  // Stamps are made in hundredths; counting in whole hundredths keeps 10.00 seconds from
  // coming out as 9.999... and being cut to 9.
  const long long now = std::llround(timeOfDay(clock) * 100.0);
  long long from = std::llround(stamp * 100.0);
  if (now < from) {
    from -= 86400LL * 100;
  }
  const long long elapsed = (now - from) / 100;
  return elapsed >= seconds;
}

}  // namespace data
