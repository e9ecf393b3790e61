// Row dumps of the screen buffer, which every screen test relies on.
#include "console/screen_buffer.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(ScreenBuffer, StartsBlankInLightGreyOnBlack) {
  const ScreenBuffer screen;
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(screen.rowText(row), std::string(80, ' '));
    // One run: attribute 07 in hexadecimal, 80 cells long.
    EXPECT_EQ(screen.rowAttrs(row), "07*80");
  }
}

TEST(ScreenBuffer, RowsAreRowMajorAndAttrsRunLengthEncoded) {
  ScreenBuffer screen;
  screen.at(1, 2) = Cell{'A', 0x1C};
  screen.at(2, 2) = Cell{'B', 0x1C};
  screen.at(80, 2) = Cell{'Z', 0x8C};
  // cell takes an offset where at takes column and row; both reach the same cells.
  screen.cell(ScreenBuffer::offsetOf(1, 3)) = Cell{'C', 0x0F};
  EXPECT_EQ(screen.rowText(2), "AB" + std::string(77, ' ') + "Z");
  // The runs add up to the row's width: 2 + 77 + 1.
  EXPECT_EQ(screen.rowAttrs(2), "1C*2 07*77 8C*1");
  EXPECT_EQ(screen.rowText(3).substr(0, 2), "C ");
  EXPECT_EQ(screen.rowAttrs(3), "0F*1 07*79");
  // Offsets start at 0, so the last cell is 24 * 80 + 79 = 1999.
  EXPECT_EQ(ScreenBuffer::offsetOf(80, 25), kCellCount - 1);
}

}  // namespace
}  // namespace console
