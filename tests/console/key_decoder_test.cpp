// Terminal input bytes to kit key codes: one table of what xterm-like terminals send.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include "console/key_codes.h"

namespace console {
namespace {

// Each pair is a scan number and the code expected for it, with -1 for a scan that has no kit
// code. Kept scans up to 127 gain 128, so 15 becomes 143 and 127 becomes 255. Scans 128 to 140
// gain only 6, so 128 becomes 134 and 140 becomes 146. The pairs sit on both sides of the edges of
// the kept ranges, for example 25 kept and 26 skipped, so a range that is one too wide or too
// narrow shows up.
TEST(KitCodeForScan, KeptRangesAndSkippedScans) {
  const std::pair<int, int> cases[] = {
      {0, -1},    {14, -1},   {15, 143},  {25, 153},  {26, -1},   {29, -1},  {30, 158},
      {38, 166},  {39, -1},   {43, -1},   {44, 172},  {50, 178},  {51, -1},  {58, -1},
      {59, 187},  {68, 196},  {69, -1},   {70, -1},   {71, 199},  {73, 201}, {74, -1},
      {75, 203},  {76, -1},   {77, 205},  {78, -1},   {79, 207},  {83, 211}, {127, 255},
      {128, 134}, {132, 138}, {133, 139}, {134, 140}, {140, 146}, {141, -1}, {160, -1},
  };
  for (const auto& [scan, code] : cases) {
    EXPECT_EQ(kitCodeForScan(scan), code) << "scan " << scan;
  }
}

// The bytes are a std::string because a case may hold a NUL, which a plain C string would end at.
// An empty key list is a real expectation: the bytes must be consumed without producing a key.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

// Builds the older mouse report: a fixed prefix, then three single bytes, each offset by 32. The
// left button at column 10, row 5 ends in the bytes 32, 42 and 37. One byte holds at most 255, so
// no value passed here may exceed 223.
std::string x10(int buttons, int column, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + buttons) + static_cast<char>(32 + column) +
         static_cast<char>(32 + row);
}

// Some literals are split after the escape byte because a hex escape takes in every hex digit that
// follows. Written in one piece, the bytes for Alt+d would read as the single number 0x1BD.
// Letters such as q or z are not hex digits and need no split. In the move cases the first report
// only sets a position and later ones are compared with it: from 10,5 to 13,6 is 3 across and 1
// down, so the code is 131 for right, while one step each way gives the vertical code.
const std::vector<DecodeCase>& decodeCases() {
  static const std::vector<DecodeCase> cases = {
      // Characters as typed.
      {"letter", "a", {'a'}},
      {"capital", "Q", {'Q'}},
      {"text", "N+-", {'N', '+', '-'}},
      {"ctrl-c is a key", "\x03", {3}},
      {"ctrl-@ is dropped", std::string(1, '\0'), {}},
      {"tab", "\t", {9}},
      {"enter as cr", "\r", {13}},
      {"enter as lf", "\n", {13}},
      {"backspace as del", "\x7f", {8}},
      {"backspace as bs", "\x08", {8}},
      // Code page 437 from UTF-8: typed characters, never extended keys, mouse codes or
      // the keys of the control bytes whose glyphs they are.
      {"e acute", "\xC3\xA9", {key::typedCharacter(0x82)}},
      {"right guillemet", "\xC2\xBB", {key::typedCharacter(0xAF)}},
      {"shade block", "\xE2\x96\x91", {key::typedCharacter(0xB0)}},
      {"smiling face", "\xE2\x98\xBA", {key::typedCharacter(0x01)}},
      {"left arrow glyph is not esc", "\xE2\x86\x90", {key::typedCharacter(0x1B)}},
      {"eighth note glyph is not enter", "\xE2\x99\xAA", {key::typedCharacter(0x0D)}},
      {"a with grave is not the left button", "\xC3\xA0", {key::typedCharacter(0x85)}},
      {"unmappable euro is a character of its own",
       "a\xE2\x82\xAC"
       "b",
       {'a', key::kUntypable, 'b'}},
      {"stray continuation dropped", "\x80z", {'z'}},
      {"broken sequence dropped", "\xC3z", {'z'}},
      {"truncated at the end", "\xE2\x96", {}},
      // Esc and Alt.
      {"lone esc", "\x1b", {27}},
      {"two esc", "\x1b\x1b", {27, 27}},
      {"alt-d",
       "\x1b"
       "d",
       {160}},
      {"alt-D",
       "\x1b"
       "D",
       {160}},
      {"alt-q", "\x1bq", {144}},
      {"alt-p", "\x1bp", {153}},
      {"alt-a",
       "\x1b"
       "a",
       {158}},
      {"alt-l", "\x1bl", {166}},
      {"alt-z", "\x1bz", {172}},
      {"alt-m", "\x1bm", {178}},
      {"alt-1",
       "\x1b"
       "1",
       {248}},
      {"alt-8",
       "\x1b"
       "8",
       {255}},
      {"alt-9",
       "\x1b"
       "9",
       {134}},
      {"alt-0",
       "\x1b"
       "0",
       {135}},
      {"alt-minus", "\x1b-", {136}},
      {"alt-equals", "\x1b=", {137}},
      {"alt-O alone", "\x1bO", {152}},
      {"alt-comma skipped", "\x1b,", {}},
      {"alt-backspace skipped", "\x1b\x7f", {}},
      {"alt-[ alone skipped", "\x1b[", {}},
      {"esc then accented letter", "\x1b\xC3\xA9", {key::typedCharacter(0x82)}},
      // Cursor keys, normal and application mode.
      {"up", "\x1b[A", {200}},
      {"down", "\x1b[B", {208}},
      {"right", "\x1b[C", {205}},
      {"left", "\x1b[D", {203}},
      {"up ss3", "\x1bOA", {200}},
      {"left ss3", "\x1bOD", {203}},
      {"home csi", "\x1b[H", {199}},
      {"end csi", "\x1b[F", {207}},
      {"home ss3", "\x1bOH", {199}},
      {"end ss3", "\x1bOF", {207}},
      {"home tilde", "\x1b[1~", {199}},
      {"end tilde", "\x1b[4~", {207}},
      {"home rxvt", "\x1b[7~", {199}},
      {"end rxvt", "\x1b[8~", {207}},
      {"insert", "\x1b[2~", {210}},
      {"delete", "\x1b[3~", {211}},
      {"page up", "\x1b[5~", {201}},
      {"page down", "\x1b[6~", {209}},
      {"keypad centre skipped", "\x1b[E", {}},
      {"keypad enter", "\x1bOM", {13}},
      // Function keys.
      {"f1", "\x1bOP", {187}},
      {"f4", "\x1bOS", {190}},
      {"f5", "\x1b[15~", {191}},
      {"f6", "\x1b[17~", {192}},
      {"f10", "\x1b[21~", {196}},
      {"f11", "\x1b[23~", {139}},
      {"f12", "\x1b[24~", {140}},
      {"linux f1", "\x1b[[A", {187}},
      {"linux f5", "\x1b[[E", {191}},
      {"shift-f1", "\x1b[1;2P", {212}},
      {"ctrl-f1", "\x1b[1;5P", {222}},
      {"alt-f1", "\x1b[1;3P", {232}},
      {"ctrl-shift-f1 counts as ctrl", "\x1b[1;6P", {222}},
      {"alt-ctrl-f1 counts as alt", "\x1b[1;7P", {232}},
      {"old xterm shift-f1", "\x1bO2P", {212}},
      {"shift-f5", "\x1b[15;2~", {216}},
      {"shift-f10", "\x1b[21;2~", {221}},
      {"ctrl-f10", "\x1b[21;5~", {231}},
      {"alt-f10", "\x1b[21;3~", {241}},
      {"shift-f11", "\x1b[23;2~", {141}},
      {"shift-f12", "\x1b[24;2~", {142}},
      {"ctrl-f11", "\x1b[23;5~", {143}},
      {"ctrl-f12", "\x1b[24;5~", {144}},
      {"alt-f11", "\x1b[23;3~", {145}},
      {"alt-f12", "\x1b[24;3~", {146}},
      // Modified editing keys.
      {"shift-tab", "\x1b[Z", {143}},
      {"ctrl-left", "\x1b[1;5D", {243}},
      {"ctrl-right", "\x1b[1;5C", {244}},
      {"ctrl-end", "\x1b[1;5F", {245}},
      {"ctrl-page-down", "\x1b[6;5~", {246}},
      {"ctrl-home", "\x1b[1;5H", {247}},
      {"ctrl-page-up", "\x1b[5;5~", {138}},
      {"shift-left is left", "\x1b[1;2D", {203}},
      {"shift-home is home", "\x1b[1;2H", {199}},
      {"ctrl-up skipped", "\x1b[1;5A", {}},
      {"alt-left skipped", "\x1b[1;3D", {}},
      {"ctrl-delete skipped", "\x1b[3;5~", {}},
      {"ctrl-insert skipped", "\x1b[2;5~", {}},
      // Sequences that are no keys.
      {"paste start", "\x1b[200~", {}},
      {"focus in", "\x1b[I", {}},
      {"device attributes reply", "\x1b[?1;2c", {}},
      {"unknown tilde", "\x1b[99~", {}},
      {"overlong sequence", "\x1b[" + std::string(40, '1') + "~x", {'x'}},
      // Several in a row, and sequences broken off by a new one.
      {"mixed", "ab\x1b[Acd\x1bOB\r", {'a', 'b', 200, 'c', 'd', 208, 13}},
      {"csi broken by esc",
       "\x1b[1;5\x1b"
       "d",
       {160}},
      {"csi broken by a control", "\x1b[1\r", {13}},
      // Mouse, SGR form.
      {"left button", "\x1b[<0;10;5M", {133}},
      {"right button", "\x1b[<2;10;5M", {132}},
      {"left button with ctrl", "\x1b[<16;10;5M", {133}},
      {"release", "\x1b[<0;10;5m", {}},
      {"middle button", "\x1b[<1;10;5M", {}},
      {"wheel", "\x1b[<64;10;5M\x1b[<65;10;5M", {}},
      {"first move only places", "\x1b[<35;10;5M", {}},
      {"move up", "\x1b[<35;10;5M\x1b[<35;10;4M", {128}},
      {"move down", "\x1b[<35;10;5M\x1b[<35;10;7M", {129}},
      {"move left", "\x1b[<35;10;5M\x1b[<35;9;5M", {130}},
      {"move right", "\x1b[<35;10;5M\x1b[<35;12;5M", {131}},
      {"larger change wins", "\x1b[<35;10;5M\x1b[<35;13;6M", {131}},
      {"tie is vertical", "\x1b[<35;10;5M\x1b[<35;11;4M", {128}},
      {"no change no code", "\x1b[<35;10;5M\x1b[<35;10;5M", {}},
      {"one code per move",
       "\x1b[<35;10;5M\x1b[<35;11;5M\x1b[<35;12;5M\x1b[<35;12;6M",
       {131, 131, 129}},
      {"press places the pointer", "\x1b[<0;10;5M\x1b[<32;9;5M", {133, 130}},
      {"release places the pointer", "\x1b[<0;10;5m\x1b[<35;10;6M", {129}},
      // Mouse, X10 form.
      {"x10 left button", x10(0, 10, 5), {133}},
      {"x10 right button", x10(2, 10, 5), {132}},
      {"x10 release", x10(3, 10, 5), {}},
      {"x10 moves", x10(35, 10, 5) + x10(35, 11, 5) + x10(35, 11, 3), {131, 128}},
  };
  return cases;
}

TEST(KeyDecoder, Table) {
  // Each case must start without a pointer position left from the one before. The "move up" case
  // ends at row 4, so a remembered position would make the first report of "move down", at row 5,
  // yield an extra 129.
  for (const DecodeCase& c : decodeCases()) {
    // The end of the bytes has to act like a pause: the lone Esc case expects 27, while a
    // character or sequence cut short expects nothing.
    EXPECT_EQ(decodeKeys(c.bytes), c.keys) << c.name;
  }
}

// An Esc byte may be the key itself or the start of Alt+key or a longer sequence, so feed must
// hold it back until either another byte or a pause settles the matter.
TEST(KeyDecoder, LoneEscWaitsForThePause) {
  KeyDecoder decoder;
  std::vector<int> keys;
  decoder.feed(0x1B, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.pause(keys);
  EXPECT_EQ(keys, std::vector<int>{key::kEsc});
  EXPECT_FALSE(decoder.pending());
  // After the pause the next byte is a key of its own, not Alt+d.
  decoder.feed('d', keys);
  // The decoder appends to the caller's list and does not clear it, so the earlier Esc is still in
  // front.
  EXPECT_EQ(keys, (std::vector<int>{key::kEsc, 'd'}));
}

TEST(KeyDecoder, SequenceSplitAcrossReadsStillDecodes) {
  KeyDecoder decoder;
  std::vector<int> keys;
  // The bytes go in one at a time with no pause between them, as when a slow line delivers a
  // sequence in pieces.
  for (char c : std::string("\x1b[1;5")) {
    decoder.feed(static_cast<std::uint8_t>(c), keys);
  }
  // Pending is what tells a caller that bytes are held back, since the key list alone looks the
  // same as if nothing had arrived.
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(keys.empty());
  decoder.feed('D', keys);
  EXPECT_FALSE(decoder.pending());
  // The table expects 243 for the same six bytes given in one piece, so splitting must not change
  // the result.
  EXPECT_EQ(keys, std::vector<int>{key::kCtrlLeft});
}

// Unlike a lone Esc, a longer unfinished sequence gives no key at all on a pause: neither Esc nor
// its digits may come out as typed characters.
TEST(KeyDecoder, PauseDropsAnUnfinishedSequence) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (char c : std::string("\x1b[<0;10")) {
    decoder.feed(static_cast<std::uint8_t>(c), keys);
  }
  decoder.pause(keys);
  EXPECT_TRUE(keys.empty());
  // A plain letter shows that the decoder is back at its start. Were the sequence still open, the
  // x would be taken as part of it and lost.
  decoder.feed('x', keys);
  EXPECT_EQ(keys, std::vector<int>{'x'});
}

}  // namespace
}  // namespace console
