// The colour rule, expected rows and the screen assertions.
#include "tests/e2e/screen_expectations.h"

#include <cstdio>
#include <sstream>

#include "tests/e2e/cp437.h"

namespace e2e {
namespace {

// Translates between PC text attributes and the terminal's ANSI colours, and compares screen rows
// with expected ones. The two colour orders differ by swapping bits 0 and 2, so blue is 1 here and
// 4 there, and red the reverse. An `ExpectedRow` is built with one byte and one attribute per
// column; `rowShows()` reads the same row from the session, turns its cells back into attributes
// and explains the first mismatch. The waiting and multi-row checks rest on that function.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

int pcOfAnsi(int ansi) {
  for (int pc = 0; pc < 8; ++pc) {
    if (kAnsiOfPc[static_cast<std::size_t>(pc)] == ansi) {
      return pc;
    }
  }
  // Reached only for values outside 0 to 7; `attributeShown()` masks or checks its colours before
  // calling.
  return -1;
}

std::string hexByte(int value) {
  // Two digits and the closing null; the mask below keeps a larger or negative value from needing
  // more.
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// Gives the raw colours and flags, so a failure message can describe even a cell that has no PC
// attribute.
std::string describeCell(const Cell& c) {
  std::ostringstream out;
  out << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c.ch) << std::dec;
  out << " fg " << (c.defaultFg ? std::string("default") : std::to_string(c.fg));
  out << " bg " << (c.defaultBg ? std::string("default") : std::to_string(c.bg));
  if (c.bold) {
    out << " bold";
  }
  if (c.blink) {
    out << " blink";
  }
  if (c.reverse) {
    out << " reverse";
  }
  if (c.underline) {
    out << " underline";
  }
  return out.str();
}

// Runs of equal entries as "XX*n", separated by blanks.
template <typename Entry>
std::string runsOf(int count, Entry entry) {
  // Entries 07, 07, 0F become "07*2 0F*1". Equal rows give equal strings, so the result serves for
  // comparing as well as for printing.
  std::string out;
  int i = 0;
  while (i < count) {
    const std::string e = entry(i);
    int n = 1;
    while (i + n < count && entry(i + n) == e) {
      ++n;
    }
    if (!out.empty()) {
      out += ' ';
    }
    out += e + "*" + std::to_string(n);
    i += n;
  }
  return out;
}

std::string visible(std::string_view cp437) {
  std::string text = utf8FromCp437(cp437);
  return "\"" + text + "\"";
}

}  // namespace

int ansiColour(int pcColour) {
  // The table covers the three colour bits and the brightness bit is carried over: 12 is 4 + 8,
  // which becomes 1 + 8 = 9.
  return kAnsiOfPc[static_cast<std::size_t>(pcColour & 7)] + (pcColour & 8);
}

Look lookOf(std::uint8_t attr) {
  // For 0x9E the foreground 14 becomes 11, the background 1 becomes 4, and the top bit gives
  // blink.
  return Look{ansiColour(attr & 0x0F), ansiColour((attr >> 4) & 7), (attr & 0x80) != 0};
}

std::optional<std::uint8_t> attributeShown(const Cell& c) {
  // Such a cell has no equivalent attribute. Backgrounds above 7 are refused because the
  // attribute's top bit stands for blink, not for a bright background.
  if (c.defaultFg || c.defaultBg || c.bold || c.reverse || c.underline || c.fg < 0 || c.fg > 15 ||
      c.bg < 0 || c.bg > 7) {
    return std::nullopt;
  }
  // The reverse of `lookOf()`: ANSI 11 on 4 with blink gives foreground 14 and background 1 + 8 =
  // 9.
  const int fg = pcOfAnsi(c.fg & 7) + (c.fg & 8);
  const int bg = pcOfAnsi(c.bg) + (c.blink ? 8 : 0);
  return attribute(fg, bg);
}

std::string attributeRuns(const PtySession& session, int row, int left, int right) {
  return runsOf(right - left + 1, [&](int i) {
    const auto attr = attributeShown(session.cell(left + i, row));
    // "--" can never equal a hex byte, so a cell without an attribute makes the row comparison
    // fail.
    return attr ? hexByte(*attr) : std::string("--");
  });
}

int centredColumn(std::string_view text) {
  // A text of 36 characters starts at 40 - 18 = 22; with 35 the half is rounded down and it starts
  // at 23.
  return 40 - static_cast<int>(text.size()) / 2;
}

int centredBetweenColumn(int left, int right, std::string_view text) {
  const int width = right - left + 1;
  const int length = static_cast<int>(text.size());
  // Four characters between columns 10 and 19 start at 10 + 6 / 2 = 13. A text as wide as the
  // space or wider starts at its left edge.
  return length < width ? left + (width - length) / 2 : left;
}

ExpectedRow::ExpectedRow(std::uint8_t attr) : text_(kWidth, ' ') {
  attrs_.fill(attr);
}

ExpectedRow& ExpectedRow::put(int column, std::string_view cp437, std::uint8_t attr) {
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const int c = column + static_cast<int>(i);
    // Parts outside the row are dropped without shifting the rest: "AB" put at column 0 leaves
    // just the B, in column 1.
    if (c >= 1 && c <= kWidth) {
      text_[static_cast<std::size_t>(c - 1)] = cp437[i];
      attrs_[static_cast<std::size_t>(c - 1)] = attr;
    }
  }
  return *this;
}

ExpectedRow& ExpectedRow::fill(int left, int right, char cp437, std::uint8_t attr) {
  // Both ends are clamped to the row, and a range with left beyond right changes nothing.
  for (int c = std::max(left, 1); c <= std::min(right, kWidth); ++c) {
    text_[static_cast<std::size_t>(c - 1)] = cp437;
    attrs_[static_cast<std::size_t>(c - 1)] = attr;
  }
  return *this;
}

std::string ExpectedRow::attributeRuns() const {
  return runsOf(kWidth, [&](int i) { return hexByte(attrs_[static_cast<std::size_t>(i)]); });
}

testing::AssertionResult rowShows(const PtySession& session, int row, const ExpectedRow& expected) {
  const std::string text = session.rowCp437(row);
  const std::string runs = attributeRuns(session, row, 1, ExpectedRow::kWidth);
  if (text == expected.text() && runs == expected.attributeRuns()) {
    return testing::AssertionSuccess();
  }
  auto failure = testing::AssertionFailure();
  failure << "row " << row << ":\n";
  if (text != expected.text()) {
    failure << "  text     " << visible(text) << "\n  expected " << visible(expected.text())
            << "\n";
  }
  if (runs != expected.attributeRuns()) {
    failure << "  attributes " << runs << "\n  expected   " << expected.attributeRuns() << "\n";
  }
  // The texts and runs above show the whole row; this loop adds the first column where either
  // differs. A cell without an attribute is an empty optional, which is unequal to any expected
  // value.
  for (int column = 1; column <= ExpectedRow::kWidth; ++column) {
    const Cell c = session.cell(column, row);
    const auto shown = attributeShown(c);
    if (text[static_cast<std::size_t>(column - 1)] !=
            expected.text()[static_cast<std::size_t>(column - 1)] ||
        shown != expected.attributeAt(column)) {
      failure << "  first difference at column " << column << ": " << describeCell(c)
              << ", expected attribute " << hexByte(expected.attributeAt(column)) << "\n";
      break;
    }
  }
  failure << "screen:\n" << session.screenText();
  return failure;
}

testing::AssertionResult waitForRow(PtySession& session, int row, const ExpectedRow& expected,
                                    std::chrono::milliseconds timeout) {
  // The result of the wait is ignored on purpose: the row is checked once more below, so a timeout
  // still returns the full description of the difference.
  session.waitFor([&] { return static_cast<bool>(rowShows(session, row, expected)); }, timeout);
  return rowShows(session, row, expected);
}

testing::AssertionResult rowsShow(const PtySession& session, int top, int bottom,
                                  const ExpectedRow& expected) {
  // Stops at the first row that differs, so the message is about one row; an empty range succeeds.
  for (int row = top; row <= bottom; ++row) {
    auto result = rowShows(session, row, expected);
    if (!result) {
      return result;
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult terminalRestored(const PtySession& session) {
  const termios now = session.terminalModes();
  const termios& before = session.initialModes();
  auto failure = testing::AssertionFailure();
  bool failed = false;
  // Echo and canonical input are required outright, besides the comparison with the initial modes,
  // so a terminal that began without them fails as well.
  if ((now.c_lflag & ECHO) == 0) {
    failure << "echo is off; ";
    failed = true;
  }
  if ((now.c_lflag & ICANON) == 0) {
    failure << "canonical input is off; ";
    failed = true;
  }
  // Mode words are printed in octal, and the stream is set back to decimal for what follows.
  auto compare = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) {
      failure << name << " is 0" << std::oct << a << ", was 0" << b << std::dec << "; ";
      failed = true;
    }
  };
  compare("c_iflag", now.c_iflag, before.c_iflag);
  compare("c_oflag", now.c_oflag, before.c_oflag);
  compare("c_lflag", now.c_lflag, before.c_lflag);
  compare("c_cflag", now.c_cflag, before.c_cflag);
  return failed ? failure : testing::AssertionSuccess();
}

std::string bannerDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // strftime's names, in the C locale the tests run in, are the English ones.
  char weekdayAndMonth[64];
  std::strftime(weekdayAndMonth, sizeof weekdayAndMonth, "%A %B", &local);
  // The day is added as a plain number because strftime's `%d` would write 3 as "03"; `tm_year`
  // counts from 1900.
  return std::string(weekdayAndMonth) + " " + std::to_string(local.tm_mday) + ", " +
         std::to_string(local.tm_year + 1900);
}

}  // namespace e2e
