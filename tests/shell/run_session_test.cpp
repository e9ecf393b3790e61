// A whole run on a scripted terminal: exit codes, what goes to the plain output, and the
// state the screen and terminal are left in for each way out.
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

#include "session_fixture.h"
#include "shell/fatal_error.h"
#include "shell/usage.h"
#include "tools/demo_board.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

using RunSession = SessionTest;

TEST_F(RunSession, MissingConferenceFileIsFatal8WithBellAndLineEnd) {
  EXPECT_EQ(run(files, Mode::Interactive, true), 1);
  EXPECT_EQ(contents(out_), "\a\n");
  EXPECT_EQ(contents(err_), "");
  EXPECT_EQ(terminal.lastFrame().rowText(8).substr(0, 22), "QMMCONF.DAT not found!");
  EXPECT_TRUE(terminal.isShutDown());
  EXPECT_EQ(terminal.shutdownCursor().column, 1);
  EXPECT_EQ(terminal.shutdownCursor().row, 9);
  EXPECT_TRUE(fs::is_empty(fs::current_path()));  // nothing was created
}

TEST_F(RunSession, WithoutAScreenTheFatalMessageGoesToStandardError) {
  EXPECT_EQ(run(files, Mode::CommandLine, false, " /a:1"), 1);
  EXPECT_EQ(contents(out_), "");
  EXPECT_EQ(contents(err_), "QMMCONF.DAT not found!\n");
}

TEST_F(RunSession, OnlyAnOrdinaryFileCountsAsTheConferenceFile) {
  fs::create_directory("QMMCONF.DAT");
  EXPECT_EQ(run(files, Mode::Interactive, true), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(8).substr(0, 22), "QMMCONF.DAT not found!");
}

TEST_F(RunSession, CountsTheRecordsAndEndsWithTheClosingScreen) {
  writeFile("QMMCONF.DAT", 300);
  writeFile("QMNODE.DAT", 256);
  terminal.key('q');
  EXPECT_EQ(run(files, Mode::Interactive, true), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(contents(out_), "");
  EXPECT_EQ(terminal.lastFrame().rowText(1), std::string(80, '\xB2'));
  EXPECT_EQ(terminal.shutdownCursor().column, 1);
  EXPECT_EQ(terminal.shutdownCursor().row, 13);
  EXPECT_EQ(fs::file_size("QMMCONF.DAT"), 300U);
}

TEST_F(RunSession, ALowerCaseConferenceFileIsFound) {
  writeFile("qmmconf.dat", 256);
  EXPECT_EQ(run(files, Mode::CommandLine, true, " /a:1"), 0);
  EXPECT_EQ(count, 2);
  // The file was used under its own name; no upper-case twin was made.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::current_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"qmmconf.dat"});
}

TEST_F(RunSession, EmptyConferenceFileCountsZero) {
  writeFile("QMMCONF.DAT", 0);
  writeFile("QMNODE.DAT", 256);
  terminal.key(27);
  EXPECT_EQ(run(files, Mode::Interactive, true), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(fs::file_size("QMMCONF.DAT"), 0U);
}

TEST_F(RunSession, TheEditorNeedsTheNodeFileButTheCommandLineDoesNot) {
  writeFile("QMMCONF.DAT", 128);
  EXPECT_EQ(run(files, Mode::Interactive, true), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(8).substr(0, 21), "QMNODE.DAT not found!");
  EXPECT_EQ(run(files, Mode::CommandLine, true, " /a:1"), 0);
}

TEST_F(RunSession, ConferenceFileHeldPastTenSecondsIsRuntimeError103) {
  writeFile("QMMCONF.DAT", 128);
  WatchedFileLayer held;
  held.holdConference = true;
  EXPECT_EQ(run(held, Mode::Interactive, true), 103);
  const std::string report = contents(out_);
  EXPECT_EQ(report.rfind("Runtime error 103 at ", 0), 0U) << report;
  EXPECT_EQ(report.substr(report.size() - 2), ".\n");
  // Retried every 750 ms while fewer than 10 whole seconds had passed.
  EXPECT_GE(clock.elapsedSleepMs(), 10000);
  EXPECT_LT(clock.elapsedSleepMs(), 11000);
  EXPECT_GE(held.deniedOpens, 13);
  EXPECT_LE(held.deniedOpens, 15);
  // The screen is left as it was: the banner is still there.
  EXPECT_EQ(terminal.lastFrame().rowText(2).substr(8, 19), "-\xAF TORV.EXE v2.1 \xAE-");
  EXPECT_TRUE(terminal.isShutDown());
}

// A help or version word anywhere answers before the run opens any file: the edit that the
// other words ask for is not made, and the response file is not read. The first such word
// decides which text is printed.
TEST_F(RunSession, HelpOrVersionAnywhereAnswersWithoutOpeningAFile) {
  writeFile("QMMCONF.DAT", 640);
  std::ofstream("EDIT.LST") << "/a:3 /n\n";
  struct Case {
    std::vector<std::string> words;
    std::string answer;
  };
  const Case cases[] = {
      {{"--help", "/a:3", "/n"}, usageText()},
      {{"/a:3", "-h", "/n"}, usageText()},
      {{"/a:3", "/n", "/?"}, usageText()},
      {{"/a:3", "/n", "--version"}, versionText()},
      {{"/cmdline=EDIT.LST", "--help"}, usageText()},
      {{"-h", "--version"}, usageText()},
      {{"/a:3", "--version", "--help"}, versionText()},
  };
  for (const Case& c : cases) {
    WatchedFileLayer layer;
    testing::internal::CaptureStdout();
    const int code = runProgramWith(c.words, layer);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.answer) << c.words[0];
    EXPECT_EQ(code, 0) << c.words[0];
    EXPECT_EQ(layer.calls, 0) << c.words[0];
    EXPECT_EQ(fs::file_size("QMMCONF.DAT"), 640U);
    std::ifstream in("QMMCONF.DAT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(640, '\x01'));
  }
}

// A TORV_BACKUPS that is no number of backups keeps the default for the editor's inserts and
// deletes; the sysop is told once the editor's screen has given the terminal back, whichever
// way the run ends, with the outside bytes of the value escaped. A number, or no variable,
// says nothing, and neither does the command line, which never keeps a backup.
TEST_F(RunSession, RejectedBackupSettingIsNamedOnStandardErrorOnceTheTerminalIsBack) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    Mode mode;
    bool nodeFile;  // without it the editor ends with fatal error 7
    std::string said;
  };
  const std::string tail =
      " is not a number of backups from 0 to 9999; it counts as not set, "
      "so 5 are kept\n";
  const Case cases[] = {
      {"a word", "abc", Mode::Interactive, true, "torv: TORV_BACKUPS=\"abc\"" + tail},
      {"empty", "", Mode::Interactive, true, "torv: TORV_BACKUPS=\"\"" + tail},
      {"a terminal's escape", "3\x1b[2J\n", Mode::Interactive, true,
       "torv: TORV_BACKUPS=\"3\\x1B[2J\\x0A\"" + tail},
      {"a fatal error ends the editor", "-1", Mode::Interactive, false,
       "torv: TORV_BACKUPS=\"-1\"" + tail},
      {"a number", "7", Mode::Interactive, true, ""},
      {"none", std::nullopt, Mode::Interactive, true, ""},
      {"the command line", "abc", Mode::CommandLine, true, ""},
  };
  writeFile("QMMCONF.DAT", 256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("QMNODE.DAT");
    if (c.nodeFile) {
      writeFile("QMNODE.DAT", 256);
    }
    test_support::ScriptedTerminal screen;
    screen.key('q');
    test_support::FakeTimeSource time{{8, 0, 0, 0}, [&screen] { return screen.nowMs(); }};
    WatchedErrorStream err(screen);
    const data::EnvironmentLookup environment =
        [&c](const std::string& name) -> std::optional<std::string> {
      return name == "TORV_BACKUPS" ? c.value : std::nullopt;
    };
    Session session(screen, clock, files, time, c.mode == Mode::CommandLine ? " /a:1" : "",
                    environment);
    const int code = runSession(session, c.mode, RunOutput{true, out_, err.stream()});
    EXPECT_EQ(code, c.nodeFile ? 0 : 1);
    EXPECT_TRUE(screen.isShutDown());
    EXPECT_EQ(err.beforeShutdown, "");
    if (c.nodeFile) {
      EXPECT_EQ(err.afterShutdown, c.said);
    } else {
      // After the stop's own line, which names the missing file.
      EXPECT_TRUE(err.afterShutdown.starts_with("torv: QMNODE.DAT ")) << err.afterShutdown;
      EXPECT_TRUE(err.afterShutdown.ends_with("\n" + c.said)) << err.afterShutdown;
    }
  }
}

// The screen's fatal error 9 cannot say which conferences there are: the line that --list gives
// for a number that is no conference follows on standard error once the terminal is back, and
// the screen, the bell and the exit code are those of the message alone.
TEST_F(RunSession, ANumberThatIsNoConferenceIsToldOnceTheTerminalIsBack) {
  writeBytes("QMMCONF.DAT", fiveRecordBoard());
  WatchedErrorStream err(terminal);
  Session session(terminal, clock, files, timeSource, " /a:99 /n");
  EXPECT_EQ(runSession(session, Mode::CommandLine, RunOutput{true, out_, err.stream()}), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(8).substr(0, 57),
            "You must specify a Conference Number on the command line!");
  EXPECT_EQ(contents(out_), "\a\n");
  EXPECT_EQ(err.beforeShutdown, "");
  EXPECT_EQ(err.afterShutdown, "torv: no conference 99; QMMCONF.DAT holds conferences 1 to 5\n");
  EXPECT_EQ(fileBytes(), fiveRecordBoard());
}

// The line after a fatal error that names the Linux file holds a path from QMNODE.DAT, which
// the board's users can write: its control bytes are shown, not obeyed.
TEST_F(RunSession, TheLineNamingTheFileOfAFatalErrorShowsControlBytesEscaped) {
  writeFile("QMMCONF.DAT", 128);
  std::ofstream("QMNODE.DAT", std::ios::binary) << fixtures::nodeFileBytes("NODES\x1B[2J", "");
  terminal.key('a');
  EXPECT_EQ(run(files, Mode::Interactive, true), 1);
  EXPECT_EQ(terminal.lastFrame().rowText(8).substr(0, 23), "QMWHOSON.DAT not found!");
  EXPECT_EQ(contents(err_), "torv: QMWHOSON.DAT was looked for at " + fs::current_path().string() +
                                "/NODES\\x1B[2J/QMWHOSON.DAT (NODES\\x1B[2J\\QMWHOSON.DAT)\n");
}

}  // namespace
}  // namespace shell
