// Insert and delete run from a plan by the data layer alone, with no terminal: the files each
// answer leaves, the refusals that change nothing, and a delete that cannot reach its message
// directory putting the board back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/board/conference_files.h"
#include "data/board/message_files.h"
#include "data/board/node_files.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
#include "data/safety/change_journal.h"
#include "data/safety/structure_hold.h"
#include "data/safety/structure_transaction.h"
#include "file_bytes.h"
#include "support/fake_clock.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace {

namespace fs = std::filesystem;
using data::StructureChange;
using data::StructureOutcome;
using data::StructurePlan;
using data::StructureRefusal;
constexpr std::size_t kRecord = 128;

// The missing-file warnings, counted.
class CountedWarnings final : public data::BoardWarnings {
 public:
  void busyWarning() override {}
  void missingMessageFileWarning(int, const std::string&) override { ++missing; }
  int missing = 0;
};

class StructureTransactionTest : public testing::Test {
 protected:
  StructureTransactionTest() {
    shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
    files.countConferences(data::ShareMode::ReadDenyWrite);
    nodes.loadNodePaths();
  }

  data::StructureBoard boardFiles() {
    return data::StructureBoard{shared, files, messages, nodes.messageDirectoryPath(), 5};
  }
  StructureOutcome run(const StructurePlan& plan) {
    data::StructureHold hold = data::StructureHold::take(posix);
    EXPECT_TRUE(hold.held());
    data::StructureTransaction change(boardFiles(), hold);
    return change.run(plan);
  }
  std::vector<std::uint8_t> conferences() const {
    return data_test::readBytes(board.conferenceFile.string());
  }
  // Every file of the message directory: name and bytes.
  std::map<std::string, std::vector<std::uint8_t>> messageFiles() const {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const fs::directory_entry& entry : fs::directory_iterator(board.messageDir)) {
      out[entry.path().filename().string()] = data_test::readBytes(entry.path().string());
    }
    return out;
  }
  static data::RecordBytes record(const std::vector<std::uint8_t>& file, int number) {
    data::RecordBytes out{};
    std::copy_n(file.begin() + static_cast<long>((number - 1) * kRecord), kRecord, out.begin());
    return out;
  }

  test_support::ScratchDir dir;
  fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  test_support::WorkingDir cwd{board.home.string()};
  test_support::FakeClock clock;
  data::PosixFileLayer posix;
  data::SharedAccess shared{posix, clock};
  data::ConferenceFiles files{shared};
  data::NodeFiles nodes{shared, [this](const std::string& name) {
                          return name == "TORV_DRIVE_C"
                                     ? std::optional<std::string>(board.driveRoot.string())
                                     : std::nullopt;
                        }};
  CountedWarnings warnings;
  data::MessageFiles messages{shared, nodes, warnings};
};

// Each answer's files: the record in or out at its place, the message files following their
// conferences with Yes and left at their numbers with No, no journal left, and the numbering's
// stamp moved on by the change.
TEST_F(StructureTransactionTest, EachPlanLeavesTheFilesItsAnswersAskFor) {
  const std::vector<std::uint8_t> before = conferences();
  const auto messagesBefore = messageFiles();
  data::ConferenceRecord added;
  added.setDescription("Added By A Plan");
  added.security = 77;

  const StructureOutcome inserted = run({StructureChange::Insert, 3, 12, added, true});
  ASSERT_FALSE(inserted.refused());
  EXPECT_TRUE(inserted.renamed);
  ASSERT_TRUE(inserted.numbering.has_value());
  EXPECT_EQ(*inserted.numbering, data::readStructureHistory(posix).stamp);
  std::vector<std::uint8_t> expected = before;
  const data::RecordBytes bytes = added.encode();
  expected.insert(expected.begin() + 2 * kRecord, bytes.begin(), bytes.end());
  EXPECT_EQ(conferences(), expected);
  EXPECT_EQ(messageFiles().at("QMMSG04.DAT"), messagesBefore.at("QMMSG03.DAT"));
  EXPECT_EQ(messageFiles().at("QMMSG13.PTR"), messagesBefore.at("QMMSG12.PTR"));
  EXPECT_FALSE(messageFiles().contains("QMMSG03.DAT"));
  EXPECT_FALSE(fs::exists(data::kJournalName));
  EXPECT_EQ(files.conferenceCount, 13);

  // Deleted again, answered No: the record goes, no message file moves.
  const auto messagesInserted = messageFiles();
  const StructureOutcome deleted = run({StructureChange::Delete, 3, 13, std::nullopt, false});
  ASSERT_FALSE(deleted.refused());
  EXPECT_FALSE(deleted.renamed);
  EXPECT_EQ(conferences(), before);
  EXPECT_EQ(messageFiles(), messagesInserted);
  EXPECT_FALSE(fs::exists(data::kJournalName));
  EXPECT_NE(*deleted.numbering, *inserted.numbering);
}

// What the look before the questions refuses, and a backup that cannot be made: nothing is
// written, no journal is begun, and the refusal names the file.
TEST_F(StructureTransactionTest, ARefusalChangesNothing) {
  const std::vector<std::uint8_t> before = conferences();
  const auto messagesBefore = messageFiles();
  test_support::writeText(board.messageDir / "QMMSG13.DAT", "a stale file");
  data::StructureBoard looked = boardFiles();
  const StructureOutcome inTheWay =
      data::StructureTransaction::check(looked, StructureChange::Insert, 5, 12);
  EXPECT_EQ(inTheWay.refusal, StructureRefusal::InTheWay);
  EXPECT_EQ(inTheWay.file, "QMMSG13.DAT");
  fs::remove(board.messageDir / "QMMSG13.DAT");
  EXPECT_FALSE(data::StructureTransaction::check(looked, StructureChange::Insert, 5, 12).refused());

  // A file where the backups' directory goes.
  test_support::writeText(board.home / "torv-backups", "not a directory");
  const StructureOutcome noBackup = run({StructureChange::Delete, 2, 12, std::nullopt, true});
  EXPECT_EQ(noBackup.refusal, StructureRefusal::BackupFailed);
  EXPECT_FALSE(noBackup.detail.empty());
  EXPECT_FALSE(noBackup.numbering.has_value());
  EXPECT_EQ(conferences(), before);
  EXPECT_EQ(messageFiles(), messagesBefore);
  EXPECT_FALSE(fs::exists(data::kJournalName));
}

// A delete whose message directory is gone by the time of its renames: fatal error 12 naming
// the directory, and the board exactly as before, its journal gone, the deleted conference
// back at its number. An insert keeps its new record, as the operator typed it.
TEST_F(StructureTransactionTest, ADirectoryThatCannotBeReachedStopsBeforeAnyRename) {
  const std::vector<std::uint8_t> before = conferences();
  const fs::path kept = dir.path() / "kept";
  const std::string directory = nodes.messageDirectoryPath();
  fs::rename(board.messageDir, kept);
  test_support::writeText(board.messageDir, "a file where the directory was");
  data::StructureHold hold = data::StructureHold::take(posix);
  ASSERT_TRUE(hold.held());
  data::StructureBoard gone{shared, files, messages, directory, 5};
  try {
    data::StructureTransaction change(gone, hold);
    static_cast<void>(change.run({StructureChange::Delete, 4, 12, std::nullopt, true}));
    FAIL() << "the delete went on";
  } catch (const data::ProgramStop& stop) {
    EXPECT_EQ(stop.fatalError(), data::Fatal::DataFileNotFound);
    EXPECT_NE(stop.detail().find("MSGS"), std::string::npos) << stop.detail();
  }
  EXPECT_EQ(conferences(), before);
  EXPECT_FALSE(fs::exists(data::kJournalName));
  EXPECT_FALSE(fs::exists(data::kJournalReplacementName));

  data::ConferenceRecord added;
  added.setDescription("Kept");
  try {
    data::StructureTransaction change(gone, hold);
    static_cast<void>(change.run({StructureChange::Insert, 1, 12, added, true}));
    FAIL() << "the insert went on";
  } catch (const data::ProgramStop& stop) {
    EXPECT_EQ(stop.fatalError(), data::Fatal::DataFileNotFound);
  }
  EXPECT_EQ(record(conferences(), 1), added.encode());
  EXPECT_EQ(conferences().size(), before.size() + kRecord);
  EXPECT_FALSE(fs::exists(data::kJournalName));
}

}  // namespace
