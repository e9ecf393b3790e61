// The kit's text helpers, case by case.
#include "console/text_helpers.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(CentrePad, PlacesTextOrCutsItsMiddle) {
  struct Case {
    const char* text;
    int width;
    char fill;
    const char* expected;
  };
  const Case cases[] = {
      {"ab", 6, '.', "..ab.."},   // from (6 - 2) div 2 + 1 = 3
      {"abc", 6, '.', ".abc.."},  // from (6 - 3) div 2 + 1 = 2: the odd blank goes right
      {"abcdef", 6, '.', "abcdef"},
      {"", 3, '-', "---"},
      {"abcdefghij", 4, '.', "defg"},  // longer: the middle four
      {"abcdefghi", 4, '.', "cdef"},
      {"Invalid number - press any key to resume", 80, ' ',
       "                    Invalid number - press any key to resume                    "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(centrePad(c.text, c.width, c.fill), c.expected) << c.text << " in " << c.width;
  }
}

TEST(IntText, DecimalUnpadded) {
  EXPECT_EQ(intText(0), "0");
  EXPECT_EQ(intText(-5), "-5");
  EXPECT_EQ(intText(65535), "65535");
  EXPECT_EQ(intText(-32768), "-32768");
}

}  // namespace
}  // namespace console
