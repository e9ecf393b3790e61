// Row dumps of the screen buffer, the form in which screen tests compare rows.
#include "console/screen_buffer.h"

#include <cstdio>

namespace console {

// Blanks the whole screen, and turns a row into plain text or attribute runs for comparison; rows
// are read through at(), so they must be 1 to 25.
void ScreenBuffer::fill(std::uint8_t attr) {
  cells_.fill(Cell{' ', attr});
}

std::string ScreenBuffer::rowText(int row) const {
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(at(column, row).ch));
  }
  return text;
}

std::string ScreenBuffer::rowAttrs(int row) const {
  std::string runs;
  int column = 1;
  while (column <= kColumns) {
    const std::uint8_t attr = at(column, row).attr;
    int length = 0;
    // Stops at a new attribute or after column 80, so a run never leaves its row: 40 cells of 0x07
    // then 40 of 0x1C read "07*40 1C*40".
    while (column <= kColumns && at(column, row).attr == attr) {
      ++length;
      ++column;
    }
    char run[16];
    std::snprintf(run, sizeof run, "%s%02X*%d", runs.empty() ? "" : " ", attr, length);
    runs += run;
  }
  return runs;
}

}  // namespace console
