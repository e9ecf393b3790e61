// The banner, closing and fatal screens, row by row in characters and attributes.
#include <gtest/gtest.h>

#include <string>

#include "console/kit.h"
#include "shell/banner.h"
#include "shell/closing_screen.h"
#include "shell/fatal_error.h"
#include "support/scripted_terminal.h"

namespace shell {
namespace {

// The row of 80 cells a text makes when it starts at column `start` on a blank row.
std::string placed(int start, const std::string& text, char fill = ' ') {
  std::string row(80, fill);
  // Columns count from 1 and string positions from 0, hence the minus 1. Replacing as many
  // characters as the text has keeps the row at 80; a text running past column 80 would lengthen
  // it and fail the comparison.
  row.replace(static_cast<std::size_t>(start - 1), text.size(), text);
  return row;
}

// Each test gets a fresh terminal and kit. The terminal must stay declared first, because members
// are built in order and the kit is given the terminal.
class Screens : public ::testing::Test {
 protected:
  test_support::ScriptedTerminal terminal;
  console::Kit kit{terminal};

  const console::ScreenBuffer& screen() const { return kit.buffer(); }
  // Both ends are included. Attributes are written as runs of hex value and cell count, so "0F*80"
  // is a whole row of 15 on 0.
  void expectBlankRows(int first, int last, const std::string& attrs) {
    for (int row = first; row <= last; ++row) {
      EXPECT_EQ(screen().rowText(row), std::string(80, ' ')) << "row " << row;
      EXPECT_EQ(screen().rowAttrs(row), attrs) << "row " << row;
    }
  }
};

TEST_F(Screens, BannerFramesTitleDistributorAndDate) {
  // Leftovers on the lower rows must be cleared by the banner.
  kit.putText(1, 20, {14, 4}, "left over");
  // The date is passed in as text, so the expected rows do not depend on the day the test runs.
  showBanner(kit, "Tuesday December 22, 2026");

  const std::string top = "\xC9" + std::string(78, '\xCD') + "\xBB";
  const std::string bottom = "\xC8" + std::string(78, '\xCD') + "\xBC";
  // Each text replaces its own length in blanks, so placing the left one does not shift the right
  // one or the frame.
  auto inside = [](int leftStart, const std::string& left, int rightStart,
                   const std::string& right) {
    std::string row = "\xBA" + std::string(78, ' ') + "\xBA";
    if (!left.empty())
      row.replace(static_cast<std::size_t>(leftStart - 1), left.size(), left);
    if (!right.empty())
      row.replace(static_cast<std::size_t>(rightStart - 1), right.size(), right);
    return row;
  };
  EXPECT_EQ(screen().rowText(1), top);
  // Title texts centred in columns 1..35: start 1 + (35 - length) div 2.
  // Distributor lines and date centred in 40..80: start 40 + (41 - length) div 2.
  EXPECT_EQ(screen().rowText(2),
            inside(9, "-\xAF TORV.EXE v2.1 \xAE-", 45, "Distributed by the torv project"));
  EXPECT_EQ(screen().rowText(3),
            inside(9, " Manage QUILLMAR's ", 44, "Free software for Quillmar sysops"));
  // The 16-character title starts at 1 + 19 div 2 = 10, the 25-character date at 40 + 16 div 2 =
  // 48.
  EXPECT_EQ(screen().rowText(4), inside(10, " Message System ", 48, "Tuesday December 22, 2026"));
  EXPECT_EQ(screen().rowText(5), bottom);

  EXPECT_EQ(screen().rowAttrs(1), "1C*80");
  // Row 2: frame 12 on 1, texts 10 on 1 where they stand, the rest 12 on 1.
  EXPECT_EQ(screen().rowAttrs(2), "1C*8 1A*19 1C*17 1A*31 1C*5");
  EXPECT_EQ(screen().rowAttrs(3), "1C*8 1A*19 1C*16 1A*33 1C*4");
  // The title's outer blanks carry the text colour too: 9 + 16 + 22 + 25 + 8 = 80.
  EXPECT_EQ(screen().rowAttrs(4), "1C*9 1A*16 1C*22 1A*25 1C*8");
  EXPECT_EQ(screen().rowAttrs(5), "1C*80");
  expectBlankRows(6, 25, "0F*80");
}

TEST_F(Screens, ClosingBoxLeavesTheCursorOnRow13) {
  // Hidden first, so that the underline shape checked at the end must come from the closing
  // screen.
  kit.hideCursor();
  showClosing(kit);

  const std::string edge(80, '\xB2');
  const std::string blankInside = "\xB2" + std::string(78, ' ') + "\xB2";
  // The start column is 40 - length div 2, not the banner's formula: 70 characters start at column
  // 5.
  auto centred = [&](const std::string& text) {
    std::string row = blankInside;
    row.replace(static_cast<std::size_t>(40 - static_cast<int>(text.size()) / 2 - 1), text.size(),
                text);
    return row;
  };
  const std::string thanks =
      "Thank you for using TORV.EXE to manage your Quillmar Conference Areas!";
  // The start column and the attribute runs of row 3 below hold only for this length, so a changed
  // text stops the test here.
  ASSERT_EQ(thanks.size(), 70U);
  EXPECT_EQ(screen().rowText(1), edge);
  EXPECT_EQ(screen().rowText(2), blankInside);
  EXPECT_EQ(screen().rowText(3), centred(thanks));
  EXPECT_EQ(screen().rowText(3).substr(4, 5), "Thank");  // starts at column 5
  EXPECT_EQ(screen().rowText(4), blankInside);
  for (int row = 5; row <= 8; ++row) {
    EXPECT_EQ(screen().rowText(row), centred(kContactLines[row - 5])) << "row " << row;
    EXPECT_LE(std::string(kContactLines[row - 5]).size(), 78U);
  }
  EXPECT_EQ(screen().rowText(9), blankInside);
  EXPECT_EQ(screen().rowText(10), edge);

  EXPECT_EQ(screen().rowAttrs(1), "51*80");
  EXPECT_EQ(screen().rowAttrs(3), "51*4 5E*70 51*6");
  // The runs are worked out from the text's length: 20 characters would start at column 30, with
  // 29 cells before and 31 after.
  const int contact0 = static_cast<int>(std::string(kContactLines[0]).size());
  const int start0 = 40 - contact0 / 2;
  EXPECT_EQ(screen().rowAttrs(5), "51*" + std::to_string(start0 - 1) + " 5C*" +
                                      std::to_string(contact0) + " 51*" +
                                      std::to_string(80 - (start0 - 1) - contact0));
  const int contact1 = static_cast<int>(std::string(kContactLines[1]).size());
  const int start1 = 40 - contact1 / 2;
  EXPECT_EQ(screen().rowAttrs(6), "51*" + std::to_string(start1 - 1) + " 5B*" +
                                      std::to_string(contact1) + " 51*" +
                                      std::to_string(80 - (start1 - 1) - contact1));
  EXPECT_EQ(screen().rowAttrs(10), "51*80");
  expectBlankRows(11, 25, "0F*80");

  const console::CursorReading cursor = kit.readCursor();
  EXPECT_EQ(cursor.column, 1);
  // The box ends on row 10, so two blank rows stay between it and the cursor.
  EXPECT_EQ(cursor.row, 13);
  EXPECT_EQ(kit.cursorState().shape, console::CursorShape::Underline);
}

TEST_F(Screens, FatalErrorKeepsTheBannerTopAndBlinksTheMessage) {
  showBanner(kit, "Friday May 1, 2026");
  // This has to be a copy: screen() refers to the kit's live buffer, which the fatal screen is
  // about to change.
  const console::ScreenBuffer banner = screen();
  kit.putText(1, 12, {15, 0}, "something on the screen");
  showFatalError(kit, data::Fatal::DataFileNotFound);

  // Only four rows are kept; the frame's bottom edge on row 5 is cleared with everything below it.
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(screen().rowText(row), banner.rowText(row)) << "row " << row;
    EXPECT_EQ(screen().rowAttrs(row), banner.rowAttrs(row)) << "row " << row;
  }
  expectBlankRows(5, 7, "0F*80");
  const std::string message = "Can not find data file!  Check current Dir and Paths in QMNODE.DAT!";
  EXPECT_EQ(screen().rowText(8), placed(1, message));
  // 8C is 12 on 0 with the blink bit set. The message has 67 characters, which leaves 13 cells of
  // 0F.
  EXPECT_EQ(screen().rowAttrs(8),
            "8C*" + std::to_string(message.size()) + " 0F*" + std::to_string(80 - message.size()));
  expectBlankRows(9, 25, "0F*80");
  EXPECT_EQ(kit.readCursor().column, 1);
  EXPECT_EQ(kit.readCursor().row, 9);

  // Fatal error 5: the working copy could not be copied back.
  showFatalError(kit, data::Fatal::CopyingDataFiles);
  // Drawn straight over the first message. The whole row is compared, so the tail of the longer
  // text must be gone as well.
  EXPECT_EQ(screen().rowText(8), placed(1, "An error occurred copying data files!"));
}

}  // namespace
}  // namespace shell
