// The code page 437 glyph table, checked against iconv's CP437 and the PC's control glyphs.
#include "console/cp437.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "support/utf8.h"

namespace console {
namespace {

// Runs iconv over the given bytes and gives its UTF-8 output.
std::string iconvToUtf8(const std::string& bytes) {
  // mkstemp writes the real name over the six X characters, so this must be a writable array and
  // not a pointer to a literal.
  char path[] = "/tmp/torv-cp437-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    // Every failure ends in empty or short output, which the caller notices by counting
    // characters.
    return std::string();
  }
  // A short write counts as a failure too. The input goes through a file because popen gives a
  // pipe in one direction only.
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  std::string output;
  if (written) {
    const std::string command = std::string("iconv -f CP437 -t UTF-8 ") + path + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char chunk[1024];
      for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        output.append(chunk, n);
      }
      // pclose waits for iconv to end, so the file is no longer needed when it is unlinked.
      pclose(pipe);
    }
  }
  unlink(path);
  return output;
}

// The glyph that the screen shows for a byte, as UTF-8.
std::string glyphUtf8(std::uint8_t byte) {
  return test_support::utf8(cp437ToUnicode(byte));
}

// Splits UTF-8 text into its characters' byte sequences.
std::vector<std::string> utf8Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, which holds only for valid UTF-8: 0xC3 (as in é) gives
    // 2, 0xE2 (as in ═) gives 3.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

TEST(Cp437, PrintableBytesMatchIconv) {
  if (std::system("command -v iconv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "iconv is not installed";
  }
  std::string bytes;
  for (int b = 0x20; b <= 0xFF; ++b) {
    // 0x7F is left out because iconv gives the delete control character, where the screen shows a
    // house. That leaves 223 bytes.
    if (b != 0x7F) {
      bytes.push_back(static_cast<char>(b));
    }
  }
  const std::vector<std::string> expected = utf8Characters(iconvToUtf8(bytes));
  // This has to stop the test, because the loop below indexes expected by the positions of bytes.
  ASSERT_EQ(expected.size(), bytes.size()) << "iconv gave no full conversion";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    EXPECT_EQ(glyphUtf8(byte), expected[i]) << "byte 0x" << std::hex << int(byte);
  }
}

TEST(Cp437, ControlBytesShowThePcGlyphs) {
  std::string glyphs;
  for (int b = 0x01; b <= 0x1F; ++b) {
    glyphs += glyphUtf8(static_cast<std::uint8_t>(b));
  }
  // Joining all 31 glyphs checks their order as well as their shapes.
  EXPECT_EQ(glyphs, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(glyphUtf8(0x7F), "⌂");
  EXPECT_EQ(glyphUtf8(0x00), " ");
  EXPECT_EQ(glyphUtf8(0xFF), "\u00A0");
}

TEST(Cp437, EveryGlyphTakesOneColumn) {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // Copied because the next setlocale call may overwrite the string behind the pointer.
  const std::string saved = old != nullptr ? old : "C";
  // wcwidth follows LC_CTYPE, and in the plain C locale it would give -1 for the line-drawing
  // glyphs. A failed call changes nothing, so the skip has nothing to restore.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    GTEST_SKIP() << "no C.UTF-8 locale";
  }
  for (int b = 0; b < 256; ++b) {
    const auto glyph = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(wcwidth(glyph), 1) << "byte 0x" << std::hex << b;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(Cp437, TypedCharactersMapBack) {
  // Starts at 1 because 0x00 and 0x20 both show a blank, and a blank maps back to 0x20.
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(byte)), byte) << "byte 0x" << std::hex << b;
  }
  EXPECT_EQ(unicodeToCp437(U' '), 0x20);
  EXPECT_EQ(unicodeToCp437(U'é'), 0x82);
  EXPECT_EQ(unicodeToCp437(U'»'), 0xAF);
  // Characters that the code page lacks give no value instead of a substitute.
  EXPECT_EQ(unicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(unicodeToCp437(U'ł'), std::nullopt);
}

TEST(Cp437, PlainFallbackUsesLineDrawingOrQuestionMark) {
  struct Case {
    std::uint8_t byte;
    PlainGlyph expected;
  };
  // With true, the character is a name in the VT100 alternate set: q and x are lines, l, k, m and
  // j corners, n a crossing. Double and mixed lines share the single form, so 0xC4 and 0xCD both
  // give q. With false it is printed as it stands, and a question mark replaces glyphs that have
  // no plain form.
  const Case cases[] = {
      {'A', {'A', false}},  {'~', {'~', false}},  {0x00, {' ', false}}, {0xFF, {' ', false}},
      {0xC4, {'q', true}},  {0xCD, {'q', true}},  {0xB3, {'x', true}},  {0xBA, {'x', true}},
      {0xDA, {'l', true}},  {0xC9, {'l', true}},  {0xBF, {'k', true}},  {0xBB, {'k', true}},
      {0xC0, {'m', true}},  {0xC8, {'m', true}},  {0xD9, {'j', true}},  {0xBC, {'j', true}},
      {0xD6, {'l', true}},  {0xB7, {'k', true}},  {0xD3, {'m', true}},  {0xBD, {'j', true}},
      {0xD5, {'l', true}},  {0xB8, {'k', true}},  {0xD4, {'m', true}},  {0xBE, {'j', true}},
      {0xCE, {'n', true}},  {0xB2, {'a', true}},  {0xFA, {'~', true}},  {0xDB, {'0', true}},
      {0xAF, {'?', false}}, {0x82, {'?', false}}, {0x01, {'?', false}}, {0x7F, {'?', false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437ToPlain(c.byte), c.expected) << "byte 0x" << std::hex << int(c.byte);
  }
}

}  // namespace
}  // namespace console
