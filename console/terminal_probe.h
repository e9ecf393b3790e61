// A look at standard input and output before any terminal is set up: no curses, no changes.
#pragma once

namespace console {

struct TerminalProbe {
  bool stdoutIsTty = false;
  bool stdinIsTty = false;
  int columns = 0;  // 0 when the size is unknown
  int rows = 0;
};

// Whether stdin and stdout are terminals and how large stdout's is, so the
// shell can refuse a pipe or a too small window before drawing anything.
TerminalProbe probeTerminal();

// True when the environment's NO_COLOR is set and not empty.
bool noColorRequested();

}  // namespace console
