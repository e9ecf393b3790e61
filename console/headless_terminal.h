// The terminal used when standard output is not a terminal: shows nothing, has no keys.
#pragma once

#include "console/terminal.h"

namespace console {

// Presents nothing and reads nothing. A wait with a time limit is waited out
// and gives no key; a wait without a limit could never end, so it gives Esc at
// once and a dialogue nobody can answer ends as if cancelled.
class HeadlessTerminal final : public Terminal {
 public:
  void present(const ScreenBuffer&, const CursorState&) override {}
  int waitKey(int timeoutMs) override;
  void sleepMs(unsigned ms) override;
  void discardTypedKeys() override {}
  void bell() override {}
  // Waits the run's length; there is nothing to hear.
  void playTones(std::span<const Tone> tones) override;
  bool monochrome() const override;
  void shutdown(const CursorState&, ExitCursor) override {}
};

}  // namespace console
