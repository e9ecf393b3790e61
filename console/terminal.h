// The narrow interface between the screen kit and a terminal: present a buffer, read a key,
// wait, sound the bell or a run of tones, and end.
#pragma once

#include <span>
#include <stdexcept>

#include "console/screen_buffer.h"

namespace console {

enum class CursorShape { Hidden, Underline, Block };

// Where the terminal's cursor goes when a frame is presented (1-based).
struct CursorState {
  int column = 1;
  int row = 1;
  CursorShape shape = CursorShape::Underline;

  bool operator==(const CursorState&) const = default;
};

// What the cursor looks like once the program has ended.
enum class ExitCursor {
  Normal,   // visible, in the terminal's own normal shape
  AsShown,  // as the kit last showed it: a hidden cursor stays hidden
};

// One tone of a warning: a frequency for a time.
struct Tone {
  unsigned hz;
  unsigned ms;

  bool operator==(const Tone&) const = default;
};

// A terminal could not be brought up (no terminal description, no tty).
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Makes the terminal show this screen and cursor.
  virtual void present(const ScreenBuffer& screen, const CursorState& cursor) = 0;
  // The next key as a kit key code (key_codes.h), or -1 when timeoutMs passed without
  // one; a negative timeout waits without a limit.
  virtual int waitKey(int timeoutMs) = 0;
  // A plain wait that leaves typed keys for later.
  virtual void sleepMs(unsigned ms) = 0;
  // Drops every key typed so far that has not been read, so that the next key is one typed
  // after what the screen shows now.
  virtual void discardTypedKeys() = 0;
  virtual void bell() = 0;
  // Sounds the tones one after another and returns when the last has ended,
  // never later: a terminal without a speaker rings its bell once for the
  // whole run and waits out the run's length.
  virtual void playTones(std::span<const Tone> tones) = 0;
  // A run of one tone.
  void tone(unsigned hz, unsigned ms) {
    const Tone single{hz, ms};
    playTones(std::span<const Tone>(&single, 1));
  }
  // True when the terminal shows no colours (or NO_COLOR asks for none).
  virtual bool monochrome() const = 0;
  // Gives the terminal back to the shell: the presented screen stays, the
  // terminal's modes are restored and its cursor stands at cursor's place.
  // Later calls do nothing.
  virtual void shutdown(const CursorState& cursor, ExitCursor exitCursor) = 0;
};

}  // namespace console
