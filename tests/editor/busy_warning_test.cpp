// The busy-board warning on the screen: its sounds in order, the popup over rows 15 to 17 and
// its text, the wait that a key ends (and uses up) or three seconds end, and the screen put
// back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/screen_warnings.h"
#include "editor_rig.h"

namespace editor_test {
namespace {

class BusyWarning : public ::testing::Test {
 protected:
  test_support::ScriptedTerminal script;
  WatchedTerminal terminal{script};
  console::Kit kit{terminal};
  editor::ScreenWarnings warnings{kit};

  // Something different in every cell, so a restore that misses or shifts one shows.
  void SetUp() override {
    for (int row = 1; row <= 25; ++row) {
      std::string line;
      for (int column = 1; column <= 80; ++column) {
        line.push_back(static_cast<char>('!' + (row * 7 + column) % 90));
      }
      kit.putTextAttr(1, row, static_cast<std::uint8_t>(row * 5), line);
    }
    kit.placeCursor(12, 7);
  }
};

TEST_F(BusyWarning, RingsTwoTonesBetweenTwoBellsThenShowsThePopupUntilAKey) {
  const ScreenBuffer before = kit.buffer();
  const console::CursorReading cursorBefore = kit.readCursor();
  script.key('Z').key('Y');
  warnings.busyWarning();

  const std::vector<std::string>& log = terminal.log;
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6),
            (std::vector<std::string>{"present", "bell", "present", "tones 800/150 600/100",
                                      "present", "bell"}));
  // Then the box grows, each step shown, over 300 ms, and the wait begins.
  unsigned slept = 0;
  std::size_t at = 6;
  while (at + 1 < log.size() && log[at + 1].starts_with("sleep ")) {
    EXPECT_EQ(log[at], "present");
    slept += static_cast<unsigned>(std::stoul(log[at + 1].substr(6)));
    at += 2;
  }
  EXPECT_EQ(slept, 300u);
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(at), log.end()),
            (std::vector<std::string>{"present", "wait 100"}));

  const ScreenBuffer& popup = terminal.waits.at(0).shown;
  EXPECT_EQ(popup.rowText(15), "\xC9" + std::string(78, '\xCD') + "\xBB");
  EXPECT_EQ(popup.rowText(16), "\xBA" + std::string(11, ' ') +
                                   "You Can Not Modify Conference Areas While BBS Is In Use!" +
                                   std::string(11, ' ') + "\xBA");
  EXPECT_EQ(popup.rowText(17), "\xC8" + std::string(78, '\xCD') + "\xBC");
  EXPECT_EQ(popup.rowAttrs(15), "4F*80");
  EXPECT_EQ(popup.rowAttrs(16), "4F*12 CF*56 4F*12");
  EXPECT_EQ(popup.rowAttrs(17), "4F*80");
  for (int row = 1; row <= 25; ++row) {
    if (row < 15 || row > 17) {
      EXPECT_EQ(popup.rowText(row), before.rowText(row)) << "row " << row;
      EXPECT_EQ(popup.rowAttrs(row), before.rowAttrs(row)) << "row " << row;
    }
  }

  // Z ended it and went with it; Y is still to come.
  EXPECT_EQ(script.keysLeft(), 1u);
  EXPECT_EQ(kit.buffer(), before);
  EXPECT_EQ(kit.readCursor(), cursorBefore);
  EXPECT_EQ(kit.popupDepth(), 0u);
}

TEST_F(BusyWarning, WithoutAKeyItGoesAfterThreeSeconds) {
  const ScreenBuffer before = kit.buffer();
  script.silence(4000).key('Z');
  warnings.busyWarning();

  ASSERT_EQ(terminal.waits.size(), 30u);
  for (const auto& wait : terminal.waits) {
    EXPECT_EQ(wait.limit, 100);
    EXPECT_EQ(wait.key, key::kNone);
  }
  // The grow, the tones and the pause.
  EXPECT_EQ(script.nowMs(), 300u + 250u + 3000u);
  EXPECT_EQ(script.keysLeft(), 1u);
  EXPECT_EQ(kit.buffer(), before);
}

}  // namespace
}  // namespace editor_test
