// Tree snapshots: each kind of touch a run could make to a board shows.
#include "tests/e2e/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Changes a small tree step by step and checks after each step whether the comparison with one
// early snapshot notices it. Since that snapshot is never renewed, a change has to be undone
// before the next kind can be tested alone. A second test follows a scratch directory past the end
// of its scope.
void write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(TreeSnapshot, ShowsEveryKindOfTouch) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "sub");
  write(dir.path() / "sub" / "a", "alpha");
  write(dir.path() / "b", "beta");
  const TreeSnapshot before = snapshotTree(dir.path());
  EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::ContentsAndTimes));

  // The same bytes written again: only the times tell.
  const auto stamp = fs::last_write_time(dir.path() / "b");
  write(dir.path() / "b", "beta");
  // The time is moved by five seconds explicitly, because a quick rewrite could get the same stamp
  // on a file system with coarse times.
  fs::last_write_time(dir.path() / "b", stamp + std::chrono::seconds(5));
  EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::Contents));
  EXPECT_FALSE(treeUnchanged(before, dir.path(), TreeCompare::ContentsAndTimes));

  write(dir.path() / "sub" / "a", "ALPHA");
  EXPECT_FALSE(treeUnchanged(before, dir.path(), TreeCompare::Contents));
  // Restoring the old bytes leaves the new file as the only difference in contents.
  write(dir.path() / "sub" / "a", "alpha");
  write(dir.path() / "new", "");
  EXPECT_FALSE(treeUnchanged(before, dir.path(), TreeCompare::Contents));
  fs::remove(dir.path() / "new");
  fs::remove(dir.path() / "b");
  EXPECT_FALSE(treeUnchanged(before, dir.path(), TreeCompare::Contents));
}

TEST(ScratchDir, IsFreshAndGoesAway) {
  // Lives outside the inner block, so the path can still be checked after the `ScratchDir` is
  // destroyed.
  fs::path kept;
  {
    ScratchDir dir;
    kept = dir.path();
    EXPECT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(fs::is_empty(kept));
    // With a file inside, removing the directory works only if its contents are removed too.
    write(kept / "file", "x");
  }
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace e2e
