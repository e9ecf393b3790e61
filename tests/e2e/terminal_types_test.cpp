// torv on the common terminal types: the record screen and the purge-age range
// message row for row, in the colours each type can show (16, 8 with bright as
// bold, or none), a clean end with Q; and xterm mouse clicks in the editor.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

struct TerminalType {
  const char* term;
  int colours;       // 16, 8 or 0, as torv uses the terminal
  bool hidesCursor;  // the type can make the cursor invisible (civis)
};

void PrintTo(const TerminalType& type, std::ostream* os) {
  *os << type.term;
}

// How a cell with a PC attribute shows with 8 colours or none. With 8, curses'
// pair 0 (the terminal's default colours) stands for light grey on black,
// since these types have no spare pair for it.
testing::AssertionResult looksAs(const Cell& cell, std::uint8_t attr, int colours) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  bool ok = cell.bold == (fg >= 8) && cell.blink == blink && !cell.underline;
  if (colours == 8) {
    if ((fg & 7) == 7 && bg == 0) {
      ok = ok && cell.defaultFg && cell.defaultBg && !cell.reverse;
    } else {
      ok = ok && cell.fg == ansiColour(fg & 7) && cell.bg == ansiColour(bg) && !cell.reverse;
    }
  } else {
    ok = ok && cell.defaultFg && cell.defaultBg && cell.reverse == (bg != 0);
  }
  if (ok) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "fg " << cell.fg << (cell.defaultFg ? " (default)" : "") << " bg " << cell.bg
         << (cell.defaultBg ? " (default)" : "") << " bold " << cell.bold << " blink " << cell.blink
         << " reverse " << cell.reverse << " for attribute 0x" << std::hex
         << static_cast<int>(attr);
}

// The row's characters exactly, and its colours as the terminal type shows them.
testing::AssertionResult rowLooks(const PtySession& torv, int row, const ExpectedRow& expected,
                                  int colours) {
  if (colours == 16) {
    return rowShows(torv, row, expected);
  }
  if (torv.rowCp437(row) != expected.text()) {
    return testing::AssertionFailure()
           << "row " << row << " reads \"" << torv.rowText(row) << "\"\n"
           << torv.screenText();
  }
  for (int column = 1; column <= 80; ++column) {
    if (auto look = looksAs(torv.cell(column, row), expected.attributeAt(column), colours); !look) {
      return look << " at column " << column << ", row " << row;
    }
  }
  return testing::AssertionSuccess();
}

// The record screen with some rows replaced, as a map from row to its look.
std::map<int, ExpectedRow> recordScreen(const PtySession& torv,
                                        const data::ConferenceRecord& record,
                                        const ExpectedRow& promptRow) {
  std::map<int, ExpectedRow> rows;
  const std::string clock = clockShown(torv);
  for (int row = 6; row <= 25; ++row) {
    rows.emplace(row, row == 16 ? promptRow : recordScreenRow(row, record, 1, 12, clock));
  }
  return rows;
}

// Waits until the rows show as expected, characters and colours, the clock's
// row with whatever time it shows; the last comparison's result.
testing::AssertionResult waitForScreen(PtySession& torv, const data::ConferenceRecord& record,
                                       const ExpectedRow& promptRow,
                                       std::map<int, ExpectedRow> replaced, int colours) {
  auto compare = [&]() -> testing::AssertionResult {
    auto rows = recordScreen(torv, record, promptRow);
    for (const auto& [row, look] : replaced) {
      rows.insert_or_assign(row, look);
    }
    for (const auto& [row, look] : rows) {
      if (auto shown = rowLooks(torv, row, look, colours); !shown) {
        return shown;
      }
    }
    return testing::AssertionSuccess();
  };
  testing::AssertionResult last = testing::AssertionFailure();
  torv.waitFor([&] {
    last = compare();
    return static_cast<bool>(last);
  });
  return last;
}

constexpr std::string_view kPurgePrompt = "Purge Messages Older Than? ";

ExpectedRow purgePrompt(std::string_view typed) {
  ExpectedRow row(attribute(5, 0));
  row.put(1, kPurgePrompt, attribute(9, 0));
  const int field = 1 + static_cast<int>(kPurgePrompt.size());
  row.fill(field, field + 2, '\xFA', attribute(9, 2));
  row.put(field, typed, attribute(9, 2));
  return row;
}

ExpectedRow rangeMessage() {
  const std::string_view text =
      "Error value must be in the range 3 to 365 - press any key to resume";
  ExpectedRow row(attribute(12, 0));
  row.put(centredColumn(text), text, attribute(12, 0));
  return row;
}

class TerminalTypes : public testing::TestWithParam<TerminalType> {};

TEST_P(TerminalTypes, RecordScreenRangeMessageAndCleanEnd) {
  const TerminalType& type = GetParam();
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string fileBefore = readFile(board.conferenceFile);
  Launch launch = torvOn(board);
  launch.environment.emplace_back("TERM", type.term);
  PtySession torv(launch);
  const data::ConferenceRecord first = fixtures::demoConference(1);

  EXPECT_TRUE(waitForScreen(torv, first, ExpectedRow(attribute(15, 0)), {}, type.colours));
  EXPECT_EQ(torv.cursor().visible, !type.hidesCursor);

  torv.sendChar('O');
  ASSERT_TRUE(torv.waitFor([&] { return torv.rowCp437(16) == purgePrompt("90").text(); }))
      << torv.screenText();
  torv.sendText("999");
  torv.sendKey(VTERM_KEY_ENTER);
  const ExpectedRow menuTitle = recordScreenRow(17, first, 1, 12, "");
  EXPECT_TRUE(waitForScreen(torv, first, purgePrompt("999"), {{17, rangeMessage()}}, type.colours));
  EXPECT_GT(torv.bells(), 0) << "no tone before the message";

  // Esc at the message: the field again with its start value; Esc at the
  // field: the start value written back, the prompt row cleared.
  torv.sendKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(waitForScreen(torv, first, purgePrompt("90"), {{17, menuTitle}}, type.colours));
  EXPECT_TRUE(torv.cursor().visible);
  EXPECT_EQ(torv.cursor().row, 16);
  torv.sendKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(waitForScreen(torv, first, clearedPromptRow(), {}, type.colours));

  torv.sendChar('Q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_TRUE(rowLooks(torv, row, closingRow(row), type.colours));
  }
  EXPECT_EQ(torv.cursor().row, 13);
  EXPECT_EQ(torv.cursor().column, 1);
  EXPECT_TRUE(torv.cursor().visible);
  EXPECT_TRUE(terminalRestored(torv));
  EXPECT_FALSE(torv.altScreenUsed());
  EXPECT_EQ(torv.terminalOutput().find("$<"), std::string::npos) << "padding sent as text";
  EXPECT_EQ(torv.linesScrolledOff(), 0) << "something wrote past the last row";
  EXPECT_EQ(readFile(board.conferenceFile), fileBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Common, TerminalTypes,
    testing::Values(TerminalType{"xterm-256color", 16, true}, TerminalType{"xterm", 8, true},
                    TerminalType{"linux", 8, true}, TerminalType{"screen-256color", 16, true},
                    TerminalType{"tmux-256color", 16, true}, TerminalType{"vt100", 0, false}),
    [](const testing::TestParamInfo<TerminalType>& info) {
      std::string name = info.param.term;
      for (char& c : name) {
        if (c == '-') {
          c = '_';
        }
      }
      return name;
    });

// xterm's mouse: a left click is no menu key, and in a field the left button
// ends it like Enter and the right button like Esc.
TEST(MouseClicks, LeftIsNoMenuKeyAndEndsAFieldRightCancelsIt) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  std::string expected = readFile(board.conferenceFile);
  PtySession torv(torvOn(board));
  data::ConferenceRecord first = fixtures::demoConference(1);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, ExpectedRow(attribute(15, 0))));

  // The click is used up without effect; N after it is the next key.
  torv.pressMouse(1, true);
  torv.pressMouse(1, false);
  torv.sendChar('n');
  first.netMail = 1;
  expected[2] = 1;
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, ExpectedRow(attribute(15, 0))));
  EXPECT_EQ(readFile(board.conferenceFile), expected);

  torv.sendChar('o');
  ASSERT_TRUE(waitForRow(torv, 16, purgePrompt("90")));
  torv.sendText("30");
  ASSERT_TRUE(waitForRow(torv, 16, purgePrompt("30")));
  torv.pressMouse(1, true);
  torv.pressMouse(1, false);
  first.purgeDays = 30;
  expected[48] = 30;
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow()));
  EXPECT_EQ(readFile(board.conferenceFile), expected);

  torv.sendChar('o');
  ASSERT_TRUE(waitForRow(torv, 16, purgePrompt("30")));
  torv.sendText("7");
  ASSERT_TRUE(waitForRow(torv, 16, purgePrompt("7")));
  torv.pressMouse(3, true);
  torv.pressMouse(3, false);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow()));
  EXPECT_EQ(readFile(board.conferenceFile), expected);

  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_TRUE(terminalRestored(torv));
  const std::size_t off = torv.terminalOutput().rfind("\x1b[?1000l");
  ASSERT_NE(off, std::string::npos) << "mouse reports never turned off";
  EXPECT_EQ(torv.terminalOutput().find("\x1b[?1000h", off), std::string::npos)
      << "mouse reports left on";
}

}  // namespace
}  // namespace e2e
