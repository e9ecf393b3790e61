// Whole files as text, for tests that lay out a board's files and compare them afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// The file's bytes; empty when it cannot be read (a test compares them with what it expects).
std::string readText(const std::filesystem::path& file);

// Makes the file hold exactly `text`; throws std::runtime_error when it cannot be written, so
// a test never goes on over a fixture that is not what it says.
void writeText(const std::filesystem::path& file, std::string_view text);

}  // namespace test_support
