// Popups and ShowUntilKey: what they cover comes back exactly, and the explosion is paced.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "console/kit.h"
#include "console/text_helpers.h"
#include "support/scripted_terminal.h"

namespace console {
namespace {

using test_support::ScriptedTerminal;

// A screen with something in every row, in several colours, so a restore
// that misses or shifts a cell shows.
void drawBusyScreen(Kit& kit) {
  kit.clearBlock({1, 1, 80, 25}, {15, 0});
  kit.filledFrame({1, 1, 80, 5}, {12, 1}, 2);
  kit.putCentredBetween(1, 35, 2, {10, 1}, "-\xAF TORV.EXE v2.1 \xAE-");
  for (int row = 6; row <= 25; ++row) {
    std::string line;
    for (int column = 1; column <= 80; ++column) {
      // The characters run from '!' (33) to 'z' (122), so no cell is blank. The cycle of 90 is
      // longer than a row, so the 80 characters in a row all differ, and each row starts 7 further
      // on than the one above. Row 6, column 1 gives 33 + 43, an 'L'.
      line.push_back(static_cast<char>('!' + (row * 7 + column) % 90));
    }
    // The attributes run from 30 to 125 in steps of 5, a different one for each row.
    kit.putTextAttr(1, row, static_cast<std::uint8_t>(row * 5), line);
  }
}

class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no delay a popup is drawn at once, without presents or sleeps. Tests of the explosion
    // set their own delay afterwards.
    kit.setExplodeDelay(0);
    drawBusyScreen(kit);
  }
  ScriptedTerminal terminal;
  Kit kit{terminal};
};

TEST_F(Popups, ClosingGivesBackTheScreenAndTheCursor) {
  kit.placeCursor(12, 7);
  kit.cursorBlock();
  // This is a copy, so later drawing in the kit leaves it as it was.
  const ScreenBuffer before = kit.buffer();
  const CursorReading cursorBefore = kit.readCursor();

  kit.openPopup({20, 8, 60, 14}, {15, 4}, 2);
  // Columns count from 1 and string positions from 0, so column 20 is at 19. Columns 20 to 60 are
  // 41 cells: two corners and 39 line characters.
  EXPECT_EQ(kit.buffer().rowText(8).substr(19, 41), "\xC9" + std::string(39, '\xCD') + "\xBB");
  EXPECT_NE(kit.buffer(), before);
  kit.putText(22, 10, {14, 4}, "Busy: a caller is on node 3");
  kit.placeCursor(30, 11);
  kit.hideCursor();

  kit.closePopup();
  EXPECT_EQ(kit.buffer(), before);
  EXPECT_EQ(kit.readCursor(), cursorBefore);
  EXPECT_EQ(kit.popupDepth(), 0u);
}

TEST_F(Popups, NestedPopupsCloseInTurn) {
  kit.placeCursor(3, 20);
  kit.cursorLine();
  const ScreenBuffer original = kit.buffer();
  const CursorReading originalCursor = kit.readCursor();

  kit.openPopup({10, 5, 50, 15}, {15, 1}, 1);
  kit.putText(12, 7, {15, 1}, "outer");
  kit.placeCursor(12, 8);
  kit.cursorBlock();
  // Taken after the outer popup has been written in and its cursor changed, because closing the
  // inner one must bring back that state and not the freshly opened box.
  const ScreenBuffer withOuter = kit.buffer();
  const CursorReading outerCursor = kit.readCursor();

  // Columns 40 to 50 of rows 10 to 15 lie over the outer popup and the rest over the screen, so
  // the saved cells come from both.
  kit.openPopup({40, 10, 70, 20}, {1, 5}, 0xB2);  // overlaps the outer one and the screen
  kit.putText(42, 12, {14, 5}, "inner");
  kit.hideCursor();
  EXPECT_EQ(kit.popupDepth(), 2u);

  kit.closePopup();
  EXPECT_EQ(kit.buffer(), withOuter);
  EXPECT_EQ(kit.readCursor(), outerCursor);
  kit.closePopup();
  EXPECT_EQ(kit.buffer(), original);
  EXPECT_EQ(kit.readCursor(), originalCursor);

  kit.closePopup();  // none left: nothing happens
  EXPECT_EQ(kit.buffer(), original);
}

TEST_F(Popups, PopupReachingPastTheScreenEdgeRestores) {
  const ScreenBuffer before = kit.buffer();
  // Only columns 70 to 80 of rows 20 to 25 exist on the screen. Saving and restoring must both
  // stop there.
  kit.openPopup({70, 20, 90, 30}, {15, 4}, 2);
  kit.closePopup();
  EXPECT_EQ(kit.buffer(), before);
}

// The cells of frame that differ from base, as a bounding box.
struct Box {
  // The edges start inside out, beyond the screen on the far side, so the first differing cell
  // sets all four. With no difference cells stays 0 and the edges mean nothing, so check cells
  // first.
  int left = 81, top = 26, right = 0, bottom = 0;
  int cells = 0;
};
Box changedBox(const ScreenBuffer& base, const ScreenBuffer& frame) {
  Box box;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!(base.at(column, row) == frame.at(column, row))) {
        box.left = std::min(box.left, column);
        box.right = std::max(box.right, column);
        box.top = std::min(box.top, row);
        box.bottom = std::max(box.bottom, row);
        ++box.cells;
      }
    }
  }
  return box;
}

TEST_F(Popups, ExplosionGrowsFromTheCentreInEvenPresentedSteps) {
  const ScreenBuffer base = kit.buffer();
  // This kit shares the terminal but has its own buffer. It draws the expected result and presents
  // nothing, so the counts below belong to the popup.
  Kit reference(terminal);
  reference.setExplodeDelay(0);
  drawBusyScreen(reference);
  reference.filledFrame({21, 8, 60, 17}, {15, 4}, 2);

  terminal.keepFrames(true);
  kit.setExplodeDelay(200);
  kit.openPopup({21, 8, 60, 17}, {15, 4}, 2);  // 40 x 10: 20 steps of one column each side

  ASSERT_EQ(terminal.presentCount(), 20);
  // 200 ms over 20 steps is 10 ms each.
  EXPECT_EQ(terminal.sleeps(), std::vector<unsigned>(20, 10));
  EXPECT_EQ(terminal.lastFrame(), reference.buffer());
  EXPECT_EQ(kit.buffer(), reference.buffer());

  int previousCells = 0;
  for (std::size_t i = 0; i < terminal.frames().size(); ++i) {
    // The popup's colours make attribute 0x4F, which is 79. The rows beneath have multiples of 5,
    // so a cell drawn in those colours counts as changed whatever its character.
    const Box box = changedBox(base, terminal.frames()[i]);
    ASSERT_GT(box.cells, 0) << "step " << i + 1;
    EXPECT_GE(box.cells, previousCells) << "step " << i + 1;
    previousCells = box.cells;
    // Centred on the full box: as far in from its left edge as from its right.
    EXPECT_LE(std::abs((box.left - 21) - (60 - box.right)), 1) << "step " << i + 1;
    EXPECT_LE(std::abs((box.top - 8) - (17 - box.bottom)), 1) << "step " << i + 1;
  }
  const Box first = changedBox(base, terminal.frames().front());
  // Growing by one column a side to 40 in 20 steps means starting at 2 wide.
  EXPECT_LE(first.right - first.left + 1, 2);

  kit.closePopup();
  EXPECT_EQ(kit.buffer(), base);
}

TEST_F(Popups, ExplosionTakesTheDelayWhateverTheShape) {
  kit.setExplodeDelay(300);
  kit.openPopup({1, 1, 80, 10}, {1, 5}, 0xB2);  // 40 steps of 7 or 8 ms
  EXPECT_EQ(terminal.presentCount(), 40);
  const std::vector<unsigned>& sleeps = terminal.sleeps();
  // 300 / 40 is 7.5, so the steps must mix 7 and 8. Rounding each one down would lose 20 ms.
  EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), 0u), 300u);
  for (unsigned ms : sleeps) {
    EXPECT_TRUE(ms == 7 || ms == 8) << ms;
  }
}

TEST_F(Popups, NoDelayDrawsTheBoxAtOnce) {
  Kit reference(terminal);
  drawBusyScreen(reference);
  reference.filledFrame({30, 15, 50, 17}, {15, 0}, 1);
  kit.openPopup({30, 15, 50, 17}, {15, 0}, 1);
  // The box is in the kit's buffer but not yet on the terminal; it shows at the next present.
  EXPECT_EQ(terminal.presentCount(), 0);
  EXPECT_TRUE(terminal.sleeps().empty());
  EXPECT_EQ(kit.buffer(), reference.buffer());
}

TEST_F(Popups, ExplodeDelayStartsAtTwoHundred) {
  ScriptedTerminal t;
  // SetUp has already changed the fixture's kit, so the starting value needs a new one.
  Kit fresh(t);
  EXPECT_EQ(fresh.explodeDelay(), 200u);
}

TEST_F(Popups, ShowUntilKeyShowsTheTextWhileWaitingThenRestores) {
  const ScreenBuffer before = kit.buffer();
  terminal.key('x');
  const std::string message = centrePad("Invalid number - press any key to resume", 80, ' ');
  EXPECT_EQ(kit.showUntilKey(1, 17, {12, 0}, message), 'x');
  // The last frame was presented for the wait and still holds the message, while the kit's buffer
  // has already been restored. The terminal catches up at the next present.
  EXPECT_EQ(terminal.lastFrame().rowText(17), message);
  EXPECT_EQ(terminal.lastFrame().rowAttrs(17), "0C*80");
  EXPECT_EQ(kit.buffer(), before);
}

TEST_F(Popups, ShowUntilKeyRestoresOnlyItsOwnCells) {
  // The idle hook writes while the message waits; that write stays.
  int ticks = 0;
  kit.setIdleHook([&] {
    kit.putTextAttr(66, 25, 0x0B, "12:00:0" + std::to_string(ticks++) + " p.m.");
    return 1000u;
  });
  // The hook runs at 0 and at 1000 ms, and the key cuts the second wait at 1500. The last text
  // written therefore ends in :01.
  terminal.silence(1500).key(13);
  const ScreenBuffer before = kit.buffer();
  EXPECT_EQ(kit.showUntilKey(1, 16, {15, 0}, "Working..."), 13);
  EXPECT_EQ(kit.buffer().rowText(16), before.rowText(16));
  EXPECT_EQ(kit.buffer().rowText(25).substr(65, 13), "12:00:01 p.m.");
}

TEST_F(Popups, ShowUntilKeyAtTheEndOfTheScreen) {
  const ScreenBuffer before = kit.buffer();
  terminal.key(27);
  // Columns 75 to 80 leave room for six characters. The rest is cut off, and the restore must keep
  // to the same six cells.
  EXPECT_EQ(kit.showUntilKey(75, 25, {15, 0}, "a text longer than the room"), 27);
  EXPECT_EQ(terminal.lastFrame().rowText(25).substr(74), "a text");
  EXPECT_EQ(kit.buffer(), before);
}

}  // namespace
}  // namespace console
