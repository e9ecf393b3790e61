// The test time source of the running clock.
#include "support/fake_time_source.h"

#include <utility>

namespace test_support {
namespace {

constexpr std::uint64_t kMsPerDay = 24ull * 60 * 60 * 1000;

}  // namespace

FakeTimeSource::FakeTimeSource(console::ClockTime start, std::function<std::uint64_t()> elapsedMs)
    : elapsedMs_(std::move(elapsedMs)) {
  set(start);
}

// Keeps the counter's present reading as the zero point, so milliseconds counted before this call
// do not move the clock.
void FakeTimeSource::set(console::ClockTime time) {
  startMsOfDay_ =
      ((static_cast<std::uint64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 +
      time.millisecond;
  startElapsed_ = elapsed();
}

console::ClockTime FakeTimeSource::now() {
  // Set to 23:59:59.500 with 700 ms counted since, the sum 86,400,200 wraps to 200, which is
  // 00:00:00.200.
  const std::uint64_t ms = (startMsOfDay_ + (elapsed() - startElapsed_)) % kMsPerDay;
  return console::ClockTime{static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
                            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

}  // namespace test_support
