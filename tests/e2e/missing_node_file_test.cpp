// Fatal error 10: on a board without QMNODE.DAT the interactive editor stops
// after the banner with "QMNODE.DAT not found!" blinking light red on row 8,
// rings the bell and ends with exit code 1, touching no file. Standard error
// then names the Linux directory where the file was looked for.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

TEST(MissingNodeFile, EndsWithFatalErrorTen) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.nodeFile = false;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  const TreeSnapshot files = snapshotTree(dir.path());
  const std::time_t before = std::time(nullptr);
  Launch launch = torvOn(board);
  launch.standardError = Stream::Pipe;
  PtySession torv(launch);
  const auto status = torv.waitExit();
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(1));

  EXPECT_TRUE(fatalScreenShows(torv, "QMNODE.DAT not found!", before, after));
  EXPECT_GE(torv.bells(), 1);
  EXPECT_TRUE(terminalRestored(torv));
  EXPECT_TRUE(treeUnchanged(files, dir.path(), TreeCompare::ContentsAndTimes));
  EXPECT_EQ(torv.standardError(), "torv: QMNODE.DAT was looked for in " +
                                      std::filesystem::canonical(board.home).string() +
                                      ", in any letter case\n");
}

}  // namespace
}  // namespace e2e
