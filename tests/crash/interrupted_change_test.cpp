// An insert killed half-way, then the editor started again: it says what was interrupted and
// offers to bring the board back whole, refuses A, I and D while it is not, and the
// command-line mode refuses to edit until then.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/crash/crash_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/torv_screens.h"

namespace crash_test {
namespace {

namespace fs = std::filesystem;

// The one change all tests here cut. It takes the board from 5 records to 6, so the count in the
// title tells a board put back from a finished one. No message file is missing, so no warning
// pause is involved.
const Scenario kInsert{"InsertBeforeTheSecond", Command::Insert, 5, 2, {}, false};

// The number of the first logged step of `kind` on a file whose name holds `name`.
std::uint32_t firstStep(const std::vector<LoggedStep>& steps, const std::string& kind,
                        const std::string& name) {
  for (const LoggedStep& step : steps) {
    if (step.kind == kind && step.what.find(name) != std::string::npos) {
      return step.number;
    }
  }
  // Step numbers serve as kill points, where 0 means no kill. The caller has to check for it, or
  // the second run would go through uncut.
  return 0;
}

// The board is the killed one on disk. The other two are contents in memory: the same board before
// its run, and the uncut twin after its own.
struct Interrupted {
  fixtures::DemoBoard board;
  BoardFiles before;
  BoardFiles finished;
};

class InterruptedChange : public testing::Test {
 protected:
  // The insert on a fresh board, killed at the given point of the uncut run's steps.
  Interrupted cut(const std::string& kind, const std::string& name, bool after) {
    // Two boards are made from the same scenario. The first runs uncut and its log gives the step
    // number of the wanted event; the second is killed at that number. This relies on both runs
    // taking the same steps in the same order.
    const fixtures::DemoBoard uncutBoard = makeScenarioBoard(dir_.path() / "uncut", kInsert);
    const RunOutcome uncut = runScenario(uncutBoard, kInsert, {}, dir_.path() / "uncut.log");
    // The checks in here are EXPECT because ASSERT can be used only in functions that return void.
    EXPECT_EQ(uncut.status, e2e::ExitStatus::exitedWith(0)) << uncut.screen;
    const std::uint32_t step = firstStep(readStepLog(dir_.path() / "uncut.log"), kind, name);
    EXPECT_NE(step, 0u) << "no " << kind << " of " << name;
    Interrupted interrupted{makeScenarioBoard(dir_.path() / "cut", kInsert), {}, {}};
    // Has to be read before the killed run below, which changes this board.
    interrupted.before = readBoard(interrupted.board);
    interrupted.finished = readBoard(uncutBoard);
    const RunOutcome killed =
        runScenario(interrupted.board, kInsert, {step, after}, dir_.path() / "cut.log");
    EXPECT_EQ(killed.status, e2e::ExitStatus::killedBy(SIGKILL)) << killed.screen;
    // The first test checks that this file is gone again once the board is put back.
    EXPECT_TRUE(fs::exists(interrupted.board.home / "QMMCONF.JNL"));
    return interrupted;
  }

  // Starts the real torv, not the crash-point program, and sets no kill point. Without arguments
  // it opens the editor.
  e2e::Launch torvOn(const fixtures::DemoBoard& board, std::vector<std::string> arguments = {}) {
    e2e::Launch launch;
    launch.program = e2e::torvProgram();
    launch.arguments = std::move(arguments);
    launch.workingDirectory = board.home;
    launch.environment = {{"TORV_DRIVE_C", board.driveRoot.string()}};
    return launch;
  }

  // Holds both boards and both step logs under separate names, so the runs do not mix.
  e2e::ScratchDir dir_;
};

TEST_F(InterruptedChange, TheEditorPutsBackARebuildThatWasCutShort) {
  // Killed once the new QMMCONF.DAT has been made beside the old, before its first record.
  const Interrupted cut = this->cut("create", "QMMCONF.DA$", true);
  e2e::PtySession torv(torvOn(cut.board));
  ASSERT_TRUE(torv.waitForRowText(13, "The Insert Before Conference 2 Of 5 Was Interrupted!"))
      << torv.screenText();
  ASSERT_TRUE(torv.waitForRowText(16, "Put The Board Back As It Was Before? "))
      << torv.screenText();
  torv.sendText("\r");  // Yes is the answer offered
  ASSERT_TRUE(torv.waitForRowText(16, "The Board Is Back As It Was Before The Change."))
      << torv.screenText();
  torv.sendChar('x');
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(1, 5))) << torv.screenText();
  torv.sendChar('q');
  ASSERT_EQ(torv.waitExit(), e2e::ExitStatus::exitedWith(0)) << torv.screenText();
  EXPECT_TRUE(sameBoard(readBoard(cut.board), cut.before));
  EXPECT_FALSE(fs::exists(cut.board.home / "QMMCONF.JNL"));
}

TEST_F(InterruptedChange, TheEditorFinishesTheRenamesOfARebuiltFile) {
  // Killed just before the first message file moved.
  const Interrupted cut = this->cut("rename", "QMMSG", false);
  e2e::PtySession torv(torvOn(cut.board));
  ASSERT_TRUE(torv.waitForRowText(16, "Finish Its Renames Of The Message Files? "))
      << torv.screenText();
  // What a Yes does, as the change was answered: conferences 2 to 5 move up, four files each.
  EXPECT_TRUE(torv.waitForRowText(14, "Rename The 16 Message Files Still To Move"))
      << torv.screenText();
  torv.sendChar('y');
  ASSERT_TRUE(torv.waitForRowText(16, "The Change Is Finished: The Board Is Whole."))
      << torv.screenText();
  torv.sendChar('x');
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(1, 6))) << torv.screenText();
  torv.sendChar('q');
  ASSERT_EQ(torv.waitExit(), e2e::ExitStatus::exitedWith(0)) << torv.screenText();
  EXPECT_TRUE(sameBoard(readBoard(cut.board), cut.finished));
}

TEST_F(InterruptedChange, UntilItIsWholeTheStructureAndTheCommandLineAreRefused) {
  const Interrupted cut = this->cut("create", "QMMCONF.DA$", true);
  const BoardFiles crashed = readBoard(cut.board);
  {
    e2e::PtySession torv(torvOn(cut.board));
    ASSERT_TRUE(torv.waitForRowText(16, "Put The Board Back As It Was Before? "))
        << torv.screenText();
    torv.sendChar('n');
    ASSERT_TRUE(torv.waitForText("MESSAGE SYSTEM RECORD NUMBER")) << torv.screenText();
    torv.sendChar('a');
    ASSERT_TRUE(torv.waitForRowText(
        16, "Finish The Interrupted Change First: Restart torv Or Run torv --recover!"))
        << torv.screenText();
    torv.sendChar('x');
    torv.sendChar('q');
    ASSERT_EQ(torv.waitExit(), e2e::ExitStatus::exitedWith(0)) << torv.screenText();
  }
  {
    e2e::Launch edit = torvOn(cut.board, {"/a:1", "/n"});
    e2e::PtySession torv(edit);
    ASSERT_EQ(torv.waitExit(), e2e::ExitStatus::exitedWith(75)) << torv.screenText();
    EXPECT_NE(torv.screenText().find("torv --recover"), std::string::npos) << torv.screenText();
  }
  EXPECT_EQ(readBoard(cut.board), crashed);

  const Recovery recovery = recoverWithTorv(cut.board);
  ASSERT_EQ(recovery.status, e2e::ExitStatus::exitedWith(0)) << recovery.output;
  EXPECT_NE(recovery.output.find("the board is as before"), std::string::npos) << recovery.output;
  EXPECT_TRUE(sameBoard(readBoard(cut.board), cut.before));
}

}  // namespace
}  // namespace crash_test
