// torv's fixed screens as the tests expect them: the start-up banner and the
// closing screen, with the distributor's texts.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string_view>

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

// Row 1..25 of the closing screen.
ExpectedRow closingRow(int row);

}  // namespace e2e
