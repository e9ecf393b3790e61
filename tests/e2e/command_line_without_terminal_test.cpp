// Command-line mode with standard output not a terminal: torv edits the
// record from its switches and ends with exit code 0 without drawing anything.
#include <gtest/gtest.h>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"

namespace e2e {
namespace {

struct HeadlessRun {
  ExitStatus status;
  std::string standardOutput;
  std::string terminalOutput;
};

HeadlessRun runHeadless(const fixtures::DemoBoard& board, std::vector<std::string> arguments) {
  Launch launch = torvOn(board, std::move(arguments));
  launch.standardOutput = Stream::Pipe;
  PtySession torv(launch);
  const auto status = torv.waitExit();
  EXPECT_TRUE(status) << "torv did not end";
  return HeadlessRun{status.value_or(ExitStatus::killedBy(0)), torv.standardOutput(),
                     torv.terminalOutput()};
}

TEST(CommandLineWithoutTerminal, RewritesTheRecordAndDrawsNothing) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const HeadlessRun run = runHeadless(board, {"/a:1"});
  EXPECT_EQ(run.status, ExitStatus::exitedWith(0));
  EXPECT_EQ(run.standardOutput.find('\x1b'), std::string::npos) << run.standardOutput;
  EXPECT_EQ(run.terminalOutput.find('\x1b'), std::string::npos) << run.terminalOutput;
  EXPECT_EQ(readFile(board.conferenceFile), fixtures::demoConferenceFileBytes(12));
}

}  // namespace
}  // namespace e2e
