// Tree snapshots and the contents of files.
#include "tests/e2e/scratch_dir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

// Reads whole files and compares directory trees through snapshots held in memory.
// `snapshotTree()` stores kind, modification time and, for regular files, the bytes under each
// relative path; `treeUnchanged()` takes a second snapshot and reports how it differs from the
// first. A file that cannot be opened raises an exception, which also passes out of the functions
// that read files through this one.
std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + file.string());
  }
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::map<std::string, std::string> directoryFiles(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

TreeSnapshot snapshotTree(const std::filesystem::path& root) {
  TreeSnapshot snapshot;
  // The root's own entry shows a file made and removed again.
  snapshot.emplace(".", TreeEntry{true, std::string(), std::filesystem::last_write_time(root)});
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    TreeEntry e;
    e.directory = entry.is_directory();
    e.modified = entry.last_write_time();
    // Other entries keep empty `bytes`, so a directory is compared by its kind and, if asked, its
    // time.
    if (entry.is_regular_file()) {
      e.bytes = readFile(entry.path());
    }
    // Paths relative to the root serve as keys, so both snapshots use the same names.
    snapshot.emplace(std::filesystem::relative(entry.path(), root).string(), std::move(e));
  }
  return snapshot;
}

testing::AssertionResult treeUnchanged(const TreeSnapshot& before,
                                       const std::filesystem::path& root, TreeCompare compare) {
  const TreeSnapshot after = snapshotTree(root);
  // Differences are gathered in one message instead of stopping at the first, so a failure names
  // every path concerned.
  auto failure = testing::AssertionFailure();
  bool failed = false;
  for (const auto& [name, entry] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      failure << name << " is gone; ";
      failed = true;
    } else if (it->second.directory != entry.directory || it->second.bytes != entry.bytes) {
      failure << name << " changed; ";
      failed = true;
    } else if (compare == TreeCompare::ContentsAndTimes && it->second.modified != entry.modified) {
      failure << name << " was written; ";
      failed = true;
    }
  }
  // The first loop sees only names that existed before; this one finds those added since.
  for (const auto& [name, entry] : after) {
    if (!before.contains(name)) {
      failure << name << " is new; ";
      failed = true;
    }
  }
  return failed ? failure : testing::AssertionSuccess();
}

}  // namespace e2e
