// A first word that looks like one of torv's commands and is none (--chek, --Check, -list) is
// refused on standard error with exit code 1, naming the command when one is plainly meant, and
// no file of the board is even opened; a help word anywhere still answers first.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/param_name.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/tree_watch.h"

namespace e2e {
namespace {

struct Mistyped {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  const char* err;
  const char* outHolds;
};

// Shown by name when a case fails.
void PrintTo(const Mistyped& c, std::ostream* os) {
  *os << c.name;
}

class UnknownCommand : public testing::TestWithParam<Mistyped> {};

TEST_P(UnknownCommand, IsRefusedBeforeAnyFileIsOpened) {
  const Mistyped& c = GetParam();
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const TreeSnapshot before = snapshotTree(dir.path());
  TreeWatch watch(dir.path());

  const PipedRun run = runPiped(torvOn(board, c.arguments));
  ASSERT_TRUE(run.status) << "torv did not end";
  EXPECT_EQ(*run.status, ExitStatus::exitedWith(c.exitCode));
  EXPECT_EQ(run.err, c.err);
  EXPECT_NE(run.out.find(c.outHolds), std::string::npos) << run.out;

  EXPECT_EQ(watch.events(), std::vector<std::string>{});
  EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::ContentsAndTimes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownCommand,
    testing::Values(
        Mistyped{"ALetterDropped",
                 {"--chek"},
                 1,
                 "torv: unknown command --chek (did you mean --check?)\n",
                 ""},
        Mistyped{"AnotherCase",
                 {"--Check"},
                 1,
                 "torv: unknown command --Check (did you mean --check?)\n",
                 ""},
        Mistyped{"WithSwitchesBehind",
                 {"--lst", "/a:3", "/n"},
                 1,
                 "torv: unknown command --lst (did you mean --list?)\n",
                 ""},
        Mistyped{"OneMinusSign",
                 {"-list"},
                 1,
                 "torv: unknown command -list (did you mean --list?)\n",
                 ""},
        Mistyped{"NothingClose", {"--frobnicate"}, 1, "torv: unknown command --frobnicate\n", ""},
        Mistyped{"HelpStillWins", {"--chek", "--help"}, 0, "", "Usage:"}),
    test_support::ParamName());

}  // namespace
}  // namespace e2e
