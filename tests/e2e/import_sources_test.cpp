// The real program's --import from what its input can be: "-", /dev/stdin and a process
// substitution leading to a pipe or a file are read; a directory, a device and a terminal are
// refused with 1 before anything is read; an endless pipe is cut off at the limit with 2.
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

// A shell script run in the board's home, with the torv of this build as $0 and the
// terminal as its standard input.
PipedRun runScript(const fixtures::DemoBoard& board, const std::string& shell,
                   const std::string& script) {
  return runPiped(scriptOn(board, shell, script));
}

class ImportSources : public testing::Test {
 protected:
  void SetUp() override {
    board = fixtures::makeDemoBoard(dir.path(), {});
    const PipedRun exported = runScript(board, "/bin/sh", "\"$0\" --export " + json.string());
    ASSERT_EQ(exported.status, ExitStatus::exitedWith(0)) << exported.err;
    std::string text = readFile(json);
    const std::size_t at = text.find("\"security\": 999");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 15, "\"security\": 998");
    std::ofstream(json, std::ios::binary) << text;
  }

  ScratchDir dir;
  fixtures::DemoBoard board;
  const fs::path json = dir.path() / "conferences.json";
};

TEST_F(ImportSources, PipesAndFilesOnStandardInputAreRead) {
  const std::string file = json.string();
  const std::pair<const char*, std::string> scripts[] = {
      {"/bin/sh", "\"$0\" --import - --dry-run < " + file},
      {"/bin/sh", "cat " + file + " | \"$0\" --import - --dry-run"},
      {"/bin/sh", "cat " + file + " | \"$0\" --import /dev/stdin --dry-run"},
      {"/bin/bash", "\"$0\" --import <(cat " + file + ") --dry-run"},
  };
  for (const auto& [shell, script] : scripts) {
    SCOPED_TRACE(script);
    const PipedRun run = runScript(board, shell, script);
    EXPECT_EQ(run.status, ExitStatus::exitedWith(0)) << run.err;
    EXPECT_EQ(run.out, "conference 2: security 999 -> 998\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(ImportSources, WhatIsNeitherAFileNorAPipeIsRefusedWithOne) {
  fs::create_directory(dir.path() / "folder");
  const std::string before = readFile(board.conferenceFile);
  const std::pair<std::string, std::string> cases[] = {
      {"\"$0\" --import " + (dir.path() / "folder").string(),
       "torv: " + (dir.path() / "folder").string() + " cannot be read: it is a directory\n"},
      {"\"$0\" --import /dev/zero",
       "torv: /dev/zero cannot be read: it is a device, not a file or a pipe\n"},
      // Standard input is the terminal here.
      {"\"$0\" --import -",
       "torv: standard input cannot be read: it is a device, not a file or a pipe\n"},
  };
  for (const auto& [script, says] : cases) {
    SCOPED_TRACE(script);
    const PipedRun run = runScript(board, "/bin/sh", script);
    EXPECT_EQ(run.status, ExitStatus::exitedWith(1));
    EXPECT_EQ(run.err, says);
    EXPECT_EQ(readFile(board.conferenceFile), before);
  }
}

TEST_F(ImportSources, AnEndlessPipeIsCutOffAtTheLimit) {
  const PipedRun run = runScript(board, "/bin/sh", "yes | \"$0\" --import -");
  EXPECT_EQ(run.status, ExitStatus::exitedWith(2));
  EXPECT_EQ(run.err,
            "torv: standard input holds more than 4 MiB, far more than an export of 256 "
            "conferences; nothing was changed\n");
}

}  // namespace
}  // namespace e2e
