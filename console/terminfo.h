// The terminal's description from terminfo: its strings, made ready to write, and whether it
// can show the program's screen at all.
#pragma once

#include <string>

namespace console {

// A string capability of the terminal curses has loaded, without its padding delays, or empty
// when the terminal has none.
std::string capability(const char* name);
// The same with its parameters filled in (cup with row and column, Ss with a style).
std::string capability(const char* name, int first, int second = 0);
// Empties a string capability in the loaded description, so curses finds nothing to send.
void emptyCapability(const char* name);

// A terminfo string without its padding delays ("$<5>", "$<2*/>"): those are for tputs to
// turn into waits, and the terminal's strings are written as they are.
std::string withoutPadding(const char* text);

// Why the terminal on fd (by TERM) cannot show the screen, or empty when it can: it needs a
// description, and cursor addressing to put each cell in its place. Loads nothing for good.
std::string terminalRefusal(int fd);

}  // namespace console
