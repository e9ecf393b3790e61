// A window smaller than 80 x 25 while torv runs: the terminal shows only a
// centred notice with the size it has, keys typed over the notice are dropped
// (the operator could not see what they would do), and when the window is
// large enough again the screen comes back from the buffer exactly.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

struct SmallWindow {
  int columns;
  int rows;
  // The notice's lines, and the row and column where the first one starts.
  std::vector<std::string> lines;
  int row;
  int column;
};

void PrintTo(const SmallWindow& window, std::ostream* os) {
  *os << window.columns << "x" << window.rows;
}

// Row 16 with the purge-age field holding typed.
ExpectedRow purgePrompt(std::string_view typed) {
  const std::string_view prompt = "Purge Messages Older Than? ";
  ExpectedRow row(attribute(5, 0));
  row.put(1, prompt, attribute(9, 0));
  const int field = 1 + static_cast<int>(prompt.size());
  row.fill(field, field + 2, '\xFA', attribute(9, 2));
  row.put(field, typed, attribute(9, 2));
  return row;
}

class WindowResize : public testing::TestWithParam<SmallWindow> {};

// Every row of the window holds the notice where it should be and blanks
// elsewhere.
testing::AssertionResult noticeShows(const PtySession& torv, const SmallWindow& window) {
  for (int row = 1; row <= window.rows; ++row) {
    std::string expected(static_cast<std::size_t>(window.columns), ' ');
    const int index = row - window.row;
    if (index >= 0 && index < static_cast<int>(window.lines.size())) {
      const std::string& line = window.lines[static_cast<std::size_t>(index)];
      const int column =
          index == 0 ? window.column : (window.columns - static_cast<int>(line.size())) / 2 + 1;
      expected.replace(static_cast<std::size_t>(column - 1), line.size(), line);
    }
    if (torv.rowText(row) != expected) {
      return testing::AssertionFailure()
             << "row " << row << " is \"" << torv.rowText(row) << "\", not \"" << expected << "\"\n"
             << torv.screenText();
    }
  }
  return testing::AssertionSuccess();
}

TEST_P(WindowResize, ShowsANoticeDropsItsKeysAndRedrawsWhenLargeEnough) {
  const SmallWindow& window = GetParam();
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string fileBefore = readFile(board.conferenceFile);
  PtySession torv(torvOn(board));
  data::ConferenceRecord first = fixtures::demoConference(1);
  const ExpectedRow startRow(attribute(15, 0));
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, startRow));
  std::vector<std::string> banner;
  for (int row = 1; row <= 5; ++row) {
    banner.push_back(torv.rowText(row));
  }

  // Smaller and back without a key: the same screen again, banner included.
  torv.resize(window.columns, window.rows);
  ASSERT_TRUE(torv.waitFor([&] { return static_cast<bool>(noticeShows(torv, window)); }))
      << noticeShows(torv, window).message();
  EXPECT_FALSE(torv.cursor().visible);
  torv.resize(80, 25);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, startRow));
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(torv.rowText(row), banner[static_cast<std::size_t>(row - 1)]) << "row " << row;
  }
  EXPECT_FALSE(torv.cursor().visible);

  // N while the notice shows: nothing is written, neither now nor when the
  // window grows back. (A fault that used the key at once would show here
  // unless the machine were slower than the pause.)
  torv.resize(window.columns, window.rows);
  ASSERT_TRUE(torv.waitFor([&] { return static_cast<bool>(noticeShows(torv, window)); }));
  torv.sendChar('n');
  torv.pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(noticeShows(torv, window));
  EXPECT_EQ(readFile(board.conferenceFile), fileBefore);

  torv.resize(80, 25);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, startRow));
  torv.pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(recordScreenShows(torv, first, 1, 12, startRow));
  EXPECT_EQ(readFile(board.conferenceFile), fileBefore);

  // The same key with the screen in view flips the flag.
  torv.sendChar('n');
  first.netMail = 1;
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, startRow));
  std::string expected = fileBefore;
  expected[2] = 1;
  EXPECT_EQ(readFile(board.conferenceFile), expected);

  // A field that was open when the window shrank keeps what was typed.
  torv.sendChar('o');
  torv.sendText("4");
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, purgePrompt("4")));
  torv.resize(window.columns, window.rows);
  ASSERT_TRUE(torv.waitFor([&] { return static_cast<bool>(noticeShows(torv, window)); }));
  torv.resize(80, 25);
  // The cursor comes last, after every cell.
  EXPECT_TRUE(torv.waitFor([&] {
    return torv.cursor().visible && torv.cursor().row == 16 && torv.cursor().column == 29;
  })) << "cursor at column "
      << torv.cursor().column << ", row " << torv.cursor().row;
  EXPECT_TRUE(recordScreenShows(torv, first, 1, 12, purgePrompt("4")));
  torv.sendText("5");
  torv.sendKey(VTERM_KEY_ENTER);
  first.purgeDays = 45;
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow()));

  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_TRUE(rowShows(torv, row, closingRow(row)));
  }
  EXPECT_TRUE(terminalRestored(torv));
  expected[48] = 45;
  expected[49] = 0;
  EXPECT_EQ(readFile(board.conferenceFile), expected);
}

const std::string kNotice = "torv needs a window of at least 80 x 25";

INSTANTIATE_TEST_SUITE_P(Sizes, WindowResize,
                         testing::Values(
                             // 53 characters from column 9 on row 10.
                             SmallWindow{70, 20, {kNotice + " (now 70 x 20)"}, 10, 9},
                             SmallWindow{80, 24, {kNotice + " (now 80 x 24)"}, 12, 14},
                             SmallWindow{79, 25, {kNotice + " (now 79 x 25)"}, 13, 14},
                             // Too narrow for one line: two, each centred.
                             SmallWindow{40, 10, {kNotice, "(now 40 x 10)"}, 5, 1}),
                         [](const testing::TestParamInfo<SmallWindow>& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace e2e
