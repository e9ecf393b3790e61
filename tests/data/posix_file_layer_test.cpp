// The DOS rules the POSIX file layer keeps on its own, beside the sharing protocol.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>

#include "data/posix_file_layer.h"
#include "file_bytes.h"
#include "support/scratch_dir.h"

namespace {

using data::DosResult;

class PosixFileLayerTest : public testing::Test {
 protected:
  PosixFileLayerTest() { data_test::writeBytes(path, data_test::rampBytes(300)); }
  test_support::ScratchDir dir;
  const std::string path = dir / "QMMCONF.DAT";
  data::PosixFileLayer layer;
};

TEST_F(PosixFileLayerTest, ReadOnlyFileRefusesWritingEvenToRoot) {
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  for (std::uint8_t mode : {0x11, 0x02, 0x41, 0x42, 0x01}) {
    EXPECT_EQ(layer.open(path, mode).result, DosResult::AccessDenied) << std::hex << int{mode};
  }
  EXPECT_EQ(layer.create(path).result, DosResult::AccessDenied);
  EXPECT_EQ(data_test::readBytes(path).size(), 300u);
  const auto reader = layer.open(path, 0x20);
  EXPECT_EQ(reader.result, DosResult::Ok);
  layer.close(reader.handle);
}

TEST_F(PosixFileLayerTest, DirectoriesAndOtherNonFilesCannotBeOpened) {
  std::filesystem::create_directory(dir / "QMMSG01.DAT");
  ASSERT_EQ(mkfifo((dir / "QMMSG02.DAT").c_str(), 0666), 0);
  for (const std::string name : {"QMMSG01.DAT", "QMMSG02.DAT"}) {
    EXPECT_EQ(layer.open(dir / name, 0x40).result, DosResult::AccessDenied) << name;
    EXPECT_EQ(layer.open(dir / name, 0x42).result, DosResult::AccessDenied) << name;
  }
  EXPECT_EQ(layer.create(dir / "QMMSG01.DAT").result, DosResult::AccessDenied);
}

TEST_F(PosixFileLayerTest, MissingNamesGiveFileOrPathNotFound) {
  EXPECT_EQ(layer.open(dir / "NONE.DAT", 0x40).result, DosResult::FileNotFound);
  EXPECT_EQ(layer.open(dir / "NODIR/NONE.DAT", 0x40).result, DosResult::PathNotFound);
  EXPECT_EQ(layer.open(path + "/NONE.DAT", 0x40).result, DosResult::PathNotFound);
  EXPECT_EQ(layer.create(dir / "NODIR/NEW.DAT").result, DosResult::PathNotFound);
}

TEST_F(PosixFileLayerTest, CreateMakesOrEmptiesTheFileForReadingAndWriting) {
  const auto made = layer.create(dir / "QMMCONF.$$$");
  ASSERT_EQ(made.result, DosResult::Ok);
  const std::array<std::uint8_t, 4> bytes{9, 8, 7, 6};
  EXPECT_EQ(layer.writeAt(made.handle, 0, bytes).count, 4u);
  std::array<std::uint8_t, 4> back{};
  EXPECT_EQ(layer.readAt(made.handle, 0, back).count, 4u);
  EXPECT_EQ(back, bytes);
  layer.close(made.handle);
  const auto emptied = layer.create(path);
  ASSERT_EQ(emptied.result, DosResult::Ok);
  EXPECT_EQ(layer.size(emptied.handle).bytes, 0u);
  layer.close(emptied.handle);
}

TEST_F(PosixFileLayerTest, AccessIsWhatTheOpenAskedFor) {
  const auto reader = layer.open(path, 0x40);
  const auto writer = layer.open(path, 0x41);
  std::array<std::uint8_t, 128> buffer{};
  EXPECT_EQ(layer.writeAt(reader.handle, 0, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(layer.readAt(writer.handle, 0, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(data_test::readBytes(path), data_test::rampBytes(300));
  layer.close(reader.handle);
  layer.close(writer.handle);
}

TEST_F(PosixFileLayerTest, ReadAtTheEndGivesWhatIsThere) {
  const auto reader = layer.open(path, 0x40);
  std::array<std::uint8_t, 128> buffer{};
  const auto tail = layer.readAt(reader.handle, 256, buffer);
  EXPECT_EQ(tail.result, DosResult::Ok);
  EXPECT_EQ(tail.count, 44u);
  EXPECT_EQ(buffer[0], 0);  // ramp byte 256
  EXPECT_EQ(layer.readAt(reader.handle, 4096, buffer).count, 0u);
  EXPECT_EQ(layer.size(reader.handle).bytes, 300u);
  layer.close(reader.handle);
}

TEST_F(PosixFileLayerTest, UnknownHandlesAndBadModesAreRefused) {
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(layer.readAt(12345, 0, buffer).result, DosResult::InvalidHandle);
  EXPECT_EQ(layer.writeAt(12345, 0, buffer).result, DosResult::InvalidHandle);
  EXPECT_EQ(layer.size(12345).result, DosResult::InvalidHandle);
  EXPECT_EQ(layer.close(12345), DosResult::InvalidHandle);
  EXPECT_EQ(layer.lockRegion(data::kNoHandle, data::LockCode::Lock, 0, 128),
            DosResult::InvalidHandle);
  for (std::uint8_t mode : {0x03, 0x07, 0x50, 0x70}) {
    EXPECT_EQ(layer.open(path, mode).result, DosResult::InvalidAccess) << std::hex << int{mode};
  }
  const auto file = layer.open(path, 0x42);
  ASSERT_EQ(file.result, DosResult::Ok);
  // A closed handle is gone.
  layer.close(file.handle);
  EXPECT_EQ(layer.close(file.handle), DosResult::InvalidHandle);
}

}  // namespace
