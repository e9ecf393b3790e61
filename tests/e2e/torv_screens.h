// torv's fixed screens as the tests expect them: the start-up banner, the fatal
// screen, the closing screen with the distributor's texts, the record screen and
// its clock.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>

#include "data/board/conference_record.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/screen_expectations.h"

namespace e2e {

inline constexpr std::string_view kDistributorLines[] = {
    "Distributed by the torv project",
    "Free software for Quillmar sysops",
};
inline constexpr std::string_view kContactLines[] = {
    "torv - conference manager for Quillmar boards",
    "Free software, no warranty. See the README and man page.",
    "Report problems to your torv distributor.",
    "Type torv --help for command-line switches.",
};

// Row 1..5 of the banner with the given date on row 4.
ExpectedRow bannerRow(int row, std::string_view date);
// Rows 1..lastRow show the banner, dated with the local date at `before` or
// at `after` (the run may pass midnight).
testing::AssertionResult bannerShows(const PtySession& session, int lastRow, std::time_t before,
                                     std::time_t after);

// The screen of a fatal error: rows 1..4 of the banner as bannerShows wants them, `message` on
// row 8 blinking light red, every other row blank, and the cursor at the start of row 10,
// where the line end after the bell leaves it.
testing::AssertionResult fatalScreenShows(const PtySession& session, std::string_view message,
                                          std::time_t before, std::time_t after);

// Row 1..25 of the closing screen.
ExpectedRow closingRow(int row);

// The record screen's clock: column and row of its first character, and its
// 13 characters for the local time at `when` ("12:05:09 a.m.", " 1:07:45 p.m.").
inline constexpr int kClockColumn = 66;
inline constexpr int kClockRow = 25;
std::string clockText(std::time_t when);
// The clock as the screen shows it now.
std::string clockShown(const PtySession& session);
// The clock shows, in 11 on 0, a time from `before` to one second after
// `after` (time() lags the precise clock that the program reads).
testing::AssertionResult clockShowsTimeBetween(const PtySession& session, std::time_t before,
                                               std::time_t after);

// The title of the record screen for conference `number` of `count`.
std::string recordTitle(int number, int count);
// Row 6..25 of the record screen showing `record` as conference `number` of
// `count`, with `clock` at the clock's place on row 25. Rows 15 and 16, which
// the record screen leaves alone, come as start-up cleared them.
ExpectedRow recordScreenRow(int row, const data::ConferenceRecord& record, int number, int count,
                            std::string_view clock);
// Rows 6..25 show the record screen, with the clock as it stands on row 25;
// row 16 as promptRow (the field commands clear it in 5 on 0).
testing::AssertionResult recordScreenShows(const PtySession& session,
                                           const data::ConferenceRecord& record, int number,
                                           int count, const ExpectedRow& promptRow);
testing::AssertionResult recordScreenShows(const PtySession& session,
                                           const data::ConferenceRecord& record, int number,
                                           int count);
// Waits until the record screen shows as recordScreenShows wants it; the last
// comparison's result.
testing::AssertionResult waitForRecordScreen(PtySession& session,
                                             const data::ConferenceRecord& record, int number,
                                             int count, const ExpectedRow& promptRow);
// Row 16 after a field command: blanks in 5 on 0.
ExpectedRow clearedPromptRow();

}  // namespace e2e
