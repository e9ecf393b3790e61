// torv --check reports on the board in plain lines on standard output, draws nothing on the
// terminal, touches no byte or time of the board, and ends with 0 for a whole board, 2 for a
// board with findings and 1 (the fatal message on standard error) without QMMCONF.DAT; nodes
// that hold the files as they do never keep it waiting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/helper_process.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// What one run of torv leaves behind. Standard output goes to a pipe, so anything torv drew would
// land in terminalOutput alone, which lets the tests require it to be empty.
struct CheckRun {
  ExitStatus status;
  std::vector<std::string> lines;  // standard output
  std::string standardError;
  std::string terminalOutput;
};

// Runs torv and gathers its output only after waitExit. A run that does not end is recorded as a
// failure here, and killedBy(0) fills the status so that the caller still gets a complete CheckRun
// to compare.
CheckRun runCheck(const fixtures::DemoBoard& board,
                  std::vector<std::string> arguments = {"--check"}) {
  Launch launch = torvOn(board, std::move(arguments));
  launch.standardOutput = Stream::Pipe;
  launch.standardError = Stream::Pipe;
  PtySession torv(launch);
  const auto status = torv.waitExit();
  EXPECT_TRUE(status) << "torv did not end";
  CheckRun run{
      status.value_or(ExitStatus::killedBy(0)), {}, torv.standardError(), torv.terminalOutput()};
  std::istringstream out(torv.standardOutput());
  // getline drops the newline, keeps a blank line as an empty string and yields nothing for empty
  // output, so a silent run gives an empty vector.
  for (std::string line; std::getline(out, line);) {
    run.lines.push_back(line);
  }
  return run;
}

// Replaces the whole file with exactly these bytes. The temporary stream closes at the end of the
// statement, so the bytes are written before a snapshot follows.
void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(BoardHealthCheck, DemoBoardIsWholeAndUntouched) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const TreeSnapshot before = snapshotTree(dir.path());
  const CheckRun run = runCheck(board);
  EXPECT_EQ(run.status, ExitStatus::exitedWith(0));
  // The whole vector is compared, so an extra line, a missing one or another order fails as well.
  // The info line on flag 255 does not count as a finding.
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{
                "info: conference 7: Net-Mail flag 255 (on, as other tools write it)",
                "info: message directory " + board.messageDir.string() + " (C:\\QUILLMAR\\MSGS)",
                "info: working copy QMMCONF.$$$: absent",
                "summary: 12 conferences, no findings",
            }));
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.terminalOutput, "");
  EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::ContentsAndTimes));
}

// An import that adds a conference leaves it without message files, as A and I do, until the
// board first writes to it: the nightly check says so as information and still ends with 0.
// Some of the four files without the others is a fault, one finding for each that is missing.
TEST(BoardHealthCheck, AConferenceJustAddedIsNoFinding) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const fs::path csv = dir.path() / "areas.csv";
  Launch exported = torvOn(board, {"--export", "--csv", csv.string()});
  ASSERT_EQ(runPiped(exported).status, ExitStatus::exitedWith(0));
  std::ofstream(csv, std::ios::binary | std::ios::app) << "13,New Area,10,30,0,0,1,1,0,\n";
  const PipedRun added = runPiped(torvOn(board, {"--import", csv.string()}));
  ASSERT_EQ(added.status, ExitStatus::exitedWith(0)) << added.err;

  const CheckRun afterAdd = runCheck(board);
  EXPECT_EQ(afterAdd.status, ExitStatus::exitedWith(0));
  EXPECT_EQ(afterAdd.lines,
            (std::vector<std::string>{
                "info: conference 7: Net-Mail flag 255 (on, as other tools write it)",
                "info: message directory " + board.messageDir.string() + " (C:\\QUILLMAR\\MSGS)",
                "info: conference 13: no message files yet",
                "info: working copy QMMCONF.$$$: absent",
                "summary: 13 conferences, no findings",
            }));
  EXPECT_EQ(afterAdd.standardError, "");

  writeFile(board.messageDir / "QMMSG13.DAT", "");
  const CheckRun partSet = runCheck(board);
  EXPECT_EQ(partSet.status, ExitStatus::exitedWith(2));
  EXPECT_EQ(std::vector<std::string>(partSet.lines.end() - 4, partSet.lines.end()),
            (std::vector<std::string>{
                "conference 13: QMMSG13.IDX missing",
                "conference 13: QMMSG13.LMR missing",
                "conference 13: QMMSG13.PTR missing",
                "summary: 13 conferences, 3 findings",
            }));
}

TEST(BoardHealthCheck, DamagedBoardGivesItsFindingsAndTwo) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  std::string bytes = fixtures::demoConferenceFileBytes(12);
  // Records are 128 bytes long, so 11 * 128 + 3 = 1411 is byte 3 of conference 12, its description
  // length. 57 is over the limit of 40 and gives the first finding.
  bytes[11 * 128 + 3] = 57;
  options.conferenceFileBytes = bytes;
  options.missingMessageFiles = {{12, ".IDX"}};
  options.boardNames = fixtures::NameCase::Lower;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  // The board has 12 conferences, so number 13 belongs to none. The report names this file in
  // lower case, as it stands on disk, but the missing QMMSG12.IDX in upper case.
  writeFile(board.messageDir / "qmmsg13.dat", "left behind");
  // Eleven records against twelve in QMMCONF.DAT: a difference of one is reported as info and adds
  // nothing to the three findings.
  writeFile(board.home / "QMMCONF.$$$", fixtures::demoConferenceFileBytes(11));
  fs::create_directory(board.home / "torv-backups");
  writeFile(board.home / "torv-backups" / "QMMCONF-20260501-080000.DAT",
            fixtures::demoConferenceFileBytes(11));
  // Taken after the damage is done; an earlier snapshot would blame torv for the test's own
  // writes.
  const TreeSnapshot before = snapshotTree(dir.path());

  const CheckRun run = runCheck(board);
  EXPECT_EQ(run.status, ExitStatus::exitedWith(2));
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{
                "info: conference 7: Net-Mail flag 255 (on, as other tools write it)",
                "info: message directory " + board.messageDir.string() + " (C:\\QUILLMAR\\MSGS)",
                "info: working copy QMMCONF.$$$: one record shorter than QMMCONF.DAT "
                "(as after an insert)",
                "info: backup torv-backups/QMMCONF-20260501-080000.DAT: 11 conferences",
                "conference 12: description length 57 (more than 40)",
                "conference 12: QMMSG12.IDX missing",
                "qmmsg13.dat: no conference 13",
                "summary: 12 conferences, 3 findings",
            }));
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.terminalOutput, "");
  EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::ContentsAndTimes));
}

TEST(BoardHealthCheck, WithoutTheConferenceFileTheFatalMessageAndOne) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.conferenceFile = false;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  const TreeSnapshot before = snapshotTree(dir.path());
  const CheckRun run = runCheck(board);
  EXPECT_EQ(run.status, ExitStatus::exitedWith(1));
  EXPECT_EQ(run.lines, std::vector<std::string>{});
  EXPECT_EQ(run.standardError, "QMMCONF.DAT not found!\n");
  EXPECT_EQ(run.terminalOutput, "");
  EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::ContentsAndTimes));
}

// A node opens its files for reading and writing and denies nothing (0x42). An open that
// denied writing would be refused by it for the whole ten seconds and end with 1.
TEST(BoardHealthCheck, NodesHoldingTheirFilesDoNotStopIt) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  // Declared after dir, so the holders are destroyed before the scratch directory whose files they
  // have open.
  std::vector<std::unique_ptr<HelperProcess>> nodes;
  for (const fs::path& file :
       {board.conferenceFile, board.nodeFile, board.messageFile(3, ".DAT")}) {
    nodes.push_back(std::make_unique<HelperProcess>(
        torvHoldProgram(), std::vector<std::string>{file.string(), "0x42", "60000"}, board.home));
    // torv must not start until the file is really open, or the run could pass without meeting a
    // held file.
    ASSERT_TRUE(nodes.back()->waitForLine("held")) << nodes.back()->output();
  }
  const CheckRun run = runCheck(board);
  EXPECT_EQ(run.status, ExitStatus::exitedWith(0));
  // back() on an empty vector is undefined, so the test stops here if nothing was reported.
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), "summary: 12 conferences, no findings");
}

TEST(BoardHealthCheck, IsACommandOnlyAsTheFirstWord) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  {
    SCOPED_TRACE("further words");
    const CheckRun run = runCheck(board, {"--check", "/a:3"});
    EXPECT_EQ(run.status, ExitStatus::exitedWith(1));
    EXPECT_EQ(run.lines, std::vector<std::string>{});
    EXPECT_EQ(run.standardError, "torv: --check takes no other words; see torv --help\n");
  }
  {
    // After a switch it is one more word of the command-line mode, which rewrites
    // conference 1 as it was and reports nothing.
    SCOPED_TRACE("after a switch");
    const CheckRun run = runCheck(board, {"/a:1", "--check"});
    EXPECT_EQ(run.status, ExitStatus::exitedWith(0));
    EXPECT_EQ(run.lines, std::vector<std::string>{});
    // Only the bytes are compared: the record is written again, so its file time may change.
    EXPECT_EQ(readFile(board.conferenceFile), fixtures::demoConferenceFileBytes(12));
  }
}

}  // namespace
}  // namespace e2e
