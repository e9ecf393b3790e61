// The scripted test terminal.
#include "support/scripted_terminal.h"

#include <algorithm>

#include "console/key_codes.h"

namespace test_support {
namespace {

// Timed waits allowed once the script is used up before the loop is taken for
// one that never ends.
constexpr int kRunawayWaits = 100000;

}  // namespace

ScriptedTerminal& ScriptedTerminal::key(int code) {
  script_.push_back(Step{true, code});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::keys(std::initializer_list<int> codes) {
  for (int code : codes) {
    key(code);
  }
  return *this;
}

ScriptedTerminal& ScriptedTerminal::typed(std::string_view text) {
  for (char c : text) {
    // Through std::uint8_t, so byte 0x82 becomes key 130 and not a negative code where char is
    // signed.
    key(static_cast<std::uint8_t>(c));
  }
  return *this;
}

ScriptedTerminal& ScriptedTerminal::typedAhead(std::string_view text) {
  for (char c : text) {
    script_.push_back(Step{true, static_cast<std::uint8_t>(c), true});
  }
  return *this;
}

ScriptedTerminal& ScriptedTerminal::silence(unsigned ms) {
  script_.push_back(Step{false, static_cast<int>(ms)});
  return *this;
}

void ScriptedTerminal::present(const console::ScreenBuffer& screen,
                               const console::CursorState& cursor) {
  ++presents_;
  lastFrame_ = screen;
  lastCursor_ = cursor;
  if (keepFrames_) {
    frames_.push_back(screen);
  }
}

// With silence(250) before a key, the first two calls of waitKey(100) give kNone and leave 150,
// then 50 of the silence; the third runs out those 50 and returns the key, with now_ up by 250 in
// all.
int ScriptedTerminal::waitKey(int timeoutMs) {
  // Noted before anything else, so a wait that ends in ScriptExhausted is in waits_ too.
  waits_.push_back(timeoutMs);
  long long left = timeoutMs;
  while (!script_.empty()) {
    Step& step = script_.front();
    if (step.isKey) {
      const int code = step.value;
      script_.pop_front();
      return code;
    }
    // A silence exactly as long as the time left is used up instead, so a key behind it still
    // comes at the limit. A negative limit lets each silence run out.
    if (timeoutMs >= 0 && step.value > left) {
      step.value -= static_cast<int>(left);
      now_ += static_cast<std::uint64_t>(left);
      return console::key::kNone;
    }
    now_ += static_cast<std::uint64_t>(step.value);
    left -= step.value;
    script_.pop_front();
  }
  if (timeoutMs < 0) {
    throw ScriptExhausted("a key was awaited after the script's last key");
  }
  if (++waitsAfterScript_ > kRunawayWaits) {
    throw ScriptExhausted("timed waits go on without end after the script's last key");
  }
  // The rest of the limit passes too, so a timed wait that gives no key takes its full time.
  now_ += static_cast<std::uint64_t>(left);
  return console::key::kNone;
}

void ScriptedTerminal::sleepMs(unsigned ms) {
  sleeps_.push_back(ms);
  now_ += ms;
}

void ScriptedTerminal::discardTypedKeys() {
  ++discards_;
  // Stops at the first silence or key not typed ahead, so typed-ahead keys behind it stay in the
  // script.
  while (!script_.empty() && script_.front().isKey && script_.front().ahead) {
    script_.pop_front();
    ++keysDiscarded_;
  }
}

void ScriptedTerminal::playTones(std::span<const Tone> tones) {
  tones_.insert(tones_.end(), tones.begin(), tones.end());
  toneRuns_.emplace_back(tones.begin(), tones.end());
  for (const Tone& tone : tones) {
    now_ += tone.ms;
  }
}

void ScriptedTerminal::shutdown(const console::CursorState& cursor,
                                console::ExitCursor exitCursor) {
  // The first call's cursor and exit cursor are kept; later calls change nothing.
  if (shutDown_) {
    return;
  }
  shutDown_ = true;
  shutdownCursor_ = cursor;
  shutdownExitCursor_ = exitCursor;
}

std::size_t ScriptedTerminal::keysLeft() const {
  return static_cast<std::size_t>(
      std::count_if(script_.begin(), script_.end(), [](const Step& step) { return step.isKey; }));
}

}  // namespace test_support
