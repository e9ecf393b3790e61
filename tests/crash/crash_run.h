// Running one insert or delete of torv-crashpoint on a demo board through a pseudo-terminal,
// and the rules that the files a crash leaves behind must keep.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tools/demo_board.h"

namespace crash_test {

enum class Command { Insert, Delete };

// One command on one board. The operator answers every prompt; the rename question is
// answered Yes, so the message-base files move too.
struct Scenario {
  std::string name;
  Command command = Command::Insert;
  int conferences = 5;
  int number = 1;  // insert before it, or delete it (1-based)
  std::vector<fixtures::MessageFileId> missing;
  // Insert only: security 0 at the second prompt, so that torv puts the working copy back.
  bool giveUp = false;
};

// So that gtest names a scenario by its name.
void PrintTo(const Scenario& scenario, std::ostream* os);

// The description typed for an inserted conference.
inline constexpr const char* kNewDescription = "Crash Test Area";

// What the board's files hold at one moment.
struct BoardFiles {
  std::optional<std::string> conferenceFile;    // QMMCONF.DAT
  std::optional<std::string> workingCopy;       // QMMCONF.$$$
  std::map<std::string, std::string> messages;  // every file in the message directory
  bool operator==(const BoardFiles&) const = default;
};
BoardFiles readBoard(const fixtures::DemoBoard& board);

// The board of a scenario, with a working copy left over from an older command (three records
// that are none of the board's), so that a copy cut short can be told from a finished one.
fixtures::DemoBoard makeScenarioBoard(const std::filesystem::path& dir, const Scenario& scenario);

// One step of the crash-point program's log: its number, kind and what it touched.
struct LoggedStep {
  std::uint32_t number = 0;
  std::string kind;
  std::string what;
};
std::vector<LoggedStep> readStepLog(const std::filesystem::path& log);

// Where the kill comes, by step number; no step means the run is not cut.
struct KillPoint {
  std::uint32_t step = 0;
  bool after = false;
};
std::string describe(const KillPoint& point);

enum class Played { Completed, Ended, Stuck };
struct RunOutcome {
  Played played = Played::Stuck;
  std::optional<e2e::ExitStatus> status;
  std::string screen;  // the last screen, for messages
};

// Runs the scenario's command once on the board with torv-crashpoint, appending its steps to
// `log`. A run that is not cut quits with Q once the command is done.
RunOutcome runScenario(const fixtures::DemoBoard& board, const Scenario& scenario,
                       const KillPoint& point, const std::filesystem::path& log);

// Types the scenario's keys into a torv that shows its first record, each once its prompt
// shows, cuts short each missing-file pause with a key, and quits with Q once the command is
// done. Ended when torv ends on the way.
RunOutcome playScenario(e2e::PtySession& torv, const Scenario& scenario);

// The crash-point program of this build.
std::string crashPointProgram();

// The file name a message-base file of conference `from` should carry once the command is
// done, or nullopt when the command erases it.
std::optional<int> destinyOf(const Scenario& scenario, int from);

// The files of the board as the finished command leaves them, worked out from the board
// before it: the conference file is taken from `finished` (the uncut run's), the rest by rule.
testing::AssertionResult finishedAsExpected(const Scenario& scenario, const BoardFiles& before,
                                            const BoardFiles& finished);

// The rules that hold whatever step the process was killed at:
// - whenever QMMCONF.DAT is neither as before nor as finished, QMMCONF.$$$ holds it as before;
// - once QMMCONF.DAT has changed at all, QMMCONF.$$$ holds it as before;
// - the message-base files are touched only once QMMCONF.DAT is finished;
// - every message-base file is there under exactly one name, its old one or its new one, with
//   its own bytes (only the deleted conference's may be gone), and nothing else is there;
// - the message directory is as before with the first r erases and renames of the finished
//   run done, for some r: no rename is made out of turn.
testing::AssertionResult crashLeftBoardSound(const Scenario& scenario, const BoardFiles& before,
                                             const BoardFiles& finished,
                                             const std::vector<LoggedStep>& finishedSteps,
                                             const BoardFiles& crashed);

// The erases and renames among the steps, in their order.
std::vector<LoggedStep> messageMoves(const std::vector<LoggedStep>& steps);
// How many of the finished run's first erases and renames turn the message directory as it
// was before into what it is now; nullopt when no number of them does.
std::optional<std::size_t> movesDone(const BoardFiles& before,
                                     const std::vector<LoggedStep>& finishedSteps,
                                     const BoardFiles& now);

// What the recovery of the README makes of the files a crash left: it decides from the record
// counts (and, for an insert cut at the old count, from the record at the insertion point)
// whether QMMCONF.DAT is whole, and copies QMMCONF.$$$ over it when it is not. Gives the
// conference file the sysop keeps.
std::optional<std::string> recoveredConferenceFile(const Scenario& scenario,
                                                   const BoardFiles& crashed);

// Runs the scenario's command once, uncut, on torv-powerloss, which writes below `out` the disks
// that a power loss at each step could leave.
RunOutcome runPowerLossScenario(const fixtures::DemoBoard& board, const Scenario& scenario,
                                const std::filesystem::path& out);

// `torv --recover` run on the board as the sysop runs it: its exit status and what it printed.
struct Recovery {
  std::optional<e2e::ExitStatus> status;
  std::string output;
};
Recovery recoverWithTorv(const fixtures::DemoBoard& board);

// Whether the conference file and the message files are those of `expected`.
// How many lines of the board's history record the scenario's change (its kind and number).
int changeEntries(const fixtures::DemoBoard& board, const Scenario& scenario);

bool sameBoard(const BoardFiles& board, const BoardFiles& expected);

}  // namespace crash_test
