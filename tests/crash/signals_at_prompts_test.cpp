// SIGTERM, SIGHUP (the sysop's line drops) and SIGINT while torv waits at a prompt of insert
// or delete: torv ends by the signal, gives the terminal back as it found it, and leaves the
// board exactly as it was, the rename question included: every question comes before the
// first byte of the board changes, so there is no working copy made, no journal, nothing to
// recover.
#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/board/conference_record.h"
#include "support/param_name.h"
#include "tests/crash/crash_run.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace crash_test {
namespace {

constexpr int kConferences = 4;
constexpr int kNumber = 2;  // insert before it, or delete it

struct PromptCase {
  const char* name;
  Command command;
  std::vector<std::pair<std::string, std::string>> answersBefore;  // the prompts passed
  std::string prompt;                                              // where the signal comes
};

std::vector<PromptCase> promptCases() {
  const std::string number = std::to_string(kNumber) + "\r";
  const std::pair<std::string, std::string> position{"Insert Before Which Area? ", number};
  const std::pair<std::string, std::string> description{"Description for New Area? ",
                                                        std::string(kNewDescription) + "\r"};
  const std::pair<std::string, std::string> security{"Security Level for New Conference? ", "42\r"};
  const std::pair<std::string, std::string> toDelete{"Conference to Delete? ", number};
  const std::pair<std::string, std::string> confirm{"DELETE THIS CONFERENCE? ", "y"};
  const std::string rename = "Rename associated message files? ";
  return {
      {"InsertPosition", Command::Insert, {}, position.first},
      {"InsertDescription", Command::Insert, {position}, description.first},
      {"InsertSecurity", Command::Insert, {position, description}, security.first},
      {"InsertRename", Command::Insert, {position, description, security}, rename},
      {"DeleteNumber", Command::Delete, {}, toDelete.first},
      {"DeleteConfirmation", Command::Delete, {toDelete}, confirm.first},
      {"DeleteRename", Command::Delete, {toDelete, confirm}, rename},
  };
}

void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalAtPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(SignalAtPrompt, RestoresTheTerminalAndLeavesNoFileHalfDone) {
  const PromptCase& c = GetParam();
  // SIGKILL leaves the terminal as it was; what it must leave as it was is the board.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
    SCOPED_TRACE(std::string("signal ") + sigabbrev_np(signal));
    e2e::ScratchDir dir;
    Scenario scenario;
    scenario.conferences = kConferences;
    const fixtures::DemoBoard board = makeScenarioBoard(dir.path(), scenario);
    const BoardFiles before = readBoard(board);
    e2e::PtySession torv(e2e::torvOn(board));
    ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(1, kConferences))) << torv.screenText();
    torv.sendChar(c.command == Command::Insert ? 'i' : 'd');
    for (const auto& [prompt, keys] : c.answersBefore) {
      ASSERT_TRUE(torv.waitForRowText(16, prompt)) << torv.screenText();
      torv.sendText(keys);
    }
    ASSERT_TRUE(torv.waitForRowText(16, c.prompt)) << torv.screenText();
    torv.sendSignal(signal);
    const auto status = torv.waitExit();
    ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
    EXPECT_EQ(*status, e2e::ExitStatus::killedBy(signal));
    if (signal != SIGKILL) {
      EXPECT_TRUE(e2e::terminalRestored(torv));
      EXPECT_TRUE(torv.cursor().visible);
      EXPECT_FALSE(torv.altScreenActive());
    }
    EXPECT_EQ(readBoard(board), before);
    EXPECT_FALSE(std::filesystem::exists(board.home / "QMMCONF.JNL"));
    // Nothing for a recovery to do, so nothing it could do that was never agreed to.
    const Recovery recovery = recoverWithTorv(board);
    EXPECT_EQ(recovery.status, e2e::ExitStatus::exitedWith(0)) << recovery.output;
    EXPECT_NE(recovery.output.find("nothing to recover"), std::string::npos) << recovery.output;
    EXPECT_EQ(readBoard(board), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Prompts, SignalAtPrompt, testing::ValuesIn(promptCases()),
                         test_support::ParamName());

}  // namespace
}  // namespace crash_test
