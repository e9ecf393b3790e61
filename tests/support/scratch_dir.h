// A temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A new empty directory under the temporary directory ($TMPDIR when set), named by its real
// path so that it compares equal with the names the program works out from it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a name inside the directory.
  std::string operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
