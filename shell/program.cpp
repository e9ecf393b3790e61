// The program's entry: arguments, the terminal, the main sequence and its stops.
#include "shell/program.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/curses_terminal.h"
#include "console/headless_terminal.h"
#include "console/screen_clock.h"
#include "console/terminal.h"
#include "console/terminal_probe.h"
#include "data/platform/clock.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "data/safety/board_recovery.h"
#include "shell/board_limits.h"
#include "shell/command_tail.h"
#include "shell/fatal_error.h"
#include "shell/output_lines.h"
#include "shell/recover_command.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "shell/switches.h"
#include "shell/unknown_command.h"
#include "shell/usage.h"
#include "shell/word_commands.h"

namespace shell {
namespace {

// Exit code for a failure inside the program itself (not a board problem).
constexpr int kInternalErrorExit = 70;

// Handles the arguments that only ask about the program: the exit code when one did. Such a
// word anywhere on the command line answers and ends the run before any file is opened, so
// that asking for help in the middle of an edit never makes the edit. The first such word wins.
std::optional<int> answeredInformationRequest(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      std::fputs(usageText().c_str(), stdout);
      return checkedOutput(stdout, stderr, 0);
    }
    if (argument == "--version") {
      std::fputs(versionText().c_str(), stdout);
      return checkedOutput(stdout, stderr, 0);
    }
  }
  return std::nullopt;
}

// A command of its own: --check, --recover, --list, --export or --import as the first word.
// Its exit code, or nothing when the first word is none of them.
std::optional<int> runWordCommandOn(const std::vector<std::string>& arguments,
                                    data::FileLayer& fileLayer) {
  data::SystemClock clock;
  WordContext context{fileLayer, clock, data::processEnvironment, stdout, stderr};
  try {
    return runWordCommand(arguments, context);
  } catch (const std::exception& error) {
    printLine(stderr, "torv: internal error: %s", error.what());
    return kInternalErrorExit;
  }
}

// The interactive editor needs a real terminal of at least 80 x 25; refusing
// here, before anything is drawn or opened, leaves the board untouched.
bool refusedTerminal(const console::TerminalProbe& probe) {
  if (!probe.stdinIsTty || !probe.stdoutIsTty) {
    putLine(stderr,
            "torv: the conference editor needs a terminal; for scripts use the "
            "command-line mode (torv /a:N ...), see torv --help");
    return true;
  }
  if (probe.columns < console::kColumns || probe.rows < console::kRows) {
    printLine(stderr, "torv: the terminal is %d x %d; the conference editor needs at least 80 x 25",
              probe.columns, probe.rows);
    return true;
  }
  return false;
}

// The run's closing notes, once the terminal is given back.
void reportClosingNotes(const Session& session, const RunOutput& output) {
  for (const std::string& note : session.closingNotes) {
    printLine(output.err, "torv: %s", note.c_str());
  }
  if (const std::optional<std::string> note = session.history.failureNote()) {
    printLine(output.err, "torv: %s", note->c_str());
  }
  std::fflush(output.err);
}

// Turns a stop into its screen, its output and its exit code. The terminal is
// restored before anything is written to the plain output.
int reportStop(const data::ProgramStop& stop, Session& session, const RunOutput& output) {
  // The screen names DOS files or none; which Linux file or directory it was comes last, on
  // standard error, so the screen's texts stay as they are. It may hold a path that QMNODE.DAT
  // gave, which the nodes' users can write.
  const auto reportDetail = [&] {
    if (!stop.detail().empty()) {
      printLine(output.err, "torv: %s", stop.detail().c_str());
      std::fflush(output.err);
    }
  };
  if (stop.kind() == data::ProgramStop::Kind::Fatal) {
    showFatalError(session.kit, stop.fatalError());
    session.kit.shutdown();
    if (output.drawing) {
      std::fputs("\a\n", output.out);
    } else {
      putLine(output.err, fatalMessage(stop.fatalError()));
    }
    std::fflush(output.out);
    reportDetail();
    return 1;
  }
  session.kit.shutdown();
  std::fprintf(output.out, "%s\n", runtimeErrorReport(stop.number(), stop.place()).c_str());
  std::fflush(output.out);
  reportDetail();
  return stop.number();
}

}  // namespace

int runSession(Session& session, Mode mode, const RunOutput& output) {
  session.reportStream = output.drawing ? nullptr : output.err;
  session.history.how =
      mode == Mode::CommandLine ? data::HistoryHow::CommandLine : data::HistoryHow::Editor;
  session.files.recordChanged = session.history.observer();
  try {
    runMainSequence(session, mode);
    session.kit.shutdown();
    reportClosingNotes(session, output);
    return 0;
  } catch (const data::ProgramStop& stop) {
    const int code = reportStop(stop, session, output);
    reportClosingNotes(session, output);
    return code;
  } catch (const CommandTextRefused& refusal) {
    session.kit.shutdown();
    printLine(output.err, "torv: %s", refusal.what());
    reportClosingNotes(session, output);
    return 1;
  } catch (const std::exception& error) {
    session.kit.shutdown();
    printLine(output.err, "torv: internal error: %s", error.what());
    reportClosingNotes(session, output);
    return kInternalErrorExit;
  }
}

int runProgram(int argc, char** argv) {
  data::PosixFileLayer fileLayer;
  return runProgramOn(argc, argv, fileLayer);
}

int runProgramOn(int argc, char** argv, data::FileLayer& fileLayer) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const std::optional<int> code = answeredInformationRequest(arguments)) {
    return *code;
  }
  // A mistyped command is refused before anything is opened, rather than taken for an edit
  // without its conference number.
  if (const std::optional<std::string> refusal = unknownCommandText(arguments)) {
    printLine(stderr, "torv: %s", refusal->c_str());
    return 1;
  }
  // The commands of their own (a --word first) draw nothing and need no terminal.
  if (const std::optional<int> code = runWordCommandOn(arguments, fileLayer)) {
    return *code;
  }
  const std::string tail = commandTailFromArguments(arguments);
  // DOS held at most 127 characters; torv keeps as many as its command text
  // holds, but never drops switches from the end of an edit without a word.
  if (tail.size() > kCommandTextLimit) {
    printLine(stderr,
              "torv: the command line is longer than %zu characters; put the switches in a "
              "response file and name it with /cmdline:FILE",
              kCommandTextLimit);
    return 1;
  }
  const Mode mode = holdsWord(tail) ? Mode::CommandLine : Mode::Interactive;
  // A count beyond the 16-bit record numbers would wrap, and the edit would then work on the
  // wrong records: refused before anything reads the file.
  if (const std::optional<std::string> refusal = conferenceFileTooLarge(fileLayer)) {
    printLine(stderr, "torv: %s; nothing was done", refusal->c_str());
    return 1;
  }
  // The edit always writes its record: on a read-only file it is refused before it starts,
  // at once and with a code of its own, instead of after ten seconds of tries.
  if (mode == Mode::CommandLine) {
    if (const std::optional<std::string> readOnly = conferenceFileReadOnly(fileLayer)) {
      printLine(stderr, "torv: %s; nothing was changed", readOnly->c_str());
      return kReadOnlyExit;
    }
  }
  // An edit from the command line would go on over a board that is half-changed; the sysop
  // finishes or undoes the change first.
  if (mode == Mode::CommandLine && data::changeInterrupted(fileLayer)) {
    putLine(stderr, interruptedChangeText(fileLayer));
    return kChangeInterruptedExit;
  }

  const console::TerminalProbe probe = console::probeTerminal();
  if (mode == Mode::Interactive && refusedTerminal(probe)) {
    return 1;
  }
  const bool drawing = probe.stdoutIsTty;
  std::unique_ptr<console::Terminal> terminal;
  try {
    terminal =
        drawing ? console::startCursesTerminal() : std::make_unique<console::HeadlessTerminal>();
  } catch (const console::TerminalError& error) {
    // Nothing has been drawn or opened yet.
    printLine(stderr, "torv: cannot use this terminal: %s", error.what());
    return 1;
  }

  data::SystemClock clock;
  console::SystemTimeSource timeSource;
  Session session(*terminal, clock, fileLayer, timeSource, tail);
  return runSession(session, mode, RunOutput{drawing, stdout, stderr});
}

}  // namespace shell
