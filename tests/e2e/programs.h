// The programs the end-to-end tests run, and how torv is launched on a board.
#pragma once

#include <filesystem>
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

}  // namespace e2e
