// Small helpers to put bytes into files and take them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace data_test {

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::string& path);
// n bytes whose values count up from `first`, wrapping at 256: every offset is told apart.
std::vector<std::uint8_t> rampBytes(std::size_t n, std::uint8_t first = 0);

}  // namespace data_test
