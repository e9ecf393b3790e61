// The interactive editor needs a terminal of at least 80 x 25: with standard
// output a pipe, or a smaller terminal, torv refuses at once with a message on
// standard error and exit code 1, drawing nothing and touching no file. So it
// does on a terminal whose type has no description, or one that cannot move
// its cursor (TERM=dumb), where the screen would come out as a fragment.
#include <gtest/gtest.h>

#include "support/param_name.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tests/e2e/screen_expectations.h"

namespace e2e {
namespace {

struct Refusal {
  const char* name;
  int columns;
  int rows;
  Stream standardOutput;
  const char* term = "xterm-256color";
};

class InteractiveNeedsTerminal : public testing::TestWithParam<Refusal> {};

TEST_P(InteractiveNeedsTerminal, RefusesWithoutTouchingTheBoard) {
  const Refusal& refusal = GetParam();
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const TreeSnapshot files = snapshotTree(dir.path());

  Launch launch = torvOn(board);
  launch.columns = refusal.columns;
  launch.rows = refusal.rows;
  launch.standardOutput = refusal.standardOutput;
  launch.standardError = Stream::Pipe;
  launch.environment.emplace_back("TERM", refusal.term);
  PtySession torv(launch);
  const auto status = torv.waitExit();
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, ExitStatus::exitedWith(1));

  EXPECT_NE(torv.standardError(), "");
  EXPECT_EQ(torv.terminalOutput().find('\x1b'), std::string::npos) << torv.screenText();
  // Not even a fragment of the banner, which a terminal without escapes would show as text.
  EXPECT_EQ(torv.terminalOutput().find("TORV"), std::string::npos) << torv.terminalOutput();
  EXPECT_EQ(torv.standardOutput().find('\x1b'), std::string::npos) << torv.standardOutput();
  EXPECT_TRUE(terminalRestored(torv));
  EXPECT_TRUE(treeUnchanged(files, dir.path(), TreeCompare::ContentsAndTimes));
}

INSTANTIATE_TEST_SUITE_P(Cases, InteractiveNeedsTerminal,
                         testing::Values(Refusal{"StandardOutputAPipe", 80, 25, Stream::Pipe},
                                         Refusal{"SeventyNineColumns", 79, 25, Stream::Terminal},
                                         Refusal{"TwentyFourRows", 80, 24, Stream::Terminal},
                                         Refusal{"UnknownTerminalType", 80, 25, Stream::Terminal,
                                                 "no-such-terminal"},
                                         Refusal{"DumbTerminal", 80, 25, Stream::Terminal, "dumb"}),
                         test_support::ParamName());

}  // namespace
}  // namespace e2e
