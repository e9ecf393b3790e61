// The headless terminal.
#include "console/headless_terminal.h"

#include <chrono>
#include <thread>

#include "console/key_codes.h"
#include "console/terminal_probe.h"

namespace console {

// Lets time pass in place of a screen: key waits and tones become sleeps of the calling thread.
int HeadlessTerminal::waitKey(int timeoutMs) {
  if (timeoutMs < 0) {
    return key::kEsc;
  }
  // Negative limits have returned by now; cast to unsigned, -1 would sleep about 49 days.
  sleepMs(static_cast<unsigned>(timeoutMs));
  return key::kNone;
}

void HeadlessTerminal::sleepMs(unsigned ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void HeadlessTerminal::playTones(std::span<const Tone> tones) {
  unsigned long long total = 0;
  for (const Tone& tone : tones) {
    total += tone.ms;
  }
  // One sleep for the whole run keeps wake-up delays from adding up per tone.
  std::this_thread::sleep_for(std::chrono::milliseconds(total));
}

bool HeadlessTerminal::monochrome() const {
  return noColorRequested();
}

}  // namespace console
