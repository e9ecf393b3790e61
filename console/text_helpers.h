// The kit's small text helpers: centring and decimal numbers.
#pragma once

#include <string>
#include <string_view>

namespace console {

// The text placed from position (width - length) div 2 + 1 in a run of width
// fill characters; a text longer than width gives its middle width characters.
std::string centrePad(std::string_view text, int width, char fill);

// Decimal, unpadded, with a minus sign when negative.
std::string intText(long long value);

}  // namespace console
