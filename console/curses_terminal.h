// The real terminal, driven through ncursesw; this header keeps curses out of every other file.
#pragma once

#include <memory>

#include "console/terminal.h"

namespace console {

// Takes over the controlling terminal on stdin and stdout: the locale from
// the environment (LC_ALL), raw input (Ctrl-C is a key), xterm mouse
// reporting with motion, colours as the terminal has them. The program stays
// on the normal screen (never the alternate one), so what it shows last stays
// in place when it ends. SIGINT, SIGTERM and SIGHUP restore the terminal's
// modes and cursor before the signal takes its default course; a window
// resize redraws from the last presented screen. On a Linux virtual console
// (TERM "linux") that the program may configure, tones sound on the console's
// speaker; anywhere else each run of tones rings the bell once and is waited
// out.
//
// Only one can be started at a time. Throws TerminalError when stdin or
// stdout is not a terminal or the terminal type is unknown.
std::unique_ptr<Terminal> startCursesTerminal();

}  // namespace console
