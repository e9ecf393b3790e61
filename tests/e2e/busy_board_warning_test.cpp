// The busy board: with a caller on a node (node 2, the first node with status
// 0, the last node), A rings the bell and shows the warning in a double frame
// over rows 15 to 17 until a key, which is used up; the rows come back as they
// were and no file is written.
#include <gtest/gtest.h>

#include <string>

#include "support/param_name.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

constexpr std::uint8_t kBox = attribute(15, 4);

ExpectedRow popupRow(int row) {
  ExpectedRow out(kBox);
  if (row == 15 || row == 17) {
    out.fill(2, 79, '\xCD', kBox);
    out.put(1, row == 15 ? "\xC9" : "\xC8", kBox);
    out.put(80, row == 15 ? "\xBB" : "\xBC", kBox);
    return out;
  }
  out.put(1, "\xBA", kBox).put(80, "\xBA", kBox);
  out.put(13, "You Can Not Modify Conference Areas While BBS Is In Use!", attribute(15, 12));
  return out;
}

struct Caller {
  const char* name;
  int node;
};

class BusyBoardWarning : public testing::TestWithParam<Caller> {};

TEST_P(BusyBoardWarning, RefusesToAddWhileACallerIsOn) {
  ScratchDir dir;
  fixtures::DemoBoardOptions options;
  options.callersOn = {GetParam().node};
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), options);
  const TreeSnapshot files = snapshotTree(dir.path());
  PtySession torv(torvOn(board));
  const data::ConferenceRecord first = fixtures::demoConference(1);
  const ExpectedRow startRow(attribute(15, 0));
  ASSERT_TRUE(waitForRecordScreen(torv, first, 1, 12, startRow));
  const int bellsBefore = torv.bells();

  torv.sendChar('a');
  const bool shown = torv.waitFor([&] {
    return rowShows(torv, 15, popupRow(15)) && rowShows(torv, 16, popupRow(16)) &&
           rowShows(torv, 17, popupRow(17));
  });
  EXPECT_TRUE(shown) << "the warning never showed in full";
  for (int row = 15; row <= 17; ++row) {
    EXPECT_TRUE(rowShows(torv, row, popupRow(row)));
  }
  // Light red as a background: blinking white on red.
  const Cell text = torv.cell(13, 16);
  EXPECT_TRUE(text.blink);
  EXPECT_EQ(text.bg, ansiColour(4));
  EXPECT_EQ(text.fg, ansiColour(15));
  // The bell before the two tones and after them.
  EXPECT_GE(torv.bells() - bellsBefore, 2);
  // The rest of the record screen stands around the popup.
  const std::string clock = clockShown(torv);
  for (int row = 6; row <= 25; ++row) {
    if (row < 15 || row > 17) {
      EXPECT_TRUE(rowShows(torv, row, recordScreenRow(row, first, 1, 12, clock)));
    }
  }

  // N would flip the net-mail flag if it reached the command loop.
  torv.sendChar('n');
  EXPECT_TRUE(waitForRecordScreen(torv, first, 1, 12, startRow))
      << "rows 15 to 17 did not come back";
  torv.sendChar('+');
  EXPECT_TRUE(waitForRecordScreen(torv, fixtures::demoConference(2), 2, 12, startRow));
  torv.sendChar('-');
  EXPECT_TRUE(waitForRecordScreen(torv, first, 1, 12, startRow)) << "the key was not used up";

  torv.sendChar('q');
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(0));
  EXPECT_TRUE(treeUnchanged(files, dir.path(), TreeCompare::ContentsAndTimes));
}

// A caller on node 1 has the status 0, the edge of "on".
INSTANTIATE_TEST_SUITE_P(Nodes, BusyBoardWarning,
                         testing::Values(Caller{"NodeTwo", 2}, Caller{"NodeOne", 1},
                                         Caller{"LastNode", 4}),
                         test_support::ParamName());

}  // namespace
}  // namespace e2e
