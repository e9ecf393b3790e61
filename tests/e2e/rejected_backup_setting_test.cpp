// A TORV_BACKUPS that is no number of backups: the editor runs as ever, and once its closing
// screen has given the terminal back, one line on standard error names the value, its outside
// bytes escaped, and says that five are kept. A number says nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

// Waits for the record screen and quits at once.
std::optional<ExitStatus> quitAtOnce(PtySession& torv) {
  EXPECT_TRUE(torv.waitForText("MESSAGE SYSTEM RECORD NUMBER 1 Of 12")) << torv.screenText();
  torv.sendChar('q');
  return torv.waitExit();
}

Launch launchWith(const fixtures::DemoBoard& board, const std::string& value, Stream errors) {
  Launch launch = torvOn(board);
  launch.environment.emplace_back("TORV_BACKUPS", value);
  launch.standardError = errors;
  return launch;
}

// On the sysop's terminal: below the closing screen, which an unescaped clear-screen in the
// value would have wiped.
TEST(RejectedBackupSetting, IsNamedBelowTheClosingScreenWithItsEscapeBytesShown) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  PtySession torv(launchWith(board, "five\x1b[2J", Stream::Terminal));
  const auto status = quitAtOnce(torv);
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  for (int row = 1; row <= 12; ++row) {
    EXPECT_TRUE(rowShows(torv, row, closingRow(row)));
  }
  const std::string line =
      "torv: TORV_BACKUPS=\"five\\x1B[2J\" is not a number of backups from 0 to 9999; it "
      "counts as not set, so 5 are kept";
  std::string shown = torv.rowText(13) + torv.rowText(14);
  shown.erase(shown.find_last_not_of(' ') + 1);
  EXPECT_EQ(shown, line) << torv.screenText();
  EXPECT_EQ(torv.terminalOutput().find("five\x1b"), std::string::npos);
  EXPECT_TRUE(terminalRestored(torv));
}

TEST(RejectedBackupSetting, ANumberOfBackupsSaysNothing) {
  for (const char* value : {"3", "0", "9999"}) {
    SCOPED_TRACE(value);
    ScratchDir dir;
    const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
    PtySession torv(launchWith(board, value, Stream::Pipe));
    const auto status = quitAtOnce(torv);
    ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
    EXPECT_EQ(*status, ExitStatus::exitedWith(0));
    EXPECT_EQ(torv.standardError(), "");
  }
}

}  // namespace
}  // namespace e2e
