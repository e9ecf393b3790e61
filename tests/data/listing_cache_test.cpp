// Directory listings kept while a rename loop runs: the program's own renames and erases are
// written into them, and a change that another program makes is seen once the directory's
// times move.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "data/platform/board_names.h"
#include "data/platform/posix_file_layer.h"
#include "file_bytes.h"
#include "support/scratch_dir.h"

namespace {

using data::DosResult;
using data::nameTakenIgnoringCase;
using data::resolveName;
using data_test::readBytes;
using data_test::writeBytes;
using test_support::ScratchDir;

class ListingCacheTest : public testing::Test {
 protected:
  void file(const std::string& name, std::uint8_t tag) { writeBytes(dir / name, {tag}); }
  // Gives the directory times that no earlier look can have seen, as another program's change
  // one clock tick later would.
  void moveDirectoryTimes() {
    const struct timespec times[2] = {{1'000'000 + ++stamp, 0}, {1'000'000 + stamp, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
  }
  ScratchDir dir;
  data::PosixFileLayer layer;
  int stamp = 0;
};

TEST_F(ListingCacheTest, OwnRenamesAndErasesShowInTheKeptListing) {
  file("QMMSG01.DAT", 1);
  file("qmmsg02.dat", 2);
  const data::ListingCacheScope scope;
  EXPECT_EQ(resolveName(dir.path(), "QMMSG02.DAT"), dir / "qmmsg02.dat");
  ASSERT_EQ(layer.rename(dir / "qmmsg02.dat", dir / "qmmsg03.dat"), DosResult::Ok);
  EXPECT_FALSE(nameTakenIgnoringCase(dir / "QMMSG02.DAT"));
  EXPECT_TRUE(nameTakenIgnoringCase(dir / "QMMSG03.DAT"));
  EXPECT_EQ(resolveName(dir.path(), "QMMSG03.DAT"), dir / "qmmsg03.dat");
  ASSERT_EQ(layer.erase(dir / "QMMSG01.DAT"), DosResult::Ok);
  EXPECT_FALSE(nameTakenIgnoringCase(dir / "qmmsg01.dat"));
  // The freed names can be taken again, and a name still there in another case cannot.
  EXPECT_EQ(layer.rename(dir / "qmmsg03.dat", dir / "qmmsg01.dat"), DosResult::Ok);
  file("QMMSG02.DAT", 4);
  moveDirectoryTimes();
  EXPECT_EQ(layer.rename(dir / "qmmsg01.dat", dir / "qmmsg02.dat"), DosResult::AccessDenied);
  EXPECT_EQ(readBytes(dir / "qmmsg01.dat"), std::vector<std::uint8_t>{2});
  EXPECT_EQ(readBytes(dir / "QMMSG02.DAT"), std::vector<std::uint8_t>{4});
}

TEST_F(ListingCacheTest, ChangesByAnotherProgramAreSeenOnceTheDirectoryTimesMove) {
  file("QMMSG04.DAT", 4);
  const data::ListingCacheScope scope;
  ASSERT_FALSE(nameTakenIgnoringCase(dir / "QMMSG05.DAT"));
  // Another program makes the target name in other letters...
  file("qmmsg05.dat", 5);
  moveDirectoryTimes();
  EXPECT_TRUE(nameTakenIgnoringCase(dir / "QMMSG05.DAT"));
  EXPECT_EQ(layer.rename(dir / "QMMSG04.DAT", dir / "QMMSG05.DAT"), DosResult::AccessDenied);
  EXPECT_EQ(readBytes(dir / "qmmsg05.dat"), std::vector<std::uint8_t>{5});
  // ...and later takes it away again.
  ASSERT_EQ(std::remove((dir / "qmmsg05.dat").c_str()), 0);
  moveDirectoryTimes();
  EXPECT_FALSE(nameTakenIgnoringCase(dir / "QMMSG05.DAT"));
  EXPECT_EQ(resolveName(dir.path(), "QMMSG05.DAT"), dir / "QMMSG05.DAT");
  EXPECT_EQ(layer.rename(dir / "QMMSG04.DAT", dir / "QMMSG05.DAT"), DosResult::Ok);
}

// Without a scope every look reads the directory, however its times stand.
TEST_F(ListingCacheTest, LooksOutsideAScopeAlwaysReadTheDirectory) {
  {
    const data::ListingCacheScope scope;
    EXPECT_FALSE(nameTakenIgnoringCase(dir / "QMMSG06.DAT"));
  }
  struct stat before {};
  ASSERT_EQ(::stat(dir.path().c_str(), &before), 0);
  file("Qmmsg06.Dat", 6);
  // The directory's times put back to what the kept listing had seen.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
  EXPECT_TRUE(nameTakenIgnoringCase(dir / "QMMSG06.DAT"));
  EXPECT_EQ(resolveName(dir.path(), "qmmsg06.dat"), dir / "Qmmsg06.Dat");
}

}  // namespace
