// The run-time error report text; the fatal messages are compared with the screens that show
// them.
#include "shell/fatal_error.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(FatalError, RuntimeReportNamesNumberAndPlace) {
  EXPECT_EQ(runtimeErrorReport(103, "CountConferences"), "Runtime error 103 at CountConferences.");
  EXPECT_EQ(runtimeErrorReport(5, "MoveMessageFiles"), "Runtime error 5 at MoveMessageFiles.");
}

}  // namespace
}  // namespace shell
