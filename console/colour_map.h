// From a PC attribute byte to what a terminal can show: colour indices and video attributes.
#pragma once

#include <cstdint>

namespace console {

// How one attribute byte is shown. fg and bg are terminal colour numbers in
// ANSI order (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white, 8..15 their bright forms), or -1 for the terminal's own default
// colours when it has none.
struct TermColour {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  bool operator==(const TermColour&) const = default;
};

// PC colour 0..7 (black, blue, green, cyan, red, magenta, brown, light grey)
// as its ANSI colour number.
int pcToAnsi(int pcColour);

// The attribute byte (background * 16 + foreground, bit 7 the blink bit) on a
// terminal with colourCount colours. With 16 or more, bright foregrounds use
// colours 8..15; with 8 to 15, bright foregrounds are shown bold; with fewer
// than 8 (monochrome), bright is bold and any background other than black is
// reverse video. The blink bit always blinks over background bg - 8.
TermColour mapAttribute(std::uint8_t attr, int colourCount);

}  // namespace console
