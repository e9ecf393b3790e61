// The kit's small text helpers: runs, centring, right parts, stripping and decimal numbers.
#pragma once

#include <string>
#include <string_view>

namespace console {

// count copies of ch; 0 (or less) gives an empty text and a count over 80
// gives one character, as the screen kit always did.
std::string charRun(int count, char ch);

// The text placed from position (width - length) div 2 + 1 in a run of width
// fill characters; a text longer than width gives its middle width characters.
std::string centrePad(std::string_view text, int width, char fill);

// The last n characters, or the whole text when it is shorter.
std::string rightPart(std::string_view text, int n);

// Removes ch from the text: mode L leading, R trailing, B both ends, A every
// occurrence; the letter may be in either case. Any other mode changes nothing.
std::string stripChar(std::string_view text, char ch, char mode);

// Decimal, unpadded, with a minus sign when negative.
std::string intText(long long value);

}  // namespace console
