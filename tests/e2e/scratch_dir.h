// Fresh directories for tests, and snapshots of a directory tree that show a
// run touched nothing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/scratch_dir.h"

namespace e2e {

// A new empty directory under the temporary directory, removed with all it
// holds when the test ends.
using test_support::ScratchDir;

struct TreeEntry {
  bool directory = false;
  std::string bytes;
  std::filesystem::file_time_type modified;
};
// Everything below a root, by path relative to it.
using TreeSnapshot = std::map<std::string, TreeEntry>;

TreeSnapshot snapshotTree(const std::filesystem::path& root);

enum class TreeCompare { Contents, ContentsAndTimes };
// The tree below root holds the same names with the same bytes (and, with
// ContentsAndTimes, the same modification times) as when the snapshot was taken.
testing::AssertionResult treeUnchanged(const TreeSnapshot& before,
                                       const std::filesystem::path& root, TreeCompare compare);

// The whole contents of a file.
std::string readFile(const std::filesystem::path& file);

// Every file directly in a directory, by name, with its bytes.
std::map<std::string, std::string> directoryFiles(const std::filesystem::path& dir);

}  // namespace e2e
