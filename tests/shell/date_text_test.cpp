// The banner's date text: weekday, month, day without a leading zero, year.
#include "shell/date_text.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

data::LocalTime date(int year, int month, int day, int weekday) {
  data::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.weekday = weekday;
  return t;
}

TEST(DateText, NamesTheDayAndMonth) {
  EXPECT_EQ(dateText(date(2024, 3, 5, 2)), "Tuesday March 5, 2024");
  EXPECT_EQ(dateText(date(2026, 12, 22, 2)), "Tuesday December 22, 2026");
  EXPECT_EQ(dateText(date(1999, 1, 31, 0)), "Sunday January 31, 1999");
  EXPECT_EQ(dateText(date(2000, 7, 1, 6)), "Saturday July 1, 2000");
}

TEST(DateText, LengthRunsFrom18To28) {
  EXPECT_EQ(dateText(date(2026, 5, 1, 5)).size(), 18U);   // Friday May 1, 2026
  EXPECT_EQ(dateText(date(2026, 9, 30, 3)).size(), 28U);  // Wednesday September 30, 2026
}

}  // namespace
}  // namespace shell
