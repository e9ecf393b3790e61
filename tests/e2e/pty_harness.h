// Runs a program in a pseudo-terminal and reads its screen through libvterm, so
// end-to-end tests see what an operator at an xterm would see.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// Generous, so that a loaded two-core machine or a sanitizer build never makes
// a test fail; a passing test does not wait for them.
inline constexpr std::chrono::milliseconds kScreenTimeout{20000};
inline constexpr std::chrono::milliseconds kExitTimeout{30000};

// Where one of the child's standard streams goes.
enum class Stream { Terminal, Pipe };

struct Launch {
  std::string program;  // a path, or a name looked up in PATH
  std::vector<std::string> arguments;
  std::filesystem::path workingDirectory;  // empty: the test's own
  // Applied over the inherited environment (without LINES and COLUMNS, which
  // would override the terminal size): a value sets, nullopt removes. TERM is
  // xterm-256color and LANG and LC_ALL are C.UTF-8 unless given here.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  int columns = 80;
  int rows = 25;
  Stream standardOutput = Stream::Terminal;
  Stream standardError = Stream::Terminal;
};

// One screen cell as the terminal shows it.
struct Cell {
  char32_t ch = U' ';  // an empty cell reads as a blank
  int fg = -1;         // palette index; -1 for the default colour or an RGB colour
  int bg = -1;
  bool defaultFg = false;
  bool defaultBg = false;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

enum class CursorShape { Block, Underline, BarLeft };

struct Cursor {
  int column = 1;
  int row = 1;
  bool visible = true;
  CursorShape shape = CursorShape::Block;
  bool blinking = true;
};

struct ExitStatus {
  bool signalled = false;
  int code = 0;  // the exit code, or the signal number when signalled

  static ExitStatus exitedWith(int code) { return ExitStatus{false, code}; }
  static ExitStatus killedBy(int signal) { return ExitStatus{true, signal}; }
  bool operator==(const ExitStatus&) const = default;
};
std::string describe(const ExitStatus& status);
// So that gtest prints an exit status as words.
void PrintTo(const ExitStatus& status, std::ostream* os);

// One run of a program on its own pseudo-terminal. Columns and rows are
// 1-based throughout. The destructor kills the program's session if it is
// still running.
class PtySession {
 public:
  explicit PtySession(const Launch& launch);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads whatever the program writes, for the given time.
  void pumpFor(std::chrono::milliseconds duration);
  // Reads output until condition holds (true) or the time runs out or the
  // program has ended and its output is all read without it holding (false).
  bool waitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kScreenTimeout);
  // Waits until the row holds the UTF-8 text somewhere.
  bool waitForRowText(int row, std::string_view utf8,
                      std::chrono::milliseconds timeout = kScreenTimeout);
  // Waits until any row holds the UTF-8 text.
  bool waitForText(std::string_view utf8, std::chrono::milliseconds timeout = kScreenTimeout);

  // Waits for the program to end and reads everything it wrote before it did;
  // nullopt when it is still running after the timeout.
  std::optional<ExitStatus> waitExit(std::chrono::milliseconds timeout = kExitTimeout);
  bool hasExited() const { return exitStatus_.has_value(); }
  void sendSignal(int signal);
  // The window takes a new size, as when an operator drags its corner: the
  // screen keeps what fits, and the program's process group gets SIGWINCH.
  void resize(int columns, int rows);
  pid_t pid() const { return pid_; }

  // The screen.
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  std::string rowText(int row) const;   // UTF-8, every column
  std::string rowCp437(int row) const;  // code page 437, one byte a column
  std::string screenText() const;       // every row, right-trimmed, for messages
  Cell cell(int column, int row) const;
  Cursor cursor() const;
  int bells() const { return bells_; }
  bool altScreenActive() const { return altScreenActive_; }
  bool altScreenUsed() const { return altScreenUsed_; }
  int linesScrolledOff() const { return linesScrolledOff_; }

  // Input, encoded by the terminal for its current modes (after keypad mode
  // is turned on, Left arrives as ESC O D, as from a real xterm).
  void sendKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  void sendChar(char32_t c, VTermModifier modifiers = VTERM_MOD_NONE);
  void sendText(std::string_view utf8);  // each character as if typed
  void sendBytes(std::string_view raw);  // straight to the program
  // The mouse, reported only while the program has mouse reports on: the
  // pointer moves onto a cell; button 1 is the left, 3 the right.
  void moveMouse(int column, int row, VTermModifier modifiers = VTERM_MOD_NONE);
  void pressMouse(int button, bool pressed, VTermModifier modifiers = VTERM_MOD_NONE);

  // The terminal's modes now (the slave side is kept open, so this works
  // after the program has ended) and as they were before it started.
  termios terminalModes() const;
  const termios& initialModes() const { return initialModes_; }

  // Everything the program wrote to the terminal, and to its piped streams.
  const std::string& terminalOutput() const { return terminalOutput_; }
  const std::string& standardOutput() const { return stdoutText_; }
  const std::string& standardError() const { return stderrText_; }

 private:
  static void outputCallback(const char* bytes, std::size_t length, void* user);
  static int onSetTermProp(VTermProp prop, VTermValue* value, void* user);
  static int onBell(void* user);
  static int onPushLine(int columns, const VTermScreenCell* cells, void* user);

  void start(const Launch& launch);
  // Reads what is ready, waiting up to timeout for the first bytes; true when
  // anything was read.
  bool readOnce(std::chrono::milliseconds timeout);
  void feedTerminal(std::string_view bytes);
  void reapIfExited();
  void drainAfterExit();
  void writeToMaster(std::string_view bytes);
  void checkCell(int column, int row) const;

  int columns_;
  int rows_;
  int master_ = -1;
  int slave_ = -1;
  int stdoutPipe_ = -1;
  int stderrPipe_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> exitStatus_;
  bool drained_ = false;
  termios initialModes_{};

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  CursorShape cursorShape_ = CursorShape::Block;
  bool cursorBlinking_ = true;
  bool altScreenActive_ = false;
  bool altScreenUsed_ = false;
  int bells_ = 0;
  int linesScrolledOff_ = 0;
  bool masterWriteFailed_ = false;

  std::string terminalOutput_;
  std::string stdoutText_;
  std::string stderrText_;
};

}  // namespace e2e
