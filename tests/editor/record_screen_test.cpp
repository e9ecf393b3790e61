// The record screen, row by row: field lines, flags, numbers, title, menu, and the cells it
// must leave alone.
#include "editor/record_screen.h"

#include <gtest/gtest.h>

#include "console/kit.h"
#include "support/record_menu.h"
#include "support/scripted_terminal.h"

namespace editor {
namespace {

// Screen rows read back at their full 80 columns, so an expected text is filled with blanks to
// match; a row passes only if nothing is left behind the text.
std::string padded(const std::string& text) {
  std::string row = text;
  row.resize(80, ' ');
  return row;
}

// One stretch of equal attributes as rowAttrs writes it: the attribute in hex, then how many cells
// carry it, so 78 cells of 0F give "0F*78". Stretches are joined by a single space.
std::string runs(const std::string& attr, int count) {
  return attr + "*" + std::to_string(count);
}

class RecordScreen : public ::testing::Test {
 protected:
  // Must be declared before the kit, which is constructed from it.
  test_support::ScriptedTerminal terminal;
  console::Kit kit{terminal};
  data::ConferenceRecord record;

  // The three flags not set here keep their defaults, and the first test relies on those reading
  // as off: No, Equal To Or Greater, Private.
  void SetUp() override {
    record.setDescription("Main Board - General Chat");
    record.security = 10;
    record.purgeDays = 90;
    record.userDeletion = 1;
    record.packBackup = 1;
  }
  // Both readers look at the kit's own buffer, with rows counted from 1.
  std::string row(int r) const { return kit.buffer().rowText(r); }
  std::string attrs(int r) const { return kit.buffer().rowAttrs(r); }
};

TEST_F(RecordScreen, DrawsTitleFieldsAndMenu) {
  // The index counts from 0 and the title from 1, so index 0 shows as number 1.
  drawRecordScreen(kit, record, 0, 12);

  // Title: 36 characters from column 22, in 14 on 0.
  EXPECT_EQ(row(6), padded(std::string(21, ' ') + "MESSAGE SYSTEM RECORD NUMBER 1 Of 12"));
  EXPECT_EQ(attrs(6), "0E*80");
  EXPECT_EQ(row(7), padded("Conference Description.. : Main Board - General Chat"));
  EXPECT_EQ(row(8), padded("Conference Security..... : 10"));
  EXPECT_EQ(row(9), padded("Net-Mail Conference..... : No"));
  EXPECT_EQ(row(10), padded("Msg Conference Access... : Equal To Or Greater Than User Security"));
  EXPECT_EQ(row(11), padded("Public Msg Conference... : Private Messages Allowed"));
  EXPECT_EQ(row(12), padded("User Message Deletion... : Allowed"));
  EXPECT_EQ(row(13), padded("Purge Msgs Older Than... : 90 days"));
  EXPECT_EQ(row(14), padded("Msg Pack Backup File.... : Yes"));
  for (int r = 7; r <= 14; ++r) {
    EXPECT_EQ(attrs(r), "0F*80") << "row " << r;
  }

  EXPECT_EQ(row(17), padded(std::string(21, ' ') + std::string(test_support::kRecordMenuTitle)));
  // The menu title has its own colour for 36 cells after 21 blanks; the remaining 23 cells
  // complete the row of 80.
  EXPECT_EQ(attrs(17), "0E*21 0B*36 0E*23");
  for (int i = 0; i < 8; ++i) {
    const auto& items = test_support::kRecordMenu[static_cast<std::size_t>(i)];
    std::string expected(items[0]);
    EXPECT_EQ(expected.size(), 32U);
    // The first seven rows hold two items: 32 characters, a gap of 17 and 29 more make 78. The
    // eighth, on row 25, has only the left one, since the clock uses the rest.
    if (i < 7) {
      expected += std::string(17, ' ') + std::string(items[1]);
      EXPECT_EQ(expected.size(), 78U);
    }
    EXPECT_EQ(row(18 + i), padded(expected)) << "row " << 18 + i;
  }
  EXPECT_EQ(kit.cursorState().shape, console::CursorShape::Hidden);
}

TEST_F(RecordScreen, OnTextsShowForAnyNonZeroFlagByte) {
  // None of these values is 1: 2 and 0x80 have the lowest bit clear, and 0x80 and 255 are negative
  // as signed bytes, so only a comparison with zero turns all three on.
  record.netMail = 2;
  record.accessEqual = 0x80;
  record.allPublic = 255;
  record.userDeletion = 0;
  record.packBackup = 0;
  drawRecordScreen(kit, record, 0, 1);
  EXPECT_EQ(row(9), padded("Net-Mail Conference..... : Yes"));
  EXPECT_EQ(row(10), padded("Msg Conference Access... : Equal To User Security"));
  EXPECT_EQ(row(11), padded("Public Msg Conference... : All Messages Marked As Public"));
  EXPECT_EQ(row(12), padded("User Message Deletion... : NOT Allowed"));
  EXPECT_EQ(row(14), padded("Msg Pack Backup File.... : No"));
}

TEST_F(RecordScreen, SecurityIsSignedAndPurgeDaysUnsigned) {
  record.security = -5;
  // Read as signed, these 16 bits would show as -1.
  record.purgeDays = 0xFFFF;
  drawRecordScreen(kit, record, 0, 1);
  EXPECT_EQ(row(8), padded("Conference Security..... : -5"));
  EXPECT_EQ(row(13), padded("Purge Msgs Older Than... : 65535 days"));
}

TEST_F(RecordScreen, DescriptionShowsAtMostItsFortyCharacters) {
  record.setDescription(std::string(40, 'D'));
  drawRecordScreen(kit, record, 0, 1);
  EXPECT_EQ(row(7), padded("Conference Description.. : " + std::string(40, 'D')));
  EXPECT_EQ(row(7).find_last_not_of(' '), 66U);  // 67 characters long

  // A damaged length byte: the 40 characters of the field and nothing behind
  // them (the next bytes of the record are flags, not text).
  record.descriptionLength = 200;
  record.accessEqual = 'X';
  drawRecordScreen(kit, record, 0, 1);
  EXPECT_EQ(row(7), padded("Conference Description.. : " + std::string(40, 'D')));

  // Drawn over the previous screen, so this also checks that the forty old characters are wiped
  // from the row.
  record.setDescription("");
  drawRecordScreen(kit, record, 0, 1);
  EXPECT_EQ(row(7), padded("Conference Description.. : "));
}

TEST_F(RecordScreen, EmptyFileShowsNumberZeroOfZero) {
  // With no conferences the index is -1, and adding 1 gives the 0 shown. The title is 35
  // characters, one fewer than above, which moves its start one column right.
  drawRecordScreen(kit, record, -1, 0);
  EXPECT_EQ(row(6), padded(std::string(22, ' ') + "MESSAGE SYSTEM RECORD NUMBER 0 Of 0"));
}

TEST_F(RecordScreen, LeavesPromptRowsAndTheClockCellsAlone) {
  // Every cell gets a tilde in attribute 32 (colour 2 on 3), so any cell the drawing touches shows
  // up in its text or its attribute.
  for (int r = 1; r <= 25; ++r) {
    kit.putText(1, r, {2, 3}, std::string(80, '~'));
  }
  drawRecordScreen(kit, record, 4, 12);

  for (int r = 1; r <= 5; ++r) {
    EXPECT_EQ(row(r), std::string(80, '~')) << "row " << r;
  }
  for (int r : {15, 16}) {
    EXPECT_EQ(row(r), std::string(80, '~')) << "row " << r;
    EXPECT_EQ(attrs(r), "32*80") << "row " << r;
  }
  // Row 18 is cleared whole; rows 19 to 24 keep columns 79 and 80.
  EXPECT_EQ(row(18).substr(78), "  ");
  EXPECT_EQ(attrs(18), "0F*80");
  for (int r = 19; r <= 24; ++r) {
    EXPECT_EQ(row(r).substr(78), "~~") << "row " << r;
    EXPECT_EQ(attrs(r), runs("0F", 78) + " " + runs("32", 2)) << "row " << r;
  }
  // Row 25 keeps columns 33 to 80, where the clock runs.
  EXPECT_EQ(row(25), "   <Q>..................... Quit" + std::string(48, '~'));
  // The Quit item fills exactly 32 columns, and the 48 cells after it must keep both character and
  // colour.
  EXPECT_EQ(attrs(25), runs("0F", 32) + " " + runs("32", 48));
}

}  // namespace
}  // namespace editor
