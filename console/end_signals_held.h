// A step that must not be cut off by the end signals: while one of these lives, SIGINT, SIGTERM
// and SIGHUP wait, and one that came meanwhile takes its course when the last one ends.
#pragma once

#include <csignal>

namespace console {

class EndSignalsHeld {
 public:
  EndSignalsHeld();
  ~EndSignalsHeld();
  EndSignalsHeld(const EndSignalsHeld&) = delete;
  EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace console
