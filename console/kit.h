// The screen kit: the program-wide console state (screen buffer, cursor, popups, idle hook)
// and every drawing, cursor and key operation the program's screens are built from.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "console/colour.h"
#include "console/rect.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"
#include "console/text_helpers.h"

namespace console {

// Called by nextKey while no key is waiting. It gives the milliseconds the
// kit may wait for a key before the hook wants to run again.
using IdleHook = std::function<unsigned()>;

// The cursor as readCursor reports it: place and scan lines.
struct CursorReading {
  int column = 1;
  int row = 1;
  int first = 6;
  int last = 7;

  bool operator==(const CursorReading&) const = default;
};

// How a cursor of these scan lines looks on a terminal: 0,0 (or a start line
// after the end line, or the PC's "off" bit 0x20 in the start line) hides it;
// one covering more than a quarter of the character cell (8 lines, 14 on a
// monochrome adapter) is a block, a thinner one an underline.
CursorShape cursorShapeFor(int first, int last, bool monochrome);

class Kit {
 public:
  // The terminal must outlive the kit. The screen starts blank in 7 on 0 with
  // the underline cursor at column 1, row 1.
  explicit Kit(Terminal& terminal);

  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  // (bg * 16 + fg) in 8 bits: a background of 8..15 sets the blink bit and
  // shows as blinking text on background bg - 8.
  static std::uint8_t colourAttr(Colour colour);

  // Writes go straight into the cells, row after row as in video memory: a
  // text running past column 80 goes on at column 1 of the next row and stops
  // at the end of the screen. They never move the cursor or scroll.
  // putText writes at most the first 80 characters, putTextAttr all of them.
  void putText(int column, int row, Colour colour, std::string_view text);
  void putTextAttr(int column, int row, std::uint8_t attr, std::string_view text);
  // From column 40 - length div 2 (column 1 for a text of 80 or more).
  void putCentred(int row, Colour colour, std::string_view text);
  // From left + (right - left + 1 - length) div 2, or from left when the text
  // does not fit.
  void putCentredBetween(int left, int right, int row, Colour colour, std::string_view text);

  // Blanks in the colours; the right edge is capped at 80 and the bottom at 25.
  void clearBlock(Rect block, Colour colour);
  // 80 blanks from column 1.
  void clearRow(int row, Colour colour);
  // The outline in the style, the inside cleared as clearBlock. Styles: 0
  // blanks, 1 single line, 2 double line, 3 double sides with single top and
  // bottom, 4 single sides with double top and bottom; any other value is the
  // character drawn all round (0xB2, 0xCE). Cells off the screen are left out.
  void filledFrame(Rect box, Colour colour, int style);
  // The console's own clear: every cell blank in the attribute of the last
  // clearBlock (7 on 0 before any), the cursor to column 1, row 1.
  void clearScreen();

  // As filledFrame, but keeps what the box covers and the cursor's place and
  // shape for closePopup. The box grows from its centre in even steps, each
  // presented, the whole growth taking explodeDelay milliseconds; with a delay
  // of 0 the box is drawn at once. Popups nest.
  void openPopup(Rect box, Colour colour, int style);
  // Puts back what the last openPopup kept: cells, cursor place and shape.
  // Does nothing when no popup is open.
  void closePopup();
  std::size_t popupDepth() const { return popups_.size(); }
  unsigned explodeDelay() const { return explodeDelay_; }
  void setExplodeDelay(unsigned ms) { explodeDelay_ = ms; }

  // Shows the text as putText does, waits for a key with nextKey, puts the
  // covered cells back and gives the key.
  int showUntilKey(int column, int row, Colour colour, std::string_view text);

  // The screen is presented, then the kit waits for a key, calling the idle
  // hook before each wait; the hook's answer limits that wait (at least
  // kShortestIdleWaitMs, so a hook answering 0 cannot make the kit spin).
  // Without a hook the kit waits without a limit. Gives a kit key code (console/key_codes.h).
  int nextKey();
  // Drops the keys typed ahead, before a question whose answer must not come from a key
  // pressed before the question could be seen.
  void discardTypedKeys() { terminal_.discardTypedKeys(); }
  // An empty hook removes it.
  void setIdleHook(IdleHook hook) { idleHook_ = std::move(hook); }
  static constexpr unsigned kShortestIdleWaitMs = 10;

  // Presents the screen, then waits ms milliseconds in steps of 100 (the last
  // one shorter when ms is not a multiple of 100) without calling the idle
  // hook. A key ends the wait early and is used up.
  void pauseOrKey(unsigned ms);

  void hideCursor() { setCursorShape(0, 0); }
  // Scan lines 6-7, or 12-13 on a monochrome terminal.
  void cursorLine();
  // Scan lines 4-7, or 8-13 on a monochrome terminal.
  void cursorBlock();
  // 0, 0 hides the cursor.
  void setCursorShape(int first, int last);
  CursorReading readCursor() const { return cursor_; }
  // Moves the cursor; output written after the program ends follows it.
  void placeCursor(int column, int row);

  int screenRows() const { return kRows; }
  bool monochrome() const { return monochrome_; }

  // Pushes the buffer and the cursor to the terminal.
  void present();
  // The screen is presented first, so a warning shows while it sounds.
  void bell();
  void tone(unsigned hz, unsigned ms);

  // Presents the last screen and gives the terminal back (see
  // Terminal::shutdown); the cursor stays at the kit's place.
  void shutdown(ExitCursor exitCursor = ExitCursor::Normal);

  const ScreenBuffer& buffer() const { return screen_; }
  // What the terminal is told about the cursor.
  CursorState cursorState() const;
  Terminal& terminal() { return terminal_; }

 private:
  struct Popup {
    // The part of the box on the screen, whose cells are kept.
    Rect kept;
    std::vector<Cell> cells;
    CursorReading cursor;
  };

  void writeCells(int offset, std::uint8_t attr, std::string_view text);
  void fillBlock(Rect block, std::uint8_t attr);
  void drawFrame(Rect box, std::uint8_t attr, int style);

  Terminal& terminal_;
  ScreenBuffer screen_;
  CursorReading cursor_;
  bool monochrome_;
  std::uint8_t clearAttr_ = 0x07;
  unsigned explodeDelay_ = 200;
  IdleHook idleHook_;
  std::vector<Popup> popups_;
};

}  // namespace console
