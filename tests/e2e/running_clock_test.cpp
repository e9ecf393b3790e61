// The running clock: columns 66 to 78 of row 25 show the time of day as
// "hh:mm:ss a.m." in light cyan on black and keep changing while the record
// screen, a prompt and a number message wait for a key.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

// Waits until the clock shows another time than it does now, and checks that
// the new one is the time of day too.
testing::AssertionResult clockMoves(PtySession& torv) {
  const std::string first = clockShown(torv);
  const std::time_t before = std::time(nullptr) - 1;
  if (!torv.waitFor([&] { return clockShown(torv) != first; })) {
    return testing::AssertionFailure() << "the clock stands at \"" << first << "\"\nscreen:\n"
                                       << torv.screenText();
  }
  return clockShowsTimeBetween(torv, before, std::time(nullptr));
}

TEST(RunningClock, ShowsTheTimeOfDayAndKeepsRunningWhileKeysAreAwaited) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::time_t before = std::time(nullptr);
  PtySession torv(torvOn(board));
  ASSERT_TRUE(
      waitForRecordScreen(torv, fixtures::demoConference(1), 1, 12, ExpectedRow(attribute(15, 0))));
  EXPECT_TRUE(clockShowsTimeBetween(torv, before, std::time(nullptr)));
  EXPECT_TRUE(clockMoves(torv)) << "on the record screen";
  // Nothing but the clock on row 25 right of the menu line.
  EXPECT_EQ(torv.rowCp437(25).substr(32, 33), std::string(33, ' '));
  EXPECT_EQ(torv.rowCp437(25).substr(78), "  ");

  torv.sendChar('m');
  ASSERT_TRUE(torv.waitForRowText(16, "New Description for Conference? ")) << torv.screenText();
  EXPECT_TRUE(clockMoves(torv)) << "while the description prompt waits";
  torv.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(torv.waitFor([&] { return torv.rowText(16) == std::string(80, ' '); }))
      << torv.screenText();

  torv.sendChar('o');
  ASSERT_TRUE(torv.waitForRowText(16, "Purge Messages Older Than? ")) << torv.screenText();
  torv.sendText("999");
  torv.sendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(torv.waitForRowText(17, "Error value must be in the range 3 to 365"))
      << torv.screenText();
  EXPECT_TRUE(clockMoves(torv)) << "while the range message waits";
  torv.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(torv.waitForRowText(17, "QUILLMAR Message System Menu")) << torv.screenText();
  torv.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(torv.waitFor([&] { return torv.rowText(16) == std::string(80, ' '); }))
      << torv.screenText();
  EXPECT_TRUE(clockMoves(torv)) << "on the record screen again";

  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
}

}  // namespace
}  // namespace e2e
