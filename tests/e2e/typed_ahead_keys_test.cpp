// Keys typed ahead never answer a destructive question: D, 4, Enter and y sent in one breath
// leave "DELETE THIS CONFERENCE?" waiting with conference 4 on the screen and nothing changed,
// and an Esc typed right behind the y does not skip the renames; only keys pressed once a
// question shows answer it.
#include <gtest/gtest.h>

#include <chrono>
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

TEST(TypedAheadKeys, DoNotAnswerTheDeleteQuestions) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.conferences = 5;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  const std::string before = readFile(board.conferenceFile);
  const std::map<std::string, std::string> messagesBefore = directoryFiles(board.messageDir);
  PtySession torv(torvOn(board));
  ASSERT_TRUE(waitForRecordScreen(torv, board.conferences[0], 1, 5, ExpectedRow(attribute(15, 0))));

  // All four keys in one write, before the question can be on the screen.
  torv.sendBytes("d4\ry");
  ASSERT_TRUE(torv.waitForRowText(16, "DELETE THIS CONFERENCE? ")) << torv.screenText();
  ASSERT_TRUE(torv.waitForRowText(6, recordTitle(4, 5))) << torv.screenText();
  // A y taken from the input would have deleted the conference and asked to rename by now.
  torv.pumpFor(std::chrono::milliseconds(700));
  EXPECT_NE(torv.rowCp437(16).find("DELETE THIS CONFERENCE? N"), std::string::npos)
      << torv.screenText();
  EXPECT_EQ(readFile(board.conferenceFile), before);
  EXPECT_FALSE(std::filesystem::exists(board.home / "QMMCONF.$$$"));
  // N pressed at the question keeps the conference.
  torv.sendChar('n');
  ASSERT_TRUE(waitForRecordScreen(torv, board.conferences[3], 4, 5, ExpectedRow(attribute(15, 0))))
      << torv.screenText();
  EXPECT_EQ(readFile(board.conferenceFile), before);
  EXPECT_EQ(directoryFiles(board.messageDir), messagesBefore);

  // Y at the question with an Esc right behind it: the Esc came before the rename question
  // showed, so it does not answer No; the Enter pressed at the question renames.
  torv.sendBytes("d4\r");
  ASSERT_TRUE(torv.waitForRowText(16, "DELETE THIS CONFERENCE? ")) << torv.screenText();
  torv.sendBytes("y\x1b");
  ASSERT_TRUE(torv.waitForRowText(16, "Rename associated message files? ")) << torv.screenText();
  torv.pumpFor(std::chrono::milliseconds(500));
  EXPECT_NE(torv.rowCp437(16).find("Rename associated message files? Y"), std::string::npos)
      << torv.screenText();
  torv.sendText("\r");
  ASSERT_TRUE(torv.waitForRowText(6, recordTitle(1, 4))) << torv.screenText();
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));

  EXPECT_EQ(readFile(board.conferenceFile), before.substr(0, 3 * 128) + before.substr(4 * 128));
  std::map<std::string, std::string> expected;
  for (const int old : {1, 2, 3, 5}) {
    for (const std::string_view extension : fixtures::kMessageExtensions) {
      expected[fixtures::messageFileName(old == 5 ? 4 : old, extension)] =
          fixtures::demoMessageFileContents(old, extension);
    }
  }
  EXPECT_EQ(directoryFiles(board.messageDir), expected);
}

}  // namespace
}  // namespace e2e
