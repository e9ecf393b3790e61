// The record screen: on the demo board torv shows conference 1 below the
// banner as its title, eight field lines and the key menu, row for row and in
// its colours, with the clock on row 25 and the cursor hidden.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

TEST(RecordScreen, ShowsConferenceOneWithTitleFieldsAndMenu) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const TreeSnapshot files = snapshotTree(dir.path());
  const std::time_t before = std::time(nullptr);
  PtySession torv(torvOn(board));
  const data::ConferenceRecord first = fixtures::demoConference(1);
  const bool shown = torv.waitFor([&] { return recordScreenShows(torv, first, 1, 12); });
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(shown) << "the record screen never showed";

  EXPECT_TRUE(bannerShows(torv, 5, before, after));
  // Each row in full: the blanks around the centred titles and behind every
  // line carry the row's colours too.
  const std::string clock = clockShown(torv);
  for (int row = 6; row <= 25; ++row) {
    EXPECT_TRUE(rowShows(torv, row, recordScreenRow(row, first, 1, 12, clock)));
  }
  // Both 36 characters long, so both start at column 22.
  EXPECT_EQ(torv.rowCp437(6).find("MESSAGE SYSTEM RECORD NUMBER 1 Of 12"), 21u);
  EXPECT_EQ(torv.rowCp437(17).find("\xAF\xAF\xAF QUILLMAR"), 21u);
  EXPECT_TRUE(clockShowsTimeBetween(torv, before, std::time(nullptr)));
  EXPECT_FALSE(torv.cursor().visible);

  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_TRUE(treeUnchanged(files, dir.path(), TreeCompare::ContentsAndTimes));
}

}  // namespace
}  // namespace e2e
