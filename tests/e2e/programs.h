// The programs the end-to-end tests run, and how torv is launched on a board.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tools/demo_board.h"

namespace e2e {

// The torv binary of this build; TORV_E2E_BINARY in the environment names
// another one to test.
std::string torvProgram();
// The file holder of this build (TORV_E2E_HOLD overrides it).
std::string torvHoldProgram();
std::string demoBoardProgram();

// torv with arguments, started in dir.
Launch torvIn(const std::filesystem::path& dir, std::vector<std::string> arguments = {});
// torv started in the board's home with drive C: mapped to its root.
Launch torvOn(const fixtures::DemoBoard& board, std::vector<std::string> arguments = {});

// A shell script (`shell -c script`) run in the board's home as torvOn runs torv, with the torv
// of this build as $0.
Launch scriptOn(const fixtures::DemoBoard& board, const std::string& shell,
                const std::string& script);

// A run to its end with standard output and standard error piped: how it ended (nothing when
// it did not end in time) and what it wrote on each.
struct PipedRun {
  std::optional<ExitStatus> status;
  std::string out;
  std::string err;
};
PipedRun runPiped(Launch launch);

}  // namespace e2e
