// The real torv signalled while it shows "Working..." and renames the message-base files (it
// stands in the pause of a missing-file warning). SIGKILL cuts it off: QMMCONF.DAT is
// finished, QMMCONF.$$$ holds it as before, the files are as the first renames of an uncut run
// leave them, and doing the remaining renames by hand in torv's order, as the README tells the
// sysop, gives the finished board. SIGTERM, SIGHUP and SIGINT wait until the last rename is
// done, then end torv with the terminal given back: the board is the finished one.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/param_name.h"
#include "tests/crash/crash_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace crash_test {
namespace {

// Carries out the renames and erases that torv had not come to, in its order, skipping those
// whose file is not there as torv does.
void finishMovesByHand(const fixtures::DemoBoard& board, const std::vector<LoggedStep>& moves,
                       std::size_t done) {
  for (std::size_t i = done; i < moves.size(); ++i) {
    const LoggedStep& step = moves[i];
    if (step.kind == "erase") {
      std::filesystem::remove(board.messageDir / step.what);
      continue;
    }
    const std::size_t arrow = step.what.find(" -> ");
    const std::filesystem::path from = board.messageDir / step.what.substr(0, arrow);
    const std::filesystem::path to = board.messageDir / step.what.substr(arrow + 4);
    ASSERT_FALSE(std::filesystem::exists(to)) << to;
    if (std::filesystem::exists(from)) {
      std::filesystem::rename(from, to);
    }
  }
}

class KilledWhileWorking : public testing::TestWithParam<Scenario> {};

TEST_P(KilledWhileWorking, SigkillLeavesTheFirstRenamesAndEndSignalsWaitForTheLast) {
  const Scenario& scenario = GetParam();
  e2e::ScratchDir dir;
  const fixtures::DemoBoard twin = makeScenarioBoard(dir.path() / "uncut", scenario);
  const BoardFiles before = readBoard(twin);
  const RunOutcome uncut = runScenario(twin, scenario, {}, dir.path() / "uncut.log");
  ASSERT_EQ(uncut.status, e2e::ExitStatus::exitedWith(0)) << uncut.screen;
  const BoardFiles finished = readBoard(twin);
  ASSERT_TRUE(finishedAsExpected(scenario, before, finished));
  const std::vector<LoggedStep> steps = readStepLog(dir.path() / "uncut.log");

  for (const int signal : {SIGKILL, SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(std::string("signal ") + sigabbrev_np(signal));
    const std::filesystem::path here = dir.path() / sigabbrev_np(signal);
    const fixtures::DemoBoard board = makeScenarioBoard(here, scenario);
    e2e::PtySession torv(e2e::torvOn(board));
    ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(1, scenario.conferences)))
        << torv.screenText();
    std::vector<std::pair<std::string, std::string>> answers;
    const std::string number = std::to_string(scenario.number) + "\r";
    if (scenario.command == Command::Insert) {
      torv.sendChar('i');
      answers = {{"Insert Before Which Area? ", number},
                 {"Description for New Area? ", std::string(kNewDescription) + "\r"},
                 {"Security Level for New Conference? ", "42\r"}};
    } else {
      torv.sendChar('d');
      answers = {{"Conference to Delete? ", number}, {"DELETE THIS CONFERENCE? ", "y"}};
    }
    answers.emplace_back("Rename associated message files? ", "\r");
    for (const auto& [prompt, keys] : answers) {
      ASSERT_TRUE(torv.waitForRowText(16, prompt)) << torv.screenText();
      torv.sendText(keys);
    }
    // The warning's beep; torv pauses for two seconds after it, "Working..." on row 16.
    const int bells = torv.bells();
    ASSERT_TRUE(torv.waitFor([&] {
      return torv.bells() > bells && torv.rowText(16).find("Working...") != std::string::npos;
    })) << torv.screenText();
    torv.sendSignal(signal);
    const auto status = torv.waitExit();
    ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
    EXPECT_EQ(*status, e2e::ExitStatus::killedBy(signal));
    if (signal != SIGKILL) {
      EXPECT_TRUE(e2e::terminalRestored(torv));
      EXPECT_TRUE(torv.cursor().visible);
    }

    const BoardFiles crashed = readBoard(board);
    if (signal != SIGKILL) {
      EXPECT_EQ(crashed, finished) << "an end signal cut the renames short";
      continue;
    }
    EXPECT_TRUE(crashLeftBoardSound(scenario, before, finished, steps, crashed));
    EXPECT_EQ(crashed.conferenceFile, finished.conferenceFile);
    EXPECT_EQ(crashed.workingCopy, before.conferenceFile);
    const std::optional<std::size_t> done = movesDone(before, steps, crashed);
    ASSERT_TRUE(done);
    // Cut in the middle of the renames, not before or after them.
    EXPECT_GT(*done, 0u);
    EXPECT_LT(*done, messageMoves(steps).size());
    finishMovesByHand(board, messageMoves(steps), *done);
    EXPECT_EQ(readBoard(board), finished);
  }
}

std::vector<Scenario> scenarios() {
  // The first pause comes after some renames are done, and a second one later still leaves
  // renames to do, should a loaded machine let the first pass before the signal lands.
  return {
      {"InsertBeforeTheFirst", Command::Insert, 4, 1, {{3, ".IDX"}, {1, ".LMR"}}, false},
      {"DeleteTheFirst", Command::Delete, 4, 1, {{3, ".IDX"}, {4, ".LMR"}}, false},
  };
}

INSTANTIATE_TEST_SUITE_P(Commands, KilledWhileWorking, testing::ValuesIn(scenarios()),
                         test_support::ParamName());

}  // namespace
}  // namespace crash_test
