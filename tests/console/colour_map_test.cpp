// The PC attribute byte as terminal colours, on 16-colour, 8-colour and monochrome terminals.
#include "console/colour_map.h"

#include <gtest/gtest.h>

#include "console/kit.h"

namespace console {
namespace {

TEST(ColourAttr, BackgroundTimesSixteenPlusForegroundInEightBits) {
  EXPECT_EQ(Kit::colourAttr({15, 0}), 0x0F);
  EXPECT_EQ(Kit::colourAttr({12, 1}), 0x1C);
  EXPECT_EQ(Kit::colourAttr({14, 8}), 0x8E);  // "Working..." blinks yellow on black
  EXPECT_EQ(Kit::colourAttr({12, 8}), 0x8C);
  EXPECT_EQ(Kit::colourAttr({1, 5}), 0x51);
  EXPECT_EQ(Kit::colourAttr({15, 15}), 0xFF);
  EXPECT_EQ(Kit::colourAttr({0, 16}), 0x00);  // the ninth bit falls off
}

TEST(PcToAnsi, SwapsBlueAndRed) {
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(pcToAnsi(pc), expected[pc]) << "PC colour " << pc;
  }
}

TEST(MapAttribute, Table) {
  struct Case {
    std::uint8_t attr;
    int colours;
    TermColour expected;  // fg, bg, bold, blink, reverse
  };
  const Case cases[] = {
      // 16 colours: bright foregrounds are colours 8..15, no bold.
      {0x07, 16, {7, 0, false, false, false}},
      {0x0F, 16, {15, 0, false, false, false}},
      {0x1C, 16, {9, 4, false, false, false}},   // light red on blue
      {0x1A, 16, {10, 4, false, false, false}},  // light green on blue
      {0x0B, 16, {14, 0, false, false, false}},  // light cyan
      {0x0E, 16, {11, 0, false, false, false}},  // yellow is bright brown
      {0x06, 16, {3, 0, false, false, false}},   // brown
      {0x08, 16, {8, 0, false, false, false}},   // dark grey
      {0x51, 16, {4, 5, false, false, false}},   // blue on magenta
      {0x70, 16, {0, 7, false, false, false}},
      {0x8C, 16, {9, 0, false, true, false}},  // blink bit: blinking on bg - 8
      {0x8E, 16, {11, 0, false, true, false}},
      {0xF1, 16, {4, 7, false, true, false}},
      {0x07, 256, {7, 0, false, false, false}},
      // 8 colours: bright is bold.
      {0x1C, 8, {1, 4, true, false, false}},
      {0x0E, 8, {3, 0, true, false, false}},
      {0x08, 8, {0, 0, true, false, false}},
      {0x07, 8, {7, 0, false, false, false}},
      {0x8C, 8, {1, 0, true, true, false}},
      // Monochrome: default colours, bright is bold, a background is reverse.
      {0x07, 0, {-1, -1, false, false, false}},
      {0x0F, 0, {-1, -1, true, false, false}},
      {0x70, 0, {-1, -1, false, false, true}},
      {0x1C, 0, {-1, -1, true, false, true}},
      {0x8C, 0, {-1, -1, true, true, false}},
      {0xF0, 0, {-1, -1, false, true, true}},
      {0x07, 2, {-1, -1, false, false, false}},
  };
  for (const Case& c : cases) {
    const TermColour got = mapAttribute(c.attr, c.colours);
    EXPECT_EQ(got, c.expected) << "attr 0x" << std::hex << int(c.attr) << std::dec << " on "
                               << c.colours << " colours: got fg " << got.fg << " bg " << got.bg
                               << " bold " << got.bold << " blink " << got.blink << " reverse "
                               << got.reverse;
  }
}

}  // namespace
}  // namespace console
