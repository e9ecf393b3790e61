// The terminal probe.
#include "console/terminal_probe.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace console {

// Queries the standard streams and the environment without writing anything. The size is asked for
// only when stdout is a terminal, so a skipped or failed query leaves both dimensions 0.
TerminalProbe probeTerminal() {
  TerminalProbe probe;
  probe.stdoutIsTty = isatty(STDOUT_FILENO) == 1;
  probe.stdinIsTty = isatty(STDIN_FILENO) == 1;
  winsize size{};
  if (probe.stdoutIsTty && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
    probe.columns = size.ws_col;
    probe.rows = size.ws_row;
  }
  return probe;
}

bool noColorRequested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

}  // namespace console
