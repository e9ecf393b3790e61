// The colour rule and the expected-row assertions, against cells that a shell
// paints with known escape sequences.
#include "tests/e2e/screen_expectations.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// Checks the colour mapping, expected rows, centring and banner date against hand-worked values.
// Cell tests send escape sequences through a shell's printf into a PtySession, wait for the shell
// to exit, then read the screen. The format stands inside single quotes, so it must hold no single
// quote, and a percent sign would start a conversion.
PtySession paint(const std::string& printfFormat) {
  Launch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", "printf '" + printfFormat + "'"};
  return PtySession(launch);
}

TEST(ColourRule, PcColoursToTerminalColours) {
  // Red and blue trade places, so 1 becomes 4, 3 becomes 6 and 6 becomes 3; 8 to 15 repeat this
  // with 8 added.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(ansiColour(pc), expected[pc]) << "PC colour " << pc;
  }
  // Background 8 becomes blink on 0, and foreground 12 is 8 plus PC 4, which maps to 8 + 1 = 9.
  EXPECT_EQ(lookOf(attribute(12, 8)), (Look{9, 0, true}));
  EXPECT_EQ(lookOf(attribute(14, 5)), (Look{11, 5, false}));
  EXPECT_EQ(lookOf(attribute(15, 12)), (Look{15, 1, true}));
  EXPECT_EQ(attribute(12, 8), 0x8C);
}

TEST(ColourRule, CellsReadBackAsTheAttributeTheyShow) {
  struct Case {
    const char* sgr;
    std::optional<std::uint8_t> shown;
  };
  const Case cases[] = {
      {"0;91;40;5", 0x8C},          // 12 on 8: light red blinking on black
      {"0;93;45", 0x5E},            // 14 on 5
      {"0;34;45", 0x51},            // 1 on 5
      {"0;97;40", 0x0F},            // 15 on 0
      {"0;92;44", 0x1A},            // 10 on 1
      {"0;37;40", 0x07},            // 7 on 0
      {"0;30;47;5", 0xF0},          // 0 on 15
      {"0;1;31;40", std::nullopt},  // bold red is no PC colour
      {"0", std::nullopt},          // default colours
      {"0;97;104", std::nullopt},   // a bright background
      {"0;7;97;40", std::nullopt},  // reverse
      {"0;38;5;196;40", std::nullopt},
  };
  for (const auto& c : cases) {
    PtySession session = paint(std::string("\\033[") + c.sgr + "mX");
    // Waiting for the exit keeps the cell from being read before the shell has printed to it.
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(attributeShown(session.cell(1, 1)), c.shown) << "SGR " << c.sgr;
  }
}

TEST(ExpectedRow, PutsTextAndAttributesAndCutsAtTheEdge) {
  ExpectedRow row(0x0F);
  row.put(3, "ab", 0x1A).fill(10, 12, '\xCD', 0x1C).put(79, "xyz", 0x8C);
  // The widths are 2 + 2 + 5 + 3 + 66 + 2 = 80; "xyz" starts at column 79, so its z would land on
  // 81 and is dropped.
  EXPECT_EQ(row.text(), "  ab     \xCD\xCD\xCD" + std::string(66, ' ') + "xy");
  EXPECT_EQ(row.attributeRuns(), "0F*2 1A*2 0F*5 1C*3 0F*66 8C*2");
}

TEST(ExpectedRow, RowShowsPassesOnlyOnTheSameTextAndColours) {
  // The colours are set before the clear so that the blanks read back as 0F; default colours would
  // match no attribute.
  PtySession session = paint("\\033[0;97;40m\\033[2J\\033[1;1H\\033[92;44mOK\\033[97;40m");
  ASSERT_TRUE(session.waitExit());
  EXPECT_TRUE(rowShows(session, 1, ExpectedRow(0x0F).put(1, "OK", 0x1A)));
  EXPECT_FALSE(rowShows(session, 1, ExpectedRow(0x0F).put(1, "OK", 0x1C)));
  EXPECT_FALSE(rowShows(session, 1, ExpectedRow(0x0F).put(1, "NO", 0x1A)));
  EXPECT_TRUE(rowsShow(session, 2, 25, ExpectedRow(0x0F)));
  EXPECT_FALSE(rowsShow(session, 1, 25, ExpectedRow(0x0F)));
}

TEST(CentredText, StartColumns) {
  // With 70 characters, 4 blanks stand on the left and 6 on the right.
  EXPECT_EQ(centredColumn(std::string(70, 'x')), 5);
  EXPECT_EQ(centredColumn("ab"), 39);
  EXPECT_EQ(centredBetweenColumn(1, 35, std::string(19, 'x')), 9);
  EXPECT_EQ(centredBetweenColumn(40, 80, std::string(25, 'x')), 48);
  EXPECT_EQ(centredBetweenColumn(1, 35, std::string(35, 'x')), 1);
  // A text wider than its stretch starts at the left bound instead of before it.
  EXPECT_EQ(centredBetweenColumn(1, 35, std::string(50, 'x')), 1);
}

TEST(BannerDate, WeekdayMonthDayAndYear) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  EXPECT_EQ(bannerDate(std::mktime(&t)), "Tuesday December 22, 2026");
  t.tm_mon = 2;
  t.tm_mday = 5;
  // mktime has filled this field in for December, so it is set back to -1 to have daylight saving
  // worked out anew for March.
  t.tm_isdst = -1;
  EXPECT_EQ(bannerDate(std::mktime(&t)), "Thursday March 5, 2026");
}

}  // namespace
}  // namespace e2e
