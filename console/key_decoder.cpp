// The input state machine: UTF-8, ESC prefixes, CSI and SS3 sequences and mouse reports.
#include "console/key_decoder.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "console/cp437.h"
#include "console/key_codes.h"

namespace console {
namespace {

// PC scan codes of one key without and with Shift, Ctrl and Alt held.
struct Scans {
  int plain;
  int shift;
  int ctrl;
  int alt;
};

constexpr Scans kUp{72, 72, 141, 152};
constexpr Scans kDown{80, 80, 145, 160};
constexpr Scans kLeft{75, 75, 115, 155};
constexpr Scans kRight{77, 77, 116, 157};
constexpr Scans kHome{71, 71, 119, 151};
constexpr Scans kEnd{79, 79, 117, 159};
constexpr Scans kPgUp{73, 73, 132, 153};
constexpr Scans kPgDn{81, 81, 118, 161};
constexpr Scans kIns{82, 82, 146, 162};
constexpr Scans kDel{83, 83, 147, 163};

Scans functionKey(int n) {
  if (n == 11) {
    return Scans{133, 135, 137, 139};
  }
  if (n == 12) {
    return Scans{134, 136, 138, 140};
  }
  return Scans{58 + n, 83 + n, 93 + n, 103 + n};
}

// The xterm modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). As
// on the PC keyboard, Alt wins over Ctrl and Ctrl over Shift.
int pickScan(const Scans& scans, int modifierParam) {
  const int mods = modifierParam > 1 ? modifierParam - 1 : 0;
  if (mods & (2 | 8)) {
    return scans.alt;
  }
  if (mods & 4) {
    return scans.ctrl;
  }
  if (mods & 1) {
    return scans.shift;
  }
  return scans.plain;
}

void pushScan(int scan, std::vector<int>& keys) {
  const int code = kitCodeForScan(scan);
  if (code >= 0) {
    keys.push_back(code);
  }
}

// Scan codes of the keys that Alt combines with, by the character typed.
int altScan(std::uint8_t ch) {
  static constexpr std::array<int, 26> kLetters = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                   36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                   31, 20, 22, 47, 17, 45, 21, 44};
  if (ch >= 'a' && ch <= 'z') {
    return kLetters[ch - 'a'];
  }
  if (ch >= 'A' && ch <= 'Z') {
    return kLetters[ch - 'A'];
  }
  if (ch >= '1' && ch <= '9') {
    return 120 + (ch - '1');
  }
  if (ch == '0') {
    return 129;
  }
  if (ch == '-') {
    return 130;
  }
  if (ch == '=') {
    return 131;
  }
  return -1;
}

// The numbers of a parameter string "1;5"; an empty or missing one is 0.
std::vector<int> parameters(std::string_view text) {
  std::vector<int> numbers;
  int value = 0;
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9' && value < 100000) {
      value = value * 10 + (c - '0');
    }
  }
  numbers.push_back(value);
  return numbers;
}

constexpr std::size_t kLongestSequence = 32;

}  // namespace

int kitCodeForScan(int scan) {
  const bool plus128 = (scan >= 15 && scan <= 25) || (scan >= 30 && scan <= 38) ||
                       (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) ||
                       (scan >= 71 && scan <= 73) || scan == 75 || scan == 77 ||
                       (scan >= 79 && scan <= 127);
  if (plus128) {
    return 128 + scan;
  }
  if (scan >= 128 && scan <= 140) {
    return scan + 6;
  }
  return -1;
}

void KeyDecoder::feed(std::uint8_t byte, std::vector<int>& keys) {
  switch (state_) {
    case State::Ground:
      ground(byte, keys);
      return;
    case State::Utf8:
      if ((byte & 0xC0) == 0x80) {
        codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
        if (--utf8Left_ == 0) {
          state_ = State::Ground;
          const std::optional<std::uint8_t> cp437 = unicodeToCp437(codePoint_);
          keys.push_back(cp437 && *cp437 != 0 ? key::typedCharacter(*cp437) : key::kUntypable);
        }
        return;
      }
      // A broken sequence is dropped; the byte starts afresh.
      state_ = State::Ground;
      ground(byte, keys);
      return;
    case State::Escape:
      escape(byte, keys);
      return;
    case State::Csi:
      if (sequence_.empty() && byte == '[') {
        state_ = State::LinuxFunction;
      } else if (sequence_.empty() && byte == 'M') {
        state_ = State::X10Mouse;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        sequence_.push_back(static_cast<char>(byte));
        if (sequence_.size() > kLongestSequence) {
          state_ = State::Overlong;
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        finishCsi(byte, keys);
      } else {
        state_ = State::Ground;
        ground(byte, keys);
      }
      return;
    case State::Ss3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {
        sequence_.push_back(static_cast<char>(byte));
        if (sequence_.size() > kLongestSequence) {
          state_ = State::Overlong;
        }
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        finishSs3(byte, keys);
      } else {
        state_ = State::Ground;
        ground(byte, keys);
      }
      return;
    case State::LinuxFunction:
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') {
        pushScan(functionKey(byte - 'A' + 1).plain, keys);
      } else if (byte < 0x20) {
        ground(byte, keys);
      }
      return;
    case State::Overlong:
      // The rest of a sequence too long to be a key goes, up to its final byte.
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
      } else if (byte < 0x20 || byte > 0x7E) {
        state_ = State::Ground;
        ground(byte, keys);
      }
      return;
    case State::X10Mouse:
      sequence_.push_back(static_cast<char>(byte));
      if (sequence_.size() == 3) {
        state_ = State::Ground;
        const int buttons = static_cast<std::uint8_t>(sequence_[0]) - 32;
        const int column = static_cast<std::uint8_t>(sequence_[1]) - 32;
        const int row = static_cast<std::uint8_t>(sequence_[2]) - 32;
        const bool release = (buttons & 3) == 3 && (buttons & (32 | 64)) == 0;
        mouse(buttons, column, row, release, keys);
      }
      return;
  }
}

void KeyDecoder::pause(std::vector<int>& keys) {
  if (state_ == State::Escape) {
    keys.push_back(key::kEsc);
  } else if (state_ == State::Ss3 && sequence_.empty()) {
    // ESC O with nothing after it was Alt+O, not the start of a sequence.
    pushScan(altScan('O'), keys);
  }
  state_ = State::Ground;
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<int>& keys) {
  if (byte == 0x1B) {
    state_ = State::Escape;
  } else if (byte == 0x7F || byte == 0x08) {
    keys.push_back(key::kBackspace);
  } else if (byte == 0x0D || byte == 0x0A) {
    keys.push_back(key::kEnter);
  } else if (byte == 0x00) {
    // Ctrl-@ was the PC's prefix of an extended key, never a key of its own.
  } else if (byte < 0x80) {
    keys.push_back(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::Utf8;
    codePoint_ = byte & 0x1F;
    utf8Left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::Utf8;
    codePoint_ = byte & 0x0F;
    utf8Left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::Utf8;
    codePoint_ = byte & 0x07;
    utf8Left_ = 3;
  }
  // Any other byte is not the start of a UTF-8 character and is dropped.
}

void KeyDecoder::escape(std::uint8_t byte, std::vector<int>& keys) {
  sequence_.clear();
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (byte == 0x1B) {
    // Esc pressed twice: the first is a key, the second may begin a sequence.
    keys.push_back(key::kEsc);
  } else if (byte >= 0x80) {
    state_ = State::Ground;
    ground(byte, keys);
  } else {
    state_ = State::Ground;
    if (const int scan = altScan(byte); scan >= 0) {
      pushScan(scan, keys);
    }
  }
}

void KeyDecoder::finishCsi(std::uint8_t final, std::vector<int>& keys) {
  if (!sequence_.empty() && sequence_[0] == '<') {
    const std::vector<int> p = parameters(std::string_view(sequence_).substr(1));
    if ((final == 'M' || final == 'm') && p.size() == 3) {
      mouse(p[0], p[1], p[2], final == 'm', keys);
    }
    return;
  }
  if (!sequence_.empty() && (sequence_[0] < '0' || sequence_[0] > ';')) {
    return;  // private sequences (focus reports, replies) are no keys
  }
  const std::vector<int> p = parameters(sequence_);
  const int modifier = p.size() >= 2 ? p[1] : 1;
  switch (final) {
    case 'A':
      pushScan(pickScan(kUp, modifier), keys);
      return;
    case 'B':
      pushScan(pickScan(kDown, modifier), keys);
      return;
    case 'C':
      pushScan(pickScan(kRight, modifier), keys);
      return;
    case 'D':
      pushScan(pickScan(kLeft, modifier), keys);
      return;
    case 'H':
      pushScan(pickScan(kHome, modifier), keys);
      return;
    case 'F':
      pushScan(pickScan(kEnd, modifier), keys);
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      pushScan(pickScan(functionKey(final - 'P' + 1), modifier), keys);
      return;
    case 'Z':
      pushScan(15, keys);
      return;
    case '~':
      break;
    default:
      return;
  }
  const Scans* scans = nullptr;
  Scans function{};
  switch (p[0]) {
    case 1:
    case 7:
      scans = &kHome;
      break;
    case 2:
      scans = &kIns;
      break;
    case 3:
      scans = &kDel;
      break;
    case 4:
    case 8:
      scans = &kEnd;
      break;
    case 5:
      scans = &kPgUp;
      break;
    case 6:
      scans = &kPgDn;
      break;
    default:
      if (p[0] >= 11 && p[0] <= 15) {
        function = functionKey(p[0] - 10);
      } else if (p[0] >= 17 && p[0] <= 21) {
        function = functionKey(p[0] - 11);
      } else if (p[0] == 23 || p[0] == 24) {
        function = functionKey(p[0] - 12);
      } else {
        return;
      }
      scans = &function;
      break;
  }
  pushScan(pickScan(*scans, modifier), keys);
}

void KeyDecoder::finishSs3(std::uint8_t final, std::vector<int>& keys) {
  // Old xterms put the modifier straight after ESC O ("ESC O 5 A").
  const std::vector<int> p = parameters(sequence_);
  const int modifier = p.back() > 0 ? p.back() : 1;
  switch (final) {
    case 'A':
      pushScan(pickScan(kUp, modifier), keys);
      break;
    case 'B':
      pushScan(pickScan(kDown, modifier), keys);
      break;
    case 'C':
      pushScan(pickScan(kRight, modifier), keys);
      break;
    case 'D':
      pushScan(pickScan(kLeft, modifier), keys);
      break;
    case 'H':
      pushScan(pickScan(kHome, modifier), keys);
      break;
    case 'F':
      pushScan(pickScan(kEnd, modifier), keys);
      break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      pushScan(pickScan(functionKey(final - 'P' + 1), modifier), keys);
      break;
    case 'M':
      keys.push_back(key::kEnter);  // Enter on the keypad in application mode
      break;
    default:
      break;
  }
}

void KeyDecoder::mouse(int buttons, int column, int row, bool release, std::vector<int>& keys) {
  if (buttons & 64) {
    return;  // the wheel has no code of its own
  }
  if (buttons & 32) {
    // One code per reported move, relative to the last reported place; the
    // larger change decides, and a tie counts as vertical.
    if (havePointer_) {
      const int dx = column - pointerColumn_;
      const int dy = row - pointerRow_;
      if (dx != 0 || dy != 0) {
        if (std::abs(dy) >= std::abs(dx)) {
          keys.push_back(dy < 0 ? key::kMouseUp : key::kMouseDown);
        } else {
          keys.push_back(dx < 0 ? key::kMouseLeft : key::kMouseRight);
        }
      }
    }
  } else if (!release) {
    if ((buttons & 3) == 0) {
      keys.push_back(key::kMouseLeftButton);
    } else if ((buttons & 3) == 2) {
      keys.push_back(key::kMouseRightButton);
    }
  }
  havePointer_ = true;
  pointerColumn_ = column;
  pointerRow_ = row;
}

std::vector<int> decodeKeys(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (char c : bytes) {
    decoder.feed(static_cast<std::uint8_t>(c), keys);
  }
  decoder.pause(keys);
  return keys;
}

}  // namespace console
