// Fatal error 11: when QMWHOSON.DAT cannot be found (the file missing, its
// directory missing, or drive C: not mapped), A on the record screen stops
// torv with "QMWHOSON.DAT not found!" blinking light red on row 8 and exit
// code 1; QMMCONF.DAT and every other file unchanged. Standard error then says
// which Linux file was looked for, or which drive variable is not set.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/param_name.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

enum class Loss { File, Directory, Drive };

struct Case {
  const char* name;
  Loss loss;
};

class MissingWhosOnFile : public testing::TestWithParam<Case> {};

TEST_P(MissingWhosOnFile, EndsWithFatalErrorElevenOnAdd) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.whosOnFile = GetParam().loss != Loss::File;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  if (GetParam().loss == Loss::Directory) {
    std::filesystem::remove_all(board.whosOnFile.parent_path());
  }
  const TreeSnapshot files = snapshotTree(dir.path());
  const std::string conferences = readFile(board.conferenceFile);

  const std::time_t before = std::time(nullptr);
  Launch launch = GetParam().loss == Loss::Drive ? torvIn(board.home) : torvOn(board);
  launch.standardError = Stream::Pipe;
  PtySession torv(launch);
  ASSERT_TRUE(
      waitForRecordScreen(torv, fixtures::demoConference(1), 1, 12, ExpectedRow(attribute(15, 0))));
  const int bellsBefore = torv.bells();
  torv.sendChar('a');
  const auto status = torv.waitExit();
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(1));

  EXPECT_TRUE(fatalScreenShows(torv, "QMWHOSON.DAT not found!", before, after));
  EXPECT_GT(torv.bells(), bellsBefore);
  EXPECT_TRUE(terminalRestored(torv));
  EXPECT_EQ(readFile(board.conferenceFile), conferences);
  EXPECT_TRUE(treeUnchanged(files, dir.path(), TreeCompare::ContentsAndTimes));
  const std::string dosPath = "C:\\QUILLMAR\\NODES\\QMWHOSON.DAT";
  const std::string where =
      GetParam().loss == Loss::Drive
          ? dosPath + ", but drive C: has no directory: set TORV_DRIVE_C"
          : (std::filesystem::canonical(board.home) / "NODES" / "QMWHOSON.DAT").string() + " (" +
                dosPath + ")";
  EXPECT_EQ(torv.standardError(), "torv: QMWHOSON.DAT was looked for at " + where + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingWhosOnFile,
                         testing::Values(Case{"FileMissing", Loss::File},
                                         Case{"DirectoryMissing", Loss::Directory},
                                         Case{"DriveNotMapped", Loss::Drive}),
                         test_support::ParamName());

// A stop never leaves the sysop's terminal with a hidden cursor, although the
// record screen had hidden it.
TEST(MissingWhosOnFileCursor, IsVisibleAgainAfterTheStop) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.whosOnFile = false;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  PtySession torv(torvOn(board));
  ASSERT_TRUE(
      waitForRecordScreen(torv, fixtures::demoConference(1), 1, 12, ExpectedRow(attribute(15, 0))));
  ASSERT_FALSE(torv.cursor().visible);
  torv.sendChar('a');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(1));
  EXPECT_TRUE(torv.cursor().visible);
}

}  // namespace
}  // namespace e2e
