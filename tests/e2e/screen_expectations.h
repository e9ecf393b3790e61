// What a test expects to see: the PC colour rule of the terminal, rows built
// from code page 437 texts and attributes, and gtest assertions that compare
// them with the screen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/pty_harness.h"

namespace e2e {

// The attribute byte of a PC colour pair, foreground on background.
constexpr std::uint8_t attribute(int fg, int bg) {
  return static_cast<std::uint8_t>(bg * 16 + fg);
}

// The palette index that shows PC colour 0..15 on a terminal of 16 or more
// colours: the PC orders blue, green, cyan, red where ANSI orders red, green,
// yellow, blue; the bright half keeps the order, 8 further on.
int ansiColour(int pcColour);

// How a cell with a PC attribute looks on the terminal: a background of 8..15
// shows as blinking text on background - 8.
struct Look {
  int fg = 0;
  int bg = 0;
  bool blink = false;
  bool operator==(const Look&) const = default;
};
Look lookOf(std::uint8_t attr);

// The PC attribute a cell shows, or nullopt when no attribute looks like it
// (a default colour, an RGB colour, bold, reverse, underline, a bright
// background).
std::optional<std::uint8_t> attributeShown(const Cell& cell);

// The attributes of a stretch of a row as runs: "1C*35 1A*19 1C*26", "--" for
// a cell that shows no PC attribute.
std::string attributeRuns(const PtySession& session, int row, int left = 1, int right = 80);

// Columns where PutCentred and PutCentredBetween start a text.
int centredColumn(std::string_view text);
int centredBetweenColumn(int left, int right, std::string_view text);

// A row as a test expects it: one code page 437 character and one attribute
// a column.
class ExpectedRow {
 public:
  static constexpr int kWidth = 80;

  // A row of blanks in attr.
  explicit ExpectedRow(std::uint8_t attr);
  // Text written from column on, cut at the right edge.
  ExpectedRow& put(int column, std::string_view cp437, std::uint8_t attr);
  // Columns left to right filled with one character.
  ExpectedRow& fill(int left, int right, char cp437, std::uint8_t attr);

  const std::string& text() const { return text_; }
  std::uint8_t attributeAt(int column) const {
    return attrs_[static_cast<std::size_t>(column - 1)];
  }
  std::string attributeRuns() const;

 private:
  std::string text_;
  std::array<std::uint8_t, kWidth> attrs_{};
};

// The row shows the expected characters in the expected attributes.
testing::AssertionResult rowShows(const PtySession& session, int row, const ExpectedRow& expected);
// Waits until the row shows expected; the last comparison's result.
testing::AssertionResult waitForRow(PtySession& session, int row, const ExpectedRow& expected,
                                    std::chrono::milliseconds timeout = kScreenTimeout);
// Every row from top to bottom shows expected.
testing::AssertionResult rowsShow(const PtySession& session, int top, int bottom,
                                  const ExpectedRow& expected);

// Echo and canonical input are on again, and the terminal's flags are as they
// were before the program started.
testing::AssertionResult terminalRestored(const PtySession& session);

// "Tuesday December 22, 2026": the banner's date for the local date at `when`.
std::string bannerDate(std::time_t when);

}  // namespace e2e
