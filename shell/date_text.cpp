// Day and month names and the banner's date text.
#include "shell/date_text.h"

#include <array>

namespace shell {
namespace {

constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string dateText(const data::LocalTime& date) {
  // Out-of-range values cannot come from the system clock; clamp rather than
  // index outside the tables if a fake ever hands one in.
  const auto weekday =
      static_cast<std::size_t>(date.weekday >= 0 && date.weekday < 7 ? date.weekday : 0);
  const auto month =
      static_cast<std::size_t>(date.month >= 1 && date.month <= 12 ? date.month - 1 : 0);
  return std::string(kDayNames[weekday]) + " " + kMonthNames[month] + " " +
         std::to_string(date.day) + ", " + std::to_string(date.year);
}

}  // namespace shell
