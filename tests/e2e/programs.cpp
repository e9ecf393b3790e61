// Paths of the programs under test and their launch settings.
#include "tests/e2e/programs.h"

#include <cstdlib>

namespace e2e {
namespace {

// Chooses the program a test launches and fills in the Launch that starts it. A non-empty
// environment variable wins over the compiled-in path, and an empty one counts as unset. torvOn
// builds on torvIn and adds the drive mapping.
std::string fromEnvironment(const char* name, const char* built) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : built;
}

}  // namespace

std::string torvProgram() {
  return fromEnvironment("TORV_E2E_BINARY", TORV_BINARY);
}
std::string torvHoldProgram() {
  return fromEnvironment("TORV_E2E_HOLD", TORV_HOLD_BINARY);
}
std::string demoBoardProgram() {
  return TORV_DEMO_BOARD_BINARY;
}

Launch torvIn(const std::filesystem::path& dir, std::vector<std::string> arguments) {
  Launch launch;
  launch.program = torvProgram();
  launch.arguments = std::move(arguments);
  launch.workingDirectory = dir;
  return launch;
}

Launch torvOn(const fixtures::DemoBoard& board, std::vector<std::string> arguments) {
  Launch launch = torvIn(board.home, std::move(arguments));
  // buildEnvironment drops only inherited TORV_ variables, so this one reaches the program.
  launch.environment.emplace_back("TORV_DRIVE_C", board.driveRoot.string());
  return launch;
}

Launch scriptOn(const fixtures::DemoBoard& board, const std::string& shell,
                const std::string& script) {
  Launch launch = torvOn(board);
  launch.program = shell;
  launch.arguments = {"-c", script, torvProgram()};
  return launch;
}

PipedRun runPiped(Launch launch) {
  launch.standardOutput = Stream::Pipe;
  launch.standardError = Stream::Pipe;
  PtySession program(launch);
  PipedRun run;
  run.status = program.waitExit();
  run.out = program.standardOutput();
  run.err = program.standardError();
  return run;
}

}  // namespace e2e
