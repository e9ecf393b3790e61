// The terminal through ncursesw: the only file that includes curses. It copies the kit's
// buffer to the screen and gives the terminal back on every way out; the keys come from
// terminal_input, the end and resize signals from terminal_signals, the terminal's strings
// from terminfo.
#include "console/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/colour_map.h"
#include "console/console_speaker.h"
#include "console/cp437.h"
#include "console/key_codes.h"
#include "console/system_sleep.h"
#include "console/terminal_input.h"
#include "console/terminal_probe.h"
#include "console/terminal_signals.h"
#include "console/terminfo.h"
#include "console/tones.h"
#include "console/unique_fd.h"

// Functions only: curses' macros (clear, erase, move, timeout...) would
// collide with C++ member names.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace console {
namespace {

bool gStarted = false;

void writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void writeAll(int fd, const std::string& text) {
  writeAll(fd, text.data(), text.size());
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ScreenDeleter {
  void operator()(SCREEN* screen) const { delscreen(screen); }
};

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;

  void present(const ScreenBuffer& screen, const CursorState& cursor) override;
  int waitKey(int timeoutMs) override;
  void sleepMs(unsigned ms) override { sleepFor(ms); }
  void discardTypedKeys() override;
  void bell() override;
  void playTones(std::span<const Tone> tones) override;
  bool monochrome() const override { return colours_ == 0; }
  void shutdown(const CursorState& cursor, ExitCursor exitCursor) override;

 private:
  void startScreenWithoutSwitch();
  void chooseCursorShapes();
  void setUpColours();
  short pairFor(int fg, int bg) const;
  void drawCell(int column, int row, const Cell& cell);
  void resized();
  void showSizeNotice(int columns, int rows);
  void showCursorShape(CursorShape shape);

  // Given back in the reverse order: the key reading, the curses screen, the signal handlers,
  // then the output stream, which closes the duplicate of standard output it was opened on.
  int inFd_ = STDIN_FILENO;
  int outFd_ = -1;
  std::unique_ptr<std::FILE, FileCloser> out_;
  termios shellModes_{};
  std::optional<TerminalSignals> signals_;
  std::unique_ptr<SCREEN, ScreenDeleter> screen_;
  std::optional<TerminalInput> input_;

  bool utf8_ = false;
  int colours_ = 0;  // 16, 8 or 0 (monochrome), as the mapping uses them
  int fgCount_ = 0;  // foreground colours per background in the pair table
  bool pairZeroIsWhiteOnBlack_ = false;
  std::string cursorStyle_;       // DECSCUSR with one parameter, when the terminal has it
  std::string cursorStyleReset_;  // back to the terminal's own shape
  // Without DECSCUSR: what shows the block and the underline on this terminal, if anything.
  std::string blockCursor_;
  std::string underlineCursor_;
  std::string mouseOn_;
  std::string mouseOff_;

  ScreenBuffer shown_;
  CursorState shownCursor_;
  bool redrawAll_ = true;
  bool cursorShown_ = false;                        // a present has set the cursor's visibility
  CursorShape visibleShape_ = CursorShape::Hidden;  // the shape last sent to the terminal

  ToneDevice toneDevice_ = ToneDevice::Bell;

  bool shutDown_ = false;
  // The window is smaller than the buffer: a notice stands in for the screen, presents only
  // update shown_, and the input holds or drops keys (TerminalInput::waitKey).
  bool tooSmall_ = false;
};

CursesTerminal::CursesTerminal() {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    throw TerminalError("standard input and output must be a terminal");
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  UniqueFd output(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!output) {
    throw TerminalError("cannot duplicate standard output");
  }
  // Checked quietly first: a failed newterm complains and leaves memory behind.
  if (const std::string refusal = terminalRefusal(output.get()); !refusal.empty()) {
    throw TerminalError(refusal);
  }
  if (tcgetattr(inFd_, &shellModes_) != 0) {
    throw TerminalError("cannot read the terminal's modes");
  }
  // Our handlers go in before curses starts, so curses leaves these signals alone; until the
  // full restore text is known they put back the modes only.
  signals_.emplace(output.get(), inFd_, shellModes_);

  outFd_ = output.get();
  out_.reset(fdopen(outFd_, "w"));
  if (!out_) {
    throw TerminalError("cannot write to the terminal");
  }
  output.release();  // the stream closes it now
  screen_.reset(newterm(nullptr, out_.get(), stdin));
  if (!screen_) {
    throw TerminalError("curses cannot start on this terminal");
  }
  startScreenWithoutSwitch();

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // keys are decoded here, from the bytes the terminal sends
  leaveok(stdscr, FALSE);
  termios modes{};
  if (tcgetattr(inFd_, &modes) == 0) {
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    modes.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(inFd_, TCSANOW, &modes);
  }
  setUpColours();
  if (consoleSpeakerUsable(outFd_)) {
    toneDevice_ = ToneDevice::Speaker;
  }
  chooseCursorShapes();
  if (!capability("kmous").empty()) {
    // Button presses and every move, reported in the SGR form when the
    // terminal knows it (the X10 form otherwise).
    mouseOn_ = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
    mouseOff_ = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
  }
  signals_->setRestoreText(capability("sgr0") + mouseOff_ + cursorStyleReset_ +
                           capability("cnorm"));
  writeAll(outFd_, mouseOn_);
  input_.emplace(inFd_, signals_->resizeFd());

  // The first present paints every cell over whatever the shell left.
  clearok(curscr, TRUE);
}

CursesTerminal::~CursesTerminal() {
  shutdown(shownCursor_, ExitCursor::Normal);
}

void CursesTerminal::chooseCursorShapes() {
  const std::string styleSet = capability("Ss");
  const char* term = std::getenv("TERM");
  if (!styleSet.empty()) {
    cursorStyle_ = styleSet;
    cursorStyleReset_ = capability("Se");
  } else if (term != nullptr && std::strncmp(term, "linux", 5) == 0) {
    // The Linux console sizes its cursor itself: 6 is a full block, 2 an underline. cnorm, sent
    // at the end, puts its default back.
    blockCursor_ = "\x1b[?6c";
    underlineCursor_ = "\x1b[?2c";
  } else {
    // Elsewhere the "very visible" cursor is as near to a block as the terminal comes (screen
    // shows it as one), and the normal cursor is the underline.
    const std::string veryVisible = capability("cvvis");
    const std::string normal = capability("cnorm");
    if (!veryVisible.empty() && veryVisible != normal) {
      blockCursor_ = veryVisible;
      underlineCursor_ = normal;
    }
  }
}

// newterm has put the switch to the alternate screen (smcup) into curses'
// output buffer without sending it. The capabilities are emptied so curses
// never sends either switch again (endwin included), and the buffered start-up
// output is caught in memory instead of reaching the terminal, then sent on
// without the switch.
void CursesTerminal::startScreenWithoutSwitch() {
  const std::string enter = capability("smcup");
  const std::string leave = capability("rmcup");
  emptyCapability("smcup");
  emptyCapability("rmcup");

  const UniqueFd capture(memfd_create("torv-start", MFD_CLOEXEC));
  const UniqueFd tty(fcntl(outFd_, F_DUPFD_CLOEXEC, 3));
  if (!capture || !tty) {
    // Without a place to catch it, let the switch out and take it back at once.
    refresh();
    writeAll(outFd_, leave);
    return;
  }
  dup2(capture.get(), outFd_);
  refresh();
  dup2(tty.get(), outFd_);

  std::string startup;
  lseek(capture.get(), 0, SEEK_SET);
  char chunk[4096];
  for (ssize_t n; (n = read(capture.get(), chunk, sizeof chunk)) > 0;) {
    startup.append(chunk, static_cast<std::size_t>(n));
  }
  if (!enter.empty()) {
    if (const std::size_t at = startup.find(enter); at != std::string::npos) {
      startup.erase(at, enter.size());
    }
  }
  writeAll(outFd_, startup);
}

void CursesTerminal::setUpColours() {
  if (noColorRequested() || !has_colors() || start_color() != OK) {
    colours_ = 0;
    return;
  }
  if (COLORS >= 16 && COLOR_PAIRS >= 16 * 8) {
    colours_ = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    colours_ = 8;
  } else {
    colours_ = 0;
    return;
  }
  fgCount_ = colours_;
  // With the terminal's default colours in use, endwin does not blank the
  // bottom line (it would, to leave it in the default colours).
  use_default_colors();
  // Pair 0 cannot be defined. When the table has no room to spare, pair 0
  // stands for 7 on 0 and shows in the terminal's default colours, which on
  // nearly every terminal are light on dark.
  pairZeroIsWhiteOnBlack_ = COLOR_PAIRS < fgCount_ * 8 + 1;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < fgCount_; ++fg) {
      if (const short pair = pairFor(fg, bg); pair != 0) {
        init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
      }
    }
  }
}

short CursesTerminal::pairFor(int fg, int bg) const {
  if (colours_ == 0) {
    return 0;
  }
  if (pairZeroIsWhiteOnBlack_) {
    return static_cast<short>(bg * fgCount_ + (fg ^ 7));
  }
  return static_cast<short>(1 + bg * fgCount_ + fg);
}

void CursesTerminal::drawCell(int column, int row, const Cell& cell) {
  const TermColour colour = mapAttribute(cell.attr, colours_);
  attr_t attrs = A_NORMAL;
  if (colour.bold) {
    attrs |= A_BOLD;
  }
  if (colour.blink) {
    attrs |= A_BLINK;
  }
  if (colour.reverse) {
    attrs |= A_REVERSE;
  }
  wchar_t text[2] = {0, 0};
  if (utf8_) {
    text[0] = static_cast<wchar_t>(cp437ToUnicode(cell.ch));
  } else {
    const PlainGlyph glyph = cp437ToPlain(cell.ch);
    text[0] = static_cast<wchar_t>(static_cast<unsigned char>(glyph.ch));
    if (glyph.lineDrawing) {
      attrs |= A_ALTCHARSET;
    }
  }
  cchar_t shown{};
  setcchar(&shown, text, attrs, pairFor(colour.fg, colour.bg), nullptr);
  // Writing a string of one leaves curses' cursor alone, also in the last cell.
  mvwadd_wchnstr(stdscr, row - 1, column - 1, &shown, 1);
}

void CursesTerminal::showCursorShape(CursorShape shape) {
  if (shape == visibleShape_) {
    return;
  }
  std::string sequence;
  if (!cursorStyle_.empty()) {
    // Blinking block or blinking underline, as the PC's cursor blinks.
    sequence = capability("Ss", shape == CursorShape::Block ? 1 : 3);
  } else {
    sequence = shape == CursorShape::Block ? blockCursor_ : underlineCursor_;
  }
  writeAll(outFd_, sequence);
  visibleShape_ = shape;
}

void CursesTerminal::present(const ScreenBuffer& screen, const CursorState& cursor) {
  if (shutDown_) {
    return;
  }
  if (tooSmall_) {
    shown_ = screen;
    shownCursor_ = cursor;
    return;
  }
  // Only cells that changed since the last present are handed to curses;
  // curses in turn sends only what differs from the terminal's screen.
  for (int offset = 0; offset < kCellCount; ++offset) {
    const Cell& cell = screen.cell(offset);
    if (redrawAll_ || !(cell == shown_.cell(offset))) {
      drawCell(offset % kColumns + 1, offset / kColumns + 1, cell);
      shown_.cell(offset) = cell;
    }
  }
  redrawAll_ = false;

  const bool visible = cursor.shape != CursorShape::Hidden;
  const bool wasVisible = cursorShown_ && shownCursor_.shape != CursorShape::Hidden;
  if (!cursorShown_ || visible != wasVisible) {
    curs_set(visible ? 1 : 0);
  }
  wmove(stdscr, cursor.row - 1, cursor.column - 1);
  wnoutrefresh(stdscr);
  doupdate();
  if (visible) {
    if (!wasVisible) {
      visibleShape_ = CursorShape::Hidden;  // showing the cursor again resets its style
    }
    showCursorShape(cursor.shape);
  }
  cursorShown_ = true;
  shownCursor_ = cursor;
}

void CursesTerminal::resized() {
  signals_->drainResizes();
  winsize size{};
  if (ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
    tooSmall_ = size.ws_col < kColumns || size.ws_row < kRows;
  }
  clearok(curscr, TRUE);
  if (tooSmall_) {
    showSizeNotice(size.ws_col, size.ws_row);
    return;
  }
  // Everything again from the buffer, the cursor's visibility and shape too,
  // since the notice hid it.
  redrawAll_ = true;
  cursorShown_ = false;
  const ScreenBuffer last = shown_;
  present(last, shownCursor_);
}

// Half a screen would mislead, so the window shows only what is wrong, centred,
// on one line when it fits and on two when not.
void CursesTerminal::showSizeNotice(int columns, int rows) {
  const std::string need =
      "torv needs a window of at least " + std::to_string(kColumns) + " x " + std::to_string(kRows);
  const std::string now = "(now " + std::to_string(columns) + " x " + std::to_string(rows) + ")";
  std::vector<std::string> lines;
  if (need.size() + 1 + now.size() <= static_cast<std::size_t>(columns)) {
    lines.push_back(need + " " + now);
  } else {
    lines.push_back(need);
    lines.push_back(now);
  }
  werase(stdscr);
  const int top = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < rows; ++i) {
    const int length = std::min(static_cast<int>(lines[i].size()), columns);
    const int left = std::max(0, (columns - length) / 2);
    mvwaddnstr(stdscr, top + static_cast<int>(i), left, lines[i].c_str(), length);
  }
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
}

int CursesTerminal::waitKey(int timeoutMs) {
  if (shutDown_) {
    // The terminal belongs to the shell again; nothing is read from it.
    if (timeoutMs < 0) {
      return key::kEsc;
    }
    sleepFor(static_cast<unsigned>(timeoutMs));
    return key::kNone;
  }
  return input_->waitKey(
      timeoutMs, [this] { resized(); }, [this] { return tooSmall_; });
}

void CursesTerminal::discardTypedKeys() {
  if (!shutDown_) {
    input_->discardTypedKeys();
  }
}

void CursesTerminal::bell() {
  if (!shutDown_) {
    const std::string sound = capability("bel");
    writeAll(outFd_, sound.empty() ? std::string("\a") : sound);
  }
}

// The console's speaker when it may be used, else the bell: what follows the
// tones comes when it would after them either way.
void CursesTerminal::playTones(std::span<const Tone> tones) {
  ConsoleToneOutput output(outFd_, [this] { bell(); });
  toneDevice_ = soundTones(tones, shutDown_ ? ToneDevice::Bell : toneDevice_, output);
}

void CursesTerminal::shutdown(const CursorState& cursor, ExitCursor exitCursor) {
  if (shutDown_) {
    return;
  }
  shutDown_ = true;
  writeAll(outFd_, mouseOff_);
  // endwin gives the terminal its shell modes back and leaves the cursor at
  // the bottom left; the cursor is then put where the kit had it.
  endwin();
  std::string tail;
  tail += capability("cup", cursor.row - 1, cursor.column - 1);
  if (exitCursor == ExitCursor::AsShown && cursor.shape == CursorShape::Hidden) {
    tail += capability("civis");
  } else if (exitCursor == ExitCursor::Normal) {
    tail += cursorStyleReset_;
    tail += capability("cnorm");
  }
  writeAll(outFd_, tail);
  tcsetattr(inFd_, TCSADRAIN, &shellModes_);
  input_.reset();
  signals_.reset();
  screen_.reset();
  out_.reset();
  gStarted = false;
}

}  // namespace

std::unique_ptr<Terminal> startCursesTerminal() {
  if (gStarted) {
    throw TerminalError("the terminal is already started");
  }
  auto terminal = std::make_unique<CursesTerminal>();
  gStarted = true;
  return terminal;
}

}  // namespace console
