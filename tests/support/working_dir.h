// Runs a test from a chosen current directory and puts the old one back afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

class WorkingDir {
 public:
  explicit WorkingDir(const std::string& dir) : previous_(std::filesystem::current_path()) {
    enter(dir);
  }
  // A destructor cannot report a failure; the error_code overload keeps it from throwing.
  ~WorkingDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

  static void enter(const std::string& dir) {
    if (::chdir(dir.c_str()) != 0) {
      throw std::runtime_error("cannot change to " + dir);
    }
  }

 private:
  std::filesystem::path previous_;
};

}  // namespace test_support
