// Terminal input bytes to the kit's key codes: a small state machine with no I/O, so it is
// tested by a table of byte sequences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The kit code of an extended key with this PC scan code: 128 + scan for
// scans 15-25, 30-38, 44-50, 59-68, 71-73, 75, 77 and 79-127, scan + 6 for
// 128-140, and -1 (skipped) for every other scan.
int kitCodeForScan(int scan);

// Decodes what an xterm-like terminal sends (UTF-8 text, ESC and CSI/SS3
// sequences in normal or application cursor mode, the Linux console's F1-F5,
// xterm mouse reports in SGR or X10 form) into kit codes. Alt+key arrives as
// ESC followed by the key; a lone ESC is only known to be Esc when no further
// byte follows soon, which the owner reports with pause(). A character beyond ASCII gives
// key::typedCharacter of its code page 437 byte, or key::kUntypable when code page 437 lacks it.
class KeyDecoder {
 public:
  // One more input byte; finished keys are appended to keys.
  void feed(std::uint8_t byte, std::vector<int>& keys);
  // No byte came within the escape delay: a pending ESC becomes Esc, any
  // other unfinished sequence is dropped.
  void pause(std::vector<int>& keys);
  // True while a sequence is unfinished and the owner should wait at most the
  // escape delay before calling pause().
  bool pending() const { return state_ != State::Ground; }

 private:
  enum class State { Ground, Utf8, Escape, Csi, Ss3, LinuxFunction, X10Mouse, Overlong };

  void ground(std::uint8_t byte, std::vector<int>& keys);
  void escape(std::uint8_t byte, std::vector<int>& keys);
  void finishCsi(std::uint8_t final, std::vector<int>& keys);
  void finishSs3(std::uint8_t final, std::vector<int>& keys);
  void mouse(int buttons, int column, int row, bool release, std::vector<int>& keys);

  State state_ = State::Ground;
  std::string sequence_;  // parameter bytes of a CSI or SS3 sequence, or X10 report bytes
  char32_t codePoint_ = 0;
  int utf8Left_ = 0;
  bool havePointer_ = false;
  int pointerColumn_ = 0;
  int pointerRow_ = 0;
};

// Feeds all the bytes, then a pause: the keys that input gives.
std::vector<int> decodeKeys(std::string_view bytes);

}  // namespace console
