// A board file made anew beside itself: what the new file is given of the old one, what it
// does with a name already taken beside, and that nothing is left when it is not put in place.
#include "data/platform/file_beside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "file_bytes.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using data::DosResult;
using data::FileBeside;

class FileBesideTest : public testing::Test {
 protected:
  FileBesideTest() { data_test::writeBytes(target, data_test::rampBytes(256)); }

  void writeNew(const FileBeside& beside, std::size_t size) {
    const std::vector<std::uint8_t> bytes(size, 0x5a);
    const data::TransferOutcome written = layer.writeAt(beside.handle(), 0, bytes);
    ASSERT_EQ(written.result, DosResult::Ok);
    ASSERT_EQ(written.count, size);
  }

  test_support::ScratchDir dir;
  const std::string target = dir / "QMMCONF.DAT";
  const std::string besideName = dir / "QMMCONF.DA$";
  data::PosixFileLayer layer;
};

TEST_F(FileBesideTest, TakesThePlaceOfTheOldFileWithItsModeAndAttributes) {
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string value = "kept by the sysop";
  const bool attributes =
      ::setxattr(target.c_str(), "user.torv-test", value.data(), value.size(), 0) == 0;
  std::optional<FileBeside> beside = FileBeside::make(layer, target, "QMMCONF.DA$");
  ASSERT_TRUE(beside.has_value());
  writeNew(*beside, 384);
  // Until it is put in place, the old file is there as it was.
  EXPECT_EQ(data_test::readBytes(target), data_test::rampBytes(256));
  ASSERT_EQ(beside->putInPlace(), DosResult::Ok);
  beside.reset();
  EXPECT_EQ(data_test::readBytes(target), std::vector<std::uint8_t>(384, 0x5a));
  EXPECT_FALSE(fs::exists(besideName));
  struct stat status {};
  ASSERT_EQ(::lstat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (!attributes) {
    GTEST_SKIP() << "no user attributes on this file system (errno " << errno << ")";
  }
  std::array<char, 64> read{};
  const ssize_t size = ::getxattr(target.c_str(), "user.torv-test", read.data(), read.size());
  ASSERT_GT(size, 0);
  EXPECT_EQ(std::string(read.data(), static_cast<std::size_t>(size)), value);
}

TEST_F(FileBesideTest, ALinkLeftBesideIsTakenAwayAndWhatItLedToIsUntouched) {
  const std::string victim = dir / "victim";
  data_test::writeBytes(victim, data_test::rampBytes(10));
  fs::create_symlink(victim, besideName);
  std::optional<FileBeside> beside = FileBeside::make(layer, target, "QMMCONF.DA$");
  ASSERT_TRUE(beside.has_value());
  writeNew(*beside, 128);
  ASSERT_EQ(beside->putInPlace(), DosResult::Ok);
  EXPECT_EQ(data_test::readBytes(victim), data_test::rampBytes(10));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(fs::file_size(target), 128u);
}

TEST_F(FileBesideTest, NoneIsMadeForATargetThatIsNoRegularFile) {
  const std::string victim = dir / "victim";
  data_test::writeBytes(victim, data_test::rampBytes(10));
  fs::remove(target);
  fs::create_symlink(victim, target);
  EXPECT_FALSE(FileBeside::make(layer, target, "QMMCONF.DA$").has_value());
  fs::remove(target);
  fs::create_directory(target);
  EXPECT_FALSE(FileBeside::make(layer, target, "QMMCONF.DA$").has_value());
  EXPECT_FALSE(fs::exists(besideName));
  EXPECT_EQ(data_test::readBytes(victim), data_test::rampBytes(10));
}

TEST_F(FileBesideTest, NoneIsMadeForAFileWithAnotherName) {
  const std::string other = dir / "QMMCONF.LNK";
  fs::create_hard_link(target, other);
  EXPECT_FALSE(FileBeside::make(layer, target, "QMMCONF.DA$").has_value());
  EXPECT_FALSE(fs::exists(besideName));
}

TEST_F(FileBesideTest, OneNotPutInPlaceIsErasedAndTheOldFileStays) {
  {
    std::optional<FileBeside> beside = FileBeside::make(layer, target, "QMMCONF.DA$");
    ASSERT_TRUE(beside.has_value());
    writeNew(*beside, 64);
    EXPECT_TRUE(fs::exists(besideName));
  }
  EXPECT_FALSE(fs::exists(besideName));
  EXPECT_EQ(data_test::readBytes(target), data_test::rampBytes(256));
}

}  // namespace
