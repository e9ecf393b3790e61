// The speaker of a Linux virtual console, which sounds a tone of a frequency for a time.
#pragma once

#include <functional>

#include "console/tones.h"

namespace console {

// Whether the terminal on fd is a Linux virtual console (TERM "linux") whose speaker this
// process may use: only the console's own session, or a process allowed to configure
// terminals, may.
bool consoleSpeakerUsable(int fd);

// Tones through the console's speaker on fd; the bell through `ringBell`.
class ConsoleToneOutput final : public ToneOutput {
 public:
  ConsoleToneOutput(int fd, std::function<void()> ringBell)
      : fd_(fd), ringBell_(std::move(ringBell)) {}

  bool startTone(unsigned hz, unsigned ms) override;
  void stopTone() override;
  void ringBell() override { ringBell_(); }
  void sleepMs(unsigned ms) override;

 private:
  int fd_;
  std::function<void()> ringBell_;
};

}  // namespace console
