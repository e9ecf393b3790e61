// The kit's one-byte key codes: characters as typed in code page 437, extended keys as
// 128 + PC scan code (scan + 6 above 127), and the mouse as the six codes 128 to 133.
#pragma once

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

}  // namespace console::key
