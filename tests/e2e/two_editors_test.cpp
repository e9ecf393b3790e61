// Two editors on one board, as two sysops (or one in two windows) might run them: while the
// first inserts a conference and its operator types the new record, the second cannot add,
// insert or delete. A popup says another torv is changing the conference areas, and its record
// changes go on and are kept. The conference file never changes while the first operator
// types, and when the insert is done every conference, old and new, is there, each with its
// own message files; the second editor is told of the new numbering before it acts again.
#include <gtest/gtest.h>

#include <string>

#include "data/board/conference_record.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

constexpr std::size_t kRecord = data::kRecordSize;
constexpr const char* kRefusal = "Another torv Is Changing The Conference Areas!";

TEST(TwoEditors, OneChangesTheConferencesAtATimeAndNothingIsLost) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string before = readFile(board.conferenceFile);
  PtySession first(torvOn(board));
  PtySession second(torvOn(board));
  ASSERT_TRUE(first.waitForRowText(6, recordTitle(1, 12))) << first.screenText();
  ASSERT_TRUE(second.waitForRowText(6, recordTitle(1, 12))) << second.screenText();

  first.sendChar('i');
  ASSERT_TRUE(first.waitForRowText(16, "Insert Before Which Area? ")) << first.screenText();
  first.sendText("4\r");
  ASSERT_TRUE(first.waitForRowText(16, "Description for New Area? ")) << first.screenText();
  EXPECT_EQ(readFile(board.conferenceFile), before) << "the file changed while the operator types";

  for (const char command : {'i', 'd', 'a'}) {
    second.sendChar(command);
    EXPECT_TRUE(second.waitForRowText(16, kRefusal)) << command << "\n" << second.screenText();
    second.sendChar('x');  // used up by the popup
    EXPECT_TRUE(second.waitFor([&] {
      return second.rowText(16).find("Another") == std::string::npos;
    })) << command;
  }
  EXPECT_EQ(readFile(board.conferenceFile), before);

  // The second editor's record change goes through while the first one types: conference 1's
  // net-mail flag (byte 2).
  std::string flipped = before.substr(0, kRecord);
  flipped[2] = flipped[2] == 0 ? 1 : 0;
  second.sendChar('n');
  ASSERT_TRUE(
      second.waitFor([&] { return readFile(board.conferenceFile).substr(0, kRecord) == flipped; }));

  first.sendText("New Area\r");
  ASSERT_TRUE(first.waitForRowText(16, "Security Level for New Conference? "))
      << first.screenText();
  first.sendText("42\r");
  ASSERT_TRUE(first.waitForRowText(16, "Rename associated message files? ")) << first.screenText();
  first.sendText("\r");
  ASSERT_TRUE(first.waitForRowText(6, recordTitle(4, 13))) << first.screenText();

  const std::string after = readFile(board.conferenceFile);
  ASSERT_EQ(after.size(), 13 * kRecord);
  EXPECT_EQ(after.substr(0, kRecord), flipped) << "the second editor's change was lost";
  EXPECT_EQ(after.substr(kRecord, 2 * kRecord), before.substr(kRecord, 2 * kRecord));
  EXPECT_EQ(after.substr(4 * kRecord), before.substr(3 * kRecord));
  EXPECT_EQ(after.substr(3 * kRecord + 4, 8), "New Area");
  for (int conference = 4; conference <= 12; ++conference) {
    EXPECT_EQ(readFile(board.messageFile(conference + 1, ".DAT")),
              fixtures::demoMessageFileContents(conference, ".DAT"))
        << conference;
  }

  // With the insert done, the second editor's next key first shows it the conferences as they
  // are now, and then it may change them again.
  second.sendChar('a');
  EXPECT_TRUE(second.waitForRowText(16, "The Conference Areas Were Changed By Another torv!"))
      << second.screenText();
  ASSERT_TRUE(second.waitForRowText(6, recordTitle(1, 13))) << second.screenText();
  EXPECT_TRUE(
      second.waitFor([&] { return second.rowText(16).find("Changed") == std::string::npos; }));
  second.sendChar('a');
  EXPECT_TRUE(second.waitForRowText(16, "Description for New Conference? ")) << second.screenText();
  second.sendText("\x1b");
  // Only once the prompt is gone, or the Esc and the q would arrive as one key, Alt+Q.
  ASSERT_TRUE(
      second.waitFor([&] { return second.rowText(16).find("Description") == std::string::npos; }));
  for (PtySession* torv : {&first, &second}) {
    torv->sendChar('q');
    const auto status = torv->waitExit();
    ASSERT_TRUE(status) << torv->screenText();
    EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  }
  EXPECT_EQ(readFile(board.conferenceFile), after);
}

}  // namespace
}  // namespace e2e
