// The Linux console's speaker, through KDMKTONE.
#include "console/console_speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/system_sleep.h"

namespace console {
namespace {

// The PC's timer input clock: a speaker tone is given as this divided by its
// frequency.
constexpr unsigned kTimerHz = 1193180;

}  // namespace

bool consoleSpeakerUsable(int fd) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || std::strcmp(term, "linux") != 0) {
    return false;
  }
  // KDMKTONE starts a tone that the kernel stops after its time; asking for silence, which is
  // harmless, tells whether this process may use it.
  return ioctl(fd, KDMKTONE, 0) == 0;
}

bool ConsoleToneOutput::startTone(unsigned hz, unsigned ms) {
  const unsigned divisor = std::clamp(kTimerHz / hz, 1u, 0xFFFFu);
  const unsigned ticks = std::min(ms, 0xFFFFu);
  return ioctl(fd_, KDMKTONE, static_cast<unsigned long>(ticks << 16 | divisor)) == 0;
}

void ConsoleToneOutput::stopTone() {
  ioctl(fd_, KDMKTONE, 0);
}

void ConsoleToneOutput::sleepMs(unsigned ms) {
  sleepFor(ms);
}

}  // namespace console
