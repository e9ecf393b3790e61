// A terminal for tests: keys come from a script, time is virtual, and every presented frame,
// wait, bell and tone is recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace test_support {

// The script ran out where a test needed a key: a wait without a limit, or a
// long run of timed waits after the last key (a loop that would never end).
class ScriptExhausted : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Never sleeps for real. The script is a queue of keys and silences; a wait
// takes the next key at once, or lets virtual time run through a silence
// until the wait's limit. Once the script is used up, timed waits give no key
// (up to a runaway limit) and a wait without a limit throws ScriptExhausted.
class ScriptedTerminal final : public console::Terminal {
 public:
  using Tone = console::Tone;

  // Building the script.
  ScriptedTerminal& key(int code);
  ScriptedTerminal& keys(std::initializer_list<int> codes);
  ScriptedTerminal& typed(std::string_view text);  // each byte a key
  // Keys typed before the program asks for them, all in one breath: they sit in the input
  // already, so discardTypedKeys drops those not read yet.
  ScriptedTerminal& typedAhead(std::string_view text);
  ScriptedTerminal& silence(unsigned ms);  // no key for ms of virtual time
  void setMonochrome(bool monochrome) { monochrome_ = monochrome; }
  // Keeps a copy of every presented frame (off by default; long runs present often).
  void keepFrames(bool keep) { keepFrames_ = keep; }

  // Terminal.
  void present(const console::ScreenBuffer& screen, const console::CursorState& cursor) override;
  int waitKey(int timeoutMs) override;
  void sleepMs(unsigned ms) override;
  // Drops the typed-ahead keys at the front of the script; keys of typed() and key() stand
  // for an operator who waits for each screen, and stay.
  void discardTypedKeys() override;
  void bell() override { ++bells_; }
  // Recorded, and virtual time moves on by the run's length.
  void playTones(std::span<const Tone> tones) override;
  bool monochrome() const override { return monochrome_; }
  void shutdown(const console::CursorState& cursor, console::ExitCursor exitCursor) override;

  // What happened.
  int presentCount() const { return presents_; }
  const console::ScreenBuffer& lastFrame() const { return lastFrame_; }
  const console::CursorState& lastCursor() const { return lastCursor_; }
  const std::vector<console::ScreenBuffer>& frames() const { return frames_; }
  // The limit of every waitKey call in order (-1 for none).
  const std::vector<int>& waits() const { return waits_; }
  // How many keys discardTypedKeys dropped, and how often it was called.
  std::size_t keysDiscarded() const { return keysDiscarded_; }
  int discards() const { return discards_; }
  // Every sleepMs in order.
  const std::vector<unsigned>& sleeps() const { return sleeps_; }
  int bellCount() const { return bells_; }
  // Every tone asked for, in order, and the same grouped by the run it came in.
  const std::vector<Tone>& tones() const { return tones_; }
  const std::vector<std::vector<Tone>>& toneRuns() const { return toneRuns_; }
  // Virtual milliseconds spent in waits, sleeps and tones.
  std::uint64_t nowMs() const { return now_; }
  // Keys the script still holds.
  std::size_t keysLeft() const;
  bool isShutDown() const { return shutDown_; }
  const console::CursorState& shutdownCursor() const { return shutdownCursor_; }
  console::ExitCursor shutdownExitCursor() const { return shutdownExitCursor_; }

 private:
  struct Step {
    bool isKey;
    int value;           // the key, or the silence's milliseconds left
    bool ahead = false;  // a key typed ahead
  };

  std::deque<Step> script_;
  bool monochrome_ = false;
  bool keepFrames_ = false;
  int presents_ = 0;
  console::ScreenBuffer lastFrame_;
  console::CursorState lastCursor_;
  std::vector<console::ScreenBuffer> frames_;
  std::vector<int> waits_;
  std::vector<unsigned> sleeps_;
  int bells_ = 0;
  std::size_t keysDiscarded_ = 0;
  int discards_ = 0;
  std::vector<Tone> tones_;
  std::vector<std::vector<Tone>> toneRuns_;
  std::uint64_t now_ = 0;
  int waitsAfterScript_ = 0;
  bool shutDown_ = false;
  console::CursorState shutdownCursor_;
  console::ExitCursor shutdownExitCursor_ = console::ExitCursor::Normal;
};

}  // namespace test_support
