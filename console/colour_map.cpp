// The PC-to-terminal colour mapping.
#include "console/colour_map.h"

namespace console {

int pcToAnsi(int pcColour) {
  // PC order is blue-green-red in bits 0..2; ANSI order is red-green-blue.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pcColour & 7];
}

TermColour mapAttribute(std::uint8_t attr, int colourCount) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  TermColour shown;
  shown.blink = (attr & 0x80) != 0;
  if (colourCount >= 16) {
    shown.fg = pcToAnsi(fg) + (fg >= 8 ? 8 : 0);
    shown.bg = pcToAnsi(bg);
  } else if (colourCount >= 8) {
    shown.fg = pcToAnsi(fg);
    shown.bg = pcToAnsi(bg);
    shown.bold = fg >= 8;
  } else {
    shown.bold = fg >= 8;
    shown.reverse = bg != 0;
  }
  return shown;
}

}  // namespace console
