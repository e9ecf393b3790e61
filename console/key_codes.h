// The kit's key codes: ASCII characters as typed, extended keys as 128 + PC scan code (scan + 6
// above 127), and the mouse as the six codes 128 to 133. Characters typed beyond ASCII have codes
// of their own above 255, so that a typed letter such as e-acute (byte 130 in code page 437) is
// never taken for the mouse moving left, nor a typed glyph of a control byte for that key.
#pragma once

#include <cstdint>

namespace console::key {

inline constexpr int kNone = -1;  // no key came within the time given

inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;

inline constexpr int kMouseUp = 128;
inline constexpr int kMouseDown = 129;
inline constexpr int kMouseLeft = 130;
inline constexpr int kMouseRight = 131;
inline constexpr int kMouseRightButton = 132;
inline constexpr int kMouseLeftButton = 133;

inline constexpr int kShiftTab = 143;  // scan 15
inline constexpr int kAltD = 160;      // scan 32
inline constexpr int kF1 = 187;        // scans 59..68 give F1..F10 = 187..196
inline constexpr int kF10 = 196;
inline constexpr int kHome = 199;
inline constexpr int kUp = 200;
inline constexpr int kPgUp = 201;
inline constexpr int kLeft = 203;
inline constexpr int kRight = 205;
inline constexpr int kEnd = 207;
inline constexpr int kDown = 208;
inline constexpr int kPgDn = 209;
inline constexpr int kIns = 210;
inline constexpr int kDel = 211;
inline constexpr int kCtrlLeft = 243;
inline constexpr int kCtrlRight = 244;
inline constexpr int kCtrlEnd = 245;
inline constexpr int kCtrlPgDn = 246;
inline constexpr int kCtrlHome = 247;
inline constexpr int kCtrlPgUp = 138;  // scan 132
inline constexpr int kF11 = 139;       // scan 133
inline constexpr int kF12 = 140;       // scan 134

// A character typed beyond ASCII that code page 437 has: kTypedBase + its byte (1..255, the
// glyphs of the control bytes included).
inline constexpr int kTypedBase = 0x100;
// A character typed that code page 437 has no byte for.
inline constexpr int kUntypable = 0x200;

constexpr int typedCharacter(std::uint8_t byte) {
  return kTypedBase + byte;
}
constexpr bool isTypedCharacter(int code) {
  return code > kTypedBase && code < kTypedBase + 0x100;
}
// The code page 437 byte of a typedCharacter code.
constexpr std::uint8_t typedByte(int code) {
  return static_cast<std::uint8_t>(code - kTypedBase);
}

}  // namespace console::key
