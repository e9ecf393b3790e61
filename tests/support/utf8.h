// UTF-8, for comparing what a terminal shows with code page 437 glyphs.
#pragma once

#include <string>

namespace test_support {

// The UTF-8 bytes of one code point.
std::string utf8(char32_t c);

}  // namespace test_support
