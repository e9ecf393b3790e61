// Code page 437: the screen glyph of every byte, the way back from a typed Unicode character,
// and a plain fallback for terminals whose locale is not UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace console {

// The Unicode character that shows the byte on screen. The control range
// shows its PC glyphs (0x01 is the smiling face, 0x7F the house); 0x00 shows
// as a blank and 0xFF as a no-break space.
char32_t cp437ToUnicode(std::uint8_t byte);

// The byte whose glyph is this character, for turning typed text back into
// code page 437; nothing when no byte shows it. ASCII maps to itself.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);

// How a byte is shown when the terminal cannot take UTF-8: printable ASCII as
// itself, line and block characters through the terminal's alternate
// character set (the VT100 letter, e.g. 'q' for a horizontal line), anything
// else as '?'.
struct PlainGlyph {
  char ch = '?';
  bool lineDrawing = false;

  bool operator==(const PlainGlyph&) const = default;
};
PlainGlyph cp437ToPlain(std::uint8_t byte);

}  // namespace console
