// The command-line edit on a terminal names the words that had no effect and, with -v, each
// change, on standard error once the closing screen is drawn and the terminal given back: below
// the closing screen when standard error is the terminal, and all of it when it is a pipe.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

constexpr const char* kIgnored = "torv: /netmail: unknown switch, ignored";
constexpr const char* kChanged = "torv: conference 3: security 20 -> 50";

TEST(CommandLineReportOnTerminal, FollowsTheClosingScreen) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  PtySession torv(torvOn(board, {"/a:3", "/s:50", "/netmail", "-v"}));
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  // The box of the closing screen stays as it is; the lines come where it left the cursor.
  for (int row = 1; row <= 12; ++row) {
    EXPECT_TRUE(rowShows(torv, row, closingRow(row)));
  }
  EXPECT_EQ(torv.rowText(13).substr(0, 39), kIgnored) << torv.screenText();
  EXPECT_EQ(torv.rowText(14).substr(0, 37), kChanged) << torv.screenText();
  EXPECT_TRUE(terminalRestored(torv));
}

TEST(CommandLineReportOnTerminal, GoesWholeToAPipedStandardError) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  Launch launch = torvOn(board, {"/a:3", "/s:50", "/netmail", "-v"});
  launch.standardError = Stream::Pipe;
  PtySession torv(launch);
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_EQ(torv.standardError(), std::string(kIgnored) + "\n" + kChanged + "\n");
  for (int row = 1; row <= 25; ++row) {
    EXPECT_TRUE(rowShows(torv, row, closingRow(row)));
  }
}

}  // namespace
}  // namespace e2e
