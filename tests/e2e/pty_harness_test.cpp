// The harness itself, with shell commands in place of torv: the screen, the
// colours and the cursor it reads, the keys it sends, the terminal modes and
// the alternate screen it catches, and how it sees a program end.
#include "tests/e2e/pty_harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "tests/e2e/cp437.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"

namespace e2e {
namespace {

// Runs short scripts through `/bin/sh -c` in a `PtySession` and compares what the session decoded
// with values known from the escape sequences. `shell()` fills a `Launch`, a test may adjust its
// size, streams, directory or environment, and constructing the session starts the program. Tests
// that look at a finished screen call `waitExit()` first, so the output is complete when they read
// it. Tests that send input wait for a marker from the script first, since the terminal must
// already be in the mode the script sets.
Launch shell(const std::string& script) {
  Launch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", script};
  return launch;
}

TEST(PtyHarness, ReadsTextColoursAndAttributesOfCells) {
  // The doubled backslash leaves `\033` for the shell's printf to turn into ESC. Text starts at
  // row 3, column 5, so "plain" fills columns 5 to 9, "red" 11 to 13, "bold" 15 to 18, and the x
  // lands in column 20.
  PtySession session(
      shell("printf '\\033[3;5Hplain \\033[91;44mred\\033[0m \\033[1;5;7mbold\\033[0m "
            "\\033[38;5;196;48;5;22mx\\033[0m'"));
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.rowText(3).substr(0, 25), "    plain red bold x     ");
  const Cell plain = session.cell(5, 3);
  EXPECT_EQ(plain.ch, U'p');
  EXPECT_TRUE(plain.defaultFg);
  EXPECT_TRUE(plain.defaultBg);
  EXPECT_FALSE(plain.bold || plain.blink || plain.reverse);

  // Code 91 is the bright form of red, index 8 + 1 = 9, and 44 is blue as a background, index 4.
  const Cell red = session.cell(11, 3);
  EXPECT_EQ(red.ch, U'r');
  EXPECT_EQ(red.fg, 9);
  EXPECT_EQ(red.bg, 4);
  EXPECT_FALSE(red.defaultFg || red.defaultBg);

  const Cell bold = session.cell(15, 3);
  EXPECT_EQ(bold.ch, U'b');
  EXPECT_TRUE(bold.bold);
  EXPECT_TRUE(bold.blink);
  EXPECT_TRUE(bold.reverse);

  // The 38;5 and 48;5 forms name a palette entry directly, so the numbers come back unchanged.
  const Cell indexed = session.cell(20, 3);
  EXPECT_EQ(indexed.fg, 196);
  EXPECT_EQ(indexed.bg, 22);

  // Nothing was written here: the cell reads as a blank in the default colours, which is not the
  // same as colour 0.
  const Cell empty = session.cell(1, 1);
  EXPECT_EQ(empty.ch, U' ');
  EXPECT_TRUE(empty.defaultBg);
}

TEST(PtyHarness, ErasedCellsTakeTheBackgroundInForce) {
  PtySession session(shell("printf '\\033[97;40m\\033[2J\\033[1;1H'"));
  ASSERT_TRUE(session.waitExit());
  // The far corner is never printed to, so only the erase can have given it these colours.
  const Cell c = session.cell(80, 25);
  EXPECT_EQ(c.ch, U' ');
  EXPECT_EQ(c.fg, 15);
  EXPECT_EQ(c.bg, 0);
  // ANSI 15 on 0 is PC 15 on 0, hence 0x0F.
  EXPECT_EQ(attributeShown(c), 0x0F);
}

TEST(PtyHarness, ReadsCodePage437GlyphsBackAsTheirBytes) {
  ScratchDir dir;
  std::string bytes;
  // Zero is left out, so there are 255 bytes: three full rows of 80 and a last one of 15.
  for (int b = 1; b < 256; ++b) {
    bytes += static_cast<char>(b == 0x1B ? '?' : b);  // ESC would start a sequence
  }
  std::string rows;
  for (int row = 0; row * 80 < static_cast<int>(bytes.size()); ++row) {
    // Each row gets its own cursor position, so the result does not depend on how the terminal
    // wraps after column 80.
    rows += "\033[" + std::to_string(row + 1) + ";1H" +
            utf8FromCp437(bytes.substr(static_cast<std::size_t>(row) * 80, 80));
  }
  { std::ofstream(dir.path() / "glyphs", std::ios::binary) << rows; }
  // The glyphs go through a file because quotes, backslashes and percent signs among them would be
  // altered in a printf argument.
  Launch launch = shell("cat glyphs");
  launch.workingDirectory = dir.path();
  PtySession session(launch);
  ASSERT_TRUE(session.waitExit());
  for (int row = 0; row * 80 < static_cast<int>(bytes.size()); ++row) {
    const std::string expected = bytes.substr(static_cast<std::size_t>(row) * 80, 80);
    // Only the expected length is compared, since the last row is filled for just 15 columns.
    EXPECT_EQ(session.rowCp437(row + 1).substr(0, expected.size()), expected) << "row " << row + 1;
  }
}

TEST(PtyHarness, TracksTheCursorPlaceAndVisibility) {
  // Two letters written from column 20 leave the cursor in column 22.
  PtySession session(shell("printf '\\033[10;20Hab\\033[?25l'"));
  ASSERT_TRUE(session.waitExit());
  const Cursor hidden = session.cursor();
  EXPECT_EQ(hidden.column, 22);
  EXPECT_EQ(hidden.row, 10);
  EXPECT_FALSE(hidden.visible);

  // The cursor is hidden first, so being visible at the end proves that the second sequence was
  // obeyed and is not just the default.
  PtySession shown(shell("printf '\\033[?25l\\033[5;1H\\033[?25h'"));
  ASSERT_TRUE(shown.waitExit());
  EXPECT_EQ(shown.cursor().row, 5);
  EXPECT_TRUE(shown.cursor().visible);
}

TEST(PtyHarness, TracksTheCursorShape) {
  struct Case {
    const char* sequence;
    CursorShape shape;
    bool blinking;
  };
  // Even numbers ask for a steady cursor and odd ones for a blinking one, so 4 and 3 differ only
  // in `blinking`.
  const Case cases[] = {
      {"\\033[4 q", CursorShape::Underline, false},
      {"\\033[3 q", CursorShape::Underline, true},
      {"\\033[2 q", CursorShape::Block, false},
      {"\\033[5 q", CursorShape::BarLeft, true},
  };
  for (const auto& c : cases) {
    PtySession session(shell(std::string("printf '") + c.sequence + "'"));
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.cursor().shape, c.shape) << c.sequence;
    EXPECT_EQ(session.cursor().blinking, c.blinking) << c.sequence;
  }
  PtySession untouched(shell("true"));
  ASSERT_TRUE(untouched.waitExit());
  EXPECT_EQ(untouched.cursor().shape, CursorShape::Block);
}

TEST(PtyHarness, CountsBellsAndReadsEverythingWrittenBeforeTheEnd) {
  // The second bell follows 3000 lines of output, so it is counted only if everything still
  // buffered at the exit is read.
  PtySession session(shell("printf '\\a'; seq 1 3000; printf '\\a'"));
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.bells(), 2);
  // The newline after 3000 leaves the cursor on row 25, which puts 3000 on row 24 and 3000 - 23 =
  // 2977 on row 1.
  EXPECT_EQ(session.rowText(24).substr(0, 5), "3000 ");
  EXPECT_EQ(session.rowText(1).substr(0, 5), "2977 ");
  EXPECT_GT(session.linesScrolledOff(), 2900);
}

TEST(PtyHarness, GivesTheSizeTerminalAndLocaleToTheProgram) {
  // `${LINES-none}` prints "none" only for an unset variable; one set to an empty string would
  // print nothing.
  Launch launch = shell("stty size; echo \"$TERM $LANG $LC_ALL ${LINES-none} ${COLUMNS-none}\"");
  launch.columns = 79;
  launch.rows = 24;
  // A `nullopt` value takes the variable out of the program's environment instead of setting it.
  launch.environment.emplace_back("COLUMNS", std::nullopt);
  PtySession session(launch);
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.rows(), 24);
  // `stty size` prints the rows before the columns.
  EXPECT_EQ(session.rowText(1).substr(0, 6), "24 79 ");
  EXPECT_EQ(session.rowText(2).substr(0, 42), "xterm-256color C.UTF-8 C.UTF-8 none none  ");
}

TEST(PtyHarness, RunsInTheWorkingDirectoryWithExtraEnvironment) {
  ScratchDir dir;
  Launch launch = shell("pwd; echo \"$TORV_DRIVE_C\"");
  launch.workingDirectory = dir.path();
  launch.environment.emplace_back("TORV_DRIVE_C", "/somewhere");
  PtySession session(launch);
  ASSERT_TRUE(session.waitExit());
  // The blank after the path is compared too, so a longer path with the same beginning would not
  // pass.
  EXPECT_EQ(session.rowText(1).substr(0, dir.path().string().size() + 1),
            dir.path().string() + " ");
  EXPECT_EQ(session.rowText(2).substr(0, 11), "/somewhere ");
}

TEST(PtyHarness, KeepsPipedStreamsApartFromTheTerminal) {
  Launch launch = shell("echo out; echo err >&2; printf '\\033[31mscreen'");
  launch.standardOutput = Stream::Pipe;
  launch.standardError = Stream::Pipe;
  PtySession session(launch);
  ASSERT_TRUE(session.waitExit());
  // A pipe passes the bytes as written: the newline stays a single byte and the colour sequence is
  // not interpreted.
  EXPECT_EQ(session.standardOutput(), "out\n\033[31mscreen");
  EXPECT_EQ(session.standardError(), "err\n");
  EXPECT_EQ(session.terminalOutput(), "");

  PtySession onTerminal(shell("echo out; echo err >&2"));
  ASSERT_TRUE(onTerminal.waitExit());
  // On the terminal both streams share one output, and the line discipline turns each newline into
  // CR LF.
  EXPECT_EQ(onTerminal.terminalOutput(), "out\r\nerr\r\n");
  EXPECT_EQ(onTerminal.standardOutput(), "");
}

TEST(PtyHarness, SendsKeysAsTheTerminalsCurrentModeEncodesThem) {
  // Left in normal cursor mode, Left after keypad mode is on, then a letter.
  PtySession session(
      shell("stty raw -echo; printf 'ready1'; dd bs=1 count=3 2>/dev/null | od -An -tx1; "
            "printf '\\033[?1h\\033=ready2'; dd bs=1 count=3 2>/dev/null | od -An -tx1; "
            "dd bs=1 count=2 2>/dev/null | od -An -tx1"));
  // The marker is printed after `stty raw -echo`, so the key cannot arrive while the terminal
  // still echoes or collects whole lines.
  ASSERT_TRUE(session.waitForText("ready1")) << session.screenText();
  session.sendKey(VTERM_KEY_LEFT);
  ASSERT_TRUE(session.waitForText("1b 5b 44")) << session.screenText();
  // The key's encoding depends on the mode the terminal has read. Sending Left before "ready2"
  // could still give the form with 5b instead of 4f.
  ASSERT_TRUE(session.waitForText("ready2")) << session.screenText();
  session.sendKey(VTERM_KEY_LEFT);
  ASSERT_TRUE(session.waitForText("1b 4f 44")) << session.screenText();
  // These are three bytes in UTF-8, 71 c3 a9, of which the script's last `dd` reads two.
  session.sendText("q\u00e9");
  ASSERT_TRUE(session.waitForText("71 c3")) << session.screenText();
  EXPECT_EQ(session.waitExit(), ExitStatus::exitedWith(0));
}

TEST(PtyHarness, RawBytesAndAnswersToTerminalQueriesReachTheProgram) {
  // The cursor position report to "ESC [ 6 n" is ESC [ 1 ; 1 R.
  PtySession session(
      shell("stty raw -echo; printf '\\033[6n'; dd bs=1 count=8 2>/dev/null | od -An -tx1"));
  // Waiting for the query to appear in the output puts the terminal's six-byte answer ahead of the
  // two raw bytes, which together make the eight that `dd` reads.
  ASSERT_TRUE(session.waitFor(
      [&] { return session.terminalOutput().find("\033[6n") != std::string::npos; }));
  session.sendBytes("\x7f\x08");
  ASSERT_TRUE(session.waitExit());
  EXPECT_NE(session.screenText().find("1b 5b 31 3b 31 52 7f 08"), std::string::npos)
      << session.screenText();
}

TEST(PtyHarness, SeesTerminalModesThatAProgramLeavesBehind) {
  PtySession careless(shell("stty raw -echo"));
  ASSERT_TRUE(careless.waitExit());
  EXPECT_EQ(careless.terminalModes().c_lflag & (ECHO | ICANON), 0u);
  EXPECT_FALSE(terminalRestored(careless));

  // `stty -g` prints the modes in a form that stty takes back as an argument.
  PtySession careful(shell("saved=$(stty -g); stty raw -echo; stty \"$saved\""));
  ASSERT_TRUE(careful.waitExit());
  EXPECT_NE(careful.initialModes().c_lflag & ECHO, 0u);
  EXPECT_TRUE(terminalRestored(careful));
}

TEST(PtyHarness, CatchesAProgramWhoseScreenVanishesWithTheAlternateScreen) {
  PtySession session(
      shell("printf 'on the main screen'; printf '\\033[?1049h\\033[Hon the alternate screen'; "
            "printf '\\033[?1049l'"));
  ASSERT_TRUE(session.waitExit());
  // `altScreenUsed()` still tells of the switch after the program has gone back, while
  // `altScreenActive()` gives the present state.
  EXPECT_TRUE(session.altScreenUsed());
  EXPECT_FALSE(session.altScreenActive());
  EXPECT_EQ(session.rowText(1).substr(0, 19), "on the main screen ");

  PtySession stays(shell("printf 'stays'"));
  ASSERT_TRUE(stays.waitExit());
  EXPECT_FALSE(stays.altScreenUsed());
}

TEST(PtyHarness, TellsExitCodesAndSignals) {
  PtySession three(shell("exit 3"));
  EXPECT_EQ(three.waitExit(), ExitStatus::exitedWith(3));

  // `$$` is the shell's own process id, so the signal ends the very process the session waits for.
  PtySession killed(shell("kill -9 $$"));
  EXPECT_EQ(killed.waitExit(), ExitStatus::killedBy(SIGKILL));

  // `exec` puts sleep in the shell's place, so SIGTERM hits the session's own child and shows as a
  // signal, not as an exit code from a shell.
  PtySession sleeper(shell("printf 'sleeping'; exec sleep 600"));
  ASSERT_TRUE(sleeper.waitForText("sleeping"));
  EXPECT_FALSE(sleeper.hasExited());
  sleeper.sendSignal(SIGTERM);
  EXPECT_EQ(sleeper.waitExit(), ExitStatus::killedBy(SIGTERM));
  EXPECT_EQ(describe(ExitStatus::killedBy(SIGTERM)), "killed by signal 15 (Terminated)");
}

TEST(PtyHarness, WaitingGivesUpWhenTheProgramEndsOrTheTimeRunsOut) {
  PtySession ended(shell("printf 'done'"));
  // The text never comes, so the wait must end with false, and the program has ended by then.
  EXPECT_FALSE(ended.waitForText("never shown"));
  EXPECT_TRUE(ended.hasExited());

  PtySession sleeper(shell("exec sleep 600"));
  EXPECT_FALSE(sleeper.waitForText("never shown", std::chrono::milliseconds(300)));
  // An empty result means the program was still running when the time was up.
  EXPECT_EQ(sleeper.waitExit(std::chrono::milliseconds(300)), std::nullopt);
}

TEST(PtyHarness, RefusesAProgramThatCannotStart) {
  Launch missing;
  missing.program = "/nonexistent/program";
  EXPECT_THROW(PtySession{missing}, std::system_error);

  // The program itself can run here, so the exception must come from the directory.
  Launch badDirectory = shell("true");
  badDirectory.workingDirectory = "/nonexistent/directory";
  EXPECT_THROW(PtySession{badDirectory}, std::system_error);
}

}  // namespace
}  // namespace e2e
