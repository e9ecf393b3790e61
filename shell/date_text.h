// Today's date as the banner shows it.
#pragma once

#include <string>

#include "data/platform/clock.h"

namespace shell {

// "Tuesday March 5, 2024": weekday, month, day without a leading zero, year.
std::string dateText(const data::LocalTime& date);

}  // namespace shell
