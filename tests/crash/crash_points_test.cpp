// Insert and delete killed with SIGKILL at every step that changes a file, before it and
// after it: the conference file is whole or its working copy holds it as before, every
// message-base file is under exactly one name with its own bytes, the README's recovery by hand
// keeps a whole conference file, torv --recover gives back the board exactly as before or as
// finished, and the command done again on a board put back finishes as an uncut run does.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/param_name.h"
#include "tests/crash/crash_run.h"
#include "tests/e2e/scratch_dir.h"

namespace crash_test {
namespace {

class CrashPoints : public testing::TestWithParam<Scenario> {};

TEST_P(CrashPoints, EveryStepLeavesABoardThatCanBeRecovered) {
  const Scenario& scenario = GetParam();
  e2e::ScratchDir dir;

  // The uncut run gives the steps and the finished files.
  const fixtures::DemoBoard first = makeScenarioBoard(dir.path() / "uncut", scenario);
  const BoardFiles before = readBoard(first);
  const RunOutcome uncut = runScenario(first, scenario, {}, dir.path() / "uncut.log");
  ASSERT_EQ(uncut.played, Played::Completed) << uncut.screen;
  ASSERT_EQ(uncut.status, e2e::ExitStatus::exitedWith(0)) << uncut.screen;
  const BoardFiles finished = readBoard(first);
  ASSERT_TRUE(finishedAsExpected(scenario, before, finished));
  EXPECT_EQ(changeEntries(first, scenario), scenario.giveUp ? 0 : 1);
  const std::vector<LoggedStep> steps = readStepLog(dir.path() / "uncut.log");
  if (scenario.giveUp) {
    // Every question comes before the board changes: given up at one, nothing is written, and
    // there is no point to kill it at.
    EXPECT_TRUE(steps.empty()) << steps.front().kind << " " << steps.front().what;
    EXPECT_EQ(finished, before);
    return;
  }
  ASSERT_FALSE(steps.empty());

  int restored = 0;
  for (std::uint32_t step = 1; step <= steps.size(); ++step) {
    for (const bool after : {false, true}) {
      const KillPoint point{step, after};
      const LoggedStep& at = steps[step - 1];
      SCOPED_TRACE(describe(point) + ": " + at.kind + " " + at.what);
      const std::filesystem::path run = dir.path() / ("run" + std::to_string(step));
      std::filesystem::remove_all(run);
      const std::filesystem::path log = run.string() + ".log";
      std::filesystem::remove(log);
      const fixtures::DemoBoard board = makeScenarioBoard(run, scenario);
      ASSERT_EQ(readBoard(board), before);

      const RunOutcome cut = runScenario(board, scenario, point, log);
      ASSERT_NE(cut.played, Played::Stuck) << cut.screen;
      ASSERT_EQ(cut.status, e2e::ExitStatus::killedBy(SIGKILL)) << cut.screen;
      // The same steps as the uncut run, up to the one it was killed at.
      const std::vector<LoggedStep> done = readStepLog(log);
      ASSERT_EQ(done.size(), step);
      for (std::size_t i = 0; i < done.size(); ++i) {
        ASSERT_EQ(done[i].kind + " " + done[i].what, steps[i].kind + " " + steps[i].what)
            << "step " << i + 1;
      }

      const BoardFiles crashed = readBoard(board);
      EXPECT_TRUE(crashLeftBoardSound(scenario, before, finished, steps, crashed));

      // By hand, as the README says for a board without a journal: the conference file the
      // sysop keeps is whole.
      const std::optional<std::string> kept = recoveredConferenceFile(scenario, crashed);
      ASSERT_TRUE(kept == before.conferenceFile || kept == finished.conferenceFile)
          << "the recovery keeps a QMMCONF.DAT of " << (kept ? kept->size() : 0) << " bytes";

      // With the journal: torv --recover gives the board as before or as after, all of it.
      const Recovery recovery = recoverWithTorv(board);
      ASSERT_EQ(recovery.status, e2e::ExitStatus::exitedWith(0)) << recovery.output;
      const BoardFiles recovered = readBoard(board);
      const bool asBefore = sameBoard(recovered, before);
      ASSERT_TRUE(asBefore || sameBoard(recovered, finished))
          << "torv --recover left a QMMCONF.DAT of "
          << (recovered.conferenceFile ? recovered.conferenceFile->size() : 0)
          << " bytes and the message files " << recovered.messages.size() << "\n"
          << recovery.output;
      EXPECT_FALSE(std::filesystem::exists(board.home / "QMMCONF.JNL")) << recovery.output;
      // The history tells of the change once when it was made, by the command or by the
      // recovery, and not at all when it was undone.
      EXPECT_EQ(changeEntries(board, scenario), asBefore ? 0 : 1) << recovery.output;
      if (!asBefore) {
        continue;
      }
      // Nothing of the command is left once the old board is back: do it again.
      ++restored;
      const RunOutcome again = runScenario(board, scenario, {}, run.string() + ".again.log");
      ASSERT_EQ(again.played, Played::Completed) << again.screen;
      ASSERT_EQ(again.status, e2e::ExitStatus::exitedWith(0)) << again.screen;
      EXPECT_TRUE(sameBoard(readBoard(board), finished));
    }
  }
  std::printf("%s: %zu steps, %zu kill points, %d of them recovered to the old board\n",
              scenario.name.c_str(), steps.size(), steps.size() * 2, restored);
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> out;
  out.push_back({"InsertBeforeTheFirst", Command::Insert, 5, 1, {}, false});
  out.push_back(
      {"InsertInTheMiddleWithFilesMissing", Command::Insert, 5, 3, {{4, ".IDX"}, {5, ""}}, false});
  out.push_back({"InsertBeforeTheLast", Command::Insert, 5, 5, {}, false});
  out.push_back({"InsertGivenUpAtTheSecurityPrompt", Command::Insert, 4, 2, {}, true});
  // 17 records make 2176 bytes: the working copy and its copy back take two blocks each.
  out.push_back({"InsertBeforeTheLastOfSeventeen", Command::Insert, 17, 17, {}, false});
  out.push_back({"InsertGivenUpOnSeventeen", Command::Insert, 17, 17, {}, true});
  out.push_back({"DeleteTheFirst", Command::Delete, 5, 1, {}, false});
  out.push_back(
      {"DeleteInTheMiddleWithFilesMissing", Command::Delete, 5, 3, {{3, ".LMR"}, {4, ""}}, false});
  out.push_back({"DeleteTheLast", Command::Delete, 5, 5, {}, false});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Commands, CrashPoints, testing::ValuesIn(scenarios()),
                         test_support::ParamName());

}  // namespace
}  // namespace crash_test
