// The warning tones, and how a run of tones is sounded on a speaker or with the bell.
#include "console/tones.h"

#include <algorithm>
#include <climits>

#include "console/kit.h"

namespace console {
namespace {

// One wait for the whole rest, so a bell run costs one wake-up.
void waitOut(std::span<const Tone> tones, ToneOutput& output) {
  unsigned long long total = 0;
  for (const Tone& tone : tones) {
    total += tone.ms;
  }
  if (total > 0) {
    output.sleepMs(static_cast<unsigned>(std::min<unsigned long long>(total, UINT_MAX)));
  }
}

}  // namespace

void twoToneBeep(Kit& kit) {
  kit.present();
  kit.terminal().playTones(kTwoToneBeep);
}

void refuseBeep(Kit& kit) {
  kit.present();
  kit.terminal().playTones(kRefuseBeep);
}

ToneDevice soundTones(std::span<const Tone> tones, ToneDevice device, ToneOutput& output) {
  if (tones.empty()) {
    return device;
  }
  if (device == ToneDevice::Speaker) {
    for (std::size_t i = 0; i < tones.size(); ++i) {
      const Tone& tone = tones[i];
      if (tone.hz == 0) {
        output.stopTone();
      } else if (!output.startTone(tone.hz, tone.ms)) {
        output.ringBell();
        waitOut(tones.subspan(i), output);
        return ToneDevice::Bell;
      }
      if (tone.ms > 0) {
        output.sleepMs(tone.ms);
      }
    }
    output.stopTone();
    return ToneDevice::Speaker;
  }
  output.ringBell();
  waitOut(tones, output);
  return ToneDevice::Bell;
}

}  // namespace console
