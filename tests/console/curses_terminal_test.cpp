// The curses terminal in a pseudo-terminal read by libvterm: it stays on the normal screen,
// leaves its last screen and cursor for the shell, decodes real key bytes, restores the
// terminal on signals and redraws after a resize; the running clock ticks on it and the warning
// tones ring its bell.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/utf8.h"

namespace {

// The child program on a pseudo-terminal, its output fed to a libvterm screen.
class PtyRun {
 public:
  PtyRun(const std::string& scenario, std::vector<std::string> environment, int rows = 25,
         int columns = 80)
      : rows_(rows), columns_(columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      return;
    }
    tcgetattr(slave_, &initialModes_);
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &PtyRun::onProperty;
    callbacks_.bell = &PtyRun::onBell;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      login_tty(slave_);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("NO_COLOR");
      for (const std::string& entry : environment) {
        putenv(const_cast<char*>(entry.c_str()));
      }
      execl(TORV_CONSOLE_PTY_CHILD, TORV_CONSOLE_PTY_CHILD, scenario.c_str(), nullptr);
      _exit(127);
    }
  }

  ~PtyRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (vt_ != nullptr) {
      vterm_free(vt_);
    }
    if (master_ >= 0) {
      close(master_);
    }
    if (slave_ >= 0) {
      close(slave_);
    }
  }

  bool started() const { return pid_ > 0; }

  // Reads the child's output for up to ms milliseconds.
  void pump(int ms) {
    pollfd watched{master_, POLLIN, 0};
    if (poll(&watched, 1, ms) > 0 && (watched.revents & POLLIN)) {
      char chunk[4096];
      const ssize_t n = read(master_, chunk, sizeof chunk);
      if (n > 0) {
        output_.append(chunk, static_cast<std::size_t>(n));
        vterm_input_write(vt_, chunk, static_cast<std::size_t>(n));
        char reply[256];
        for (std::size_t r; (r = vterm_output_read(vt_, reply, sizeof reply)) > 0;) {
          [[maybe_unused]] ssize_t w = write(master_, reply, r);
        }
      }
    }
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
    }
  }

  // Pumps until the condition holds; false after ten seconds (a hang, not a
  // slow machine: every step here takes milliseconds).
  bool waitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      pump(20);
    }
    return true;
  }

  // Waits for the child to end and reads all it wrote.
  bool finish() {
    if (!waitFor([this] { return exited_; })) {
      return false;
    }
    for (int quiet = 0; quiet < 3;) {
      const std::size_t before = output_.size();
      pump(20);
      quiet = output_.size() == before ? quiet + 1 : 0;
    }
    return true;
  }

  void send(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
  }

  void resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  void blankScreen() { vterm_screen_reset(screen_, 1); }

  // Row 1-based, as UTF-8, trailing blanks kept.
  std::string rowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      const VTermScreenCell c = cell(column + 1, row);
      text += c.chars[0] == 0 ? std::string(" ")
                              : test_support::utf8(static_cast<char32_t>(c.chars[0]));
    }
    return text;
  }

  VTermScreenCell cell(int column, int row) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }

  // 1-based cursor place.
  std::pair<int, int> cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
  }

  const std::string& output() const { return output_; }
  bool cursorVisible() const { return cursorVisible_; }
  int mouseMode() const { return mouseMode_; }
  bool altScreenUsed() const { return altScreenUsed_; }
  int bells() const { return bells_; }
  pid_t pid() const { return pid_; }
  int status() const { return status_; }
  termios slaveModes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }
  const termios& initialModes() const { return initialModes_; }

 private:
  static int onProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyRun*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      self->cursorVisible_ = value->boolean != 0;
    } else if (prop == VTERM_PROP_MOUSE) {
      self->mouseMode_ = value->number;
    } else if (prop == VTERM_PROP_ALTSCREEN && value->boolean) {
      self->altScreenUsed_ = true;
    }
    return 1;
  }
  static int onBell(void* user) {
    ++static_cast<PtyRun*>(user)->bells_;
    return 1;
  }

  int rows_;
  int columns_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios initialModes_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::string output_;
  bool cursorVisible_ = true;
  int mouseMode_ = 0;
  bool altScreenUsed_ = false;
  int bells_ = 0;
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += s;
  }
  return out;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag;
}

TEST(CursesTerminal, LastScreenStaysOnTheNormalScreenWithTheShellBelow) {
  PtyRun run("draw", {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.finish());
  ASSERT_TRUE(WIFEXITED(run.status())) << run.output();
  EXPECT_EQ(WEXITSTATUS(run.status()), 0) << "terminal modes were not restored";

  EXPECT_EQ(run.output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(run.output().find("\x1b[?47h"), std::string::npos);
  EXPECT_FALSE(run.altScreenUsed());

  EXPECT_EQ(run.rowText(1), "╔" + repeat("═", 78) + "╗");
  EXPECT_EQ(run.rowText(3), "║" + std::string(34, ' ') + "HELLO ╔═╗" + std::string(35, ' ') + "║");
  EXPECT_EQ(run.rowText(8).substr(0, 8), "blinking");
  EXPECT_EQ(run.rowText(13).substr(0, 7), "PROMPT>");  // the shell's output follows the cursor
  EXPECT_EQ(run.cursor(), std::make_pair(8, 13));
  EXPECT_TRUE(run.cursorVisible());
  EXPECT_EQ(run.mouseMode(), 0);

  // 14 on 1: yellow (bright brown) on blue; 12 on 8: blinking light red on black.
  const VTermScreenCell hello = run.cell(36, 3);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&hello.fg));
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&hello.bg));
  EXPECT_EQ(hello.fg.indexed.idx, 11);
  EXPECT_EQ(hello.bg.indexed.idx, 4);
  const VTermScreenCell warning = run.cell(1, 8);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&warning.fg));
  EXPECT_EQ(warning.fg.indexed.idx, 9);
  EXPECT_TRUE(warning.attrs.blink);
  EXPECT_EQ(run.rowText(5).substr(0, 6), "COLOUR");
  EXPECT_EQ(run.rowText(25).substr(0, 10), "BOTTOM ROW");  // ending curses did not blank it
}

TEST(CursesTerminal, EightColourTerminalShowsBrightAsBold) {
  PtyRun run("draw", {"TERM=xterm"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.finish());
  const VTermScreenCell hello = run.cell(36, 3);
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&hello.fg));
  ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&hello.bg));
  EXPECT_EQ(hello.fg.indexed.idx, 3);
  EXPECT_EQ(hello.bg.indexed.idx, 4);
  EXPECT_TRUE(hello.attrs.bold);
  EXPECT_EQ(run.rowText(1), "╔" + repeat("═", 78) + "╗");
  EXPECT_EQ(run.rowText(25).substr(0, 10), "BOTTOM ROW");
}

TEST(CursesTerminal, WithoutUtf8LinesFallBackToTheTerminalsLineDrawing) {
  PtyRun run("draw", {"LC_ALL=C"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.finish());
  // Double lines become the single lines the alternate character set has.
  // Column 80 of row 1 is left out: curses sends that row with REP, and
  // libvterm 0.1.4 puts the character after a REP that ends in column 79 on
  // the next row (xterm puts it in column 80).
  EXPECT_EQ(run.rowText(1).substr(0, 79 * 3), "┌" + repeat("─", 78));
  EXPECT_EQ(run.rowText(3), "│" + std::string(34, ' ') + "HELLO ┌─┐" + std::string(35, ' ') + "│");
}

TEST(CursesTerminal, FatalPathKeepsTheHiddenCursorAndTheLineEndGoesBelowTheMessage) {
  PtyRun run("fatal", {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.finish());
  ASSERT_TRUE(WIFEXITED(run.status()));
  EXPECT_EQ(WEXITSTATUS(run.status()), 0);
  EXPECT_EQ(run.rowText(8).substr(0, 22), "QMMCONF.DAT not found!");
  EXPECT_EQ(run.rowText(10).substr(0, 7), "PROMPT>");
  EXPECT_FALSE(run.cursorVisible());
  EXPECT_GE(run.bells(), 1);
}

TEST(CursesTerminal, NoColorShowsBrightAsBoldAndBackgroundsReversed) {
  PtyRun run("draw", {"NO_COLOR=1"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.finish());
  EXPECT_EQ(run.rowText(5).substr(0, 4), "MONO");
  const VTermScreenCell hello = run.cell(36, 3);
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&hello.fg));
  EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&hello.bg));
  EXPECT_TRUE(hello.attrs.bold);
  EXPECT_TRUE(hello.attrs.reverse);
}

TEST(CursesTerminal, KeysFromRealTerminalBytes) {
  PtyRun run("keys", {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.waitFor([&] { return run.rowText(1).starts_with("READY"); }));
  // Each key is sent once the previous one is on the screen, so a lone Esc
  // really is followed by silence.
  const std::pair<std::string, std::string> steps[] = {
      {"\x1b[A", "200 "},
      {"\x1bOD", "203 "},
      {"\x1b", "27 "},
      {"\x1b"
       "d",
       "160 "},
      {"\xC3\xA9", "386 "},  // e-acute: a typed character, not the mouse moving left (130)
      {"\x1b[<0;10;5M", "133 "},
      {"\x1b[<35;10;5M\x1b[<35;11;5M", "131 "},
      {"\x03", "3 "},
      {"\x7f", "8 "},
      {"\r", "13 "},
      {"q", "113 "},
  };
  std::string expected;
  for (const auto& [bytes, code] : steps) {
    expected += code;
    run.send(bytes);
    ASSERT_TRUE(run.waitFor([&] { return run.rowText(2).starts_with(expected); }))
        << "after " << expected << " the row holds " << run.rowText(2);
  }
  ASSERT_TRUE(run.finish());
  ASSERT_TRUE(WIFEXITED(run.status()));
  EXPECT_EQ(WEXITSTATUS(run.status()), 0);
  EXPECT_EQ(run.mouseMode(), 0);
}

TEST(CursesTerminal, SignalsRestoreTheTerminalAndEndTheProgram) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    PtyRun run("wait", {});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor([&] { return run.rowText(1).starts_with("READY"); }));
    ASSERT_TRUE(run.waitFor([&] { return !run.cursorVisible() && run.mouseMode() != 0; }));
    ASSERT_FALSE(sameModes(run.slaveModes(), run.initialModes()));
    kill(run.pid(), signal);
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(WIFSIGNALED(run.status())) << "signal " << signal;
    EXPECT_EQ(WTERMSIG(run.status()), signal);
    EXPECT_TRUE(sameModes(run.slaveModes(), run.initialModes())) << "signal " << signal;
    EXPECT_TRUE(run.cursorVisible()) << "signal " << signal;
    EXPECT_EQ(run.mouseMode(), 0) << "signal " << signal;
    EXPECT_EQ(run.rowText(1).substr(0, 5), "READY");  // the screen stays as it was
  }
}

TEST(CursesTerminal, ResizeRedrawsFromTheBuffer) {
  PtyRun run("wait", {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.waitFor([&] { return run.rowText(1).starts_with("READY"); }));
  run.blankScreen();
  run.resize(30, 100);
  ASSERT_TRUE(run.waitFor([&] {
    return run.rowText(1).starts_with("READY") && run.rowText(8).starts_with("blinking") &&
           run.rowText(3).starts_with("║");
  })) << "no full redraw after the resize";
  run.send("q");
  ASSERT_TRUE(run.finish());
  EXPECT_TRUE(WIFEXITED(run.status()));
}

TEST(CursesTerminal, DestroyedWithoutShutdownStillRestores) {
  PtyRun run("throw", {});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.finish());
  ASSERT_TRUE(WIFEXITED(run.status()));
  EXPECT_EQ(WEXITSTATUS(run.status()), 0) << "terminal modes were not restored";
  EXPECT_TRUE(run.cursorVisible());
  EXPECT_EQ(run.mouseMode(), 0);
}

TEST(CursesTerminal, TheClockTicksAtTheBottomRightInLightCyanOnBlack) {
  PtyRun run("clock", {});
  ASSERT_TRUE(run.started());
  const std::regex timeText("[ 1][0-9]:[0-5][0-9]:[0-5][0-9] [ap]\\.m\\.");
  auto clockText = [&] { return run.rowText(25).substr(65, 13); };
  ASSERT_TRUE(run.waitFor([&] { return std::regex_match(clockText(), timeText); }))
      << "row 25 holds " << run.rowText(25);
  const std::string first = clockText();
  ASSERT_TRUE(run.waitFor([&] { return clockText() != first; })) << "the clock stands at " << first;
  EXPECT_TRUE(std::regex_match(clockText(), timeText)) << clockText();

  EXPECT_EQ(run.rowText(25).substr(0, 65), std::string(65, ' '));
  EXPECT_EQ(run.rowText(25).substr(78), "  ");
  for (int column = 66; column <= 78; ++column) {
    const VTermScreenCell c = run.cell(column, 25);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg)) << column;
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.bg)) << column;
    EXPECT_EQ(c.fg.indexed.idx, 14) << column;  // bright cyan
    EXPECT_EQ(c.bg.indexed.idx, 0) << column;
  }
  // Keys still come while the clock runs.
  run.send("x");
  ASSERT_TRUE(run.waitFor([&] { return run.rowText(2).starts_with("120 "); }));
  run.send("q");
  ASSERT_TRUE(run.finish());
  ASSERT_TRUE(WIFEXITED(run.status()));
  EXPECT_EQ(WEXITSTATUS(run.status()), 0);
}

TEST(CursesTerminal, WithoutASpeakerEachBeepRingsTheBellOnce) {
  // A pseudo-terminal is no virtual console, so even as "linux" it has no
  // speaker to tune.
  for (const char* term : {"TERM=xterm-256color", "TERM=linux"}) {
    PtyRun run("beeps", {term});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(WIFEXITED(run.status())) << term;
    EXPECT_EQ(WEXITSTATUS(run.status()), 0) << term;
    EXPECT_EQ(run.bells(), 2) << term;
    EXPECT_EQ(run.rowText(1).substr(0, 4), "DONE") << term;
  }
}

// Insert mode's block cursor on terminals without DECSCUSR: the Linux console's own cursor
// sizes, screen's very visible cursor; each back to the underline, and the terminal's normal
// cursor at the end.
TEST(CursesTerminal, TheBlockCursorShowsWithoutCursorStyles) {
  struct Case {
    const char* term;
    const char* block;
    const char* underline;
  };
  const Case cases[] = {
      {"TERM=linux", "\x1b[?6c", "\x1b[?2c"},
      {"TERM=screen", "\x1b[34l", "\x1b[34h"},
      {"TERM=xterm-256color", "\x1b[1 q", "\x1b[3 q"},
  };
  for (const Case& c : cases) {
    PtyRun run("shapes", {c.term});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor([&] { return run.rowText(1).starts_with("UNDERLINE"); })) << c.term;
    // The shape is sent in a write of its own after the cells.
    const std::size_t atUnderline = run.output().size();
    run.send("x");
    ASSERT_TRUE(run.waitFor([&] { return run.rowText(1).starts_with("BLOCK"); })) << c.term;
    EXPECT_TRUE(run.waitFor([&] {
      return run.output().find(c.block, atUnderline) != std::string::npos;
    })) << c.term;
    const std::size_t atBlock = run.output().size();
    run.send("x");
    ASSERT_TRUE(run.waitFor([&] { return run.rowText(1).starts_with("LINE"); })) << c.term;
    EXPECT_TRUE(run.waitFor([&] {
      return run.output().find(c.underline, atBlock) != std::string::npos;
    })) << c.term;
    run.send("x");
    ASSERT_TRUE(run.finish()) << c.term;
    EXPECT_EQ(WEXITSTATUS(run.status()), 0) << c.term;
  }
}

TEST(CursesTerminal, UnknownTerminalTypeIsAnErrorNotAnExit) {
  PtyRun run("draw", {"TERM=no-such-terminal-type"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.finish());
  ASSERT_TRUE(WIFEXITED(run.status()));
  EXPECT_EQ(WEXITSTATUS(run.status()), 4);
  EXPECT_NE(run.output().find("ERROR: unknown terminal type"), std::string::npos) << run.output();
}

// A known type without cursor addressing would draw a fragment of the screen: refused before
// anything is drawn, as an unknown type is.
TEST(CursesTerminal, TerminalWithoutCursorAddressingIsRefused) {
  PtyRun run("draw", {"TERM=dumb"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.finish());
  ASSERT_TRUE(WIFEXITED(run.status()));
  EXPECT_EQ(WEXITSTATUS(run.status()), 4);
  EXPECT_NE(run.output().find("ERROR: the terminal type dumb cannot move the cursor"),
            std::string::npos)
      << run.output();
  EXPECT_EQ(run.output().find("HELLO"), std::string::npos) << run.output();
}

}  // namespace
