// Keys from a terminal's input: the bytes read as they come, decoded and queued, with the
// escape delay that tells a lone Esc from the start of a sequence.
#pragma once

#include <deque>
#include <functional>

#include "console/key_decoder.h"

namespace console {

// How long input may pause inside an escape sequence before a lone ESC is
// taken for the Esc key.
inline constexpr int kEscapeDelayMs = 25;

class TerminalInput {
 public:
  // Reads inFd (the terminal, in raw mode) and watches resizeFd, made readable by a resize.
  TerminalInput(int inFd, int resizeFd) : inFd_(inFd), resizeFd_(resizeFd) {}

  // The next key, or key::kNone when timeoutMs passed without one (a negative timeout waits
  // without a limit). `resized` runs when the window's size changed. While `windowTooSmall`
  // says so, the keys typed before wait for the window to grow, and keys typed meanwhile are
  // dropped: the operator could not see what they would do. Once the input has ended (the
  // terminal is gone) a wait without a limit gives Esc, so the program's dialogues unwind.
  int waitKey(int timeoutMs, const std::function<void()>& resized,
              const std::function<bool()>& windowTooSmall);
  // Drops what the terminal has sent and has not been read yet, the keys decoded and not
  // used, and a sequence half decoded.
  void discardTypedKeys();
  bool ended() const { return ended_; }

 private:
  int inFd_;
  int resizeFd_;
  KeyDecoder decoder_;
  std::deque<int> keys_;
  bool ended_ = false;
};

}  // namespace console
