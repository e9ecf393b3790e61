// The screen kit's operations on the buffer, the popup stack, the cursor and the key wait.
#include "console/kit.h"

#include <algorithm>
#include <array>
#include <climits>

namespace console {
namespace {

// Drawing here changes only the buffer and the cursor record; the terminal sees nothing until
// present() pushes both. Text goes through writeCells, boxes through fillBlock and drawFrame, and
// each of these drops what falls off the screen. The key waits, the sounds, shutdown and each step
// of a growing popup call present() themselves. Popups form a stack: openPopup saves the cells it
// will cover and the cursor, and closePopup restores the newest entry, so they must close in
// reverse order of opening.
struct FrameChars {
  std::uint8_t topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

FrameChars frameChars(int style) {
  switch (style) {
    case 0:
      return {' ', ' ', ' ', ' ', ' ', ' '};
    case 1:
      return {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
    case 2:
      return {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
    case 3:
      return {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD};
    case 4:
      return {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE};
    default: {
      const auto ch = static_cast<std::uint8_t>(style);
      return {ch, ch, ch, ch, ch, ch};
    }
  }
}

// The part of a length-long span from offset that lies inside the buffer.
struct Span {
  int begin;
  int end;
};
// The sum is widened so that a long text cannot overflow int. Offset 1995 with length 10 gives
// 1995 to 2000, end exclusive; offset -3 with length 5 gives 0 to 2. A start past the buffer
// leaves begin above end, which the callers' loops take as empty.
Span clipSpan(int offset, std::size_t length) {
  const long long end = std::min<long long>(offset + static_cast<long long>(length), kCellCount);
  return Span{std::max(offset, 0), static_cast<int>(std::max<long long>(end, 0))};
}

}  // namespace

CursorShape cursorShapeFor(int first, int last, bool monochrome) {
  if ((first == 0 && last == 0) || (first & 0x20) != 0 || first > last) {
    return CursorShape::Hidden;
  }
  const int cellHeight = monochrome ? 14 : 8;
  return (last - first + 1) * 4 > cellHeight ? CursorShape::Block : CursorShape::Underline;
}

Kit::Kit(Terminal& terminal) : terminal_(terminal), monochrome_(terminal.monochrome()) {
  // Needs monochrome_, already set by the initialiser list, to pick the scan lines.
  cursorLine();
}

std::uint8_t Kit::colourAttr(Colour colour) {
  return static_cast<std::uint8_t>(colour.bg * 16 + colour.fg);
}

void Kit::writeCells(int offset, std::uint8_t attr, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long long at = offset + static_cast<long long>(i);
    // Skipped rather than ending the loop, so the tail of the text still shows: "hello" at offset
    // -3 puts "lo" in cells 0 and 1.
    if (at < 0) {
      continue;
    }
    if (at >= kCellCount) {
      break;
    }
    screen_.cell(static_cast<int>(at)) = Cell{static_cast<std::uint8_t>(text[i]), attr};
  }
}

void Kit::putText(int column, int row, Colour colour, std::string_view text) {
  putTextAttr(column, row, colourAttr(colour),
              text.substr(0, std::min<std::size_t>(text.size(), 80)));
}

void Kit::putTextAttr(int column, int row, std::uint8_t attr, std::string_view text) {
  writeCells(ScreenBuffer::offsetOf(column, row), attr, text);
}

void Kit::putCentred(int row, Colour colour, std::string_view text) {
  const int start = 40 - static_cast<int>(text.size() / 2);
  putText(std::max(start, 1), row, colour, text);
}

void Kit::putCentredBetween(int left, int right, int row, Colour colour, std::string_view text) {
  const long long room = static_cast<long long>(right) - left + 1;
  const auto length = static_cast<long long>(text.size());
  // Between columns 10 and 20 the room is 11, so 4 characters start at 10 + 7 / 2 = 13. A text
  // that is too long is not cut at right.
  const int start = length < room ? left + static_cast<int>((room - length) / 2) : left;
  putText(start, row, colour, text);
}

void Kit::fillBlock(Rect block, std::uint8_t attr) {
  const int left = std::max(block.left, 1);
  const int top = std::max(block.top, 1);
  const int right = std::min(block.right, kColumns);
  const int bottom = std::min(block.bottom, kRows);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      screen_.at(column, row) = Cell{' ', attr};
    }
  }
}

void Kit::clearBlock(Rect block, Colour colour) {
  // Remembered for clearScreen even when the block lies wholly off the screen; clearRow,
  // filledFrame and popups leave it alone.
  clearAttr_ = colourAttr(colour);
  fillBlock(block, clearAttr_);
}

void Kit::clearRow(int row, Colour colour) {
  if (row >= 1 && row <= kRows) {
    fillBlock({1, row, kColumns, row}, colourAttr(colour));
  }
}

void Kit::drawFrame(Rect box, std::uint8_t attr, int style) {
  const auto [left, top, right, bottom] = box;
  if (right < left || bottom < top) {
    return;
  }
  const FrameChars chars = frameChars(style);
  auto put = [&](int column, int row, std::uint8_t ch) {
    if (ScreenBuffer::inside(column, row)) {
      screen_.at(column, row) = Cell{ch, attr};
    }
  };
  for (int column = left + 1; column < right; ++column) {
    put(column, top, chars.horizontal);
    put(column, bottom, chars.horizontal);
  }
  for (int row = top + 1; row < bottom; ++row) {
    put(left, row, chars.vertical);
    put(right, row, chars.vertical);
  }
  // In a box one column or one row thick the corners share cells, and the later one wins: a single
  // cell ends as bottomRight.
  put(left, top, chars.topLeft);
  put(right, top, chars.topRight);
  put(left, bottom, chars.bottomLeft);
  put(right, bottom, chars.bottomRight);
}

void Kit::filledFrame(Rect box, Colour colour, int style) {
  const std::uint8_t attr = colourAttr(colour);
  drawFrame(box, attr, style);
  fillBlock({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, attr);
}

void Kit::clearScreen() {
  screen_.fill(clearAttr_);
  cursor_.column = 1;
  cursor_.row = 1;
}

void Kit::openPopup(Rect box, Colour colour, int style) {
  const auto [left, top, right, bottom] = box;
  Popup popup{
      {std::max(left, 1), std::max(top, 1), std::min(right, kColumns), std::min(bottom, kRows)},
      {},
      cursor_};
  for (int row = popup.kept.top; row <= popup.kept.bottom; ++row) {
    for (int column = popup.kept.left; column <= popup.kept.right; ++column) {
      popup.cells.push_back(screen_.at(column, row));
    }
  }
  // Pushed before the early return below, so even an empty box has an entry for its closePopup to
  // take.
  popups_.push_back(std::move(popup));

  const int width = right - left + 1;
  const int height = bottom - top + 1;
  if (explodeDelay_ == 0 || width <= 0 || height <= 0) {
    filledFrame(box, colour, style);
    return;
  }
  // One step per column the wider half grows by, so the box opens smoothly
  // whatever its shape; the last step is the full box.
  const int steps = std::max((width + 1) / 2, (height + 1) / 2);
  for (int step = 1; step <= steps; ++step) {
    // Rounding up keeps each size at least 1 and makes the last one exact: a 10 by 4 box takes 5
    // steps, from 2 by 1 to 10 by 4. Sizes never shrink, so each step covers the one before.
    const int w = (width * step + steps - 1) / steps;
    const int h = (height * step + steps - 1) / steps;
    const int l = left + (width - w) / 2;
    const int t = top + (height - h) / 2;
    filledFrame({l, t, l + w - 1, t + h - 1}, colour, style);
    present();
    const auto delay = static_cast<unsigned long long>(explodeDelay_);
    // Differences of running totals add up to the exact delay despite the division: 200 ms over 3
    // steps sleeps 66, 67 and 67.
    const auto share = delay * static_cast<unsigned>(step) / static_cast<unsigned>(steps) -
                       delay * static_cast<unsigned>(step - 1) / static_cast<unsigned>(steps);
    terminal_.sleepMs(static_cast<unsigned>(share));
  }
}

void Kit::closePopup() {
  if (popups_.empty()) {
    return;
  }
  const Popup& popup = popups_.back();
  std::size_t i = 0;
  for (int row = popup.kept.top; row <= popup.kept.bottom; ++row) {
    for (int column = popup.kept.left; column <= popup.kept.right; ++column) {
      // The row-by-row order must match the saving loop in openPopup, as one running index pairs
      // cells with places.
      screen_.at(column, row) = popup.cells[i++];
    }
  }
  cursor_ = popup.cursor;
  popups_.pop_back();
}

int Kit::showUntilKey(int column, int row, Colour colour, std::string_view text) {
  // Cut at 80 as in putText, so the kept span is just what the text overwrites.
  const std::string_view shown = text.substr(0, std::min<std::size_t>(text.size(), 80));
  const Span span = clipSpan(ScreenBuffer::offsetOf(column, row), shown.size());
  std::vector<Cell> kept;
  for (int at = span.begin; at < span.end; ++at) {
    kept.push_back(screen_.cell(at));
  }
  putText(column, row, colour, shown);
  const int key = nextKey();
  for (int at = span.begin; at < span.end; ++at) {
    // Only the buffer changes back here; the terminal shows it at the next present().
    screen_.cell(at) = kept[static_cast<std::size_t>(at - span.begin)];
  }
  return key;
}

int Kit::nextKey() {
  for (;;) {
    int limit = -1;
    if (idleHook_) {
      const unsigned wanted = std::max(idleHook_(), kShortestIdleWaitMs);
      limit = static_cast<int>(std::min<unsigned>(wanted, INT_MAX));
    }
    // Inside the loop and after the hook, so whatever the hook drew is shown before each wait. A
    // negative result from waitKey starts another round.
    present();
    const int key = terminal_.waitKey(limit);
    if (key >= 0) {
      return key;
    }
  }
}

void Kit::pauseOrKey(unsigned ms) {
  present();
  // 250 ms is waited as 100, 100 and 50; 0 only presents.
  while (ms > 0) {
    const unsigned step = std::min(ms, 100u);
    if (terminal_.waitKey(static_cast<int>(step)) >= 0) {
      return;
    }
    ms -= step;
  }
}

void Kit::cursorLine() {
  if (monochrome_) {
    setCursorShape(12, 13);
  } else {
    setCursorShape(6, 7);
  }
}

void Kit::cursorBlock() {
  if (monochrome_) {
    setCursorShape(8, 13);
  } else {
    setCursorShape(4, 7);
  }
}

void Kit::setCursorShape(int first, int last) {
  cursor_.first = first;
  cursor_.last = last;
}

void Kit::placeCursor(int column, int row) {
  cursor_.column = column;
  cursor_.row = row;
}

CursorState Kit::cursorState() const {
  // Only the reported copy is clamped; cursor_ keeps the place as given, so readCursor can return
  // one off the screen.
  return CursorState{std::clamp(cursor_.column, 1, kColumns), std::clamp(cursor_.row, 1, kRows),
                     cursorShapeFor(cursor_.first, cursor_.last, monochrome_)};
}

void Kit::present() {
  terminal_.present(screen_, cursorState());
}

void Kit::bell() {
  present();
  terminal_.bell();
}

void Kit::tone(unsigned hz, unsigned ms) {
  present();
  terminal_.tone(hz, ms);
}

void Kit::shutdown(ExitCursor exitCursor) {
  present();
  terminal_.shutdown(cursorState(), exitCursor);
}

}  // namespace console
