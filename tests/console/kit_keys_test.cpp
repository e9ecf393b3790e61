// The kit's waits (NextKey with its idle hook, PauseOrKey), the cursor, and the terminal calls
// it passes on, run against the scripted terminal's virtual time.
#include <gtest/gtest.h>

#include "console/headless_terminal.h"
#include "console/key_codes.h"
#include "console/kit.h"
#include "support/scripted_terminal.h"

namespace console {
namespace {

using test_support::ScriptedTerminal;
using test_support::ScriptExhausted;

// The kit is built from the terminal, and members are initialised in declaration order, so
// terminal has to stay above kit. GoogleTest makes a new fixture for each test, so the counts and
// the virtual clock start afresh.
class KitKeys : public ::testing::Test {
 protected:
  ScriptedTerminal terminal;
  Kit kit{terminal};
  int hookCalls = 0;
};

TEST_F(KitKeys, NextKeyWithoutHookPresentsThenWaitsWithoutLimit) {
  terminal.key('a').key(key::kLeft);
  kit.putText(1, 1, {15, 0}, "shown before the wait");
  EXPECT_EQ(kit.nextKey(), 'a');
  // A limit of -1 is a wait without end, which is what the kit asks for while no hook is set.
  EXPECT_EQ(terminal.waits(), std::vector<int>{-1});
  EXPECT_EQ(terminal.presentCount(), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(1).substr(0, 21), "shown before the wait");
  EXPECT_EQ(kit.nextKey(), key::kLeft);
}

TEST_F(KitKeys, NextKeyCallsTheHookBeforeEachWaitAndWaitsAsLongAsItSays) {
  kit.setIdleHook([&] {
    ++hookCalls;
    kit.putText(66, 25, {11, 0}, "tick " + std::to_string(hookCalls));
    return 250u;
  });
  // Waits of 250 ms start at 0, 250, 500 and 750. The key arrives at 1000, just as the fourth
  // ends, so no fifth hook call follows.
  terminal.silence(1000).key('q');
  EXPECT_EQ(kit.nextKey(), 'q');
  EXPECT_EQ(hookCalls, 4);
  EXPECT_EQ(terminal.waits(), (std::vector<int>{250, 250, 250, 250}));
  EXPECT_EQ(terminal.presentCount(), 4);
  // The hook's drawing is presented before the wait that follows it.
  EXPECT_EQ(terminal.lastFrame().rowText(25).substr(65, 6), "tick 4");
  EXPECT_EQ(terminal.nowMs(), 1000u);
}

TEST_F(KitKeys, NextKeyNeverSpinsOnAHookThatAsksForNoWait) {
  kit.setIdleHook([&] {
    ++hookCalls;
    return 0u;
  });
  // A wait of 0 would leave virtual time standing still and the key out of reach. Ten waits to
  // cover 100 ms fit a floor of 10 ms; a floor of 5 would need twenty.
  terminal.silence(100).key('x');
  EXPECT_EQ(kit.nextKey(), 'x');
  EXPECT_EQ(terminal.waits(), std::vector<int>(10, int(Kit::kShortestIdleWaitMs)));
  EXPECT_EQ(hookCalls, 10);
}

TEST_F(KitKeys, AnEmptyHookRemovesTheHook) {
  kit.setIdleHook([&] {
    ++hookCalls;
    return 100u;
  });
  // Setting an empty hook replaces the counting one, so the wait goes back to -1 instead of 100.
  kit.setIdleHook(IdleHook());
  terminal.key('z');
  EXPECT_EQ(kit.nextKey(), 'z');
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(terminal.waits(), std::vector<int>{-1});
}

TEST_F(KitKeys, PauseOrKeyWithoutKeyWaitsInHundredMillisecondSteps) {
  kit.setIdleHook([&] {
    ++hookCalls;
    return 1000u;
  });
  // The silence outlasts both pauses, so they end by time and not by a key. The hook is set but
  // must stay uncalled, and the screen is presented once for the whole pause, not once a step.
  terminal.silence(10000);
  kit.pauseOrKey(2000);
  EXPECT_EQ(terminal.waits(), std::vector<int>(20, 100));
  EXPECT_EQ(terminal.nowMs(), 2000u);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(terminal.presentCount(), 1);

  // The last step is cut to what remains: 100 + 100 + 50. The virtual clock goes on from 2000 to
  // 2250.
  kit.pauseOrKey(250);
  EXPECT_EQ(std::vector<int>(terminal.waits().end() - 3, terminal.waits().end()),
            (std::vector<int>{100, 100, 50}));
  EXPECT_EQ(terminal.nowMs(), 2250u);
}

TEST_F(KitKeys, PauseOrKeyEndsOnAKeyAndUsesItUp) {
  kit.setIdleHook([&] {
    ++hookCalls;
    return 1000u;
  });
  terminal.silence(350).key('k').key('z');
  kit.pauseOrKey(3000);
  // Three full steps reach 300 ms, and the key cuts the fourth short at 350, far from the 3000
  // asked for.
  EXPECT_EQ(terminal.waits().size(), 4u);
  EXPECT_EQ(terminal.nowMs(), 350u);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(kit.nextKey(), 'z');  // the k was used up by the pause
}

TEST_F(KitKeys, CursorShapesAndPlace) {
  EXPECT_EQ(kit.readCursor(), (CursorReading{1, 1, 6, 7}));
  kit.cursorBlock();
  EXPECT_EQ(kit.readCursor(), (CursorReading{1, 1, 4, 7}));
  kit.placeCursor(1, 13);
  kit.cursorLine();
  EXPECT_EQ(kit.readCursor(), (CursorReading{1, 13, 6, 7}));
  kit.hideCursor();
  // Hiding sets both lines to 0 but leaves the place alone, so column 1, row 13 survives.
  EXPECT_EQ(kit.readCursor(), (CursorReading{1, 13, 0, 0}));
  EXPECT_EQ(kit.cursorState().shape, CursorShape::Hidden);

  // What ReadCursor gave, SetCursorShape puts back.
  kit.cursorBlock();
  const CursorReading saved = kit.readCursor();
  kit.hideCursor();
  kit.setCursorShape(saved.first, saved.last);
  EXPECT_EQ(kit.readCursor(), saved);
  EXPECT_EQ(kit.cursorState().shape, CursorShape::Block);
}

TEST_F(KitKeys, MonochromeCursorLines) {
  ScriptedTerminal mono;
  // The mode is set before the kit is built, so the kit finds a monochrome terminal from the
  // start. The same shapes then read as other lines: 12 to 13 for the underline and 8 to 13 for
  // the block.
  mono.setMonochrome(true);
  Kit monoKit(mono);
  EXPECT_TRUE(monoKit.monochrome());
  EXPECT_EQ(monoKit.readCursor(), (CursorReading{1, 1, 12, 13}));
  EXPECT_EQ(monoKit.cursorState().shape, CursorShape::Underline);
  monoKit.cursorBlock();
  EXPECT_EQ(monoKit.readCursor(), (CursorReading{1, 1, 8, 13}));
  EXPECT_EQ(monoKit.cursorState().shape, CursorShape::Block);
  // The mode goes with the terminal, so the fixture's kit is still in colour.
  EXPECT_FALSE(kit.monochrome());
}

TEST(CursorShapeFor, Table) {
  struct Case {
    int first;
    int last;
    bool monochrome;
    CursorShape expected;
  };
  // The edge cases: a single line (7 to 7) still shows, but 0 to 0 counts as hidden because that
  // is what a hidden cursor reads back as. A first line below the last (7 to 6) and numbers beyond
  // the character's lines (0x20 to 0x27) are hidden too.
  const Case cases[] = {
      {6, 7, false, CursorShape::Underline},  {4, 7, false, CursorShape::Block},
      {0, 7, false, CursorShape::Block},      {7, 7, false, CursorShape::Underline},
      {12, 13, true, CursorShape::Underline}, {8, 13, true, CursorShape::Block},
      {0, 0, false, CursorShape::Hidden},     {0, 0, true, CursorShape::Hidden},
      {7, 6, false, CursorShape::Hidden},     {0x20, 0x27, false, CursorShape::Hidden},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cursorShapeFor(c.first, c.last, c.monochrome), c.expected)
        << c.first << "-" << c.last << (c.monochrome ? " mono" : "");
  }
}

TEST_F(KitKeys, PresentTellsTheTerminalWhereTheCursorIs) {
  kit.placeCursor(1, 13);
  kit.cursorLine();
  kit.present();
  EXPECT_EQ(terminal.lastCursor(), (CursorState{1, 13, CursorShape::Underline}));
  kit.placeCursor(0, 30);  // kept as given, shown at the nearest cell
  kit.hideCursor();
  kit.present();
  EXPECT_EQ(terminal.lastCursor(), (CursorState{1, 25, CursorShape::Hidden}));
  // The clamping to column 1, row 25 applies to what the terminal is told. The kit's own reading
  // keeps 0 and 30.
  EXPECT_EQ(kit.readCursor().column, 0);
  EXPECT_EQ(kit.readCursor().row, 30);
}

TEST_F(KitKeys, BellAndTonePresentFirst) {
  kit.putText(1, 16, {14, 0}, "warning");
  // Nothing has presented the text yet, so the frame checked below can come from bell alone.
  kit.bell();
  EXPECT_EQ(terminal.bellCount(), 1);
  EXPECT_EQ(terminal.presentCount(), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(16).substr(0, 7), "warning");
  kit.tone(800, 150);
  kit.tone(600, 100);
  EXPECT_EQ(terminal.tones(), (std::vector<ScriptedTerminal::Tone>{{800, 150}, {600, 100}}));
  // A tone takes up its own length in virtual time: 150 + 100.
  EXPECT_EQ(terminal.nowMs(), 250u);
}

TEST_F(KitKeys, ShutdownPresentsTheLastScreenAndHandsOverTheCursor) {
  kit.putText(1, 8, {12, 8}, "QMMCONF.DAT not found!");
  kit.placeCursor(1, 9);
  kit.hideCursor();
  // There is no present call before this, so shutdown itself has to send the final buffer, along
  // with the cursor's state and the exit choice.
  kit.shutdown(ExitCursor::AsShown);
  EXPECT_TRUE(terminal.isShutDown());
  EXPECT_EQ(terminal.lastFrame(), kit.buffer());
  EXPECT_EQ(terminal.shutdownCursor(), (CursorState{1, 9, CursorShape::Hidden}));
  EXPECT_EQ(terminal.shutdownExitCursor(), ExitCursor::AsShown);
}

TEST_F(KitKeys, ScreenRowsIsTwentyFive) {
  EXPECT_EQ(kit.screenRows(), 25);
}

TEST(ScriptedTerminal, AWaitWithoutLimitAfterTheScriptThrows) {
  ScriptedTerminal terminal;
  Kit kit(terminal);
  terminal.key('a');
  EXPECT_EQ(kit.nextKey(), 'a');
  // The script is used up and no hook is set, so this wait has no limit and nothing to end it.
  // Throwing makes a test with too few keys fail instead of hang.
  EXPECT_THROW(kit.nextKey(), ScriptExhausted);
}

TEST(HeadlessTerminal, HasNoKeys) {
  HeadlessTerminal terminal;
  EXPECT_EQ(terminal.waitKey(0), key::kNone);
  EXPECT_EQ(terminal.waitKey(-1), key::kEsc);  // an endless wait could never end
  Kit kit(terminal);
  // Without a hook nextKey waits with -1, so it gets Esc and code that waits for a key can go on.
  EXPECT_EQ(kit.nextKey(), key::kEsc);
}

}  // namespace
}  // namespace console
