// A temporary directory for one test, removed with everything in it afterwards, and small
// helpers to put bytes into files and take them out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace data_test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a name inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);
// n bytes whose values count up from `first`, wrapping at 256: every offset is told apart.
std::vector<std::uint8_t> rampBytes(std::size_t n, std::uint8_t first = 0);

}  // namespace data_test
