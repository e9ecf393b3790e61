// The fatal-error table and the run-time error report text.
#include "shell/fatal_error.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(FatalError, MessagesByNumber) {
  const std::pair<int, std::string> table[] = {
      {1, "An error occurred reading SMCONF.$$$!"},
      {2, "An error occurred reading QMMCONF.DAT!"},
      {3, "An error occurred writing to QMMCONF.DAT!"},
      {4, ""},
      {5, "An error occurred copying data files!"},
      {6, "Unable to create backup file!"},
      {7, ""},
      {8, "QMMCONF.DAT not found!"},
      {9, "You must specify a Conference Number on the command line!"},
      {10, "QMNODE.DAT not found!"},
      {11, "QMWHOSON.DAT not found!"},
      {12, "Can not find data file!  Check current Dir and Paths in QMNODE.DAT!"},
      {13, ""},
  };
  for (const auto& [number, message] : table) {
    EXPECT_EQ(fatalMessage(static_cast<std::uint8_t>(number)), message) << number;
  }
}

TEST(FatalError, RuntimeReportNamesNumberAndPlace) {
  EXPECT_EQ(runtimeErrorReport(103, "CountConferences"), "Runtime error 103 at CountConferences.");
  EXPECT_EQ(runtimeErrorReport(5, "MoveMessageFiles"), "Runtime error 5 at MoveMessageFiles.");
}

}  // namespace
}  // namespace shell
