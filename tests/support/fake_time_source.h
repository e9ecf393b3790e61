// A time source for the running clock in tests.
#pragma once

#include <cstdint>
#include <functional>

#include "console/screen_clock.h"

namespace test_support {

// Stands at the time it was given, and moves on by what elapsedMs counts from then (for
// instance a scripted terminal's virtual milliseconds), wrapping at midnight.
class FakeTimeSource final : public console::TimeSource {
 public:
  explicit FakeTimeSource(console::ClockTime start = {},
                          std::function<std::uint64_t()> elapsedMs = {});
  // The time from now on, counting on from here.
  void set(console::ClockTime time);
  console::ClockTime now() override;

 private:
  std::uint64_t elapsed() const { return elapsedMs_ ? elapsedMs_() : 0; }

  std::function<std::uint64_t()> elapsedMs_;
  std::uint64_t startMsOfDay_ = 0;
  std::uint64_t startElapsed_ = 0;
};

}  // namespace test_support
