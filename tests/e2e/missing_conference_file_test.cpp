// Fatal error 8: started where there is no QMMCONF.DAT, torv keeps the top of
// the banner, shows "QMMCONF.DAT not found!" blinking light red on row 8,
// rings the bell, gives the terminal back with the screen left standing and
// ends with exit code 1.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

TEST(MissingConferenceFile, EndsWithFatalErrorEight) {
  ScratchDir dir;
  const std::time_t before = std::time(nullptr);
  PtySession torv(torvIn(dir.path()));
  const auto status = torv.waitExit();
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(1));

  EXPECT_TRUE(fatalScreenShows(torv, "QMMCONF.DAT not found!", before, after));

  EXPECT_GE(torv.bells(), 1);
  EXPECT_TRUE(terminalRestored(torv));
  EXPECT_FALSE(torv.altScreenUsed());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace e2e
