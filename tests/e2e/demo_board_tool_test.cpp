// torv-demo-board from a script's point of view: the board it lays out and
// the environment line it prints.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/helper_process.h"
#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"
#include "tools/demo_board.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs the demo board program as a child process inside a scratch directory and checks its exit
// code, its exact standard output and the files it leaves. The exit is awaited first, because that
// wait is also what collects the output.
TEST(DemoBoardTool, PrintsTheDriveLineAndLaysOutTheBoard) {
  ScratchDir dir;
  HelperProcess tool(demoBoardProgram(), {"board"}, dir.path());
  EXPECT_EQ(tool.waitExit(), ExitStatus::exitedWith(0));
  EXPECT_EQ(tool.output(), "TORV_DRIVE_C=" + (dir.path() / "board").string() + "\n");
  // The relative argument is resolved against the child's working directory, and without options
  // the board has 12 conferences.
  EXPECT_EQ(readFile(dir.path() / "board" / "QUILLMAR" / "QMMCONF.DAT"),
            fixtures::demoConferenceFileBytes(12));
  EXPECT_TRUE(fs::exists(dir.path() / "board" / "QUILLMAR" / "MSGS" / "QMMSG12.PTR"));
}

TEST(DemoBoardTool, OptionsReachTheBoard) {
  ScratchDir dir;
  HelperProcess tool(demoBoardProgram(),
                     {"--conferences", "3", "--nodes", "2", "--caller", "2", "--missing", "2.LMR",
                      "--lower-case", "--print-home", dir.path().string()},
                     dir.path());
  EXPECT_EQ(tool.waitExit(), ExitStatus::exitedWith(0));
  EXPECT_EQ(tool.output(), "TORV_DRIVE_C=" + dir.path().string() + "\n" +
                               (dir.path() / "quillmar").string() + "\n");
  EXPECT_EQ(fs::file_size(dir.path() / "quillmar" / "QMMCONF.DAT"), 3u * 128u);
  EXPECT_EQ(readFile(dir.path() / "quillmar" / "nodes" / "qmwhoson.dat"),
            fixtures::whosOnFileBytes(2, {2}));
  EXPECT_FALSE(fs::exists(dir.path() / "quillmar" / "msgs" / "qmmsg02.lmr"));
  // The neighbouring extension must survive, which shows that only the named file was left out.
  EXPECT_TRUE(fs::exists(dir.path() / "quillmar" / "msgs" / "qmmsg02.ptr"));
}

TEST(DemoBoardTool, RefusesBadArgumentsWithoutMakingAnything) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
  };
  // Exit code 2 means the command line itself can't be used: no directory, a count that isn't a
  // number, an unknown option. Code 1 means it was understood but the board was refused, as 300 is
  // above the limit of 256.
  const Case cases[] = {
      {{}, 2},
      {{"--conferences", "many", "board"}, 2},
      {{"--bogus", "board"}, 2},
      {{"--conferences", "300", "board"}, 1},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    HelperProcess tool(demoBoardProgram(), c.arguments, dir.path());
    EXPECT_EQ(tool.waitExit(), ExitStatus::exitedWith(c.exitCode));
    EXPECT_EQ(tool.output(), "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace e2e
