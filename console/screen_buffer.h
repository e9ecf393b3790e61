// The 80 x 25 text screen held in memory: one code page 437 byte and one attribute byte per cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellCount = kColumns * kRows;

// One character cell as the PC's video memory holds it: the character in code
// page 437 and the attribute byte background * 16 + foreground.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;

  bool operator==(const Cell&) const = default;
};

// The whole screen, row-major like video memory, so a text that runs past
// column 80 continues in the next row's cells. Coordinates are 1-based.
class ScreenBuffer {
 public:
  // 1-based column 1..80, row 1..25; callers keep within the screen.
  Cell& at(int column, int row) { return cells_[offsetOf(column, row)]; }
  const Cell& at(int column, int row) const { return cells_[offsetOf(column, row)]; }

  // 0-based offset into the cells, 0..1999, as in video memory.
  Cell& cell(int offset) { return cells_[static_cast<std::size_t>(offset)]; }
  const Cell& cell(int offset) const { return cells_[static_cast<std::size_t>(offset)]; }

  static int offsetOf(int column, int row) { return (row - 1) * kColumns + (column - 1); }
  static bool inside(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }

  // Every cell a blank in the given attribute.
  void fill(std::uint8_t attr);

  // The 80 characters of a row as code page 437 bytes.
  std::string rowText(int row) const;
  // The 80 attribute bytes of a row as runs: two upper-case hex digits, '*'
  // and the run length, runs separated by one blank. A row of white on black
  // reads "0F*80"; the banner's top row in 12 on 1 reads "1C*80".
  std::string rowAttrs(int row) const;

  bool operator==(const ScreenBuffer&) const = default;

 private:
  std::array<Cell, kCellCount> cells_{};
};

}  // namespace console
