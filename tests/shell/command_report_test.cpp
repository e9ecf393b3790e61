// The command-line edit's report: a line on standard error for each word that had no effect and
// a line per change with -v, as they come without a terminal and once the terminal is given
// back with one, and the same file bytes and exit code as a run without the report.

#include "shell/command_report.h"

#include <sstream>
#include "console/headless_terminal.h"
#include "session_fixture.h"

namespace shell {
namespace {

struct Outcome {
  int code;
  std::string report;  // what reached the plain error output
  std::vector<std::uint8_t> bytes;
  std::string beforeShutdown;  // of a drawn run: what reached it while the screen was up
};

class CommandReportTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    writeBytes("QMMCONF.DAT", fiveRecordBoard());
  }
  // A run from the given board bytes, on the terminal that draws nothing when `headless`, else
  // on a drawn one (where the report comes once the terminal is given back).
  Outcome runFrom(const std::vector<std::uint8_t>& start, const std::string& tail, bool headless) {
    writeBytes("QMMCONF.DAT", start);
    terminal = test_support::ScriptedTerminal();
    console::HeadlessTerminal nothingDrawn;
    console::Terminal& used = headless ? static_cast<console::Terminal&>(nothingDrawn) : terminal;
    Session session(used, clock, layer, timeSource, tail);
    const WatchedErrorStream err(terminal);
    const int code =
        runSession(session, Mode::CommandLine, RunOutput{!headless, out_, err.stream()});
    // The program's own fatal message goes there too when the run stops; the report's lines
    // are the ones that start with "torv: ".
    std::string report;
    std::istringstream lines(err.beforeShutdown + err.afterShutdown);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("torv: ", 0) == 0) {
        report += line + "\n";
      }
    }
    return {code, report, fileBytes(), headless ? std::string() : err.beforeShutdown};
  }

  WatchedFileLayer layer;
};

// Each case is run twice from the same bytes: once drawn and once without a terminal. The lines,
// the exit code and the file's bytes must be the same, and the drawn run's lines come only once
// the terminal is given back.
TEST_F(CommandReportTest, EachWordWithoutEffectGetsOneLine) {
  std::ofstream("EDIT.LST") << "/p /netmail\n/cmdline=OTHER.LST /cmdline=EDIT.LST\n";
  struct Case {
    std::string tail;
    std::string report;
  };
  const Case cases[] = {
      // Words that take effect, however they are written, give no line.
      {" /a:3 /n /s:77 /o:365 /b /# /p /u", ""},
      {" -A:3 /S=20 -b", ""},
      // A name that ends the text is taken in the form the edit asks for.
      {" /a:3 /s:20 /s", "torv: /s: /s given before; only the first counts, ignored\n"},
      {" /a:3 /n /s", "torv: /s: security level is not a number, ignored\n"},
      {" /a:3/n x/b /s:'-5'", ""},  // a flag counts wherever its name stands
      {" /a:3 /cmdline=EDIT.LST",
       "torv: /netmail (in EDIT.LST): unknown switch, ignored\n"
       "torv: /cmdline=OTHER.LST (in EDIT.LST): /cmdline given before; only the first counts, "
       "ignored\n"},
      // Unknown switches and words that are none.
      {" /a:3 /netmail", "torv: /netmail: unknown switch, ignored\n"},
      {" /a:3 /n1 /q:5 -",
       "torv: /n1: unknown switch, ignored\ntorv: /q:5: unknown switch, "
       "ignored\ntorv: -: unknown switch, ignored\n"},
      {" /a:3 stray /n", "torv: stray: not a switch, ignored\n"},
      {" /a 3 /ab:4 /a:2 /p",
       "torv: /a: /a needs a value (/a:N), ignored\ntorv: 3: not a switch, ignored\n"
       "torv: /ab:4: unknown switch, ignored\n"},
      {" /a:3 /s 20",
       "torv: /s: /s needs a value (/s:N), ignored\ntorv: 20: not a switch, "
       "ignored\n"},
      {" /a:3 /n:1", "torv: /n:1: /n takes no value, ignored\n"},
      // Values that leave their field alone.
      {" /a:3 /s:40000", "torv: /s:40000: security level out of range (-32768..32767), ignored\n"},
      {" /a:3 /s:3000000000",
       "torv: /s:3000000000: security level out of range (-32768..32767), ignored\n"},
      {" /a:3 /s:0", "torv: /s:0: 0 leaves the security level as it is, ignored\n"},
      {" /a:3 /s:$0", "torv: /s:$0: 0 leaves the security level as it is, ignored\n"},
      {" /a:3 /s:abc", "torv: /s:abc: security level is not a number, ignored\n"},
      {" /a:3 /s:-5", "torv: /s:-5: security level is not a number, ignored\n"},  // - ends it
      {" /a:3 /o:70000", "torv: /o:70000: purge age out of range (1..65535), ignored\n"},
      {" /a:3 /o:'-5'", "torv: /o:'-5': purge age out of range (1..65535), ignored\n"},
      {" /a:3 /o:0", "torv: /o:0: 0 leaves the purge age as it is, ignored\n"},
      {" /a:3 /o=", "torv: /o=: purge age is not a number, ignored\n"},
      // Only the first of a switch is looked at.
      {" /a:3 /n /n -N", ""},  // a copy asks for what the first asks
      {" /a:3 /s:20 /S=20", ""},
      {" /a:3 /s:0 /s:20",
       "torv: /s:0: 0 leaves the security level as it is, ignored\n"
       "torv: /s:20: /s given before; only the first counts, ignored\n"},
      {" /a:3 /cmdline=NONE.LST /n",
       "torv: /cmdline=NONE.LST: the response file cannot be opened, ignored\n"},
      // A run that stops for its conference number changes nothing; its message says why, and
      // a number that is no conference of the file is told which there are, terminal or not.
      {" /s:40000 /n", ""},
      {" /a:9 /netmail", "torv: no conference 9; QMMCONF.DAT holds conferences 1 to 5\n"},
  };
  const std::vector<std::uint8_t> original = fiveRecordBoard();
  for (const Case& c : cases) {
    const Outcome drawn = runFrom(original, c.tail, false);
    const Outcome reported = runFrom(original, c.tail, true);
    EXPECT_EQ(reported.report, c.report) << c.tail;
    EXPECT_EQ(drawn.report, c.report) << c.tail;
    EXPECT_EQ(drawn.beforeShutdown, "") << c.tail;
    EXPECT_EQ(reported.code, drawn.code) << c.tail;
    EXPECT_EQ(reported.bytes, drawn.bytes) << c.tail;
  }
}

// With -v each field that a switch changed gets its line, old value and new, in the order the
// edit applies them, with a terminal or without; -v changes nothing else: the bytes and the
// code are those of the run without it.
TEST_F(CommandReportTest, VerboseNamesEachChangeAsWritten) {
  struct Case {
    std::string tail;
    std::string report;
  };
  const Case cases[] = {
      {" /a:3 /s:77", "torv: conference 3: security 50 -> 77\n"},
      {" /a:3 /s:'-5'", "torv: conference 3: security 50 -> -5\n"},
      {" /a:3 /o:365", "torv: conference 3: purge age 90 -> 365\n"},
      {" /a:3 /#", "torv: conference 3: access equal to user security Yes -> No\n"},
      {" /a:3 /b", "torv: conference 3: pack backup file No -> Yes\n"},
      {" /a:3 /n", "torv: conference 3: Net-Mail No -> Yes\n"},
      {" /a:3 /p", "torv: conference 3: all messages public Yes -> No\n"},
      {" /a:3 /u", "torv: conference 3: user deletion Yes -> No\n"},
      {" /a:2 /n", "torv: conference 2: Net-Mail Yes -> No\n"},
      {" /a:3 /u /s:77 /n",
       "torv: conference 3: security 50 -> 77\ntorv: conference 3: Net-Mail No -> Yes\n"
       "torv: conference 3: user deletion Yes -> No\n"},
      // Two conference numbers are refused with -v behind them as without: the refusal alone.
      {" /a:3 /n /a",
       "torv: the command text names more than one conference (/a:N); edit one conference a "
       "run; nothing was changed\n"},
      // A value the field holds already is no change.
      {" /a:3 /s:50", ""},
      // The words without effect come first, then the changes.
      {" /a:3 /netmail /n",
       "torv: /netmail: unknown switch, ignored\ntorv: conference 3: Net-Mail No -> Yes\n"},
  };
  const std::vector<std::uint8_t> original = fiveRecordBoard();
  for (const Case& c : cases) {
    for (const std::string& verbose : {c.tail + " -v", " -v" + c.tail}) {
      const Outcome plain = runFrom(original, c.tail, false);
      const Outcome reported = runFrom(original, verbose, true);
      const Outcome drawn = runFrom(original, verbose, false);
      EXPECT_EQ(reported.report, c.report) << verbose;
      EXPECT_EQ(drawn.report, c.report) << verbose;
      EXPECT_EQ(drawn.beforeShutdown, "") << verbose;
      EXPECT_EQ(reported.code, plain.code) << verbose;
      EXPECT_EQ(drawn.code, plain.code) << verbose;
      EXPECT_EQ(reported.bytes, plain.bytes) << verbose;
      EXPECT_EQ(drawn.bytes, plain.bytes) << verbose;
    }
  }
  // Without -v the changes are not named.
  EXPECT_EQ(runFrom(original, " /a:3 /s:77 /n", true).report, "");
  EXPECT_EQ(runFrom(original, " /a:3 /s:77 /n", false).report, "");
}

// A node writes the record between torv's read and its write: the line gives the value as it
// was written, and a field that only the node changed gets no line.
TEST_F(CommandReportTest, VerboseNamesOnlyTheSwitchesFields) {
  std::vector<std::uint8_t> theirs = fiveRecordBoard();
  theirs[2 * 128 + 0] = 99;  // security
  theirs[2 * 128 + 2] = 1;   // Net-Mail on
  bool written = false;
  layer.onOpen = [&](const std::string& path, std::uint8_t mode) {
    if (!written && mode == 0x12 && fs::path(path).filename() == "QMMCONF.DAT") {
      writeBytes("QMMCONF.DAT", theirs);
      written = true;
    }
  };
  const Outcome reported = runFrom(fiveRecordBoard(), " /a:3 /b -v", true);
  EXPECT_TRUE(written);
  EXPECT_EQ(reported.code, 0);
  EXPECT_EQ(reported.report, "torv: conference 3: pack backup file No -> Yes\n");
}

// On a terminal stderr is the screen curses draws on: no line reaches it while the screen is up,
// the screens are those of a run without the words, and the lines follow once the terminal is
// given back, after the closing screen.
TEST_F(CommandReportTest, OnATerminalTheLinesWaitForTheTerminalAndTheScreensStay) {
  const Outcome plain = runFrom(fiveRecordBoard(), " /a:3 /n", false);
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) {
    rows.push_back(terminal.lastFrame().rowText(row));
  }
  const Outcome noisy = runFrom(fiveRecordBoard(), " /a:3 /n /netmail /s:40000 stray -v", false);
  EXPECT_EQ(noisy.beforeShutdown, "");
  EXPECT_EQ(noisy.report,
            "torv: /netmail: unknown switch, ignored\n"
            "torv: /s:40000: security level out of range (-32768..32767), ignored\n"
            "torv: stray: not a switch, ignored\n"
            "torv: conference 3: Net-Mail No -> Yes\n");
  EXPECT_EQ(contents(err_), "");
  EXPECT_EQ(noisy.code, plain.code);
  EXPECT_EQ(noisy.bytes, plain.bytes);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(terminal.lastFrame().rowText(row), rows[static_cast<std::size_t>(row - 1)]) << row;
  }
}

// A word from a response file that holds a terminal's control bytes reaches standard error
// escaped, also when it waits for the terminal to be given back.
TEST_F(CommandReportTest, ControlBytesOfAWordAreShownEscapedOnATerminalToo) {
  // Bytes above the blank stay in the word: DEL, and a lone C1 introducer.
  std::ofstream("EDIT.LST") << "/a:3 /x\x7F\x9B"
                               "2J\n";
  for (const bool headless : {true, false}) {
    EXPECT_EQ(runFrom(fiveRecordBoard(), " /cmdline=EDIT.LST", headless).report,
              "torv: /x\\x7F\\x9B2J (in EDIT.LST): unknown switch, ignored\n")
        << headless;
  }
}

// -v is taken out of the command text wherever it stands as a word of its own, so that no
// lookup can see it; as part of a word it is left where it is.
TEST(CommandReportWords, VerboseIsTakenOutOfTheCommandText) {
  struct Case {
    std::string text;
    std::string left;
    bool verbose;
  };
  const Case cases[] = {
      {" /a:3 /n -v", " /a:3 /n", true},
      {" -v /a:3 /n", " /a:3 /n", true},
      {" /a:3 -v /s:20 -v", " /a:3 /s:20", true},
      {" /a:3 /a -v", " /a:3 /a", true},  // /a still ends the text, as a value switch
      {" -v", "", true},
      {" /a:3 /n-v -vv /v -V x-v", " /a:3 /n-v -vv /v -V x-v", false},
  };
  for (const Case& c : cases) {
    const Switches switches(c.text);
    EXPECT_EQ(switches.commandText(), c.left) << c.text;
    EXPECT_EQ(switches.verbose(), c.verbose) << c.text;
  }
}

// A flag of 2 and one of 1 both read as on: turning one over to the other is no change.
TEST(CommandReportWords, AChangeLineOnlyForADifferentValue) {
  data::ConferenceRecord before{};
  data::ConferenceRecord after{};
  before.netMail = 2;
  after.netMail = 1;
  EXPECT_EQ(changeLine(1, EditedField::NetMail, before, after), std::nullopt);
  after.netMail = 0;
  EXPECT_EQ(changeLine(1, EditedField::NetMail, before, after),
            "torv: conference 1: Net-Mail Yes -> No");
  after.security = -300;
  EXPECT_EQ(changeLine(12, EditedField::Security, before, after),
            "torv: conference 12: security 0 -> -300");
}

}  // namespace
}  // namespace shell
