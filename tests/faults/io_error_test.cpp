// I/O errors (a failing disk, a server gone away) met by whole runs of the program: in the
// working copy they end it with the run-time error report and the error's number as the exit
// code, leaving QMMCONF.DAT and the screen as they were; in the rebuild they stop it with the
// fatal error of the file that failed, the working copy whole; in single record reads and
// writes they end the operation without a report; in the who's-on scan a record that could
// not be read never counts as an idle node.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "board_run.h"
#include "support/param_name.h"

namespace faults_test {
namespace {

using data::DosResult;
using Rule = FileFaults::Rule;

constexpr std::size_t kRecord = 128;
constexpr std::string_view kInsertBefore2 = "I2\rNew Area\r5\rNQ";
constexpr std::string_view kDelete2 = "D2\rYNQ";

fixtures::DemoBoardOptions conferences(int n) {
  fixtures::DemoBoardOptions options;
  options.conferences = n;
  return options;
}

std::string demoRecord(int number) {
  const data::RecordBytes bytes = fixtures::demoConference(number).encode();
  return std::string(bytes.begin(), bytes.end());
}

bool anyFrameShows(const BoardRun& run, int row, const std::string& text) {
  for (const console::ScreenBuffer& frame : run.terminal->frames()) {
    if (frame.rowText(row).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

struct CopyErrorCase {
  const char* name;
  std::string_view keys;
  Rule rule;
};

// Shown by name when a case fails.
void PrintTo(const CopyErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class IoErrorInTheWorkingCopy : public testing::TestWithParam<CopyErrorCase> {};

TEST_P(IoErrorInTheWorkingCopy, IsTheRunTimeErrorReportWithTheConferenceFileAsItWas) {
  const CopyErrorCase& c = GetParam();
  BoardRun run(conferences(20));
  const std::string before = run.conferenceBytes();
  run.faults.add(c.rule);
  const int number = data::dosNumber(c.rule.result);
  EXPECT_EQ(run.interactive(c.keys), number);
  EXPECT_EQ(run.faults.failed, 1);
  EXPECT_EQ(run.output(), "Runtime error " + std::to_string(number) + " at CopyDataFile.\n");
  EXPECT_EQ(run.conferenceBytes(), before);
  // The screen stays as the stop found it: the record screen with "Working..." on row 16.
  EXPECT_NE(run.row(6).find("MESSAGE SYSTEM RECORD NUMBER"), std::string::npos) << run.row(6);
  EXPECT_NE(run.row(16).find("Working..."), std::string::npos) << run.row(16);
  EXPECT_TRUE(run.terminal->isShutDown());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IoErrorInTheWorkingCopy,
    testing::Values(
        // The copy reads its source through an open in compatibility mode (0x02).
        CopyErrorCase{"ReadFaultOnTheSource", kInsertBefore2,
                      Rule{"QMMCONF.DAT", Op::Read, DosResult::ReadFault, 0x02}},
        CopyErrorCase{"SecondBlockFromAServerGoneAway", kDelete2,
                      Rule{"QMMCONF.DAT", Op::Read, DosResult::DriveNotReady, 0x02, 1}},
        CopyErrorCase{"WriteFaultOnTheCopy", kDelete2,
                      Rule{"QMMCONF.$$$", Op::Write, DosResult::WriteFault, {}, 1}},
        CopyErrorCase{"CloseOfTheCopyFails", kInsertBefore2,
                      Rule{"QMMCONF.$$$", Op::Close, DosResult::GeneralFailure, 0x02}}),
    test_support::ParamName());

struct RebuildErrorCase {
  const char* name;
  std::string_view keys;
  std::vector<Rule> rules;
  int fatal;
  std::string message;
  std::vector<int> kept;  // the old conferences that QMMCONF.DAT holds after it, in order
};

// Shown by name when a case fails.
void PrintTo(const RebuildErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class IoErrorInTheRebuild : public testing::TestWithParam<RebuildErrorCase> {};

TEST_P(IoErrorInTheRebuild, StopsAtTheFailedRecordWithTheWorkingCopyWhole) {
  const RebuildErrorCase& c = GetParam();
  BoardRun run(conferences(3));
  const std::string before = run.conferenceBytes();
  const auto messagesBefore = treeOf(run.board.messageDir);
  for (const Rule& rule : c.rules) {
    run.faults.add(rule);
  }
  EXPECT_EQ(run.interactive(c.keys), 1);
  EXPECT_EQ(run.faults.failed, static_cast<int>(c.rules.size()));
  EXPECT_EQ(run.fatalText(), c.message);
  EXPECT_EQ(run.workingCopyBytes(), before);
  EXPECT_EQ(treeOf(run.board.messageDir), messagesBefore);
  std::string kept;
  for (const int conference : c.kept) {
    kept += demoRecord(conference);
  }
  EXPECT_EQ(run.conferenceBytes(), kept);
  EXPECT_FALSE(fs::exists(run.home() / "QMMCONF.DA$"));
}

// Record writes open the new file write-only, deny all (0x11): first beside QMMCONF.DAT, then,
// when that fails, QMMCONF.DAT itself.
const Rule kBesideWriteFault{"QMMCONF.DA$", Op::Write, DosResult::WriteFault, 0x11, 1};
const Rule kInPlaceWriteFault{"QMMCONF.DAT", Op::Write, DosResult::WriteFault, 0x11, 1};

INSTANTIATE_TEST_SUITE_P(
    Faults, IoErrorInTheRebuild,
    testing::Values(
        // Reads of the working copy open it read-only, deny none (0x40), refusing a link. The
        // new file is made beside the old one, which stays whole.
        RebuildErrorCase{
            "WorkingCopyReadOfTheDeleteSkipsNoRecord",
            kDelete2,
            {Rule{"QMMCONF.$$$", Op::Read, DosResult::ReadFault, 0x40 | data::kOpenNoLink, 1}},
            1,
            "An error occurred reading SMCONF.$$$!",
            {1, 2, 3}},
        // The insert reads its working copy only once every question is answered and the new
        // file is made: a failed first read stops it before any record is written.
        RebuildErrorCase{
            "WorkingCopyReadOfTheInsert",
            kInsertBefore2,
            {Rule{"QMMCONF.$$$", Op::Read, DosResult::DriveNotReady, 0x40 | data::kOpenNoLink}},
            1,
            "An error occurred reading SMCONF.$$$!",
            {1, 2, 3}},
        // A file beside that cannot be written is given up for a rebuild in place; where that
        // fails too, QMMCONF.DAT stops at the failed record.
        RebuildErrorCase{"TheNewRecordsWrite",
                         kInsertBefore2,
                         {kBesideWriteFault, kInPlaceWriteFault},
                         3,
                         "An error occurred writing to QMMCONF.DAT!",
                         {1}},
        RebuildErrorCase{"TheLastRecordsWriteOfTheDelete",
                         kDelete2,
                         {kBesideWriteFault, kInPlaceWriteFault},
                         3,
                         "An error occurred writing to QMMCONF.DAT!",
                         {1}}),
    test_support::ParamName());

TEST(IoErrorInTheFileBeside, GivesItUpForARebuildInPlace) {
  BoardRun run(conferences(3));
  const std::string before = run.conferenceBytes();
  run.faults.add(kBesideWriteFault);
  EXPECT_EQ(run.interactive(kDelete2), 0);
  EXPECT_EQ(run.faults.failed, 1);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), demoRecord(1) + demoRecord(3));
  EXPECT_EQ(run.workingCopyBytes(), before);
  EXPECT_FALSE(fs::exists(run.home() / "QMMCONF.DA$"));
}

TEST(IoErrorInARecordWrite, IsReportedOnThePromptRowAndLeavesTheFile) {
  BoardRun run(conferences(3));
  const std::string before = run.conferenceBytes();
  // The write of a single-record change, under its open that reads, writes and denies all.
  run.faults.add(Rule{"QMMCONF.DAT", Op::Write, DosResult::WriteFault, 0x12});
  run.keepFrames = true;
  ASSERT_EQ(run.interactive("+N Q"), 0);  // the blank takes the notice down
  EXPECT_EQ(run.faults.failed, 1);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), before);
  bool told = false;
  for (const console::ScreenBuffer& frame : run.terminal->frames()) {
    told = told || frame.rowText(16).find(
                       "Conference 2 Was Not Saved - Error 160 Writing "
                       "QMMCONF.DAT!") != std::string::npos;
  }
  EXPECT_TRUE(told);
}

TEST(IoErrorInARecordRead, EndsWithoutReportAndChangesNothing) {
  BoardRun run(conferences(3));
  const std::string before = run.conferenceBytes();
  // The second read of the command loop is that of conference 2.
  run.faults.add(Rule{"QMMCONF.DAT", Op::Read, DosResult::ReadFault, 0x40, 1});
  ASSERT_EQ(run.interactive("+++Q"), 0);
  EXPECT_EQ(run.faults.failed, 1);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.conferenceBytes(), before);
}

TEST(IoErrorInTheWhosOnScan, AnUnreadRecordIsNeverTakenForAnIdleNode) {
  BoardRun run(conferences(3));
  const std::string before = run.conferenceBytes();
  run.faults.add(Rule{"QMWHOSON.DAT", Op::Read, DosResult::ReadFault, {}, 0, -1});
  run.keepFrames = true;
  ASSERT_EQ(run.interactive("ANew Area\r5\rIDQ"), 0);
  EXPECT_GE(run.faults.failed, 3);
  EXPECT_TRUE(anyFrameShows(run, 16, "You Can Not Modify Conference Areas While BBS Is In Use!"));
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_FALSE(fs::exists(run.home() / "QMMCONF.$$$"));
}

TEST(IoErrorInASizeQuery, IsTheRunTimeErrorReportAndWritesNothing) {
  {
    BoardRun run(conferences(3));
    const std::string before = run.conferenceBytes();
    run.faults.add(Rule{"QMMCONF.DAT", Op::Size, DosResult::GeneralFailure});
    EXPECT_EQ(run.commandLine(" /a:1 /n"), 162);
    EXPECT_EQ(run.output(), "Runtime error 162 at CountConferences.\n");
    EXPECT_EQ(run.conferenceBytes(), before);
  }
  {
    BoardRun run(conferences(3));
    const std::string before = run.conferenceBytes();
    run.faults.add(Rule{"QMWHOSON.DAT", Op::Size, DosResult::DriveNotReady});
    EXPECT_EQ(run.interactive("D2\rYQ"), 152);
    EXPECT_EQ(run.output(), "Runtime error 152 at CheckBoardIdle.\n");
    EXPECT_EQ(run.conferenceBytes(), before);
  }
}

TEST(IoErrorInTheNodeFile, LeavesNoPathThatFindsTheWhosOnFile) {
  BoardRun run(conferences(3));
  const std::string before = run.conferenceBytes();
  run.faults.add(Rule{"QMNODE.DAT", Op::Read, DosResult::ReadFault});
  // The node record stays empty, so the who's-on file is looked for at the drive's root.
  EXPECT_EQ(run.interactive("I1\r"), 1);
  EXPECT_EQ(run.fatalText(), "QMWHOSON.DAT not found!");
  EXPECT_EQ(run.conferenceBytes(), before);
  EXPECT_FALSE(fs::exists(run.home() / "QMMCONF.$$$"));
}

}  // namespace
}  // namespace faults_test
