// The program on a real file system that is full: a tmpfs of its own, filled up to the last
// page before the run. An in-place edit needs no room and goes through; the working copy that
// finds no room is fatal 6 with QMMCONF.DAT as it was; an insert whose rebuild needs one page
// more than the disk has is fatal 3 with the working copy whole, while giving it up puts the
// file back; a delete needs room for its working copy only; an add that cannot append changes
// nothing. Skipped, with the reason, where mounting is not allowed.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "board_run.h"
#include "small_file_system.h"

namespace faults_test {
namespace {

constexpr std::size_t kRecord = 128;
// Room for a demo board of up to 40 conferences: 160 message-base files of a page each.
constexpr std::size_t kFileSystemBytes = 2 * 1024 * 1024;

fixtures::DemoBoardOptions conferences(int n) {
  fixtures::DemoBoardOptions options;
  options.conferences = n;
  return options;
}

std::string demoRecords(int from, int to) {
  return fixtures::demoConferenceFileBytes(to).substr(static_cast<std::size_t>(from - 1) * kRecord);
}

class FullFileSystem : public testing::Test {
 protected:
  void SetUp() override {
    small_ = std::make_unique<SmallFileSystem>(scratch_ / "fs", kFileSystemBytes);
    if (!small_->mounted()) {
      std::printf("skipped: %s\n", small_->refusal().c_str());
      GTEST_SKIP() << small_->refusal();
    }
  }
  void TearDown() override {
    run_.reset();
    small_.reset();
  }

  // The board on the small file system, which is then filled to leave `pages` pages free.
  BoardRun& boardWithRoom(int conferenceCount, std::size_t pages) {
    run_ = std::make_unique<BoardRun>(small_->dir(), conferences(conferenceCount));
    // The room is measured for the working copy and the rebuild; a backup needs room of its own
    // (ABackupWithoutRoomRefusesTheChange).
    run_->variables["TORV_BACKUPS"] = "0";
    small_->leaveRoom(pages);
    EXPECT_EQ(small_->freeBytes(), pages * SmallFileSystem::pageSize());
    return *run_;
  }

  test_support::ScratchDir scratch_;
  std::unique_ptr<SmallFileSystem> small_;
  std::unique_ptr<BoardRun> run_;
};

TEST_F(FullFileSystem, AnEditInPlaceNeedsNoRoom) {
  BoardRun& run = boardWithRoom(3, 0);
  std::string expected = run.conferenceBytes();
  expected[2] = fixtures::demoConference(1).netMail != 0 ? 0 : 1;
  EXPECT_EQ(run.commandLine(" /a:1 /n"), 0);
  EXPECT_EQ(run.conferenceBytes(), expected);
}

TEST_F(FullFileSystem, AWorkingCopyWithoutRoomIsFatal6AndLeavesTheConferenceFile) {
  // 5120 bytes: the copy's first two blocks fill the one free page, the third finds no room.
  BoardRun& run = boardWithRoom(40, 1);
  const std::string before = run.conferenceBytes();
  const auto messagesBefore = treeOf(run.board.messageDir);
  EXPECT_EQ(run.interactive("I2\rNew Area\r5\rNQ"), 1);
  EXPECT_EQ(run.fatalText(), "Unable to create backup file!");
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_EQ(treeOf(run.board.messageDir), messagesBefore);
}

TEST_F(FullFileSystem, ARebuildThatOutgrowsTheRoomIsFatal3WithTheWorkingCopyWhole) {
  // 32 records fill one page exactly. The working copy and the journal take the two free
  // pages; the rebuild gets back the page of the old file but needs a second one for the 33rd
  // record.
  BoardRun& run = boardWithRoom(32, 2);
  const std::string before = run.conferenceBytes();
  const auto messagesBefore = treeOf(run.board.messageDir);
  EXPECT_EQ(run.interactive("I1\rNew Area\r5\rNQ"), 1);
  EXPECT_EQ(run.fatalText(), "An error occurred writing to QMMCONF.DAT!");
  EXPECT_EQ(run.workingCopyBytes(), before);
  EXPECT_EQ(treeOf(run.board.messageDir), messagesBefore);
  // The new record and the old 1 to 31 went down; the old 32 found no room.
  const std::string after = run.conferenceBytes();
  ASSERT_EQ(after.size(), 32 * kRecord);
  EXPECT_EQ(after.substr(kRecord), demoRecords(1, 31));
}

TEST_F(FullFileSystem, GivingUpAnInsertTakesNoRoom) {
  // Every question comes before the board changes: given up at the description, the insert
  // has made no working copy, and the last free page stays free.
  BoardRun& run = boardWithRoom(32, 1);
  const std::string before = run.conferenceBytes();
  const std::uint64_t free = small_->freeBytes();
  EXPECT_EQ(run.interactive("I5\r\x1bQ"), 0);  // Esc at the description
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_FALSE(fs::exists(run.home() / "QMMCONF.$$$"));
  EXPECT_EQ(run.count, 32);
  EXPECT_EQ(small_->freeBytes(), free);
}

TEST_F(FullFileSystem, ADeleteNeedsOnlyRoomForItsWorkingCopyAndItsJournal) {
  BoardRun& run = boardWithRoom(32, 2);
  const std::string before = run.conferenceBytes();
  EXPECT_EQ(run.interactive("D2\rYNQ"), 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), before.substr(0, kRecord) + before.substr(2 * kRecord));
  EXPECT_EQ(run.workingCopyBytes(), before);
  EXPECT_EQ(run.count, 31);
}

TEST_F(FullFileSystem, ABackupWithoutRoomRefusesTheChange) {
  BoardRun& run = boardWithRoom(32, 0);
  run.variables.erase("TORV_BACKUPS");
  const std::string before = run.conferenceBytes();
  const auto messagesBefore = treeOf(run.board.messageDir);
  EXPECT_EQ(run.interactive("D2\rY\rxQ"), 0);  // renamed, and the popup takes the x
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_EQ(treeOf(run.board.messageDir), messagesBefore);
  EXPECT_EQ(run.count, 32);
  // The copy that found no room is gone again; no backup is under a backup's name.
  for (const auto& entry : fs::directory_iterator(run.home() / "torv-backups")) {
    ADD_FAILURE() << "left in torv-backups: " << entry.path().filename();
  }
}

TEST_F(FullFileSystem, AnAddThatCannotAppendChangesNothing) {
  BoardRun& run = boardWithRoom(32, 0);
  const std::string before = run.conferenceBytes();
  // The add is told it was not saved; the blank takes the notice down.
  EXPECT_EQ(run.interactive("ANew Area\r5\r Q"), 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_EQ(run.count, 32);
}

}  // namespace
}  // namespace faults_test
