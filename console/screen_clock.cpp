// The running clock: its time text, its writes to the screen and its idle hook.
#include "console/screen_clock.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

namespace console {
namespace {

constexpr std::size_t kTextLength = 13;

using TimeChars = std::array<char, kTextLength>;

// Formatted into a fixed array: the hook runs on every wait and allocates
// nothing. Readings out of range are held in range so the text keeps its
// 13 characters.
TimeChars formatTime(const ClockTime& time) {
  const int hour = std::clamp(time.hour, 0, 23);
  const int minute = std::clamp(time.minute, 0, 59);
  const int second = std::clamp(time.second, 0, 59);
  const int shown = hour == 0 ? 12 : (hour > 12 ? hour - 12 : hour);
  TimeChars text{};
  text[0] = shown >= 10 ? '1' : ' ';
  text[1] = static_cast<char>('0' + shown % 10);
  text[2] = ':';
  text[3] = static_cast<char>('0' + minute / 10);
  text[4] = static_cast<char>('0' + minute % 10);
  text[5] = ':';
  text[6] = static_cast<char>('0' + second / 10);
  text[7] = static_cast<char>('0' + second % 10);
  text[8] = ' ';
  text[9] = hour < 12 ? 'a' : 'p';
  text[10] = '.';
  text[11] = 'm';
  text[12] = '.';
  return text;
}

std::string_view view(const TimeChars& text) {
  return std::string_view(text.data(), text.size());
}

}  // namespace

ClockTime SystemTimeSource::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  // localtime_r reads the zone once and keeps it, unlike localtime, which
  // looks at the zone files again on every call.
  localtime_r(&ts.tv_sec, &parts);
  return ClockTime{parts.tm_hour, parts.tm_min, std::min(parts.tm_sec, 59),
                   static_cast<int>(ts.tv_nsec / 1'000'000)};
}

std::string ScreenClock::timeText() {
  return std::string(view(formatTime(time_.now())));
}

void ScreenClock::showClock() {
  const TimeChars text = formatTime(time_.now());
  kit_.putTextAttr(clockColumn, clockRow, Kit::colourAttr({clockFg, clockBg}), view(text));
}

unsigned ScreenClock::tick() {
  const ClockTime time = time_.now();
  const TimeChars text = formatTime(time);
  const std::uint8_t attr = Kit::colourAttr({clockFg, clockBg});

  // Compared with the cells themselves, not with the last text written: a
  // popup or message put over the clock is covered again at once, as a clock
  // rewritten on every call would cover it.
  const ScreenBuffer& screen = kit_.buffer();
  const int offset = ScreenBuffer::offsetOf(clockColumn, clockRow);
  bool same = true;
  for (std::size_t i = 0; i < text.size() && same; ++i) {
    const long long at = offset + static_cast<long long>(i);
    if (at < 0) {
      continue;
    }
    if (at >= kCellCount) {
      break;
    }
    const Cell& cell = screen.cell(static_cast<int>(at));
    same = cell.ch == static_cast<std::uint8_t>(text[i]) && cell.attr == attr;
  }
  if (!same) {
    kit_.putTextAttr(clockColumn, clockRow, attr, view(text));
  }

  const int millisecond = std::clamp(time.millisecond, 0, 999);
  return static_cast<unsigned>(1000 - millisecond) + kTickSlackMs;
}

IdleHook ScreenClock::idleHook() {
  return [this] { return tick(); };
}

}  // namespace console
