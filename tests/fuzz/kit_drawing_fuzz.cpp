// Drawing operations of the screen kit with places on and off the screen. Input: operations
// of 8 bytes each: the operation, left (or column), top (or row), right, bottom, colours,
// frame style, and a length or a delay.
//
// What must hold: nothing crashes wherever a text, block or frame is put; a text touches only
// the cells it was written to, a block and a frame only the cells inside their rectangle, a
// centred text only its row; closing a popup gives back the very screen and cursor that
// opening it found, and closing with none open changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/kit.h"
#include "fuzz_support.h"
#include "support/scripted_terminal.h"

namespace {

// What a popup found when it opened, and where its box stands.
struct Snapshot {
  console::ScreenBuffer screen;
  console::CursorReading cursor;
  int left, top, right, bottom;
};

int columnOf(std::uint8_t byte) {
  return byte % 100 - 10;  // -9 .. 89
}
int rowOf(std::uint8_t byte) {
  return byte % 40 - 7;  // -7 .. 32
}

std::string textOf(std::size_t length, std::uint8_t seed) {
  std::string text(length, ' ');
  for (std::size_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>(seed + i * 13);
  }
  return text;
}

bool inside(int column, int row, int left, int top, int right, int bottom) {
  return column >= left && column <= right && row >= top && row <= bottom;
}

// Every cell for which `touched` is false is as it was.
template <typename Touched>
void checkUntouched(const console::ScreenBuffer& now, const console::ScreenBuffer& before,
                    Touched touched) {
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      if (!touched(column, row)) {
        FUZZ_CHECK(now.at(column, row) == before.at(column, row));
      }
    }
  }
}

// Closes the last popup: its box shows again what it covered, the rest stays as it is now.
void closeAndCheck(console::Kit& kit, std::vector<Snapshot>& opened) {
  const console::ScreenBuffer before = kit.buffer();
  kit.closePopup();
  if (opened.empty()) {
    FUZZ_CHECK(kit.buffer() == before);
    return;
  }
  const Snapshot& popup = opened.back();
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      const bool covered = inside(column, row, popup.left, popup.top, popup.right, popup.bottom);
      FUZZ_CHECK(kit.buffer().at(column, row) == (covered ? popup.screen : before).at(column, row));
    }
  }
  FUZZ_CHECK(kit.readCursor() == popup.cursor);
  opened.pop_back();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(data, size);
  test_support::ScriptedTerminal terminal;
  console::Kit kit(terminal);
  kit.setExplodeDelay(0);
  std::vector<Snapshot> opened;

  for (int turn = 0; !input.empty() && turn < 64; ++turn) {
    const std::uint8_t op = input.byte() % 9;
    const int left = columnOf(input.byte());
    const int top = rowOf(input.byte());
    const int right = columnOf(input.byte());
    const int bottom = rowOf(input.byte());
    const std::uint8_t colours = input.byte();
    const int fg = colours & 15;
    const int bg = colours >> 4;
    const int style = input.byte();
    const std::uint8_t extra = input.byte();
    const console::ScreenBuffer before = kit.buffer();
    const std::string text = textOf(extra, colours);

    switch (op) {
      case 0:
      case 1: {
        const std::size_t written = op == 0 ? std::min<std::size_t>(text.size(), 80) : text.size();
        if (op == 0) {
          kit.putText(left, top, {fg, bg}, text);
        } else {
          kit.putTextAttr(left, top, console::Kit::colourAttr({fg, bg}), text);
        }
        const long long start = console::ScreenBuffer::offsetOf(left, top);
        for (int at = 0; at < console::kCellCount; ++at) {
          const long long i = at - start;
          if (i >= 0 && i < static_cast<long long>(written)) {
            FUZZ_CHECK(kit.buffer().cell(at).ch == static_cast<std::uint8_t>(text[i]));
            FUZZ_CHECK(kit.buffer().cell(at).attr == console::Kit::colourAttr({fg, bg}));
          } else {
            FUZZ_CHECK(kit.buffer().cell(at) == before.cell(at));
          }
        }
        break;
      }
      case 2:
        kit.clearBlock({left, top, right, bottom}, {fg, bg});
        checkUntouched(kit.buffer(), before,
                       [&](int c, int r) { return inside(c, r, left, top, right, bottom); });
        break;
      case 3:
        kit.filledFrame({left, top, right, bottom}, {fg, bg}, style);
        checkUntouched(kit.buffer(), before,
                       [&](int c, int r) { return inside(c, r, left, top, right, bottom); });
        break;
      case 4:
        opened.push_back(Snapshot{kit.buffer(), kit.readCursor(), left, top, right, bottom});
        kit.setExplodeDelay(extra % 4 == 0 ? extra : 0);
        kit.openPopup({left, top, right, bottom}, {fg, bg}, style);
        FUZZ_CHECK(kit.popupDepth() == opened.size());
        checkUntouched(kit.buffer(), before,
                       [&](int c, int r) { return inside(c, r, left, top, right, bottom); });
        break;
      case 5:
        closeAndCheck(kit, opened);
        FUZZ_CHECK(kit.popupDepth() == opened.size());
        break;
      case 6:
        kit.putCentred(top, {fg, bg}, std::string_view(text).substr(0, extra % 81));
        checkUntouched(kit.buffer(), before, [&](int, int r) { return r == top; });
        break;
      case 7:
        kit.putCentredBetween(left, right, top, {fg, bg}, text);
        break;
      case 8:
        kit.placeCursor(left, top);
        kit.setCursorShape(right, bottom);
        FUZZ_CHECK(kit.cursorState().column >= 1 && kit.cursorState().column <= console::kColumns);
        FUZZ_CHECK(kit.cursorState().row >= 1 && kit.cursorState().row <= console::kRows);
        break;
    }
  }
  while (!opened.empty()) {
    closeAndCheck(kit, opened);
  }
  FUZZ_CHECK(kit.popupDepth() == 0);
  return 0;
}
