// Board file names found without regard to letter case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "data/platform/board_names.h"
#include "data/platform/posix_file_layer.h"
#include "file_bytes.h"
#include "support/scratch_dir.h"

namespace {

using data::findNormalFile;
using data::resolveName;
using data_test::writeBytes;
using test_support::ScratchDir;

class BoardNamesTest : public testing::Test {
 protected:
  void file(const std::string& name) { writeBytes(dir / name, {1, 2, 3}); }
  ScratchDir dir;
  data::PosixFileLayer layer;
};

TEST_F(BoardNamesTest, ExactSpellingIsFound) {
  file("QMMCONF.DAT");
  EXPECT_EQ(findNormalFile(layer, dir.path(), "QMMCONF.DAT"), dir / "QMMCONF.DAT");
}

TEST_F(BoardNamesTest, FileCopiedInLowerCaseIsFound) {
  file("qmmconf.dat");
  EXPECT_EQ(findNormalFile(layer, dir.path(), "QMMCONF.DAT"), dir / "qmmconf.dat");
  EXPECT_EQ(resolveName(dir.path(), "QMMCONF.DAT"), dir / "qmmconf.dat");
}

TEST_F(BoardNamesTest, ExactSpellingWinsOverOtherCases) {
  // The names differ only in case, so this needs a case-sensitive file system; elsewhere the three
  // writes would reach one file.
  file("qmmconf.dat");
  file("QMMCONF.DAT");
  file("QmmConf.Dat");
  EXPECT_EQ(resolveName(dir.path(), "QMMCONF.DAT"), dir / "QMMCONF.DAT");
  // Byte order alone would give QMMCONF.DAT here too, so this shows that the exact spelling is
  // preferred first.
  EXPECT_EQ(resolveName(dir.path(), "qmmconf.dat"), dir / "qmmconf.dat");
}

TEST_F(BoardNamesTest, SeveralOtherCasesGiveTheFirstInByteOrder) {
  file("qmmconf.dat");
  // The expected name is created second of three, so neither the first nor the last file made can
  // pass by chance.
  file("QmmConf.Dat");
  file("qMMCONF.DAT");
  // 'Q' (0x51) sorts before 'q' (0x71).
  EXPECT_EQ(resolveName(dir.path(), "QMMCONF.DAT"), dir / "QmmConf.Dat");
}

TEST_F(BoardNamesTest, OnlyOrdinaryFilesAreNormalFiles) {
  std::filesystem::create_directory(dir / "QMMCONF.DAT");
  EXPECT_EQ(findNormalFile(layer, dir.path(), "QMMCONF.DAT"), std::nullopt);
  // A directory of the exact name hides a file in another case: the name is taken.
  file("qmmconf.dat");
  EXPECT_EQ(findNormalFile(layer, dir.path(), "QMMCONF.DAT"), std::nullopt);
}

TEST_F(BoardNamesTest, LinkToAFileCountsAndDanglingLinkDoesNot) {
  file("real.dat");
  ASSERT_EQ(symlink((dir / "real.dat").c_str(), (dir / "QMNODE.DAT").c_str()), 0);
  EXPECT_EQ(findNormalFile(layer, dir.path(), "qmnode.dat"), dir / "QMNODE.DAT");
  ASSERT_EQ(symlink((dir / "gone.dat").c_str(), (dir / "QMWHOSON.DAT").c_str()), 0);
  EXPECT_EQ(findNormalFile(layer, dir.path(), "QMWHOSON.DAT"), std::nullopt);
}

TEST_F(BoardNamesTest, ReadOnlyFileCounts) {
  file("QMMCONF.DAT");
  ASSERT_EQ(chmod((dir / "QMMCONF.DAT").c_str(), 0444), 0);
  EXPECT_EQ(findNormalFile(layer, dir.path(), "QMMCONF.DAT"), dir / "QMMCONF.DAT");
}

TEST_F(BoardNamesTest, MissingFileIsNotFoundAndKeepsItsSpellingForCreating) {
  file("QMMCONF.DAT");
  EXPECT_EQ(findNormalFile(layer, dir.path(), "QMMCONF.$$$"), std::nullopt);
  EXPECT_EQ(resolveName(dir.path(), "QMMCONF.$$$"), dir / "QMMCONF.$$$");
  // A file of that name in another case is the one a create reaches.
  file("qmmconf.$$$");
  EXPECT_EQ(resolveName(dir.path(), "QMMCONF.$$$"), dir / "qmmconf.$$$");
}

TEST_F(BoardNamesTest, EveryPartOfAPathIsMatched) {
  std::filesystem::create_directories(dir / "bbs/msgs");
  file("bbs/msgs/qmmsg01.dat");
  EXPECT_EQ(resolveName(dir.path(), "BBS/MSGS/QMMSG01.DAT"), dir / "bbs/msgs/qmmsg01.dat");
  EXPECT_EQ(resolveName("", dir / "BBS/Msgs/QMMSG01.DAT"), dir / "bbs/msgs/qmmsg01.dat");
  // A missing directory keeps the rest as given.
  EXPECT_EQ(resolveName(dir.path(), "NOPE/QMMSG01.DAT"), dir / "NOPE/QMMSG01.DAT");
  EXPECT_EQ(findNormalFile(layer, dir.path(), "NOPE/QMMSG01.DAT"), std::nullopt);
}

TEST_F(BoardNamesTest, EmptyDirectoryMeansTheCurrentOne) {
  file("qmnode.dat");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto found = findNormalFile(layer, "", "QMNODE.DAT");
  const auto dotted = findNormalFile(layer, ".", "QMNODE.DAT");
  std::filesystem::current_path(before);
  EXPECT_EQ(found, "qmnode.dat");
  EXPECT_EQ(dotted, "./qmnode.dat");
}

TEST(SameNameIgnoringCaseTest, OnlyAsciiLettersFold) {
  EXPECT_TRUE(data::sameNameIgnoringCase("QMMSG01.IDX", "qmmsg01.idx"));
  // The digits must agree as well: 01 is not 1.
  EXPECT_FALSE(data::sameNameIgnoringCase("QMMSG01.IDX", "QMMSG1.IDX"));
  EXPECT_FALSE(data::sameNameIgnoringCase("A[", "a{"));  // '[' and '{' are 32 apart too
  EXPECT_FALSE(data::sameNameIgnoringCase("\x80", "\x87"));
}

}  // namespace
