// A conference file that another process keeps locked: once the 10-second
// retry is over, torv writes "Runtime error 103 at ..." on standard output
// below the banner it left standing and ends with exit code 103.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "tests/e2e/helper_process.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"
#include "tests/e2e/torv_screens.h"

namespace e2e {
namespace {

TEST(HeldConferenceFile, EndsWithRuntimeErrorOneHundredThree) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  // The hold outlasts torv's retry by far; the holder is killed at the end.
  HelperProcess holder(torvHoldProgram(), {"QMMCONF.DAT", "1", "60000"}, board.home);
  ASSERT_TRUE(holder.waitForLine("held")) << holder.output();

  const std::time_t before = std::time(nullptr);
  Launch launch = torvOn(board);
  launch.standardError = Stream::Pipe;  // so the report is seen to come on standard output
  PtySession torv(launch);
  const auto status = torv.waitExit(std::chrono::seconds(90));
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(103));

  const std::regex report("Runtime error 103 at [^\r\n]+\\.(?=\r?\n)");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(torv.terminalOutput(), found, report)) << torv.screenText();
  EXPECT_EQ(torv.standardError().find("Runtime error"), std::string::npos);

  // The report stands at the cursor; every other cell is as the banner left it.
  int reportRow = 0;
  int reportColumn = 0;
  for (int row = 1; row <= 25 && reportRow == 0; ++row) {
    const auto at = torv.rowCp437(row).find("Runtime error 103 at ");
    if (at != std::string::npos) {
      reportRow = row;
      reportColumn = static_cast<int>(at) + 1;
    }
  }
  ASSERT_NE(reportRow, 0) << torv.screenText();
  const int reportLength = static_cast<int>(found.length(0));
  const int lastReportRow = reportRow + (reportColumn - 1 + reportLength - 1) / 80;
  const std::string date = bannerDate(before);
  const std::string dateLater = bannerDate(after);
  for (int row = 1; row <= 25; ++row) {
    if (row >= reportRow && row <= lastReportRow) {
      continue;
    }
    if (row > 5) {
      EXPECT_TRUE(rowShows(torv, row, ExpectedRow(attribute(15, 0))));
    } else if (!rowShows(torv, row, bannerRow(row, dateLater))) {
      EXPECT_TRUE(rowShows(torv, row, bannerRow(row, date)));
    }
  }
  if (lastReportRow <= 5) {
    // The banner's characters behind the report on its last row are still there.
    const auto behind = static_cast<std::size_t>((reportColumn - 1 + reportLength) % 80);
    EXPECT_EQ(torv.rowCp437(lastReportRow).substr(behind),
              bannerRow(lastReportRow, date).text().substr(behind))
        << torv.screenText();
  }
  EXPECT_TRUE(terminalRestored(torv));
  EXPECT_FALSE(torv.altScreenUsed());
  EXPECT_EQ(readFile(board.conferenceFile), fixtures::demoConferenceFileBytes(12));
}

}  // namespace
}  // namespace e2e
