// The command tail built from the arguments, and which tails choose the command-line mode.
#include "shell/command_tail.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(CommandTail, JoinsArgumentsBehindALeadingBlank) {
  EXPECT_EQ(commandTailFromArguments({}), "");
  EXPECT_EQ(commandTailFromArguments({"/a:3"}), " /a:3");
  EXPECT_EQ(commandTailFromArguments({"-A:3", "/s=20", "/b"}), " -A:3 /s=20 /b");
  // The shell removed the outer quotes; the inner ones reach the program.
  EXPECT_EQ(commandTailFromArguments({"/s:'-5'"}), " /s:'-5'");
}

TEST(CommandTail, AWordIsARunOfCharactersAboveTheBlank) {
  struct Case {
    std::string tail;
    bool word;
  };
  const Case cases[] = {
      {"", false},        {"   ", false},
      {" \t\r\n", false}, {std::string(" \x01\x1f ", 4), false},
      {" /a:1", true},    {" /cmdline=EDIT.LST", true},
      {"  x  ", true},    {" \xAE", true},  // a character above 127 is above the blank too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holdsWord(c.tail), c.word) << '"' << c.tail << '"';
  }
}

}  // namespace
}  // namespace shell
