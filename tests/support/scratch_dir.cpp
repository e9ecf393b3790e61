// Scratch directories.
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace test_support {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torv-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern afterwards holds the name of the directory
  // it made.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = std::filesystem::canonical(pattern);
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::operator/(std::string_view name) const {
  return path_.string() + "/" + std::string(name);
}

}  // namespace test_support
