// The closing screen: after a run on a board, torv draws the ten-row box of
// shade characters with its thanks and the distributor's contact lines, clears
// the rest, leaves the cursor visible on row 13 and ends with exit code 0.
#include <gtest/gtest.h>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

TEST(ClosingScreen, ShowsTheBoxAndLeavesTheCursorBelowIt) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const TreeSnapshot files = snapshotTree(dir.path());
  PtySession torv(torvOn(board));
  ASSERT_TRUE(torv.waitForText("MESSAGE SYSTEM RECORD NUMBER 1 Of 12")) << torv.screenText();
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));

  for (int row = 1; row <= 25; ++row) {
    EXPECT_TRUE(rowShows(torv, row, closingRow(row)));
  }
  EXPECT_EQ(torv.cursor().column, 1);
  EXPECT_EQ(torv.cursor().row, 13);
  EXPECT_TRUE(torv.cursor().visible);
  EXPECT_TRUE(terminalRestored(torv));
  EXPECT_FALSE(torv.altScreenUsed());
  EXPECT_TRUE(treeUnchanged(files, dir.path(), TreeCompare::Contents));
}

TEST(ClosingScreen, EndsTheCommandLineModeOnATerminalToo) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  PtySession torv(torvOn(board, {"/a:3", "/b"}));
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_TRUE(rowShows(torv, row, closingRow(row)));
  }
  EXPECT_EQ(torv.cursor().row, 13);
  EXPECT_TRUE(terminalRestored(torv));
  EXPECT_NE(readFile(board.conferenceFile), fixtures::demoConferenceFileBytes(12));
}

// Terminal descriptions with padding delays (vt100's "$<5>") must not leak
// them as text when torv writes its last strings itself.
TEST(ClosingScreen, WritesNoPaddingTextOnAVt100) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  Launch launch = torvOn(board, {"/a:1"});
  launch.environment.emplace_back("TERM", "vt100");
  PtySession torv(launch);
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_EQ(torv.terminalOutput().find("$<"), std::string::npos);
  EXPECT_EQ(torv.rowText(13), std::string(80, ' '));
  EXPECT_EQ(torv.cursor().row, 13);
  EXPECT_EQ(torv.cursor().column, 1);
}

}  // namespace
}  // namespace e2e
