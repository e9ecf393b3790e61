// The kit's text helpers, case by case.
#include "console/text_helpers.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(CharRun, CountsEmptyAndOverEighty) {
  EXPECT_EQ(charRun(0, '*'), "");
  EXPECT_EQ(charRun(-3, '*'), "");
  EXPECT_EQ(charRun(5, '*'), "*****");
  EXPECT_EQ(charRun(80, '-'), std::string(80, '-'));
  EXPECT_EQ(charRun(81, '-'), "-");
  EXPECT_EQ(charRun(255, '\xCD'), "\xCD");
}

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

TEST(RightPart, GivesTheLastCharacters) {
  EXPECT_EQ(rightPart("QMMSG12", 2), "12");
  EXPECT_EQ(rightPart("0", 2), "0");
  EXPECT_EQ(rightPart("abc", 0), "");
  EXPECT_EQ(rightPart("abc", 3), "abc");
}

TEST(StripChar, ModesInEitherCase) {
  struct Case {
    char mode;
    const char* expected;
  };
  const Case cases[] =
      {
          {'L', "ab  c  "},   {'l', "ab  c  "}, {'R', "  ab  c"},
          {'r', "  ab  c"},   {'B', "ab  c"},   {'b', "ab  c"},
          {'A', "abc"},       {'a', "abc"},     {'X', "  ab  c  "},  // unknown mode: unchanged
          {' ', "  ab  c  "},
      };
  for (const Case& c : cases) {
    EXPECT_EQ(stripChar("  ab  c  ", ' ', c.mode), c.expected) << "mode " << c.mode;
  }
  EXPECT_EQ(stripChar("     ", ' ', 'B'), "");
  EXPECT_EQ(stripChar("00100", '0', 'L'), "100");
}

TEST(IntText, DecimalUnpadded) {
  EXPECT_EQ(intText(0), "0");
  EXPECT_EQ(intText(-5), "-5");
  EXPECT_EQ(intText(65535), "65535");
  EXPECT_EQ(intText(-32768), "-32768");
}

}  // namespace
}  // namespace console
