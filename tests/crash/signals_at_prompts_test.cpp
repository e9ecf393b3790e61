// SIGTERM, SIGHUP (the sysop's line drops) and SIGINT while torv waits at a prompt of insert
// or delete: torv ends by the signal, gives the terminal back as it found it, and leaves the
// files as that point of the command has them: QMMCONF.DAT untouched (insert's new record is
// typed before the file is made anew), or rebuilt whole with QMMCONF.$$$ holding the old file,
// and no message-base file touched.
#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/conference_record.h"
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
constexpr std::size_t kRecord = 128;

// What QMMCONF.DAT holds while torv waits at a prompt.
// How QMMCONF.DAT stands at the prompt: untouched with nothing else made, untouched beside its
// fresh working copy (insert's new record is typed before the file is made anew), or rebuilt.
enum class Rebuilt { Not, BesideItsWorkingCopy, WithTheNewRecord, WithoutTheDeletedRecord };

struct PromptCase {
  const char* name;
  Command command;
  std::vector<std::pair<std::string, std::string>> answersBefore;  // the prompts passed
  std::string prompt;                                              // where the signal comes
  Rebuilt rebuilt;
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
      {"InsertPosition", Command::Insert, {}, position.first, Rebuilt::Not},
      {"InsertDescription",
       Command::Insert,
       {position},
       description.first,
       Rebuilt::BesideItsWorkingCopy},
      {"InsertSecurity",
       Command::Insert,
       {position, description},
       security.first,
       Rebuilt::BesideItsWorkingCopy},
      {"InsertRename",
       Command::Insert,
       {position, description, security},
       rename,
       Rebuilt::WithTheNewRecord},
      {"DeleteNumber", Command::Delete, {}, toDelete.first, Rebuilt::Not},
      {"DeleteConfirmation", Command::Delete, {toDelete}, confirm.first, Rebuilt::Not},
      {"DeleteRename",
       Command::Delete,
       {toDelete, confirm},
       rename,
       Rebuilt::WithoutTheDeletedRecord},
  };
}

testing::AssertionResult filesAsAtThePrompt(const PromptCase& c, const BoardFiles& before,
                                            const BoardFiles& now) {
  if (now.messages != before.messages) {
    return testing::AssertionFailure() << "message files were touched";
  }
  const std::string& old = *before.conferenceFile;
  const std::size_t p = (kNumber - 1) * kRecord;
  if (c.rebuilt == Rebuilt::Not) {
    if (now != before) {
      return testing::AssertionFailure() << "files changed before the command changes any";
    }
    return testing::AssertionSuccess();
  }
  if (now.workingCopy != before.conferenceFile) {
    return testing::AssertionFailure() << "QMMCONF.$$$ is not the file as it was before";
  }
  std::string expected;
  switch (c.rebuilt) {
    case Rebuilt::BesideItsWorkingCopy:
      expected = old;
      break;
    case Rebuilt::WithTheNewRecord: {
      if (now.conferenceFile->size() != old.size() + kRecord) {
        return testing::AssertionFailure() << "QMMCONF.DAT has not one record more";
      }
      const auto added = data::ConferenceRecord::decode(std::span<const std::uint8_t, kRecord>(
          reinterpret_cast<const std::uint8_t*>(now.conferenceFile->data() + p), kRecord));
      if (added.description() != kNewDescription) {
        return testing::AssertionFailure() << "the new record is not at its place";
      }
      expected = old.substr(0, p) + now.conferenceFile->substr(p, kRecord) + old.substr(p);
      break;
    }
    case Rebuilt::WithoutTheDeletedRecord:
      expected = old.substr(0, p) + old.substr(p + kRecord);
      break;
    case Rebuilt::Not:
      break;
  }
  if (now.conferenceFile != expected) {
    return testing::AssertionFailure()
           << "QMMCONF.DAT holds " << (now.conferenceFile ? now.conferenceFile->size() : 0)
           << " bytes, not what the command has written by this prompt";
  }
  return testing::AssertionSuccess();
}

void PrintTo(const PromptCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalAtPrompt : public testing::TestWithParam<PromptCase> {};

TEST_P(SignalAtPrompt, RestoresTheTerminalAndLeavesNoFileHalfDone) {
  const PromptCase& c = GetParam();
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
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
    EXPECT_TRUE(e2e::terminalRestored(torv));
    EXPECT_TRUE(torv.cursor().visible);
    EXPECT_FALSE(torv.altScreenActive());
    EXPECT_TRUE(filesAsAtThePrompt(c, before, readBoard(board)));
  }
}

INSTANTIATE_TEST_SUITE_P(Prompts, SignalAtPrompt, testing::ValuesIn(promptCases()),
                         test_support::ParamName());

}  // namespace
}  // namespace crash_test
