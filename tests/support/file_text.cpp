/*
 * Copies whole files to and from strings in binary mode, so line ends and zero bytes pass
 * unchanged.
 */
#include "support/file_text.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const std::filesystem::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Buffered bytes may fail only when written out, so the flush comes before the check.
  if (!out.flush()) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

}  // namespace test_support
