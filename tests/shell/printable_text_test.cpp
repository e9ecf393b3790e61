// The one escaping of text from files and inputs: every byte a terminal would act on is shown
// as \xNN, and honest text, valid UTF-8 with its backslashes, is left exactly as it was.
#include "shell/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

using namespace std::string_literals;

TEST(PrintableText, EscapesWhatATerminalActsOnAndLeavesTextAlone) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"empty", "", ""},
      {"ASCII", "Main Board - General Chat", "Main Board - General Chat"},
      {"a DOS path", "C:\\QUILLMAR\\MSGS\\", "C:\\QUILLMAR\\MSGS\\"},
      {"code page 437 glyphs in UTF-8", "Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x98\xBA",
       "Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x98\xBA"},
      {"four-byte UTF-8 and U+FFFD", "\xF0\x9F\x98\x80\xEF\xBF\xBD",
       "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {"no-break space, the first character after C1", "\xC2\xA0", "\xC2\xA0"},
      {"a title and a screen clear", "\x1B]0;owned\x07\x1B[2J", "\\x1B]0;owned\\x07\\x1B[2J"},
      {"line ends, tab, NUL", "a\tb\r\nc\0d"s, "a\\x09b\\x0D\\x0Ac\\x00d"},
      {"the first and last C0", "\x01\x1F", "\\x01\\x1F"},
      {"DEL", "x\x7Fy", "x\\x7Fy"},
      {"C1 in UTF-8: CSI and its neighbours", "\xC2\x80\xC2\x9B\xC2\x9F",
       "\\xC2\\x80\\xC2\\x9B\\xC2\\x9F"},
      {"raw C1 bytes",
       "\x9B"
       "31m\x85",
       "\\x9B"
       "31m\\x85"},
      {"a byte never in UTF-8", "\xFF\xFE", "\\xFF\\xFE"},
      {"a sequence cut short at the end", "ab\xC3", "ab\\xC3"},
      {"a sequence cut short by ASCII", "\xE2\x95(", "\\xE2\\x95("},
      {"overlong forms", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"an escape hidden behind a broken lead byte", "\xC3\x1B[2J", "\\xC3\\x1B[2J"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace shell
