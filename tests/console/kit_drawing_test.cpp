// The kit's writes into the screen buffer: texts, centring, cleared blocks and frames,
// compared as whole rows of text and attributes.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/kit.h"
#include "support/scripted_terminal.h"

namespace console {
namespace {

using test_support::ScriptedTerminal;

// Negative counts become zero, because converting one to size_t would ask for an enormous string.
// The centring test relies on this when its text runs past column 80.
std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(std::max(n, 0)), ' ');
}

// Text "ABCD...": easy to see where a cut or a wrap happened.
std::string letters(int n) {
  std::string text;
  // The alphabet repeats every 26 characters, so the 81st letter is C. A second row starting with
  // A would therefore mean the text had restarted, not continued.
  for (int i = 0; i < n; ++i) {
    text.push_back(static_cast<char>('A' + i % 26));
  }
  return text;
}

// The terminal is declared before the kit because members are built in that order and the kit's
// constructor takes the terminal. Each test gets a new pair, so every row starts blank with
// attribute 07.
class KitDrawing : public ::testing::Test {
 protected:
  ScriptedTerminal terminal;
  Kit kit{terminal};
};

// The text is cut to eighty characters before it is written, so the last 20 of the 100 letters
// must not reach row 4.
TEST_F(KitDrawing, PutTextWritesTheFirstEightyCharacters) {
  kit.putText(1, 3, {15, 0}, letters(100));
  EXPECT_EQ(kit.buffer().rowText(3), letters(80));
  // Attributes read as runs, a hex byte and the number of cells it covers. The background is the
  // high digit and the foreground the low one, so {15, 0} is 0F and {14, 1} is 1E.
  EXPECT_EQ(kit.buffer().rowAttrs(3), "0F*80");
  EXPECT_EQ(kit.buffer().rowText(4), blanks(80));
  EXPECT_EQ(kit.buffer().rowAttrs(4), "07*80");
}

// This call takes the attribute as one packed byte and does not cut the text: of 100 letters, 80
// fill row 3 and 20 go on in row 4.
TEST_F(KitDrawing, PutTextAttrWritesTheWholeTextIntoTheNextRow) {
  kit.putTextAttr(1, 3, 0x1E, letters(100));
  EXPECT_EQ(kit.buffer().rowText(3), letters(80));
  EXPECT_EQ(kit.buffer().rowText(4), letters(100).substr(80) + blanks(60));
  EXPECT_EQ(kit.buffer().rowAttrs(4), "1E*20 07*60");
}

// The limit of eighty counts characters of text, not columns left in the row. From column 75 six
// digits fit, and the other four continue at column 1 of the next row.
TEST_F(KitDrawing, TextPastColumnEightyContinuesOnTheNextRow) {
  kit.putText(75, 3, {14, 1}, "0123456789");
  EXPECT_EQ(kit.buffer().rowText(3), blanks(74) + "012345");
  EXPECT_EQ(kit.buffer().rowText(4), "6789" + blanks(76));
  EXPECT_EQ(kit.buffer().rowAttrs(3), "07*74 1E*6");
  EXPECT_EQ(kit.buffer().rowAttrs(4), "1E*4 07*76");
}

TEST_F(KitDrawing, TextStopsAtTheEndOfTheScreenWithoutScrollingOrMovingTheCursor) {
  kit.placeCursor(10, 7);
  // Only six of the 20 letters fit before the last cell, and the other 14 are dropped. Scrolling
  // would move ABCDEF up to row 24, and wrapping round would put G in row 1, so both rows are
  // checked for blanks.
  kit.putTextAttr(75, 25, 0x0F, letters(20));
  EXPECT_EQ(kit.buffer().rowText(25), blanks(74) + "ABCDEF");
  EXPECT_EQ(kit.buffer().rowText(1), blanks(80));
  EXPECT_EQ(kit.buffer().rowText(24), blanks(80));
  const CursorReading cursor = kit.readCursor();
  EXPECT_EQ(cursor.column, 10);
  EXPECT_EQ(cursor.row, 7);
}

TEST_F(KitDrawing, PutCentredStartsAtFortyLessHalfTheLength) {
  struct Case {
    int length;
    int startColumn;
  };
  // 36 characters (the record screen's title) from 22, 70 (the closing
  // line) from 5, an odd 5 from 38; 80 or more from column 1.
  const Case cases[] = {{36, 22}, {70, 5}, {5, 38}, {1, 40}, {79, 1}, {80, 1}};
  for (const Case& c : cases) {
    // A new kit starts with a blank buffer, so a longer text from an earlier case cannot remain
    // around a shorter one.
    Kit fresh(terminal);
    fresh.putCentred(6, {14, 0}, letters(c.length));
    const std::string row = fresh.buffer().rowText(6);
    EXPECT_EQ(row, blanks(c.startColumn - 1) + letters(c.length) +
                       blanks(80 - (c.startColumn - 1) - c.length))
        << "length " << c.length;
  }
}

// The width counts both ends, right - left + 1, and half of the unused width, rounded down, is
// added to left. For 1 to 35 and 19 letters that is 1 + 16 div 2 = 9.
TEST_F(KitDrawing, PutCentredBetweenCentresInTheRangeOrStartsAtLeft) {
  struct Case {
    int left;
    int right;
    int length;
    int startColumn;
  };
  const Case cases[] = {
      {1, 80, 56, 13},   // 1 + (80 - 56) div 2
      {1, 35, 19, 9},    // the banner's "-» TORV.EXE v2.1 «-"
      {1, 35, 16, 10},   // " Message System ": 1 + 19 div 2
      {40, 80, 20, 50},  // 40 + (41 - 20) div 2
      {1, 35, 35, 1},    // exactly the width
      {1, 35, 40, 1},    // too long: from left
      {40, 80, 60, 40},  // too long: from left, running on into row 3
  };
  for (const Case& c : cases) {
    Kit fresh(terminal);
    fresh.putCentredBetween(c.left, c.right, 2, {10, 1}, letters(c.length));
    // This may be longer than a row: 60 letters from column 40 make 39 + 60 = 99 characters. The
    // comparison takes the first 80, and the padding of 80 - 99 counts as none.
    const std::string expected = blanks(c.startColumn - 1) + letters(c.length);
    EXPECT_EQ(fresh.buffer().rowText(2),
              expected.substr(0, 80) + blanks(80 - static_cast<int>(expected.size())))
        << c.left << ".." << c.right << " length " << c.length;
  }
}

TEST_F(KitDrawing, ClearBlockIsCappedAtColumnEightyAndRowTwentyFive) {
  // Seven rows of x fill rows 19 to 25, so the row just above the block is also seen to stay
  // untouched.
  kit.putTextAttr(1, 19, 0x07, std::string(7 * 80, 'x'));
  // The block is left, top, right, bottom. Columns 70 to 80 leave 11 cells to clear in each row;
  // without the cap at 80 the blanks would run on over the x cells at the start of the following
  // row.
  kit.clearBlock({70, 20, 200, 40}, {14, 1});
  EXPECT_EQ(kit.buffer().rowText(19), std::string(80, 'x'));
  for (int row = 20; row <= 25; ++row) {
    EXPECT_EQ(kit.buffer().rowText(row), std::string(69, 'x') + blanks(11)) << "row " << row;
    EXPECT_EQ(kit.buffer().rowAttrs(row), "07*69 1E*11") << "row " << row;
  }
  // Nothing spilled over into the next rows or the top of the screen.
  EXPECT_EQ(kit.buffer().rowText(1), blanks(80));
}

TEST_F(KitDrawing, ClearRowBlanksAllEightyColumns) {
  kit.putTextAttr(1, 6, 0x1F, letters(80));
  kit.clearRow(6, {14, 0});
  EXPECT_EQ(kit.buffer().rowText(6), blanks(80));
  EXPECT_EQ(kit.buffer().rowAttrs(6), "0E*80");
  EXPECT_EQ(kit.buffer().rowAttrs(5), "07*80");
  EXPECT_EQ(kit.buffer().rowAttrs(7), "07*80");
}

TEST_F(KitDrawing, EveryFrameStyleAsWholeRows) {
  struct Case {
    // Styles 0 to 4 select a set of border characters. The larger values tried here are themselves
    // the character used for all sides and corners, so '*' draws a frame of stars.
    int style;
    const char* chars;  // top left, horizontal, top right, vertical, bottom left, bottom right
  };
  const Case cases[] = {
      {0, "      "},
      {1, "\xDA\xC4\xBF\xB3\xC0\xD9"},
      {2, "\xC9\xCD\xBB\xBA\xC8\xBC"},
      {3, "\xD6\xC4\xB7\xBA\xD3\xBD"},
      {4, "\xD5\xCD\xB8\xB3\xD4\xBE"},
      {0xB2, "\xB2\xB2\xB2\xB2\xB2\xB2"},
      {0xCE, "\xCE\xCE\xCE\xCE\xCE\xCE"},
      {'*', "******"},
  };
  for (const Case& c : cases) {
    ScriptedTerminal t;
    Kit k(t);
    // Something to be covered, so the inside is seen to be cleared.
    k.putTextAttr(1, 2, 0x07, std::string(4 * 80, 'x'));
    // Columns 3 to 8 and rows 2 to 5 make a frame six wide and four high: two corners with four
    // cells between them, 2 x cells left of it and 72 right of it.
    k.filledFrame({3, 2, 8, 5}, {14, 1}, c.style);
    // A std::string lets substr(0, 1) supply the first corner as a string. Adding a single char to
    // the literal "xx" would move a pointer instead of joining text.
    const std::string ch = c.chars;
    const std::string outside = std::string(72, 'x');
    EXPECT_EQ(k.buffer().rowText(2),
              "xx" + ch.substr(0, 1) + std::string(4, ch[1]) + ch[2] + outside)
        << "style " << c.style;
    EXPECT_EQ(k.buffer().rowText(3), "xx" + ch.substr(3, 1) + blanks(4) + ch[3] + outside)
        << "style " << c.style;
    EXPECT_EQ(k.buffer().rowText(4), "xx" + ch.substr(3, 1) + blanks(4) + ch[3] + outside)
        << "style " << c.style;
    EXPECT_EQ(k.buffer().rowText(5),
              "xx" + ch.substr(4, 1) + std::string(4, ch[1]) + ch[5] + outside)
        << "style " << c.style;
    for (int row = 2; row <= 5; ++row) {
      // The six cells in the middle include the inside of the frame, which takes the frame's
      // colours as well as being blanked.
      EXPECT_EQ(k.buffer().rowAttrs(row), "07*2 1E*6 07*72") << "style " << c.style;
    }
    EXPECT_EQ(k.buffer().rowText(1), blanks(80));
    EXPECT_EQ(k.buffer().rowText(6), blanks(80));
  }
}

TEST_F(KitDrawing, BannerFrameAcrossTheWholeWidth) {
  kit.filledFrame({1, 1, 80, 5}, {12, 1}, 2);
  EXPECT_EQ(kit.buffer().rowText(1), "\xC9" + std::string(78, '\xCD') + "\xBB");
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(kit.buffer().rowText(row), "\xBA" + blanks(78) + "\xBA");
  }
  EXPECT_EQ(kit.buffer().rowText(5), "\xC8" + std::string(78, '\xCD') + "\xBC");
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(kit.buffer().rowAttrs(row), "1C*80");
  }
  EXPECT_EQ(kit.buffer().rowAttrs(6), "07*80");
}

TEST_F(KitDrawing, FrameReachingColumnEightyOneLeavesThatColumnOut) {
  // Column 81 is off the screen, so the frame stays open on the right. Moving the side in to
  // column 80 would be a different result: here column 80 still holds a horizontal piece or a
  // blank.
  kit.filledFrame({75, 10, 81, 12}, {15, 0}, 2);
  EXPECT_EQ(kit.buffer().rowText(10), blanks(74) + "\xC9" + std::string(5, '\xCD'));
  EXPECT_EQ(kit.buffer().rowText(11), blanks(74) + "\xBA" + blanks(5));
  EXPECT_EQ(kit.buffer().rowText(12), blanks(74) + "\xC8" + std::string(5, '\xCD'));
  // The missing right side did not land in the next row's first column.
  EXPECT_EQ(kit.buffer().rowText(13), blanks(80));
  // The cell after column 80 of row 10 is column 1 of row 11, where the top right corner would
  // land if column 81 were written.
  EXPECT_EQ(kit.buffer().at(1, 11).ch, ' ');
  EXPECT_EQ(kit.buffer().at(1, 11).attr, 0x07);
}

TEST_F(KitDrawing, ClearScreenUsesTheLastClearBlockColoursAndHomesTheCursor) {
  // With no clearBlock call so far, the screen is cleared in the starting colours, 07.
  kit.clearScreen();
  EXPECT_EQ(kit.buffer().rowAttrs(1), "07*80");

  kit.clearBlock({1, 1, 80, 25}, {15, 0});
  // The frame and the text come after clearBlock and use other colours. Neither may replace the
  // remembered ones, even though a filled frame also clears its inside, so the final clear must
  // still give 0F.
  kit.filledFrame({1, 1, 80, 5}, {12, 1}, 2);
  kit.putText(5, 7, {14, 4}, "text");
  kit.placeCursor(40, 12);
  kit.clearScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(kit.buffer().rowText(row), blanks(80));
    EXPECT_EQ(kit.buffer().rowAttrs(row), "0F*80");
  }
  EXPECT_EQ(kit.readCursor().column, 1);
  EXPECT_EQ(kit.readCursor().row, 1);
}

// Drawing changes only the buffer, so a screen can be built up from many calls and reach the
// terminal as one frame when present is called.
TEST_F(KitDrawing, DrawingPresentsNothingByItself) {
  kit.clearBlock({1, 1, 80, 25}, {15, 0});
  kit.putText(1, 1, {15, 0}, "x");
  kit.filledFrame({1, 1, 10, 5}, {15, 0}, 1);
  EXPECT_EQ(terminal.presentCount(), 0);
  kit.present();
  EXPECT_EQ(terminal.presentCount(), 1);
  EXPECT_EQ(terminal.lastFrame(), kit.buffer());
}

}  // namespace
}  // namespace console
