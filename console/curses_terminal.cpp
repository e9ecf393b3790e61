// The terminal through ncursesw: the only file that includes curses. It copies the kit's
// buffer to the screen, reads and decodes keys, and restores the terminal on every way out.
#include "console/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "console/colour_map.h"
#include "console/cp437.h"
#include "console/key_codes.h"
#include "console/key_decoder.h"
#include "console/terminal_probe.h"
#include "console/tones.h"

// Functions only: curses' macros (clear, erase, move, timeout...) would
// collide with C++ member names.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace console {
namespace {

// What the signal handlers need. Signals can arrive at any moment, so this is
// plain data filled in before the handlers are armed and only read by them.
volatile std::sig_atomic_t gArmed = 0;
bool gStarted = false;
int gOutFd = -1;
int gInFd = -1;
termios gShellModes{};
char gRestore[512];
std::size_t gRestoreLength = 0;
int gResizePipe[2] = {-1, -1};

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gOldEndActions[3];
struct sigaction gOldResizeAction;

extern "C" void onEndSignal(int signal) {
  if (gArmed) {
    [[maybe_unused]] ssize_t written = write(gOutFd, gRestore, gRestoreLength);
    tcsetattr(gInFd, TCSANOW, &gShellModes);
  }
  // SA_RESETHAND has put the default action back; the signal is blocked
  // until this handler returns, then it ends the process as it would have.
  raise(signal);
}

extern "C" void onResize(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(gResizePipe[1], &byte, 1);
  errno = savedErrno;
}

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

// A terminfo string without its padding delays ("$<5>", "$<2*/>"): those are
// for tputs to turn into waits, and this file writes strings itself.
std::string withoutPadding(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p + 2, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// A terminfo string capability, or empty when the terminal has none.
std::string capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    return std::string();
  }
  return withoutPadding(value);
}

// Empties a string capability in the loaded terminal description, so curses
// finds nothing to send for it.
void emptyCapability(const char* name) {
  char* value = tigetstr(name);
  if (value != nullptr && value != reinterpret_cast<char*>(-1)) {
    value[0] = '\0';
  }
}

// Why the terminal cannot show the screen, or empty when it can. Defined at the end of the
// file, after the one include that needs it.
std::string terminalRefusal(int fd);

void sleepFor(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The PC's timer input clock: a speaker tone is given as this divided by its
// frequency.
constexpr unsigned kTimerHz = 1193180;

// A Linux virtual console sounds tones itself (KDMKTONE starts one that the
// kernel stops after its time). Only the console's own session, or a
// process allowed to configure terminals, may use it; the probe asks for
// silence, which is harmless, to learn whether this one may.
bool consoleSpeakerUsable(int fd) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || std::strcmp(term, "linux") != 0) {
    return false;
  }
  return ioctl(fd, KDMKTONE, 0) == 0;
}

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
  void installSignals();
  void restoreSignals();
  void startScreenWithoutSwitch();
  void setUpColours();
  short pairFor(int fg, int bg) const;
  void drawCell(int column, int row, const Cell& cell);
  void resized();
  void showSizeNotice(int columns, int rows);
  void showCursorShape(CursorShape shape);

  SCREEN* screen_ = nullptr;
  FILE* out_ = nullptr;
  int outFd_ = -1;
  int inFd_ = STDIN_FILENO;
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

  KeyDecoder decoder_;
  std::deque<int> keys_;
  bool inputEnded_ = false;
  bool shutDown_ = false;
  // The window is smaller than the buffer: a notice stands in for the
  // screen, presents only update shown_, keys typed before it wait until it
  // grows back, and keys typed while it shows are dropped.
  bool tooSmall_ = false;
};

CursesTerminal::CursesTerminal() {
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
    throw TerminalError("standard input and output must be a terminal");
  }
  std::setlocale(LC_ALL, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  outFd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (outFd_ < 0) {
    throw TerminalError("cannot duplicate standard output");
  }
  // Checked quietly first: a failed newterm complains and leaves memory behind.
  if (const std::string refusal = terminalRefusal(outFd_); !refusal.empty()) {
    close(outFd_);
    throw TerminalError(refusal);
  }
  if (tcgetattr(inFd_, &gShellModes) != 0 || pipe2(gResizePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(outFd_);
    throw TerminalError("cannot read the terminal's modes");
  }
  // Our handlers go in before curses starts, so curses leaves these signals
  // alone; until the full restore text is known they put back the modes only.
  gOutFd = outFd_;
  gInFd = inFd_;
  gRestoreLength = 0;
  gArmed = 1;
  installSignals();

  out_ = fdopen(outFd_, "w");
  screen_ = out_ != nullptr ? newterm(nullptr, out_, stdin) : nullptr;
  if (screen_ == nullptr) {
    gArmed = 0;
    restoreSignals();
    if (out_ != nullptr) {
      fclose(out_);
    } else {
      close(outFd_);
    }
    close(gResizePipe[0]);
    close(gResizePipe[1]);
    throw TerminalError("curses cannot start on this terminal");
  }
  gStarted = true;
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
  if (!capability("kmous").empty()) {
    // Button presses and every move, reported in the SGR form when the
    // terminal knows it (the X10 form otherwise).
    mouseOn_ = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
    mouseOff_ = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
  }

  const std::string restore =
      capability("sgr0") + mouseOff_ + cursorStyleReset_ + capability("cnorm");
  gArmed = 0;
  gRestoreLength = std::min(restore.size(), sizeof gRestore);
  std::memcpy(gRestore, restore.data(), gRestoreLength);
  gArmed = 1;
  writeAll(outFd_, mouseOn_);

  // The first present paints every cell over whatever the shell left.
  clearok(curscr, TRUE);
}

CursesTerminal::~CursesTerminal() {
  shutdown(shownCursor_, ExitCursor::Normal);
}

void CursesTerminal::installSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onEndSignal;
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &action, &gOldEndActions[i]);
  }
  struct sigaction resize {};
  sigemptyset(&resize.sa_mask);
  resize.sa_handler = onResize;
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &gOldResizeAction);
}

void CursesTerminal::restoreSignals() {
  for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
    sigaction(kEndSignals[i], &gOldEndActions[i], nullptr);
  }
  sigaction(SIGWINCH, &gOldResizeAction, nullptr);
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

  const int capture = memfd_create("torv-start", MFD_CLOEXEC);
  const int tty = fcntl(outFd_, F_DUPFD_CLOEXEC, 3);
  if (capture < 0 || tty < 0) {
    // Without a place to catch it, let the switch out and take it back at once.
    if (capture >= 0) {
      close(capture);
    }
    if (tty >= 0) {
      close(tty);
    }
    refresh();
    writeAll(outFd_, leave);
    return;
  }
  dup2(capture, outFd_);
  refresh();
  dup2(tty, outFd_);
  close(tty);

  std::string startup;
  lseek(capture, 0, SEEK_SET);
  char chunk[4096];
  for (ssize_t n; (n = read(capture, chunk, sizeof chunk)) > 0;) {
    startup.append(chunk, static_cast<std::size_t>(n));
  }
  close(capture);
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
    if (const char* style = tiparm(cursorStyle_.c_str(), shape == CursorShape::Block ? 1 : 3)) {
      sequence = style;
    }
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
  char drain[64];
  while (read(gResizePipe[0], drain, sizeof drain) > 0) {
  }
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
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // While the notice shows, keys typed before it wait for the window to be
    // large enough again.
    if (!keys_.empty() && (!tooSmall_ || inputEnded_)) {
      const int code = keys_.front();
      keys_.pop_front();
      return code;
    }
    int wait = -1;
    if (decoder_.pending()) {
      wait = kEscapeDelayMs;
    } else if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        return key::kNone;
      }
      wait = static_cast<int>(left);
    }
    if (inputEnded_) {
      // The terminal is gone: no key will ever come, so an endless wait gives
      // Esc and the program's dialogues unwind.
      if (timeoutMs < 0) {
        return key::kEsc;
      }
      sleepFor(static_cast<unsigned>(wait));
      continue;
    }

    pollfd watched[2] = {{inFd_, POLLIN, 0}, {gResizePipe[0], POLLIN, 0}};
    const int ready = poll(watched, 2, wait);
    if (ready < 0) {
      continue;  // EINTR: a signal such as a resize came
    }
    if (watched[1].revents & POLLIN) {
      resized();
    }
    if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      unsigned char bytes[256];
      const ssize_t n = read(inFd_, bytes, sizeof bytes);
      if (n > 0) {
        std::vector<int> decoded;
        for (ssize_t i = 0; i < n; ++i) {
          decoder_.feed(bytes[i], decoded);
        }
        // The operator could not see what a key typed over the notice would do.
        if (!tooSmall_) {
          keys_.insert(keys_.end(), decoded.begin(), decoded.end());
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputEnded_ = true;
      }
    } else if (ready == 0 && decoder_.pending()) {
      std::vector<int> decoded;
      decoder_.pause(decoded);
      if (!tooSmall_) {
        keys_.insert(keys_.end(), decoded.begin(), decoded.end());
      }
    }
  }
}

void CursesTerminal::discardTypedKeys() {
  if (shutDown_ || inputEnded_) {
    return;
  }
  // What the terminal has sent and this program has not read yet, then what it has read and
  // not used: the bytes still in the tty's queue, the keys decoded, a sequence half decoded.
  tcflush(inFd_, TCIFLUSH);
  keys_.clear();
  decoder_ = KeyDecoder();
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
  class Output final : public ToneOutput {
   public:
    explicit Output(CursesTerminal& terminal) : terminal_(terminal) {}
    bool startTone(unsigned hz, unsigned ms) override {
      const unsigned divisor = std::clamp(kTimerHz / hz, 1u, 0xFFFFu);
      const unsigned ticks = std::min(ms, 0xFFFFu);
      return ioctl(terminal_.outFd_, KDMKTONE, static_cast<unsigned long>(ticks << 16 | divisor)) ==
             0;
    }
    void stopTone() override { ioctl(terminal_.outFd_, KDMKTONE, 0); }
    void ringBell() override { terminal_.bell(); }
    void sleepMs(unsigned ms) override { sleepFor(ms); }

   private:
    CursesTerminal& terminal_;
  };
  Output output(*this);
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
  if (const char* move = tiparm(capability("cup").c_str(), cursor.row - 1, cursor.column - 1)) {
    tail += withoutPadding(move);
  }
  if (exitCursor == ExitCursor::AsShown && cursor.shape == CursorShape::Hidden) {
    tail += capability("civis");
  } else if (exitCursor == ExitCursor::Normal) {
    tail += cursorStyleReset_;
    tail += capability("cnorm");
  }
  writeAll(outFd_, tail);
  tcsetattr(inFd_, TCSADRAIN, &gShellModes);
  gArmed = 0;
  restoreSignals();
  delscreen(screen_);
  screen_ = nullptr;
  fclose(out_);
  out_ = nullptr;
  close(gResizePipe[0]);
  close(gResizePipe[1]);
  gResizePipe[0] = gResizePipe[1] = -1;
  gStarted = false;
}

}  // namespace

std::unique_ptr<Terminal> startCursesTerminal() {
  if (gStarted) {
    throw TerminalError("the terminal is already started");
  }
  return std::make_unique<CursesTerminal>();
}

}  // namespace console

// term.h defines a macro for every capability name (bell, lines, columns...),
// so it comes last, where no other code can meet those macros.
#include <term.h>

namespace console {
namespace {

// The screen is drawn cell by cell where each belongs, so a terminal that cannot be told where
// to write (TERM=dumb, a printing terminal) would show a fragment of it.
std::string terminalRefusal(int fd) {
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK) {
    return "unknown terminal type; set TERM";
  }
  const char* address = tigetstr("cup");
  const bool addressable =
      address != nullptr && address != reinterpret_cast<char*>(-1) && *address != '\0';
  del_curterm(cur_term);
  if (!addressable) {
    const char* type = std::getenv("TERM");
    return "the terminal type " + std::string(type != nullptr ? type : "") +
           " cannot move the cursor; set TERM to the type of a terminal that can";
  }
  return std::string();
}

}  // namespace
}  // namespace console
