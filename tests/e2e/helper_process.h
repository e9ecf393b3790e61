// A helper program run beside the program under test, such as the file
// holder that makes the sharing protocol refuse an open; its standard output
// is read line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace e2e {

class HelperProcess {
 public:
  // Standard input is /dev/null; standard error stays the test's own.
  HelperProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& workingDirectory);
  // Kills the helper if it still runs.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Waits until a line of its standard output holds text; false when the time
  // runs out or the helper ends first.
  bool waitForLine(std::string_view text, std::chrono::milliseconds timeout = kScreenTimeout);
  std::optional<ExitStatus> waitExit(std::chrono::milliseconds timeout = kExitTimeout);
  const std::string& output() const { return output_; }

 private:
  void readFor(std::chrono::milliseconds timeout);
  void reap();

  pid_t pid_ = -1;
  int stdout_ = -1;
  std::optional<ExitStatus> exitStatus_;
  std::string output_;
};

}  // namespace e2e
