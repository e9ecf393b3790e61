// Delete conference 2 of 5 after its two-beep confirmation: torv removes the record, erases
// conference 2's message-base files and renames 3->2, 4->3, 5->4 so that each file's bytes
// follow their conference, leaves no QMMSG05 file, keeps the old file as QMMCONF.$$$ and
// shows conference 1 of 4 next.
#include <gtest/gtest.h>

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

TEST(DeleteConference, TheMessageFilesFollowTheirConferences) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.conferences = 5;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  const std::string before = readFile(board.conferenceFile);
  PtySession torv(torvOn(board));
  ASSERT_TRUE(waitForRecordScreen(torv, board.conferences[0], 1, 5, ExpectedRow(attribute(15, 0))));

  torv.sendChar('d');
  ASSERT_TRUE(torv.waitForRowText(16, "Conference to Delete? ")) << torv.screenText();
  const int bellsBefore = torv.bells();
  torv.sendText("2\r");
  ASSERT_TRUE(torv.waitForRowText(16, "DELETE THIS CONFERENCE? ")) << torv.screenText();
  ASSERT_TRUE(torv.waitForRowText(6, recordTitle(2, 5))) << torv.screenText();
  // The crossed frame around the question, starting at No.
  const bool framed = torv.waitFor([&] {
    return torv.rowCp437(15).substr(29, 27) == std::string(27, '\xCE') &&
           torv.rowCp437(16).substr(29, 27) ==
               "\xCE"
               "DELETE THIS CONFERENCE? N\xCE" &&
           torv.rowCp437(17).substr(29, 27) == std::string(27, '\xCE');
  });
  EXPECT_TRUE(framed) << torv.screenText();
  // Two two-tone beeps; without a speaker the terminal rings its bell once for each.
  EXPECT_EQ(torv.bells() - bellsBefore, 2);
  torv.sendChar('y');
  ASSERT_TRUE(torv.waitForRowText(16, "Rename associated message files? ")) << torv.screenText();
  torv.sendText("\r");
  ASSERT_TRUE(torv.waitForRowText(6, recordTitle(1, 4))) << torv.screenText();
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));

  EXPECT_EQ(readFile(board.conferenceFile), before.substr(0, 128) + before.substr(256));
  EXPECT_EQ(readFile(board.home / "QMMCONF.$$$"), before);
  std::map<std::string, std::string> expected;
  for (const int old : {1, 3, 4, 5}) {
    for (const std::string_view extension : fixtures::kMessageExtensions) {
      expected[fixtures::messageFileName(old == 1 ? 1 : old - 1, extension)] =
          fixtures::demoMessageFileContents(old, extension);
    }
  }
  EXPECT_EQ(directoryFiles(board.messageDir), expected);
}

}  // namespace
}  // namespace e2e
