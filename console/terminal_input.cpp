// Reading and decoding a terminal's input bytes.
#include "console/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "console/key_codes.h"
#include "console/system_sleep.h"

namespace console {

// Turns a terminal's raw bytes into key codes. Each pass of the wait loop hands out a queued key
// if the window is large enough to show its effect; otherwise it polls the input and the resize
// descriptor, feeds what it read to decoder_ and appends the decoded keys to keys_. Discarding
// empties the same queue and decoder, and ended_, once set, stops all further polling and reading.
int TerminalInput::waitKey(int timeoutMs, const std::function<void()>& resized,
                           const std::function<bool()>& windowTooSmall) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so that signals and resizes that wake the loop do not lengthen the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (!keys_.empty() && (!windowTooSmall() || ended_)) {
      const int code = keys_.front();
      keys_.pop_front();
      return code;
    }
    int wait = -1;
    if (decoder_.pending()) {
      wait = kEscapeDelayMs;
    } else if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Queued keys were tried first, so a timeout of 0 still returns one of those.
      if (left <= 0) {
        return key::kNone;
      }
      wait = static_cast<int>(left);
    }
    if (ended_) {
      if (timeoutMs < 0) {
        return key::kEsc;
      }
      sleepFor(static_cast<unsigned>(wait));
      continue;
    }

    pollfd watched[2] = {{inFd_, POLLIN, 0}, {resizeFd_, POLLIN, 0}};
    const int ready = poll(watched, 2, wait);
    if (ready < 0) {
      continue;  // EINTR: a signal such as a resize came
    }
    if (watched[1].revents & POLLIN) {
      resized();
    }
    std::vector<int> decoded;
    if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      unsigned char bytes[256];
      const ssize_t n = read(inFd_, bytes, sizeof bytes);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) {
          decoder_.feed(bytes[i], decoded);
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of file or a lasting read error; EINTR and EAGAIN just lead to another pass.
        ended_ = true;
      }
    } else if (ready == 0 && decoder_.pending()) {
      // A full escape delay passed without a byte, so the decoder settles what it holds.
      decoder_.pause(decoded);
    }
    // The operator could not see what a key typed over the notice of a too small window
    // would do.
    if (!windowTooSmall()) {
      keys_.insert(keys_.end(), decoded.begin(), decoded.end());
    }
  }
}

void TerminalInput::discardTypedKeys() {
  if (ended_) {
    return;
  }
  tcflush(inFd_, TCIFLUSH);
  keys_.clear();
  decoder_ = KeyDecoder();
}

}  // namespace console
