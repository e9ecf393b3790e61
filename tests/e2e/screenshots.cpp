// torv-screenshots: runs the real torv on a demo board in the pseudo-terminal
// harness, drives it to the record screen, a number prompt's range message and
// the delete confirmation, and writes each screen as an SVG picture in the PC
// colours. Usage: torv-screenshots OUTPUT_DIR

#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/scratch_dir.h"
#include "support/utf8.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/pty_harness.h"
#include "tools/demo_board.h"

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;
constexpr int kFontSize = 15;
constexpr int kBaseline = 14;  // from the top of a cell
constexpr std::string_view kFont = "DejaVu Sans Mono, Menlo, Consolas, monospace";

// The VGA text-mode colours, by terminal (ANSI) palette index: ANSI numbers
// red 1 and blue 4 the other way round from the PC, and its "yellow" 3 is the
// PC's brown.
constexpr std::array<std::string_view, 16> kAnsiToPc = {
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF",
};
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;

std::string xmlEscaped(char32_t c) {
  switch (c) {
    case U'&':
      return "&amp;";
    case U'<':
      return "&lt;";
    case U'>':
      return "&gt;";
    default:
      return test_support::utf8(c);
  }
}

// A cell's colours as palette indexes 0..15, as the PC would show them.
struct Colours {
  int fg;
  int bg;
};

Colours coloursOf(const e2e::Cell& cell) {
  int fg = cell.defaultFg ? kLightGrey : cell.fg;
  int bg = cell.defaultBg ? kBlack : cell.bg;
  if (fg < 0 || fg > 15 || bg < 0 || bg > 15) {
    throw std::runtime_error("a cell in a colour outside the 16 PC colours");
  }
  // A terminal without the bright colours gets them as bold.
  if (cell.bold && fg < 8) {
    fg += 8;
  }
  if (cell.reverse) {
    std::swap(fg, bg);
  }
  // Blinking cells are drawn steady: a picture shows the visible phase.
  return Colours{fg, bg};
}

// The screen as it stands: per row, one rect for each run of cells with the
// same background and one text for each run of characters in the same colour
// (blanks only inside a run, so that they keep their places).
std::string svgOf(const e2e::PtySession& session) {
  const int width = session.columns() * kCellWidth;
  const int height = session.rows() * kCellHeight;
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n";
  out << "<g shape-rendering=\"crispEdges\">\n";
  for (int row = 1; row <= session.rows(); ++row) {
    const int y = (row - 1) * kCellHeight;
    int column = 1;
    while (column <= session.columns()) {
      const int bg = coloursOf(session.cell(column, row)).bg;
      int end = column;
      while (end + 1 <= session.columns() && coloursOf(session.cell(end + 1, row)).bg == bg) {
        ++end;
      }
      out << "<rect x=\"" << (column - 1) * kCellWidth << "\" y=\"" << y << "\" width=\""
          << (end - column + 1) * kCellWidth << "\" height=\"" << kCellHeight << "\" fill=\""
          << kAnsiToPc[static_cast<std::size_t>(bg)] << "\"/>\n";
      column = end + 1;
    }
  }
  out << "</g>\n";
  out << "<g font-family=\"" << kFont << "\" font-size=\"" << kFontSize
      << "\" xml:space=\"preserve\">\n";
  for (int row = 1; row <= session.rows(); ++row) {
    const int y = (row - 1) * kCellHeight + kBaseline;
    int column = 1;
    while (column <= session.columns()) {
      if (session.cell(column, row).ch == U' ') {
        ++column;
        continue;
      }
      const int fg = coloursOf(session.cell(column, row)).fg;
      int end = column;   // the last non-blank of the run
      int next = column;  // the next cell to look at
      std::string text = xmlEscaped(session.cell(column, row).ch);
      std::string blanks;
      while (++next <= session.columns()) {
        const e2e::Cell cell = session.cell(next, row);
        if (cell.ch == U' ') {
          blanks += ' ';
          continue;
        }
        if (coloursOf(cell).fg != fg) {
          break;
        }
        text += blanks + xmlEscaped(cell.ch);
        blanks.clear();
        end = next;
      }
      // textLength holds each run to the cell grid whatever the font's advance.
      out << "<text x=\"" << (column - 1) * kCellWidth << "\" y=\"" << y << "\" textLength=\""
          << (end - column + 1) * kCellWidth << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\""
          << kAnsiToPc[static_cast<std::size_t>(fg)] << "\">" << text << "</text>\n";
      column = end + 1;
    }
  }
  out << "</g>\n</svg>\n";
  return out.str();
}

void require(bool shown, const e2e::PtySession& session, std::string_view what) {
  if (!shown) {
    throw std::runtime_error("torv did not show " + std::string(what) + ":\n" +
                             session.screenText());
  }
}

// The record screen of conference 1 of 12 with its clock running.
void waitForRecordScreen(e2e::PtySession& torv) {
  require(torv.waitForRowText(6, "MESSAGE SYSTEM RECORD NUMBER 1 Of 12"), torv,
          "the record screen");
  require(torv.waitForRowText(25, ".m."), torv, "the clock");
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

// Starts torv on a fresh demo board, brings it to a screen, writes the picture
// and ends torv with the given keys.
void picture(const std::filesystem::path& file,
             const std::function<void(e2e::PtySession&)>& driveToScreen,
             std::string_view keysToQuit) {
  test_support::ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  e2e::Launch launch = e2e::torvOn(board);
  launch.columns = 80;
  launch.rows = 25;
  launch.environment.emplace_back("TERM", "xterm-256color");
  e2e::PtySession torv(launch);
  waitForRecordScreen(torv);
  driveToScreen(torv);
  // Let the last output settle before the picture is taken.
  torv.pumpFor(std::chrono::milliseconds(300));
  writeFile(file, svgOf(torv));
  // One key at a time: Esc followed at once by another key would read as
  // an Alt combination.
  for (const char key : keysToQuit) {
    if (key == '\x1b') {
      torv.sendKey(VTERM_KEY_ESCAPE);
    } else {
      torv.sendChar(static_cast<unsigned char>(key));
    }
    torv.pumpFor(std::chrono::milliseconds(300));
  }
  if (!torv.waitExit()) {
    throw std::runtime_error("torv did not end after " + file.filename().string());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: torv-screenshots OUTPUT_DIR\n";
    return 2;
  }
  try {
    const std::filesystem::path outDir = argv[1];
    std::filesystem::create_directories(outDir);

    picture(
        outDir / "record-screen.svg", [](e2e::PtySession&) {}, "q");

    picture(
        outDir / "range-message.svg",
        [](e2e::PtySession& torv) {
          torv.sendChar('o');
          require(torv.waitForRowText(16, "Purge Messages Older Than? "), torv, "the purge prompt");
          torv.sendText("999");
          torv.sendKey(VTERM_KEY_ENTER);
          require(torv.waitForRowText(17, "Error value must be in the range 3 to 365"), torv,
                  "the range message");
        },
        // Esc at the message puts the start value back, Esc at the field
        // leaves it.
        "\x1b\x1bq");

    picture(
        outDir / "delete-confirmation.svg",
        [](e2e::PtySession& torv) {
          torv.sendChar('d');
          require(torv.waitForRowText(16, "Conference to Delete? "), torv, "the delete prompt");
          torv.sendText("2\r");
          require(torv.waitForRowText(16, "DELETE THIS CONFERENCE? "), torv, "the confirmation");
          require(torv.waitFor(
                      [&] { return torv.rowCp437(17).substr(29, 27) == std::string(27, '\xCE'); }),
                  torv, "the frame around the confirmation");
        },
        // No, then quit: the board is thrown away anyway.
        "nq");
  } catch (const std::exception& e) {
    std::cerr << "torv-screenshots: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
