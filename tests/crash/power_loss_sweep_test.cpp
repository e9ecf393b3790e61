// Insert and delete under a power loss at every step: each disk that the model says a loss
// could leave holds a whole QMMCONF.DAT, old or new, and is put back at the board's place and
// given to torv --recover, which must bring it to exactly the board before the command or
// exactly the board after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/param_name.h"
#include "tests/crash/crash_run.h"
#include "tests/crash/power_loss_layer.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/torv_screens.h"

namespace power_loss {
namespace {

namespace fs = std::filesystem;
using crash_test::Scenario;

// The disk now at the board's place, recovered with torv --recover: which board it became,
// Neither when a check failed (each failure is reported). Before the recovery a node that
// starts reads a whole conference file, the old one or the new one, never one cut short.
Match recoverInPlace(const fixtures::DemoBoard& board, const Scenario& scenario,
                     const BoardContents& before, const BoardContents& after) {
  const std::optional<std::string> unrecovered =
      readBoardContents(board.home, board.messageDir).conferenceFile;
  EXPECT_TRUE(unrecovered == before.conferenceFile || unrecovered == after.conferenceFile)
      << (unrecovered ? unrecovered->size() : 0) << " bytes";
  const crash_test::Recovery recovery = crash_test::recoverWithTorv(board);
  EXPECT_EQ(recovery.status, e2e::ExitStatus::exitedWith(0)) << recovery.output;
  const Comparison compared =
      compareWithBoards(readBoardContents(board.home, board.messageDir), before, after);
  EXPECT_NE(compared.match, Match::Neither) << compared.difference << "\n" << recovery.output;
  EXPECT_FALSE(fs::exists(board.home / "QMMCONF.JNL")) << recovery.output;
  EXPECT_FALSE(fs::exists(board.home / "QMMCONF.DA$")) << recovery.output;
  // The history holds the change once when it stands, and not when it was undone: its entry
  // is on the disk before the journal that would undo it goes.
  if (compared.match != Match::Neither) {
    EXPECT_EQ(crash_test::changeEntries(board, scenario), compared.match == Match::After ? 1 : 0)
        << recovery.output;
  }
  return compared.match;
}

class PowerLossSweep : public testing::TestWithParam<Scenario> {};

TEST_P(PowerLossSweep, EveryDiskRecoversToTheBoardBeforeOrAfter) {
  const Scenario& scenario = GetParam();
  e2e::ScratchDir dir;
  const fixtures::DemoBoard board = crash_test::makeScenarioBoard(dir.path() / "board", scenario);
  const BoardContents before = readBoardContents(board.home, board.messageDir);
  const fs::path out = dir.path() / "disks";

  const crash_test::RunOutcome run = crash_test::runPowerLossScenario(board, scenario, out);
  ASSERT_EQ(run.played, crash_test::Played::Completed) << run.screen;
  ASSERT_EQ(run.status, e2e::ExitStatus::exitedWith(0)) << run.screen;
  const BoardContents after = readBoardContents(board.home, board.messageDir);
  ASSERT_NE(after, before);

  const std::vector<DiskPlace> disks = listDisks(out);
  ASSERT_FALSE(disks.empty());
  int asBefore = 0;
  for (const DiskPlace& disk : disks) {
    SCOPED_TRACE("step " + std::to_string(disk.step) + " (" + disk.line + "), " +
                 variantName(disk.variant));
    // At the board's own place: the journal names the message directory by its path.
    copyDisk(disk.path, board.driveRoot);
    const Match match = recoverInPlace(board, scenario, before, after);
    ASSERT_NE(match, Match::Neither);
    asBefore += match == Match::Before ? 1 : 0;
  }
  std::printf("%s: %zu disks, %d recovered to the board before\n", scenario.name.c_str(),
              disks.size(), asBefore);
}

// A delete whose message directory cannot be entered (here a file stands in its place) puts
// QMMCONF.DAT back from the working copy, after the journal has been made over to say so. A
// power loss at every step of that, and the sysop then putting the directory back: the board
// recovers to as before, or to as after the delete, whose renames the recovery then makes;
// never to the new numbering with every message file at its old number, as when the journal
// was removed before its new one was made. QMMCONF.DAT is whole at every step, the put-back's
// too.
TEST(PowerLossPutBack, EveryDiskRecoversToTheBoardBeforeOrAfter) {
  const Scenario scenario{
      "DeleteWithoutItsDirectory", crash_test::Command::Delete, 5, 2, {}, false};
  e2e::ScratchDir dir;
  // The delete made whole on a board of its own gives the board after it.
  const fixtures::DemoBoard whole = crash_test::makeScenarioBoard(dir.path() / "whole", scenario);
  const crash_test::RunOutcome made =
      crash_test::runScenario(whole, scenario, {}, dir.path() / "whole.log");
  ASSERT_EQ(made.status, e2e::ExitStatus::exitedWith(0)) << made.screen;
  const BoardContents after = readBoardContents(whole.home, whole.messageDir);

  const fixtures::DemoBoard board = crash_test::makeScenarioBoard(dir.path() / "board", scenario);
  const BoardContents before = readBoardContents(board.home, board.messageDir);
  ASSERT_NE(after, before);
  const fs::path kept = dir.path() / "kept-messages";
  fs::rename(board.messageDir, kept);
  std::FILE* blocker = std::fopen(board.messageDir.c_str(), "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  const fs::path out = dir.path() / "disks";
  const crash_test::RunOutcome run = crash_test::runPowerLossScenario(board, scenario, out);
  ASSERT_EQ(run.played, crash_test::Played::Ended) << run.screen;
  ASSERT_EQ(run.status, e2e::ExitStatus::exitedWith(1)) << run.screen;

  const std::vector<DiskPlace> disks = listDisks(out);
  ASSERT_FALSE(disks.empty());
  int asBefore = 0;
  int asAfter = 0;
  for (const DiskPlace& disk : disks) {
    SCOPED_TRACE("step " + std::to_string(disk.step) + " (" + disk.line + "), " +
                 variantName(disk.variant));
    copyDisk(disk.path, board.driveRoot);
    setAside(board.messageDir, dir.path());
    fs::copy(kept, board.messageDir, fs::copy_options::recursive);
    const Match match = recoverInPlace(board, scenario, before, after);
    ASSERT_NE(match, Match::Neither);
    asBefore += match == Match::Before ? 1 : 0;
    asAfter += match == Match::After ? 1 : 0;
  }
  // Both ways are reached: the put-back's own journal, and the delete's before it.
  EXPECT_GT(asBefore, 0);
  EXPECT_GT(asAfter, 0);
  std::printf("%s: %zu disks, %d recovered to the board before, %d to the board after\n",
              scenario.name.c_str(), disks.size(), asBefore, asAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PowerLossSweep,
    testing::Values(
        Scenario{"InsertInTheMiddle", crash_test::Command::Insert, 5, 3, {}, false},
        Scenario{"InsertWithFilesMissing", crash_test::Command::Insert, 5, 2, {{4, ".IDX"}}, false},
        Scenario{"DeleteTheFirst", crash_test::Command::Delete, 5, 1, {}, false},
        Scenario{"DeleteInTheMiddleWithFilesMissing",
                 crash_test::Command::Delete,
                 5,
                 3,
                 {{3, ".LMR"}, {4, ""}},
                 false}),
    test_support::ParamName());

}  // namespace
}  // namespace power_loss
