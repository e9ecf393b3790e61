// The harness's code page 437 table: known characters, and that every byte
// reads back as itself.
#include "tests/e2e/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace e2e {
namespace {

TEST(Cp437, KnownCharactersMapToTheirGlyphs) {
  struct Case {
    unsigned char byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x41, U'A'},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x7F, U'\u2302'}, {0x82, U'\u00E9'},
      {0x87, U'\u00E7'}, {0xAE, U'\u00AB'}, {0xAF, U'\u00BB'}, {0xB2, U'\u2593'}, {0xBA, U'\u2551'},
      {0xBB, U'\u2557'}, {0xBC, U'\u255D'}, {0xC8, U'\u255A'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xCE, U'\u256C'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437Glyphs()[c.byte], c.glyph) << "byte " << static_cast<int>(c.byte);
  }
}

TEST(Cp437, EveryByteReadsBackAsItself) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shows as a blank, like the space 0x20, and would break the rule
  // that no two bytes share a glyph.
  for (int b = 1; b < 256; ++b) {
    const char32_t glyph = cp437Glyphs()[static_cast<std::size_t>(b)];
    EXPECT_TRUE(seen.insert(glyph).second) << "byte " << b << " shares its glyph";
    // The cast keeps bytes from 128 up positive where char is signed; without it 0x82 would
    // compare as -126.
    EXPECT_EQ(static_cast<unsigned char>(cp437FromUnicode(glyph)), b) << "byte " << b;
  }
  EXPECT_EQ(cp437FromUnicode(U' '), ' ');
  // Greek small beta is not among the table's glyphs: 0xE1 shows sharp s, so this conversion works
  // one way only.
  EXPECT_EQ(cp437FromUnicode(U'\u03B2'), '\xE1');
  EXPECT_EQ(cp437FromUnicode(U'\u4E00'), '?');
}

TEST(Cp437, Utf8OfCodePage437Text) {
  EXPECT_EQ(utf8FromCp437("-\xAF TORV \xAE-"), "-\u00BB TORV \u00AB-");
  EXPECT_EQ(utf8FromCp437("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
  // A code point above U+FFFF takes four bytes in UTF-8.
  EXPECT_EQ(utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace e2e
