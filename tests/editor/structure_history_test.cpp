// Inserts and deletes in the history of changes: each one made is one entry with the record it
// added or took away, the count before it, the rename answer, the backup that holds the board
// as it was, and the working copy's CRC-32 that its journal named; one given up or refused is
// none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/platform/file_checksum.h"
#include "data/safety/change_history.h"
#include "editor_rig.h"
#include "message_board_checks.h"

namespace editor_test {
namespace {

std::uint32_t crcOfFile(const std::filesystem::path& file) {
  const std::vector<std::uint8_t> bytes = data_test::readBytes(file.string());
  return data::crc32Of(bytes);
}

TEST(StructureHistory, ADeleteIsOneEntryWithTheRecordItTookAway) {
  for (const bool renames : {true, false}) {
    SCOPED_TRACE(renames ? "renamed" : "not renamed");
    EditorRig rig(withConferences(5));
    const std::vector<std::uint8_t> before = rig.conferenceBytes();
    // Enter at the rename question renames; Esc does not.
    rig.runLoop(renames ? "D2\rY\r" : "D2\rY\x1b");
    const data::HistoryReading reading = data::readHistory(rig.layer);
    ASSERT_EQ(reading.entries.size(), 1U);
    const data::HistoryEntry& entry = reading.entries[0];
    EXPECT_EQ(entry.kind, data::HistoryKind::Delete);
    EXPECT_EQ(entry.conference, 2);
    EXPECT_EQ(entry.countBefore, 5);
    EXPECT_EQ(entry.user, "sysop");
    EXPECT_EQ(entry.how, data::HistoryHow::Editor);
    EXPECT_EQ(std::vector<std::uint8_t>(entry.record.begin(), entry.record.end()),
              std::vector<std::uint8_t>(before.begin() + 128, before.begin() + 256));
    EXPECT_EQ(data_test::readBytes((rig.board.home / entry.backup).string()), before);
    EXPECT_EQ(entry.journal, crcOfFile(rig.board.home / "QMMCONF.$$$"));
    EXPECT_EQ(entry.renames, renames);
  }
}

TEST(StructureHistory, AnInsertIsOneEntryWithTheRecordItPutIn) {
  EditorRig rig(withConferences(3));
  rig.runLoop("I2\rNew Area\r42\r\r");
  const data::HistoryReading reading = data::readHistory(rig.layer);
  ASSERT_EQ(reading.entries.size(), 1U);
  const data::HistoryEntry& entry = reading.entries[0];
  EXPECT_EQ(entry.kind, data::HistoryKind::Insert);
  EXPECT_EQ(entry.conference, 2);
  EXPECT_EQ(entry.countBefore, 3);
  EXPECT_TRUE(entry.renames);
  const std::vector<std::uint8_t> now = rig.conferenceBytes();
  EXPECT_EQ(std::vector<std::uint8_t>(entry.record.begin(), entry.record.end()),
            std::vector<std::uint8_t>(now.begin() + 128, now.begin() + 256));
  EXPECT_EQ(data::ConferenceRecord::decode(entry.record).security, 42);
}

TEST(StructureHistory, AChangeGivenUpOrRefusedIsNoEntry) {
  EditorRig rig(withConferences(3));
  // Given up at the confirmation, then at the insert's description.
  rig.runLoop("D2\rNI2\r\x1b");
  EXPECT_EQ(rig.conferenceBytes(), fileOf(rig.board.conferences));
  EXPECT_FALSE(std::filesystem::exists(rig.board.home / data::kHistoryName));
}

}  // namespace
}  // namespace editor_test
