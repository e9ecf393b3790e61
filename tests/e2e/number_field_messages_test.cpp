// The number fields' messages: a purge age out of range and a lone minus sign
// in the security field bring their message on row 17, centred in light red,
// until a key returns to the field as it was typed; Esc at the field then
// leaves the stored value as it is, written nowhere, even one outside the
// field's range (which the field shows as its minimum).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

constexpr std::string_view kPurgePrompt = "Purge Messages Older Than? ";
constexpr std::string_view kSecurityPrompt = "New Security Level for Conference? ";

// Row 16 with a number prompt of width 3 holding typed.
ExpectedRow numberPrompt(std::string_view prompt, std::string_view typed) {
  ExpectedRow row(attribute(5, 0));
  row.put(1, prompt, attribute(9, 0));
  const int field = 1 + static_cast<int>(prompt.size());
  row.fill(field, field + 2, '\xFA', attribute(9, 2));
  row.put(field, typed, attribute(9, 2));
  return row;
}

// A message centred in an 80-character line of blanks, all in 12 on 0.
ExpectedRow messageRow(std::string_view text) {
  ExpectedRow row(attribute(12, 0));
  row.put((80 - static_cast<int>(text.size())) / 2 + 1, text, attribute(12, 0));
  return row;
}

ExpectedRow menuTitleRow() {
  return recordScreenRow(17, fixtures::demoConference(1), 1, 12, "");
}

TEST(NumberFieldMessages, PurgeAgeOutOfRangeShowsTheRangeAndEscapeKeepsTheStartValue) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string before = readFile(board.conferenceFile);
  const auto writtenBefore = std::filesystem::last_write_time(board.conferenceFile);
  PtySession torv(torvOn(board));
  const data::ConferenceRecord first = fixtures::demoConference(1);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, ExpectedRow(attribute(15, 0))));

  torv.sendChar('o');
  ASSERT_TRUE(waitForRow(torv, 16, numberPrompt(kPurgePrompt, "90")));
  // The first key replaces the start value.
  torv.sendText("999");
  ASSERT_TRUE(waitForRow(torv, 16, numberPrompt(kPurgePrompt, "999")));
  const int bellsBefore = torv.bells();
  torv.sendKey(VTERM_KEY_ENTER);
  const ExpectedRow rangeMessage =
      messageRow("Error value must be in the range 3 to 365 - press any key to resume");
  // 67 characters: from column 7.
  EXPECT_EQ(rangeMessage.text().find("Error value"), 6u);
  ASSERT_TRUE(waitForRow(torv, 17, rangeMessage));
  EXPECT_TRUE(rowShows(torv, 16, numberPrompt(kPurgePrompt, "999")));
  EXPECT_GT(torv.bells(), bellsBefore) << "no tone before the message";

  // A key other than Esc puts the row back and leaves 999 in the field; the
  // key itself is used up, not typed.
  torv.sendChar('7');
  ASSERT_TRUE(waitForRow(torv, 17, menuTitleRow()));
  EXPECT_TRUE(waitForRow(torv, 16, numberPrompt(kPurgePrompt, "999")));
  EXPECT_TRUE(torv.cursor().visible);
  EXPECT_EQ(torv.cursor().row, 16);
  EXPECT_EQ(torv.cursor().column, 30);

  // Esc at the message puts the value back into the field.
  torv.sendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(waitForRow(torv, 17, rangeMessage));
  torv.sendKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(waitForRow(torv, 17, menuTitleRow()));
  EXPECT_TRUE(waitForRow(torv, 16, numberPrompt(kPurgePrompt, "90")));

  // Esc at the field: nothing is written.
  torv.sendKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow()));
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_EQ(readFile(board.conferenceFile), before);
  EXPECT_EQ(std::filesystem::last_write_time(board.conferenceFile), writtenBefore)
      << "a cancelled prompt wrote the record";
}

TEST(NumberFieldMessages, PurgeAgeAboveTheRangeIsKeptOnEscape) {
  ScratchDir dir;
  std::string bytes = fixtures::demoConferenceFileBytes(12);
  bytes[48] = static_cast<char>(400 & 0xFF);
  bytes[49] = static_cast<char>(400 >> 8);
  fixtures::DemoBoardOptions options;
  options.conferenceFileBytes = bytes;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  PtySession torv(torvOn(board));
  data::ConferenceRecord first = fixtures::demoConference(1);
  first.purgeDays = 400;
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, ExpectedRow(attribute(15, 0))));

  // The field shows the range's minimum; Esc keeps the 400 days on screen and on disk.
  torv.sendChar('O');
  EXPECT_TRUE(waitForRow(torv, 16, numberPrompt(kPurgePrompt, "3")));
  torv.sendKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow()));
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_EQ(readFile(board.conferenceFile), bytes);
}

TEST(NumberFieldMessages, LoneMinusInTheSecurityFieldIsAnInvalidNumber) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string before = readFile(board.conferenceFile);
  PtySession torv(torvOn(board));
  const data::ConferenceRecord first = fixtures::demoConference(1);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, ExpectedRow(attribute(15, 0))));

  // Security 0 shows as an empty field, so the minus sign stands on position 1.
  torv.sendChar('s');
  ASSERT_TRUE(waitForRow(torv, 16, numberPrompt(kSecurityPrompt, "")));
  torv.sendChar('-');
  ASSERT_TRUE(waitForRow(torv, 16, numberPrompt(kSecurityPrompt, "-")));
  torv.sendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(waitForRow(torv, 17, messageRow("Invalid number - press any key to resume")));

  torv.sendChar('5');
  ASSERT_TRUE(waitForRow(torv, 17, menuTitleRow()));
  EXPECT_TRUE(waitForRow(torv, 16, numberPrompt(kSecurityPrompt, "-")));
  torv.sendKey(VTERM_KEY_ESCAPE);
  EXPECT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow()));
  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_EQ(readFile(board.conferenceFile), before);
}

}  // namespace
}  // namespace e2e
