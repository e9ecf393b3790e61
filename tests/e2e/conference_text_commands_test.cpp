// The real program's --list, --export and --import on the demo board: they draw nothing, the
// export read back by the import changes no byte, and a change to the file is made and said.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/scratch_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

PipedRun runTorv(const fixtures::DemoBoard& board, std::vector<std::string> arguments) {
  return runPiped(torvOn(board, std::move(arguments)));
}

TEST(ConferenceTextCommands, ListExportAndImportWorkOnTheDemoBoard) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), {});
  const std::string before = readFile(board.conferenceFile);

  const PipedRun list = runTorv(board, {"--list"});
  ASSERT_EQ(list.status, ExitStatus::exitedWith(0)) << list.err;
  EXPECT_EQ(list.out.rfind("No.  Description", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("Café Français"), std::string::npos) << list.out;

  const fs::path json = dir.path() / "conferences.json";
  const PipedRun exported = runTorv(board, {"--export", json.string()});
  ASSERT_EQ(exported.status, ExitStatus::exitedWith(0)) << exported.err;
  const PipedRun same = runTorv(board, {"--import", json.string()});
  ASSERT_EQ(same.status, ExitStatus::exitedWith(0)) << same.err;
  EXPECT_EQ(same.err, "torv: no conference differs from the board; nothing was changed\n");
  EXPECT_EQ(readFile(board.conferenceFile), before);

  std::string text = readFile(json);
  const std::size_t at = text.find("\"security\": 999");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 15, "\"security\": 998");
  std::ofstream(json, std::ios::binary) << text;
  const PipedRun changed = runTorv(board, {"--import", json.string()});
  ASSERT_EQ(changed.status, ExitStatus::exitedWith(0)) << changed.err;
  EXPECT_EQ(changed.err, "torv: conference 2: security 999 -> 998\n");
  std::string expected = before;
  expected[128] = static_cast<char>(998 & 0xFF);
  expected[129] = static_cast<char>(998 >> 8);
  EXPECT_EQ(readFile(board.conferenceFile), expected);
}

}  // namespace
}  // namespace e2e
