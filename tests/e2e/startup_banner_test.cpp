// The start-up banner: a double frame over rows 1 to 5 with the program's
// name, the distributor lines and today's date, and the rest of the screen
// cleared, standing while torv waits to open a held conference file.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/e2e/helper_process.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

TEST(StartupBanner, ShowsFrameNamesAndDateAboveAClearedScreen) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  // Held with deny-all sharing, the file cannot be counted for 10 seconds, so
  // the banner is all there is on the screen meanwhile. The hold outlasts any
  // slow start; the holder is killed at the end of the test.
  HelperProcess holder(torvHoldProgram(), {"QMMCONF.DAT", "1", "60000"}, board.home);
  ASSERT_TRUE(holder.waitForLine("held")) << holder.output();

  const std::time_t before = std::time(nullptr);
  PtySession torv(torvOn(board));
  const ExpectedRow blank(attribute(15, 0));
  const bool shown = torv.waitFor([&] {
    return bannerShows(torv, 5, before, std::time(nullptr)) && rowsShow(torv, 6, 25, blank);
  });
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(shown) << "the banner never showed";
  EXPECT_TRUE(bannerShows(torv, 5, before, after));
  EXPECT_TRUE(rowsShow(torv, 6, 25, blank));
  EXPECT_FALSE(torv.hasExited());
}

}  // namespace
}  // namespace e2e
