// The signals a terminal program must answer: SIGINT, SIGTERM and SIGHUP end it with the
// terminal given back, and SIGWINCH tells it the window has a new size.
#pragma once

#include <termios.h>

#include <string>

namespace console {

// While one of these lives, SIGINT, SIGTERM and SIGHUP first write the restore text to the
// terminal and put its shell modes back, then take their default course; SIGWINCH makes the
// resize descriptor readable. Its end puts the handlers that were there before back and closes
// the descriptors. Only one may live at a time. Throws TerminalError when the resize
// descriptor cannot be made.
class TerminalSignals {
 public:
  TerminalSignals(int outFd, int inFd, const termios& shellModes);
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // What an end signal writes to the terminal (cursor, colours, mouse off); until it is set,
  // only the modes are put back.
  void setRestoreText(const std::string& text);
  // Readable after a resize, until drainResizes.
  int resizeFd() const;
  void drainResizes();
};

}  // namespace console
