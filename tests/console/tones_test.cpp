// The warning tones: what the two beeps ask of the terminal, and how a run of tones is sounded
// on a speaker or with the bell without taking longer than the tones.
#include "console/tones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/kit.h"
#include "support/scripted_terminal.h"

namespace console {
namespace {

using test_support::ScriptedTerminal;

using ToneRun = std::vector<Tone>;

// Checks tone playing at two levels. The first test sends beeps through a Kit on a
// ScriptedTerminal and reads back the frame, the tone runs and the terminal's clock. The other two
// call soundTones directly with a RecordingOutput, which turns each call into a line of text, so
// that tones, silences, bells and sleeps are compared in exact order.
TEST(Beeps, AskTheTerminalForTheirTonesInOneRunEachAfterPresenting) {
  ScriptedTerminal terminal;
  Kit kit(terminal);
  kit.putText(1, 16, {15, 4}, "warning");

  // The text must already be on the screen when the tones sound, so the single presentation
  // counted here has to show it.
  twoToneBeep(kit);
  EXPECT_EQ(terminal.presentCount(), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(16).substr(0, 7), "warning");
  EXPECT_EQ(terminal.toneRuns(), (std::vector<ToneRun>{{{800, 150}, {600, 100}}}));
  EXPECT_EQ(terminal.nowMs(), 250u);

  // A second beep adds a run of its own instead of growing the first; the clock goes from 150 +
  // 100 = 250 to 300.
  refuseBeep(kit);
  EXPECT_EQ(terminal.toneRuns(), (std::vector<ToneRun>{{{800, 150}, {600, 100}}, {{500, 50}}}));
  EXPECT_EQ(terminal.nowMs(), 300u);
  EXPECT_EQ(terminal.bellCount(), 0);
  EXPECT_TRUE(terminal.sleeps().empty());
}

// Writes down what is asked of it; the speaker refuses from a given tone on.
class RecordingOutput final : public ToneOutput {
 public:
  // `refuseFrom` counts startTone calls from 0; a negative value never refuses.
  explicit RecordingOutput(int refuseFrom = -1) : refuseFrom_(refuseFrom) {}

  bool startTone(unsigned hz, unsigned ms) override {
    // The old value of started_ is this call's index: with refuseFrom 1, the first call compares 0
    // and sounds, the second compares 1 and is refused, as is each later one.
    if (refuseFrom_ >= 0 && started_++ >= refuseFrom_) {
      log.push_back("refused " + std::to_string(hz));
      return false;
    }
    log.push_back("tone " + std::to_string(hz) + " " + std::to_string(ms));
    return true;
  }
  void stopTone() override { log.push_back("silence"); }
  void ringBell() override { log.push_back("bell"); }
  void sleepMs(unsigned ms) override {
    log.push_back("sleep " + std::to_string(ms));
    slept += ms;
  }

  std::vector<std::string> log;
  unsigned slept = 0;

 private:
  int refuseFrom_;
  int started_ = 0;
};

TEST(SoundTones, EachWayOfSoundingTakesTheRunsLengthAndNoLonger) {
  struct Case {
    const char* name;
    ToneDevice device;
    int refuseFrom;
    std::vector<std::string> log;
    // The device that soundTones must return: Bell once the speaker has refused.
    ToneDevice next;
  };
  const Case cases[] = {
      {"speaker",
       ToneDevice::Speaker,
       -1,
       {"tone 800 150", "sleep 150", "tone 600 100", "sleep 100", "silence"},
       ToneDevice::Speaker},
      {"bell: once for the run", ToneDevice::Bell, -1, {"bell", "sleep 250"}, ToneDevice::Bell},
      {"speaker refused at once",
       ToneDevice::Speaker,
       0,
       {"refused 800", "bell", "sleep 250"},
       ToneDevice::Bell},
      {"speaker refused half-way",
       ToneDevice::Speaker,
       1,
       {"tone 800 150", "sleep 150", "refused 600", "bell", "sleep 100"},
       ToneDevice::Bell},
  };
  for (const Case& c : cases) {
    RecordingOutput output(c.refuseFrom);
    EXPECT_EQ(soundTones(kTwoToneBeep, c.device, output), c.next) << c.name;
    EXPECT_EQ(output.log, c.log) << c.name;
    // After a refusal only the unsounded part is slept: 150 for the first tone, then 100 with the
    // bell.
    EXPECT_EQ(output.slept, 250u) << c.name;
  }
}

TEST(SoundTones, ARestIsSilenceAndAnEmptyRunDoesNothing) {
  RecordingOutput speaker;
  // A frequency of 0 is the rest: the speaker is silenced before its 30 ms are slept, or the first
  // tone would sound on.
  const Tone withRest[] = {{500, 50}, {0, 30}, {500, 50}};
  soundTones(withRest, ToneDevice::Speaker, speaker);
  EXPECT_EQ(speaker.log, (std::vector<std::string>{"tone 500 50", "sleep 50", "silence", "sleep 30",
                                                   "tone 500 50", "sleep 50", "silence"}));

  RecordingOutput bell;
  soundTones(withRest, ToneDevice::Bell, bell);
  // One bell stands for the run, and the rest still counts: 50 + 30 + 50 = 130.
  EXPECT_EQ(bell.log, (std::vector<std::string>{"bell", "sleep 130"}));

  RecordingOutput nothing;
  // With no tones the given device comes back and not even the closing silence is sent.
  EXPECT_EQ(soundTones({}, ToneDevice::Speaker, nothing), ToneDevice::Speaker);
  EXPECT_TRUE(nothing.log.empty());
}

}  // namespace
}  // namespace console
