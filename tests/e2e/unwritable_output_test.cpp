// Every word command, --help and --version with standard output on a full device: each ends
// with 1 and says on standard error what could not be written and why, instead of passing for
// a run whose report was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/scratch_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(UnwritableOutput, EveryWordCommandEndsWithOneAndSaysWhy) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), {});
  const fs::path json = dir.path() / "conferences.json";
  {
    Launch launch = torvOn(board, {"--export", json.string()});
    launch.standardOutput = Stream::Pipe;
    launch.standardError = Stream::Pipe;
    PtySession exported(launch);
    ASSERT_EQ(exported.waitExit(), ExitStatus::exitedWith(0)) << exported.standardError();
  }
  // One change, so that the dry run has a line to write.
  std::string text = readFile(json);
  const std::size_t at = text.find("\"security\": 999");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 15, "\"security\": 998");
  std::ofstream(json, std::ios::binary) << text;
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"--version"},
      {"--list"},
      {"--list", "2"},
      {"--check"},
      {"--export"},
      {"--export", "--csv", "-"},
      {"--import", json.string(), "--dry-run"},
      {"--recover"},
  };
  for (const std::vector<std::string>& words : commands) {
    SCOPED_TRACE(testing::PrintToString(words));
    Launch launch = torvOn(board);
    launch.program = "/bin/sh";
    launch.arguments = {"-c", "exec \"$0\" \"$@\" >/dev/full", torvProgram()};
    launch.arguments.insert(launch.arguments.end(), words.begin(), words.end());
    launch.standardError = Stream::Pipe;
    PtySession torv(launch);
    EXPECT_EQ(torv.waitExit(), ExitStatus::exitedWith(1));
    EXPECT_EQ(torv.standardError(),
              "torv: standard output cannot be written: No space left on device\n");
  }
}

}  // namespace
}  // namespace e2e
