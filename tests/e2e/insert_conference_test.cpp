// Insert before the first of three conferences: torv writes the new record in front of the
// others, renames the message-base files 3->4, 2->3, 1->2 so that each file's bytes follow
// their conference, and keeps the old file as QMMCONF.$$$. A stale file of a target name (in
// either letter case) refuses the insert before anything changes; one that appears after that
// check, while the rename question shows, ends with "Runtime error 5 at MoveMessageFiles." and
// exit code 5, with every file still there, and standard error names the file in the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

std::string recordText(const data::ConferenceRecord& record) {
  const data::RecordBytes bytes = record.encode();
  return std::string(bytes.begin(), bytes.end());
}

// Types the answers of I on a fresh record screen, each once its prompt shows.
testing::AssertionResult insertBeforeFirst(PtySession& torv) {
  const std::pair<const char*, const char*> steps[] = {
      {"Insert Before Which Area? ", "1\r"},
      {"Description for New Area? ", "Retro Corner\r"},
      {"Security Level for New Conference? ", "42\r"},
      {"Rename associated message files? ", "\r"},
  };
  torv.sendChar('i');
  for (const auto& [prompt, keys] : steps) {
    if (!torv.waitForRowText(16, prompt)) {
      return testing::AssertionFailure() << "no prompt \"" << prompt << "\"\n" << torv.screenText();
    }
    torv.sendText(keys);
  }
  return testing::AssertionSuccess();
}

TEST(InsertConference, TheMessageFilesFollowTheirConferences) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.conferences = 3;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  const std::string before = readFile(board.conferenceFile);
  PtySession torv(torvOn(board));
  ASSERT_TRUE(waitForRecordScreen(torv, board.conferences[0], 1, 3, ExpectedRow(attribute(15, 0))));

  ASSERT_TRUE(insertBeforeFirst(torv));
  // The new conference is shown as the first of four.
  ASSERT_TRUE(torv.waitForRowText(6, recordTitle(1, 4))) << torv.screenText();
  ASSERT_TRUE(torv.waitForRowText(7, "Retro Corner")) << torv.screenText();
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));

  // The new record carries the uninterpreted bytes of conference 1, which was on screen.
  data::ConferenceRecord added = board.conferences[0];
  added.setDescription("Retro Corner");
  added.security = 42;
  added.netMail = 0;
  added.accessEqual = 0;
  added.allPublic = 0;
  added.userDeletion = 1;
  added.packBackup = 1;
  added.purgeDays = 90;
  EXPECT_EQ(readFile(board.conferenceFile), recordText(added) + before);
  EXPECT_EQ(readFile(board.home / "QMMCONF.$$$"), before);

  std::map<std::string, std::string> expected;
  for (int old = 1; old <= 3; ++old) {
    for (const std::string_view extension : fixtures::kMessageExtensions) {
      expected[fixtures::messageFileName(old + 1, extension)] =
          fixtures::demoMessageFileContents(old, extension);
    }
  }
  EXPECT_EQ(directoryFiles(board.messageDir), expected);
}

class InsertOntoStaleFile : public testing::TestWithParam<fixtures::NameCase> {};

TEST_P(InsertOntoStaleFile, IsRefusedBeforeAnythingChanges) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.conferences = 3;
  options.boardNames = GetParam();
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  // Left behind by an earlier board of four conferences.
  const std::filesystem::path stale = board.messageFile(4, ".DAT");
  {
    std::FILE* file = std::fopen(stale.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("stale conference 4", file);
    std::fclose(file);
  }
  const std::map<std::string, std::string> filesBefore = directoryFiles(board.messageDir);
  const std::string conferencesBefore = readFile(board.conferenceFile);
  PtySession torv(torvOn(board));
  ASSERT_TRUE(waitForRecordScreen(torv, board.conferences[0], 1, 3, ExpectedRow(attribute(15, 0))));

  torv.sendChar('i');
  ASSERT_TRUE(torv.waitForRowText(16, "Insert Before Which Area? ")) << torv.screenText();
  torv.sendText("1\r");
  // The popup names the file, before any prompt for the new conference.
  ASSERT_TRUE(
      torv.waitForRowText(16, stale.filename().string() + " Is In The Way Of The Message Files!"))
      << torv.screenText();
  torv.sendChar('x');  // taken by the popup
  ASSERT_TRUE(waitForRecordScreen(torv, board.conferences[0], 1, 3, ExpectedRow(attribute(15, 0))))
      << torv.screenText();
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_EQ(directoryFiles(board.messageDir), filesBefore);
  EXPECT_EQ(readFile(board.conferenceFile), conferencesBefore);
  EXPECT_FALSE(std::filesystem::exists(board.home / "QMMCONF.$$$"));
  EXPECT_FALSE(std::filesystem::exists(board.home / "QMMCONF.JNL"));
}

// The check before the insert found the way clear; a file put there while the rename question
// shows is met by the rename itself, which never replaces it.
TEST(InsertOntoAFileMadeAfterTheCheck, EndsWithRuntimeError5AndNamesItOnStandardError) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.conferences = 3;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  const std::map<std::string, std::string> filesBefore = directoryFiles(board.messageDir);
  const std::filesystem::path stale = board.messageFile(4, ".DAT");
  Launch launch = torvOn(board);
  launch.standardError = Stream::Pipe;
  PtySession torv(launch);
  ASSERT_TRUE(waitForRecordScreen(torv, board.conferences[0], 1, 3, ExpectedRow(attribute(15, 0))));

  torv.sendChar('i');
  const std::pair<const char*, const char*> steps[] = {
      {"Insert Before Which Area? ", "1\r"},
      {"Description for New Area? ", "Retro Corner\r"},
      {"Security Level for New Conference? ", "42\r"},
  };
  for (const auto& [prompt, keys] : steps) {
    ASSERT_TRUE(torv.waitForRowText(16, prompt)) << torv.screenText();
    torv.sendText(keys);
  }
  ASSERT_TRUE(torv.waitForRowText(16, "Rename associated message files? ")) << torv.screenText();
  {
    std::FILE* file = std::fopen(stale.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("made while the question showed", file);
    std::fclose(file);
  }
  torv.sendText("\r");
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(5));
  EXPECT_NE(torv.screenText().find("Runtime error 5 at MoveMessageFiles."), std::string::npos)
      << torv.screenText();
  EXPECT_NE(
      torv.standardError().find("torv: cannot rename " + board.messageFile(3, ".DAT").string() +
                                " to QMMSG04.DAT: " + stale.string() + " is in the way"),
      std::string::npos)
      << torv.standardError();
  // Nothing was replaced: the file in the way and every message file keep their bytes.
  std::map<std::string, std::string> expected = filesBefore;
  expected[stale.filename().string()] = "made while the question showed";
  EXPECT_EQ(directoryFiles(board.messageDir), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, InsertOntoStaleFile,
                         testing::Values(fixtures::NameCase::Upper, fixtures::NameCase::Lower),
                         [](const testing::TestParamInfo<fixtures::NameCase>& info) {
                           return std::string(info.param == fixtures::NameCase::Upper ? "Upper"
                                                                                      : "Lower");
                         });

}  // namespace
}  // namespace e2e
