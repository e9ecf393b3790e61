// The history of changes: its lines read back as written and refused when they are not the
// format's, ids that go on from the newest whole entry also behind a torn line or far into a
// long file, the files it must never write through, faults at the file-layer seam, and the
// record changes that ConferenceFiles tells of.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/board/conference_files.h"
#include "data/board/record_fields.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"
#include "data/safety/change_history.h"
#include "data/safety/history_recorder.h"
#include "data/safety/history_text.h"
#include "data/safety/history_undo.h"
#include "data/safety/journal_text.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "support/fake_clock.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using data::DosResult;
using data::FieldBytes;
using data::HistoryEntry;
using data::HistoryHow;
using data::HistoryKind;
using data::RecordField;
using data_test::FaultyFileLayer;
using Op = FaultyFileLayer::Op;

std::string textOf(const std::string& path) {
  const std::vector<std::uint8_t> bytes = data_test::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void appendText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

HistoryEntry fieldEntry(std::int16_t conference, std::vector<FieldBytes> fields) {
  HistoryEntry entry;
  entry.id = 1;
  entry.time = data::LocalTime{2027, 1, 3, 0, 10, 12, 5, 0};
  entry.user = "root";
  entry.conference = conference;
  entry.fields = std::move(fields);
  return entry;
}

FieldBytes security(std::int16_t before, std::int16_t after) {
  const auto bytes = [](std::int16_t v) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v & 0xFF),
                                     static_cast<std::uint8_t>((v >> 8) & 0xFF)};
  };
  return {RecordField::Security, bytes(before), bytes(after)};
}

TEST(HistoryText, AnEntryIsTheDocumentedLine) {
  HistoryEntry entry = fieldEntry(3, {security(20, 77), {RecordField::NetMail, {0}, {1}}});
  entry.id = 17;
  EXPECT_EQ(data::historyEntryText(entry),
            "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field "
            "conference=3 security=1400>4D00 netMail=00>01");
}

TEST(HistoryText, EveryKindReadsBackAsWritten) {
  std::vector<HistoryEntry> cases;
  cases.push_back(fieldEntry(1, {security(-5, 32767)}));
  HistoryEntry odd = fieldEntry(256, {{RecordField::PurgeAge, {0, 0}, {30, 0}},
                                      {RecordField::Rest, std::vector<std::uint8_t>(78, 0),
                                       std::vector<std::uint8_t>(78, 0xFF)}});
  // A name with a blank, a "%", a line end and bytes outside ASCII cannot break the line.
  odd.user = "a b%c\nd\xE9";
  odd.sudoUser = "sysop one";
  odd.how = HistoryHow::Import;
  odd.id = 123456789012ULL;
  cases.push_back(odd);
  HistoryEntry add = fieldEntry(13, {});
  add.kind = HistoryKind::Add;
  add.how = HistoryHow::CommandLine;
  for (std::size_t i = 0; i < add.record.size(); ++i) {
    add.record[i] = static_cast<std::uint8_t>(i * 7);
  }
  cases.push_back(add);
  HistoryEntry description =
      fieldEntry(2, {{RecordField::Description, std::vector<std::uint8_t>(41, 0x20),
                      std::vector<std::uint8_t>(41, 0x41)}});
  cases.push_back(description);
  for (const HistoryEntry& entry : cases) {
    const std::string text = data::historyEntryText(entry);
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(data::parseHistoryEntry(text), entry) << text;
  }
}

TEST(HistoryText, LinesThatNoTorvWritesAreRefused) {
  const std::string good =
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3 "
      "security=1400>4D00";
  ASSERT_TRUE(data::parseHistoryEntry(good));
  const std::vector<std::string> refused = {
      "torv-history 2 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3 "
      "security=1400>4D00",
      "torv-history 1 id=0 time=2027-01-03T10:12:05 user=root how=editor field conference=3 "
      "security=1400>4D00",
      "torv-history 1 id=17 time=2027-13-03T10:12:05 user=root how=editor field conference=3 "
      "security=1400>4D00",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=robot field conference=3 "
      "security=1400>4D00",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=0 "
      "security=1400>4D00",
      // A field of the wrong length, one unknown, one that did not change, two out of order.
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3 "
      "security=14>4D",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3 "
      "colour=14>4D",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3 "
      "security=1400>1400",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3 "
      "netMail=00>01 security=1400>4D00",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor add conference=3 "
      "record=00",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3 "
      "security=1400>4D00 ",
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root sudo= how=editor field "
      "conference=3 security=1400>4D00",
      // A delete of a conference the board did not have, a rename answer that is neither, a
      // CRC-32 that is not eight digits.
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor delete conference=13 "
      "count=12 renames=yes backup=- journal=0A1B2C3D record=" +
          std::string(256, '0'),
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor delete conference=3 "
      "count=12 renames=maybe backup=- journal=0A1B2C3D record=" +
          std::string(256, '0'),
      "torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor insert conference=3 "
      "count=12 renames=no backup=- journal=0A1B2C record=" +
          std::string(256, '0'),
  };
  for (const std::string& line : refused) {
    EXPECT_FALSE(data::parseHistoryEntry(line)) << line;
  }
}

// Entries by id: `undoes` and `group` as given, every other entry a field change.
std::vector<HistoryEntry> chain(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& links,
                                const std::vector<std::uint64_t>& groups = {}) {
  std::vector<HistoryEntry> entries;
  for (std::size_t i = 0; i < links.size(); ++i) {
    HistoryEntry entry = fieldEntry(1, {security(1, 2)});
    entry.id = i + 1;
    entry.undoes = links[i].second;
    entry.group = i < groups.size() ? groups[i] : 0;
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::vector<std::uint64_t>> idsOf(const std::vector<HistoryEntry>& entries,
                                              const std::vector<std::vector<std::size_t>>& plan) {
  std::vector<std::vector<std::uint64_t>> ids;
  for (const auto& step : plan) {
    ids.emplace_back();
    for (const std::size_t i : step) {
      ids.back().push_back(entries[i].id);
    }
  }
  return ids;
}

TEST(UndoPlan, TakesBackWhatIsInEffectNewestFirst) {
  using Plan = std::vector<std::vector<std::uint64_t>>;
  struct Case {
    const char* name;
    std::vector<HistoryEntry> entries;
    std::optional<std::uint64_t> to;
    Plan plan;
  };
  const Case cases[] = {
      {"the newest", chain({{1, 0}, {2, 0}}), std::nullopt, {{2}}},
      // 3 took back 2: the newest in effect is the undo, and taking it back redoes 2.
      {"an undo is a change", chain({{1, 0}, {2, 0}, {3, 2}}), std::nullopt, {{3}}},
      {"to the first", chain({{1, 0}, {2, 0}, {3, 0}}), 1, {{3}, {2}, {1}}},
      // 2 is taken back already by 3; taking 3 back brings 2 back, which goes next.
      {"an undo in the range", chain({{1, 0}, {2, 0}, {3, 2}}), 2, {{3}, {2}}},
      // 3 took back 1, from before the range: taking 3 back gives 1 back, and 1 stays.
      {"an undo of a change before it", chain({{1, 0}, {2, 0}, {3, 1}}), 2, {{3}, {2}}},
      // 4 took back 3, which had taken back 1: 1 is in effect.
      {"an undo undone", chain({{1, 0}, {2, 0}, {3, 1}, {4, 3}}), 1, {{4}, {3}, {2}, {1}}},
      // 2 and 3 are one import: taken back together.
      {"an import whole", chain({{1, 0}, {2, 0}, {3, 0}}, {0, 0, 2}), std::nullopt, {{3, 2}}},
      {"nothing", {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(idsOf(c.entries, data::undoPlan(c.entries, c.to)), c.plan);
  }
}

TEST(UndoPlan, AConferenceIsFollowedThroughTheInsertsAndDeletesSince) {
  std::vector<HistoryEntry> entries = chain({{1, 0}, {2, 0}, {3, 0}, {4, 0}});
  entries[0].conference = 5;
  entries[1].kind = HistoryKind::Insert;
  entries[1].conference = 2;  // 5 becomes 6
  entries[2].kind = HistoryKind::Delete;
  entries[2].conference = 7;  // after it: no change
  entries[3].kind = HistoryKind::Delete;
  entries[3].conference = 1;  // 6 becomes 5
  EXPECT_EQ(data::conferenceNow(entries, 0), 5);
  entries[3].conference = 6;  // the conference itself
  EXPECT_EQ(data::conferenceNow(entries, 0), std::nullopt);
  entries[3].conference = 1;
  entries[1].conference = 6;  // an insert after it: 5 stays, and the delete of 1 makes it 4
  EXPECT_EQ(data::conferenceNow(entries, 0), 4);
}

class HistoryTest : public testing::Test {
 protected:
  test_support::ScratchDir dir;
  test_support::WorkingDir cwd{dir.path()};
  data::PosixFileLayer real;
  test_support::FakeClock clock{10 * test_support::kHour,
                                data::LocalTime{2027, 1, 3, 0, 0, 0, 0, 0}};

  data::HistoryAppend append(data::FileLayer& layer, std::int16_t conference) {
    return data::appendHistory(layer, clock, fieldEntry(conference, {security(1, 2)}));
  }
};

TEST_F(HistoryTest, EntriesTakeIdsInTurnAndTheTimeOfTheirWrite) {
  for (std::uint64_t id = 1; id <= 3; ++id) {
    clock.advanceMs(61'000);
    const data::HistoryAppend appended = append(real, static_cast<std::int16_t>(id));
    ASSERT_EQ(appended.result, DosResult::Ok) << appended.reason;
    EXPECT_EQ(appended.id, id);
  }
  const data::HistoryReading reading = data::readHistory(real);
  ASSERT_EQ(reading.result, DosResult::Ok);
  ASSERT_EQ(reading.entries.size(), 3U);
  EXPECT_EQ(reading.damaged, 0U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(reading.entries[i].id, i + 1);
    EXPECT_EQ(reading.entries[i].conference, static_cast<std::int16_t>(i + 1));
    EXPECT_EQ(reading.entries[i].time.hour, 10);
    EXPECT_EQ(reading.entries[i].time.minute, static_cast<int>(i + 1));
  }
  // Each line checks out as a journal line does.
  const std::string bytes = textOf(data::kHistoryName);
  std::size_t next = 0;
  EXPECT_TRUE(data::checkedJournalLine(bytes, 0, next));
}

TEST_F(HistoryTest, ATornLastLineIsPassedOverAndTheIdsGoOn) {
  ASSERT_EQ(append(real, 1).result, DosResult::Ok);
  ASSERT_EQ(append(real, 2).result, DosResult::Ok);
  // A power loss in the middle of the third entry's write.
  const std::string whole = textOf(data::kHistoryName);
  const std::size_t second = whole.find('\n') + 1;
  appendText(data::kHistoryName, whole.substr(second, 40));
  const data::HistoryAppend appended = append(real, 3);
  ASSERT_EQ(appended.result, DosResult::Ok);
  EXPECT_EQ(appended.id, 3U);
  const data::HistoryReading reading = data::readHistory(real);
  ASSERT_EQ(reading.entries.size(), 3U);
  EXPECT_EQ(reading.entries[2].conference, 3);
  EXPECT_EQ(reading.damaged, 1U);
  // The torn bytes are still there, behind a line end of their own.
  EXPECT_NE(textOf(data::kHistoryName).find(whole.substr(second, 40) + "\n"), std::string::npos);
}

TEST_F(HistoryTest, TheNewestIdIsFoundBehindAWindowOfDamage) {
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(append(real, 1).result, DosResult::Ok);
  }
  // More damaged lines than the first look at the end takes in.
  std::string damage;
  while (damage.size() < 70'000) {
    damage += "torv-history 1 id=999999 this line fails its check *00000000\n";
  }
  appendText(data::kHistoryName, damage);
  const data::HistoryAppend appended = append(real, 2);
  ASSERT_EQ(appended.result, DosResult::Ok);
  EXPECT_EQ(appended.id, 201U);
  const data::HistoryReading reading = data::readHistory(real);
  ASSERT_EQ(reading.entries.size(), 201U);
  EXPECT_EQ(reading.entries.back().conference, 2);
}

TEST_F(HistoryTest, AHistoryWithoutAnEntryInItsReachIsNotAddedToAndReadOnlySoFar) {
  fs::create_directory("torv-backups");
  // A sparse file far larger than any reading takes, with no line in it.
  const std::uint64_t size = data::kHistoryMostBytes + (std::uint64_t{1} << 20);
  { std::ofstream(data::kHistoryName, std::ios::binary); }
  fs::resize_file(data::kHistoryName, size);
  FaultyFileLayer counted(real);
  const data::HistoryAppend appended = append(counted, 1);
  EXPECT_EQ(appended.result, DosResult::AccessDenied);
  EXPECT_NE(appended.reason.find("no whole entry"), std::string::npos) << appended.reason;
  EXPECT_EQ(fs::file_size(data::kHistoryName), size);
  std::uint64_t furthest = size;
  for (const FaultyFileLayer::Call& call : counted.calls) {
    if (call.op == Op::Read) {
      furthest = std::min(furthest, call.offset);
    }
  }
  EXPECT_GE(furthest, size - data::kHistoryMostBytes);
}

TEST_F(HistoryTest, NothingIsWrittenThroughALinkOrAFileWithAnotherName) {
  const std::string victim = dir / "victim";
  test_support::writeText(victim, "precious\n");
  struct Case {
    const char* name;
    void (*plant)(const std::string& victim);
  };
  const Case cases[] = {
      {"HISTORY is a symbolic link",
       [](const std::string& v) {
         fs::create_directory("torv-backups");
         fs::create_symlink(v, data::kHistoryName);
       }},
      {"HISTORY has a second name",
       [](const std::string& v) {
         fs::create_directory("torv-backups");
         fs::copy_file(v, "torv-backups/x");
         fs::remove(v);
         fs::create_hard_link("torv-backups/x", v);
         fs::rename("torv-backups/x", data::kHistoryName);
       }},
      {"HISTORY belongs to another user",
       [](const std::string&) {
         fs::create_directory("torv-backups");
         test_support::writeText(data::kHistoryName, "");
         ASSERT_EQ(::chown(data::kHistoryName, ::geteuid() + 1, ::getegid()), 0);
       }},
      {"torv-backups is a symbolic link",
       [](const std::string& v) {
         fs::create_directory(fs::path(v).parent_path() / "elsewhere");
         fs::create_directory_symlink(fs::path(v).parent_path() / "elsewhere", "torv-backups");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("torv-backups");
    fs::remove_all(dir.path() / "elsewhere");
    c.plant(victim);
    const data::HistoryAppend appended = append(real, 1);
    EXPECT_NE(appended.result, DosResult::Ok);
    EXPECT_FALSE(appended.reason.empty());
    // Nor is it read as a history.
    if (fs::exists(data::kHistoryName)) {
      EXPECT_EQ(data::readHistory(real).result, DosResult::AccessDenied);
    }
    EXPECT_EQ(textOf(victim), "precious\n");
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "HISTORY"));
  }
}

TEST_F(HistoryTest, AFailedWriteOrCommitIsReportedNotPassedOff) {
  for (const Op op : {Op::HistoryWrite, Op::Commit, Op::Open}) {
    fs::remove_all("torv-backups");
    ASSERT_EQ(append(real, 1).result, DosResult::Ok);
    FaultyFileLayer faulty(real);
    faulty.failNext(op, DosResult::WriteFault, 1);
    const data::HistoryAppend appended = append(faulty, 2);
    EXPECT_EQ(appended.result, DosResult::WriteFault);
    EXPECT_NE(appended.reason.find(data::kHistoryName), std::string::npos);
  }
}

TEST_F(HistoryTest, ANodeOnTheRecordAndTheRecorderSeeEachChangeOnce) {
  std::vector<std::uint8_t> board;
  for (int i = 0; i < 2; ++i) {
    data::ConferenceRecord record;
    record.security = static_cast<std::int16_t>(10 + i);
    const data::RecordBytes bytes = record.encode();
    board.insert(board.end(), bytes.begin(), bytes.end());
  }
  data_test::writeBytes("QMMCONF.DAT", board);
  data::SharedAccess shared(real, clock);
  shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
  data::ConferenceFiles files(shared);
  data::HistoryRecorder recorder(real, clock, {"sysop", ""});
  recorder.how = HistoryHow::CommandLine;
  files.recordChanged = recorder.observer();

  ASSERT_EQ(files.updateConference(1, [](data::ConferenceRecord& r) { r.purgeDays = 30; }),
            DosResult::Ok);
  // A write that leaves every byte as it was is no change.
  ASSERT_EQ(files.updateConference(0, [](data::ConferenceRecord&) {}), DosResult::Ok);
  files.current = data::ConferenceRecord{};
  files.current.setDescription("New");
  ASSERT_EQ(files.updateConference(2, [](data::ConferenceRecord&) {}), DosResult::Ok);

  const data::HistoryReading reading = data::readHistory(real);
  ASSERT_EQ(reading.entries.size(), 2U);
  const HistoryEntry& field = reading.entries[0];
  EXPECT_EQ(field.kind, HistoryKind::Field);
  EXPECT_EQ(field.conference, 2);
  EXPECT_EQ(field.user, "sysop");
  EXPECT_EQ(field.how, HistoryHow::CommandLine);
  ASSERT_EQ(field.fields.size(), 1U);
  EXPECT_EQ(field.fields[0], (FieldBytes{RecordField::PurgeAge, {0, 0}, {30, 0}}));
  const HistoryEntry& add = reading.entries[1];
  EXPECT_EQ(add.kind, HistoryKind::Add);
  EXPECT_EQ(add.conference, 3);
  EXPECT_EQ(data::ConferenceRecord::decode(add.record).description(), "New");
  EXPECT_EQ(recorder.failures(), 0U);
  EXPECT_FALSE(recorder.failureNote());
}

TEST_F(HistoryTest, ARecordChangeStandsWhenItsEntryCannotBeWritten) {
  data::ConferenceRecord record;
  const data::RecordBytes bytes = record.encode();
  data_test::writeBytes("QMMCONF.DAT", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("elsewhere", "torv-backups");
  data::SharedAccess shared(real, clock);
  shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
  data::ConferenceFiles files(shared);
  data::HistoryRecorder recorder(real, clock, {"sysop", ""});
  files.recordChanged = recorder.observer();
  for (std::int16_t level : {5, 6}) {
    ASSERT_EQ(files.updateConference(0, [level](data::ConferenceRecord& r) { r.security = level; }),
              DosResult::Ok);
  }
  EXPECT_EQ(data::ConferenceRecord::decode(
                std::span<const std::uint8_t, 128>(data_test::readBytes("QMMCONF.DAT").data(), 128))
                .security,
            6);
  EXPECT_EQ(recorder.failures(), 2U);
  EXPECT_EQ(recorder.failureNote(),
            "2 changes are not in the history: torv-backups is a symbolic link, not a directory "
            "(DOS error 3); the changes themselves were made");
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

}  // namespace
