// Code page 437 to Unicode and back, so tests can compare the screen with the
// program's own code page 437 texts.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "support/utf8.h"

namespace e2e {

// The character a PC text screen shows for each code page 437 byte, the
// graphic symbols of 1..31 and 127 included. Byte 0 shows as a blank.
const std::array<char32_t, 256>& cp437Glyphs();

// The code page 437 byte that shows as c, or '?' when none does. A few common
// look-alikes (Greek small beta for sharp s, micro sign and Greek mu, ...) map
// to the byte a PC shows them with.
char cp437FromUnicode(char32_t c);

// UTF-8 of one code point.
using test_support::utf8;
// UTF-8 of a code page 437 text.
std::string utf8FromCp437(std::string_view cp437);

}  // namespace e2e
