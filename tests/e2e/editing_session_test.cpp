// A short editing session on the demo board: N flips the net-mail flag, M
// types a new description, R jumps to conference 5, + and - step, A adds a
// conference carrying the uninterpreted bytes of the one on screen, and Q
// quits; each step shows on the screen and in QMMCONF.DAT byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

constexpr std::size_t kRecord = 128;
constexpr char kFieldFill = '\xFA';

// The conference file as it should be, changed at record offsets by hand so
// that the layout itself is checked, not only the program's own encoding.
class FileImage {
 public:
  explicit FileImage(std::string bytes) : bytes_(std::move(bytes)) {}

  void setByte(int record, std::size_t offset, std::uint8_t value) {
    bytes_.at(at(record, offset)) = static_cast<char>(value);
  }
  void setWord(int record, std::size_t offset, std::uint16_t value) {
    setByte(record, offset, static_cast<std::uint8_t>(value & 0xFF));
    setByte(record, offset + 1, static_cast<std::uint8_t>(value >> 8));
  }
  // The length byte and the characters; those behind the new length stay.
  void setDescription(int record, std::string_view text) {
    setByte(record, 3, static_cast<std::uint8_t>(text.size()));
    bytes_.replace(at(record, 4), text.size(), text);
  }
  void append(std::string_view record) { bytes_ += record; }
  std::string record(int record) const { return bytes_.substr(at(record, 0), kRecord); }
  const std::string& bytes() const { return bytes_; }

 private:
  static std::size_t at(int record, std::size_t offset) {
    return static_cast<std::size_t>(record) * kRecord + offset;
  }
  std::string bytes_;
};

// A prompt of the field commands on row 16: the prompt text, the field filled
// with · behind what it holds, the rest of the row as cleared before it.
ExpectedRow promptRow(std::string_view prompt, std::uint8_t promptAttr, int width,
                      std::string_view typed, std::uint8_t fieldAttr) {
  ExpectedRow row(attribute(5, 0));
  row.put(1, prompt, promptAttr);
  const int field = 1 + static_cast<int>(prompt.size());
  row.fill(field, field + width - 1, kFieldFill, fieldAttr);
  row.put(field, typed, fieldAttr);
  return row;
}

TEST(EditingSession, ChangesShowOnScreenAndLandInTheFile) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  FileImage expected(fixtures::demoConferenceFileBytes(12));
  ASSERT_EQ(readFile(board.conferenceFile), expected.bytes());
  PtySession torv(torvOn(board));

  data::ConferenceRecord first = fixtures::demoConference(1);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, ExpectedRow(attribute(15, 0))));

  // N: the flag of conference 1 goes from 0 to 1 and is written at once.
  torv.sendChar('n');
  first.netMail = 1;
  expected.setByte(0, 2, 1);
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, ExpectedRow(attribute(15, 0))));
  EXPECT_EQ(readFile(board.conferenceFile), expected.bytes());

  // M: an empty field of 40, the typed text in it, then the new description.
  const std::string_view descriptionPrompt = "New Description for Conference? ";
  torv.sendChar('M');
  EXPECT_TRUE(waitForRow(torv, 16,
                         promptRow(descriptionPrompt, attribute(10, 0), 40, "", attribute(10, 1))));
  // The cursor's shape may arrive in a write of its own just after the row.
  EXPECT_TRUE(torv.waitFor(
      [&] { return torv.cursor().visible && torv.cursor().shape == CursorShape::Underline; }));
  EXPECT_TRUE(torv.cursor().visible);
  EXPECT_EQ(torv.cursor().shape, CursorShape::Underline);
  EXPECT_EQ(torv.cursor().row, 16);
  EXPECT_EQ(torv.cursor().column, 33);
  torv.sendText("Chat Lounge");
  EXPECT_TRUE(waitForRow(
      torv, 16,
      promptRow(descriptionPrompt, attribute(10, 0), 40, "Chat Lounge", attribute(10, 1))));
  EXPECT_EQ(torv.cursor().column, 44);
  torv.sendKey(VTERM_KEY_ENTER);
  // Shorter than the old text, whose characters stay behind the new length.
  first.descriptionLength = 11;
  std::copy_n("Chat Lounge", 11, first.descriptionChars.begin());
  expected.setDescription(0, "Chat Lounge");
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, clearedPromptRow()));
  EXPECT_FALSE(torv.cursor().visible);
  EXPECT_EQ(readFile(board.conferenceFile), expected.bytes());

  // R 5 Enter: conference 5.
  const std::string_view findPrompt = "Find Conference Number? ";
  torv.sendChar('r');
  EXPECT_TRUE(
      waitForRow(torv, 16, promptRow(findPrompt, attribute(1, 0), 3, "", attribute(1, 14))));
  torv.sendChar('5');
  EXPECT_TRUE(
      waitForRow(torv, 16, promptRow(findPrompt, attribute(1, 0), 3, "5", attribute(1, 14))));
  torv.sendKey(VTERM_KEY_ENTER);
  const data::ConferenceRecord fifth = fixtures::demoConference(5);
  ASSERT_TRUE(waitForRecordScreen(torv, fifth, 5, 12, clearedPromptRow()));

  // + and -: conference 6, then 5 again.
  torv.sendChar('+');
  ASSERT_TRUE(waitForRecordScreen(torv, fixtures::demoConference(6), 6, 12, clearedPromptRow()));
  torv.sendChar('-');
  ASSERT_TRUE(waitForRecordScreen(torv, fifth, 5, 12, clearedPromptRow()));
  EXPECT_EQ(readFile(board.conferenceFile), expected.bytes());

  // A: record 13 of 13 with the new-conference defaults over what conference
  // 5 left in the buffer, a description, a security level, then the append.
  data::ConferenceRecord added = fifth;
  added.descriptionLength = 0;
  added.security = 0;
  added.netMail = 0;
  added.allPublic = 0;
  added.accessEqual = 0;
  added.userDeletion = 1;
  added.packBackup = 1;
  added.purgeDays = 90;
  const std::string_view newDescriptionPrompt = "Description for New Conference? ";
  torv.sendChar('a');
  ASSERT_TRUE(waitForRecordScreen(
      torv, added, 13, 13,
      promptRow(newDescriptionPrompt, attribute(10, 0), 40, "", attribute(10, 1))));
  torv.sendText("Retro Computing");
  EXPECT_TRUE(waitForRow(
      torv, 16,
      promptRow(newDescriptionPrompt, attribute(10, 0), 40, "Retro Computing", attribute(10, 1))));
  torv.sendKey(VTERM_KEY_ENTER);
  added.descriptionLength = 15;
  std::copy_n("Retro Computing", 15, added.descriptionChars.begin());
  const std::string_view securityPrompt = "Security Level for New Area? ";
  ASSERT_TRUE(waitForRecordScreen(
      torv, added, 13, 13, promptRow(securityPrompt, attribute(9, 0), 3, "", attribute(9, 2))));
  // Nothing is written before the security level is given.
  EXPECT_EQ(readFile(board.conferenceFile), expected.bytes());
  torv.sendText("25");
  EXPECT_TRUE(
      waitForRow(torv, 16, promptRow(securityPrompt, attribute(9, 0), 3, "25", attribute(9, 2))));
  torv.sendKey(VTERM_KEY_ENTER);
  added.security = 25;
  ASSERT_TRUE(waitForRecordScreen(torv, added, 13, 13, clearedPromptRow()));

  expected.append(expected.record(4));
  expected.setWord(12, 0, 25);
  expected.setByte(12, 2, 0);
  expected.setDescription(12, "Retro Computing");
  expected.setByte(12, 44, 0);
  expected.setByte(12, 45, 0);
  expected.setByte(12, 46, 1);
  expected.setByte(12, 47, 1);
  expected.setWord(12, 48, 90);

  torv.sendChar('Q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_TRUE(rowShows(torv, 3, closingRow(3)));

  const std::string file = readFile(board.conferenceFile);
  ASSERT_EQ(file.size(), 13 * kRecord);
  EXPECT_EQ(file.substr(12 * kRecord + 50, 78), expected.record(4).substr(50, 78))
      << "bytes 50 to 127 of the new record are not those of conference 5";
  // Conference 5's older, longer description shows through behind the new text.
  EXPECT_EQ(file.substr(12 * kRecord + 19, 25), expected.record(4).substr(19, 25));
  for (int record = 0; record < 13; ++record) {
    EXPECT_EQ(file.substr(static_cast<std::size_t>(record) * kRecord, kRecord),
              expected.record(record))
        << "record " << record + 1;
  }
}

}  // namespace
}  // namespace e2e
