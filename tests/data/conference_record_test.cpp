// The 128-byte conference record against bytes laid out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/board/conference_record.h"

namespace {

using data::ConferenceRecord;
using data::RecordBytes;

// A record as a board would hold it: security -2 (0xFFFE), net mail on with 7, a 5-character
// description with leftovers of an older one behind it, the four flags, 365 purge days and
// 78 bytes that belong to others.
RecordBytes handMadeRecord() {
  RecordBytes b{};
  b[0] = 0xFE;
  b[1] = 0xFF;
  b[2] = 7;
  b[3] = 5;
  const std::string text = "Sales and old text";
  std::copy(text.begin(), text.end(), b.begin() + 4);
  b[44] = 1;
  b[45] = 0;
  b[46] = 0x80;
  b[47] = 1;
  b[48] = 0x6D;
  b[49] = 0x01;
  for (std::size_t i = 50; i < 128; ++i) {
    b[i] = static_cast<std::uint8_t>(0xC0 ^ i);
  }
  return b;
}

TEST(ConferenceRecordTest, DecodesFieldsAtTheirOffsets) {
  const ConferenceRecord r = ConferenceRecord::decode(handMadeRecord());
  EXPECT_EQ(r.security, -2);
  EXPECT_EQ(r.netMail, 7);
  EXPECT_EQ(r.descriptionLength, 5);
  EXPECT_EQ(r.description(), "Sales");
  EXPECT_EQ(r.accessEqual, 1);
  EXPECT_EQ(r.allPublic, 0);
  EXPECT_EQ(r.userDeletion, 0x80);
  EXPECT_EQ(r.packBackup, 1);
  EXPECT_EQ(r.purgeDays, 365);
  EXPECT_EQ(r.rest[0], 0xC0 ^ 50);
  EXPECT_EQ(r.rest[77], 0xC0 ^ 127);
}

TEST(ConferenceRecordTest, EncodesFieldsLittleEndianAtTheirOffsets) {
  ConferenceRecord r;
  r.security = 999;
  r.netMail = 1;
  r.setDescription("General");
  r.accessEqual = 0;
  r.allPublic = 1;
  r.userDeletion = 1;
  r.packBackup = 0;
  r.purgeDays = 90;
  r.rest.fill(0xAA);
  const RecordBytes b = r.encode();
  EXPECT_EQ(b[0], 0xE7);
  EXPECT_EQ(b[1], 0x03);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[3], 7);
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 11), "General");
  EXPECT_EQ(b[11], 0);
  EXPECT_EQ(b[44], 0);
  EXPECT_EQ(b[45], 1);
  EXPECT_EQ(b[46], 1);
  EXPECT_EQ(b[47], 0);
  EXPECT_EQ(b[48], 90);
  EXPECT_EQ(b[49], 0);
  EXPECT_TRUE(std::all_of(b.begin() + 50, b.end(), [](std::uint8_t x) { return x == 0xAA; }));
}

// Decoding and encoding again gives every byte back, including the ones no field explains:
// the characters behind the length, a length above 40, and offsets 50 to 127.
TEST(ConferenceRecordTest, RoundTripKeepsEveryByte) {
  std::vector<RecordBytes> cases;
  cases.push_back(handMadeRecord());
  RecordBytes zeros{};
  cases.push_back(zeros);
  RecordBytes ones;
  ones.fill(0xFF);
  cases.push_back(ones);
  RecordBytes ramp;
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  ramp[3] = 200;  // a length byte far above 40
  cases.push_back(ramp);
  for (const RecordBytes& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<int>(bytes.begin(), bytes.begin() + 8)));
    EXPECT_EQ(ConferenceRecord::decode(bytes).encode(), bytes);
  }
}

TEST(ConferenceRecordTest, LengthAbove40GivesTheFortyCharactersOfTheField) {
  RecordBytes b = handMadeRecord();
  b[3] = 41;
  std::fill(b.begin() + 4, b.begin() + 44, 'x');
  b[44] = 'Y';  // AccessEqual follows the field and is never part of the text
  EXPECT_EQ(ConferenceRecord::decode(b).description(), std::string(40, 'x'));
  b[3] = 255;
  EXPECT_EQ(ConferenceRecord::decode(b).description(), std::string(40, 'x'));
}

TEST(ConferenceRecordTest, ShorterDescriptionLeavesOldCharactersBehindItsLength) {
  ConferenceRecord r = ConferenceRecord::decode(handMadeRecord());
  r.setDescription("Tech");
  const RecordBytes b = r.encode();
  EXPECT_EQ(b[3], 4);
  // "Sales and old text" with its first four characters replaced.
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 22), "Techs and old text");
}

TEST(ConferenceRecordTest, FortyCharacterDescriptionFillsOffsets4To43AndNoMore) {
  ConferenceRecord r = ConferenceRecord::decode(handMadeRecord());
  r.setDescription(std::string(40, 'D') + "overflow");
  const RecordBytes b = r.encode();
  EXPECT_EQ(b[3], 40);
  EXPECT_TRUE(std::all_of(b.begin() + 4, b.begin() + 44, [](std::uint8_t x) { return x == 'D'; }));
  EXPECT_EQ(b[44], 1);  // AccessEqual untouched
}

TEST(ConferenceRecordTest, DescriptionKeepsCodePage437Bytes) {
  ConferenceRecord r;
  r.setDescription("\xAF Caf\x82 \xAE");
  EXPECT_EQ(r.encode()[4], 0xAF);
  EXPECT_EQ(ConferenceRecord::decode(r.encode()).description(), "\xAF Caf\x82 \xAE");
}

}  // namespace
