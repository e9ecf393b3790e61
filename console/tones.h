// The warning tones that go with the program's messages, and the way a terminal sounds a run
// of tones on a speaker or, without one, with its bell.
#pragma once

#include <span>

#include "console/terminal.h"

namespace console {

class Kit;

// The warning that goes with every busy-board and missing-file message.
inline constexpr Tone kTwoToneBeep[] = {{800, 150}, {600, 100}};
// A key the field does not take, and the note before a number error.
inline constexpr Tone kRefuseBeep[] = {{500, 50}};

// Each presents the screen first, so the warning shows while it sounds, and
// returns when its last tone has ended.
void twoToneBeep(Kit& kit);
void refuseBeep(Kit& kit);

// What a terminal sounds tones with.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // Starts a tone that stops by itself after ms; false when the speaker
  // cannot be used.
  virtual bool startTone(unsigned hz, unsigned ms) = 0;
  // Silences the speaker.
  virtual void stopTone() = 0;
  virtual void ringBell() = 0;
  virtual void sleepMs(unsigned ms) = 0;
};

enum class ToneDevice { Speaker, Bell };

// Sounds the tones one after another and returns when the last has ended.
// On the speaker each tone is started and waited out (a tone of 0 Hz is a
// rest), then the speaker is silenced. With the bell, or from the tone the
// speaker refuses, the bell rings once and the rest of the run is waited out:
// the run keeps its pacing and never takes longer than its tones. Gives the
// device for the next run: Bell once the speaker has refused.
ToneDevice soundTones(std::span<const Tone> tones, ToneDevice device, ToneOutput& output);

}  // namespace console
