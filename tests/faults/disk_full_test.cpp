// A full disk met by whole runs of the program: while the working copy is made (fatal 6 and
// QMMCONF.DAT as it was), while QMMCONF.DAT is rebuilt from it (beside it, then in place, fatal
// 3 at the first record that does not go down whole, the working copy whole, nothing written
// after it), and in a
// single record write (the prompt row saying it was not saved, only that record's bytes
// touched, the screen showing what the file holds).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board_run.h"
#include "support/param_name.h"

namespace faults_test {
namespace {

constexpr std::size_t kRecord = 128;

fixtures::DemoBoardOptions conferences(int n) {
  fixtures::DemoBoardOptions options;
  options.conferences = n;
  return options;
}

std::string demoRecord(int number) {
  const data::RecordBytes bytes = fixtures::demoConference(number).encode();
  return std::string(bytes.begin(), bytes.end());
}

// The keys of an insert before conference 2 that types a new record, and of a delete of
// conference 2; both answer No to the rename question, the last before the board changes,
// then quit.
constexpr std::string_view kInsertBefore2 = "I2\rNew Area\r5\rNQ";
constexpr std::string_view kDelete2 = "D2\rYNQ";

struct CopyCase {
  const char* name;
  std::string_view keys;
  int wholeWrites;    // writes of the copy that go down whole before the full disk
  bool nothingMoves;  // the failing write moves no byte at all (else half of its block)
};

// Shown by name when a case fails.
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class FullDiskDuringTheWorkingCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(FullDiskDuringTheWorkingCopy, IsFatal6WithTheConferenceFileAsItWas) {
  const CopyCase& c = GetParam();
  BoardRun run(conferences(20));  // 2560 bytes: a block of 2048 and one of 512
  // The writes counted are the working copy's; the backup's full disk has a test of its own.
  run.variables["TORV_BACKUPS"] = "0";
  const std::string before = run.conferenceBytes();
  const auto messagesBefore = treeOf(run.board.messageDir);
  if (c.nothingMoves) {
    run.layer.failAfter(Op::Write, data::DosResult::ShortWrite, c.wholeWrites);
  } else {
    run.layer.shortWriteAfter(c.wholeWrites);
  }
  EXPECT_EQ(run.interactive(c.keys), 1);
  EXPECT_EQ(run.fatalText(), "Unable to create backup file!");
  EXPECT_EQ(run.output(), "\a\n");
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_EQ(treeOf(run.board.messageDir), messagesBefore);
  // QMMCONF.DAT was never created anew.
  for (const auto& call : run.layer.calls) {
    EXPECT_FALSE(call.op == Op::Create && fs::path(call.path).filename() == "QMMCONF.DAT");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FullDiskDuringTheWorkingCopy,
    testing::Values(CopyCase{"InsertFirstBlockMovesNothing", kInsertBefore2, 0, true},
                    CopyCase{"InsertSecondBlockHalf", kInsertBefore2, 1, false},
                    CopyCase{"DeleteFirstBlockHalf", kDelete2, 0, false},
                    CopyCase{"DeleteSecondBlockMovesNothing", kDelete2, 1, true}),
    test_support::ParamName());

// The journal's start goes down between the working copy and the rebuild.
constexpr int kJournalStartWrites = 1;

struct RebuildCase {
  const char* name;
  std::string_view keys;
  std::vector<int> order;  // the old conference of each rebuilt record, 0 the new one
  int copies;              // working copies made, one block each
  int wholeRecords;        // record writes of the rebuild that go down whole
};

// Shown by name when a case fails.
void PrintTo(const RebuildCase& c, std::ostream* os) {
  *os << c.name;
}

class FullDiskDuringTheRebuild : public testing::TestWithParam<RebuildCase> {};

TEST_P(FullDiskDuringTheRebuild, IsFatal3AtTheFirstShortRecordWithTheWorkingCopyWhole) {
  const RebuildCase& c = GetParam();
  BoardRun run(conferences(3));
  run.variables["TORV_BACKUPS"] = "0";
  const std::string before = run.conferenceBytes();
  const auto messagesBefore = treeOf(run.board.messageDir);
  // The disk is full for the new file beside QMMCONF.DAT, and again for the rebuild in place
  // that takes its place, at the same record.
  run.layer.shortWriteAfter(c.copies + kJournalStartWrites + c.wholeRecords);
  run.layer.shortWriteAfter(c.wholeRecords);
  EXPECT_EQ(run.interactive(c.keys), 1);
  EXPECT_FALSE(fs::exists(run.home() / "QMMCONF.DA$"));
  EXPECT_EQ(run.fatalText(), "An error occurred writing to QMMCONF.DAT!");
  EXPECT_EQ(run.workingCopyBytes(), before);
  EXPECT_EQ(treeOf(run.board.messageDir), messagesBefore);
  // The records before the short one are whole and in their new places; the short one holds
  // the half that went down, and nothing was written behind it.
  const auto written = static_cast<std::size_t>(c.wholeRecords);
  const std::string after = run.conferenceBytes();
  ASSERT_EQ(after.size(), written * kRecord + kRecord / 2);
  for (std::size_t r = 0; r < written; ++r) {
    if (c.order[r] != 0) {
      EXPECT_EQ(after.substr(r * kRecord, kRecord), demoRecord(c.order[r])) << "record " << r;
    }
  }
  if (c.order[written] != 0) {
    EXPECT_EQ(after.substr(written * kRecord), demoRecord(c.order[written]).substr(0, 64));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FullDiskDuringTheRebuild,
    testing::Values(RebuildCase{"InsertFirstRecord", kInsertBefore2, {1, 0, 2, 3}, 1, 0},
                    RebuildCase{"InsertTheNewRecord", kInsertBefore2, {1, 0, 2, 3}, 1, 1},
                    RebuildCase{"InsertAMovedRecord", kInsertBefore2, {1, 0, 2, 3}, 1, 2},
                    RebuildCase{"InsertTheLastRecord", kInsertBefore2, {1, 0, 2, 3}, 1, 3},
                    RebuildCase{"DeleteFirstRecord", kDelete2, {1, 3}, 1, 0},
                    RebuildCase{"DeleteTheMovedRecord", kDelete2, {1, 3}, 1, 1}),
    test_support::ParamName());

// Whether some frame showed the text on row 16.
bool noticeShown(const BoardRun& run, const std::string& text) {
  for (const console::ScreenBuffer& frame : run.terminal->frames()) {
    if (frame.rowText(16).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(FullDiskInARecordWrite, AFieldCommandSaysItWasNotSavedAndTheScreenShowsTheFile) {
  BoardRun run(conferences(3));
  const std::string before = run.conferenceBytes();
  run.layer.failNext(Op::Write, data::DosResult::ShortWrite);  // not a byte goes down
  run.keepFrames = true;
  // Conference 2, N; the blank takes the notice down.
  ASSERT_EQ(run.interactive("+N Q"), 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_TRUE(noticeShown(run, "Conference 2 Was Not Saved - Error 101 Writing QMMCONF.DAT!"));
  // The record screen drawn after N shows the record as the file holds it: not flipped.
  const std::string netMail = std::string("Net-Mail Conference..... : ") +
                              (fixtures::demoConference(2).netMail != 0 ? "Yes" : "No");
  std::string shown;
  for (const console::ScreenBuffer& frame : run.terminal->frames()) {
    if (frame.rowText(6).find("RECORD NUMBER 2 Of 3") != std::string::npos) {
      shown = frame.rowText(9);
    }
  }
  EXPECT_EQ(shown.substr(0, netMail.size() + 1), netMail + " ");
}

TEST(FullDiskInARecordWrite, HalfARecordChangesThatRecordAndNoOther) {
  BoardRun run(conferences(3));
  std::string expected = run.conferenceBytes();
  // S on conference 2 writes its security level, which lies in the half that goes down.
  expected[kRecord + 0] = 77;
  expected[kRecord + 1] = 0;
  run.layer.shortWriteNext();
  run.keepFrames = true;
  ASSERT_EQ(run.interactive("+S77\r Q"), 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), expected);
  // The write did not go down whole, and the operator is told.
  EXPECT_TRUE(noticeShown(run, "Conference 2 Was Not Saved - Error 101 Writing QMMCONF.DAT!"));
}

TEST(FullDiskInARecordWrite, AnAddThatCannotAppendLeavesTheFileAndTheCount) {
  BoardRun run(conferences(3));
  const std::string before = run.conferenceBytes();
  run.layer.failNext(Op::Write, data::DosResult::ShortWrite);
  run.keepFrames = true;
  ASSERT_EQ(run.interactive("ANew Area\r5\r Q"), 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_EQ(run.count, 3);
  EXPECT_TRUE(noticeShown(run, "Conference 4 Was Not Saved - Error 101 Writing QMMCONF.DAT!"));
}

}  // namespace
}  // namespace faults_test
