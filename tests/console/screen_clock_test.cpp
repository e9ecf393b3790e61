// The running clock: its time text over a whole day, its writes to the screen, and the idle
// hook that shows it while the kit waits, against a fake time source and virtual time.
#include "console/screen_clock.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/fake_time_source.h"
#include "support/scripted_terminal.h"

namespace console {
namespace {

using test_support::FakeTimeSource;
using test_support::ScriptedTerminal;

class ScreenClockTest : public ::testing::Test {
 protected:
  ScriptedTerminal terminal;
  Kit kit{terminal};
  FakeTimeSource time{ClockTime{}, [this] { return terminal.nowMs(); }};
  ScreenClock clock{kit, time};

  std::string textAt(int h, int m, int s, int ms = 0) {
    time.set(ClockTime{h, m, s, ms});
    return clock.timeText();
  }

  // The command loop's place and colours.
  void placeAtBottom() {
    clock.clockColumn = 66;
    clock.clockRow = 25;
    clock.clockFg = 11;
    clock.clockBg = 0;
  }

  // A screen with something in every cell, so a stray write shows.
  void fillScreen() {
    for (int row = 1; row <= 25; ++row) {
      kit.putText(1, row, {row % 16, 1}, std::string(80, static_cast<char>('A' + row)));
    }
  }
};

TEST_F(ScreenClockTest, TimeTextInTwelveHourForm) {
  struct Case {
    int hour, minute, second;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 0, "12:00:00 a.m."},    {0, 5, 9, "12:05:09 a.m."},  {0, 59, 59, "12:59:59 a.m."},
      {1, 0, 0, " 1:00:00 a.m."},    {9, 30, 0, " 9:30:00 a.m."}, {10, 0, 0, "10:00:00 a.m."},
      {11, 59, 59, "11:59:59 a.m."}, {12, 0, 0, "12:00:00 p.m."}, {12, 59, 59, "12:59:59 p.m."},
      {13, 7, 45, " 1:07:45 p.m."},  {21, 9, 1, " 9:09:01 p.m."}, {22, 10, 10, "10:10:10 p.m."},
      {23, 59, 59, "11:59:59 p.m."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textAt(c.hour, c.minute, c.second), c.expected)
        << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST_F(ScreenClockTest, TimeTextIgnoresHundredthsAndFollowsTheClockOverTheHourAndMidnight) {
  EXPECT_EQ(textAt(0, 59, 59, 999), "12:59:59 a.m.");
  terminal.silence(1).waitKey(1);
  EXPECT_EQ(clock.timeText(), " 1:00:00 a.m.");

  EXPECT_EQ(textAt(23, 59, 59, 500), "11:59:59 p.m.");
  terminal.silence(500).waitKey(500);
  EXPECT_EQ(clock.timeText(), "12:00:00 a.m.");
}

TEST_F(ScreenClockTest, EverySecondOfADayHasItsOwnThirteenCharacterText) {
  std::set<std::string> seen;
  for (int second = 0; second < 86400; ++second) {
    const std::string text = textAt(second / 3600, second / 60 % 60, second % 60);
    ASSERT_EQ(text.size(), 13u) << second;
    ASSERT_TRUE(text.ends_with(second < 43200 ? " a.m." : " p.m.")) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 86400u);
}

TEST_F(ScreenClockTest, ShowClockWritesThirteenCellsAtItsPlaceAndNothingElse) {
  struct Case {
    bool bottom;
    int column, row;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {false, 67, 1, 0x0F},  // the settings at start
      {true, 66, 25, 0x0B},  // the command loop's
  };
  for (const Case& c : cases) {
    fillScreen();
    if (c.bottom) {
      placeAtBottom();
    }
    time.set(ClockTime{13, 7, 45, 0});
    ScreenBuffer expected = kit.buffer();
    const std::string text = " 1:07:45 p.m.";
    for (int i = 0; i < 13; ++i) {
      expected.at(c.column + i, c.row) = Cell{static_cast<std::uint8_t>(text[i]), c.attr};
    }
    clock.showClock();
    EXPECT_EQ(kit.buffer(), expected) << "row " << c.row;
    EXPECT_EQ(kit.buffer().rowText(c.row).substr(c.column - 1, 13), text);
  }
}

TEST_F(ScreenClockTest, HookWaitsUntilJustAfterTheNextWholeSecond) {
  struct Case {
    int millisecond;
    unsigned wait;
  };
  const Case cases[] = {
      {0, 1000 + ScreenClock::kTickSlackMs},
      {1, 999 + ScreenClock::kTickSlackMs},
      {400, 600 + ScreenClock::kTickSlackMs},
      {999, 1 + ScreenClock::kTickSlackMs},
  };
  const IdleHook hook = clock.idleHook();
  for (const Case& c : cases) {
    time.set(ClockTime{8, 15, 30, c.millisecond});
    EXPECT_EQ(hook(), c.wait) << c.millisecond;
  }
}

TEST_F(ScreenClockTest, HookWritesOnlyWhenWhatItsPlaceShouldHoldHasChanged) {
  placeAtBottom();
  fillScreen();
  time.set(ClockTime{8, 15, 30, 100});
  clock.tick();
  const ScreenBuffer shown = kit.buffer();
  EXPECT_EQ(shown.rowText(25).substr(65, 13), " 8:15:30 a.m.");
  EXPECT_EQ(shown.rowAttrs(25), "19*65 0B*13 19*2");

  // Later in the same second: nothing to write.
  time.set(ClockTime{8, 15, 30, 900});
  clock.tick();
  EXPECT_EQ(kit.buffer(), shown);

  // Something drawn over the clock is covered again at once, within the second.
  kit.putText(60, 25, {15, 4}, "over the clock");
  clock.tick();
  EXPECT_EQ(kit.buffer().rowText(25).substr(59, 19), "over t 8:15:30 a.m.");
  EXPECT_EQ(kit.buffer().rowAttrs(25), "19*59 4F*6 0B*13 19*2");

  // New colours, and a new place, show at once as well; the old place keeps
  // what it had.
  clock.clockFg = 14;
  clock.tick();
  EXPECT_EQ(kit.buffer().rowAttrs(25), "19*59 4F*6 0E*13 19*2");
  clock.clockColumn = 1;
  clock.clockRow = 24;
  clock.tick();
  EXPECT_EQ(kit.buffer().rowText(24).substr(0, 14), " 8:15:30 a.m.Y");
  EXPECT_EQ(kit.buffer().rowText(25).substr(65, 13), " 8:15:30 a.m.");

  // The next second changes only the digit that moves.
  ScreenBuffer before = kit.buffer();
  time.set(ClockTime{8, 15, 31, 2});
  clock.tick();
  before.at(8, 24).ch = '1';
  EXPECT_EQ(kit.buffer(), before);
}

TEST_F(ScreenClockTest, WaitingForAKeyTheKitWakesOncePerSecondAndTheClockTicks) {
  placeAtBottom();
  terminal.keepFrames(true);
  time.set(ClockTime{12, 59, 57, 400});
  kit.setIdleHook(clock.idleHook());
  terminal.silence(3000).key('q');
  EXPECT_EQ(kit.nextKey(), 'q');

  const unsigned slack = ScreenClock::kTickSlackMs;
  EXPECT_EQ(terminal.waits(),
            (std::vector<int>{int(600 + slack), 1000, 1000, 1000}));  // the last cut by q
  std::vector<std::string> shown;
  for (const ScreenBuffer& frame : terminal.frames()) {
    shown.push_back(frame.rowText(25).substr(65, 13));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"12:59:57 p.m.", "12:59:58 p.m.", "12:59:59 p.m.",
                                             " 1:00:00 p.m."}));
}

TEST_F(ScreenClockTest, AKeyInMidSecondShortensTheNextWaitToTheSecondsEnd) {
  placeAtBottom();
  time.set(ClockTime{10, 0, 0, 0});
  kit.setIdleHook(clock.idleHook());
  terminal.silence(300).key('a').silence(1000).key('b');
  EXPECT_EQ(kit.nextKey(), 'a');
  EXPECT_EQ(kit.nextKey(), 'b');
  const unsigned slack = ScreenClock::kTickSlackMs;
  // 'a' at 0.300; the wait after it ends at the second's end, and the one
  // after that a whole second later, where 'b' comes at 1.300.
  EXPECT_EQ(terminal.waits(), (std::vector<int>{int(1000 + slack), int(700 + slack), 1000}));
  EXPECT_EQ(terminal.lastFrame().rowText(25).substr(65, 13), "10:00:01 a.m.");
}

TEST(FakeTimeSource, CountsOnFromTheSetTimeAndWrapsAtMidnight) {
  std::uint64_t elapsed = 0;
  FakeTimeSource time(ClockTime{23, 59, 58, 750}, [&] { return elapsed; });
  EXPECT_EQ(time.now(), (ClockTime{23, 59, 58, 750}));
  elapsed = 1250;
  EXPECT_EQ(time.now(), (ClockTime{0, 0, 0, 0}));
  elapsed = 1250 + 3'600'000 + 61'001;
  EXPECT_EQ(time.now(), (ClockTime{1, 1, 1, 1}));
  time.set(ClockTime{12, 0, 0, 0});
  elapsed += 10;
  EXPECT_EQ(time.now(), (ClockTime{12, 0, 0, 10}));
}

TEST(SystemTimeSource, GivesATimeOfDayInRange) {
  SystemTimeSource time;
  const ClockTime now = time.now();
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  EXPECT_LE(now.second, 59);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}

}  // namespace
}  // namespace console
