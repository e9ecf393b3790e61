// The DOS rules the POSIX file layer keeps on its own, beside the sharing protocol, and its
// directory calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>
#include <vector>

#include "data/posix_file_layer.h"
#include "file_bytes.h"
#include "support/scratch_dir.h"

namespace {

using data::DosResult;

// Runs PosixFileLayer against real files in a scratch directory and checks the DosResult that each
// call reports. The fixture gives each test a fresh 300-byte ramp file at path and a new layer, so
// no handle or file carries over from one test to the next. Opens and creates yield handles that
// reads, writes, commits and closes then take, while the directory calls work on names alone.
// Several tests read the file back outside the layer, to show that a refused call left its bytes
// as they were.
class PosixFileLayerTest : public testing::Test {
 protected:
  // The body runs after the member initialisers, so path is already set here although it is
  // declared below.
  PosixFileLayerTest() { data_test::writeBytes(path, data_test::rampBytes(300)); }
  test_support::ScratchDir dir;
  // Must stay below dir, because members are initialised in declaration order and this one is
  // built from dir.
  const std::string path = dir / "QMMCONF.DAT";
  data::PosixFileLayer layer;
};

TEST_F(PosixFileLayerTest, ReadOnlyFileRefusesWritingEvenToRoot) {
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // The low digit asks for writing (1) or for reading and writing (2); the high digit varies the
  // sharing, which must make no difference to the refusal. Permission bits do not stop root, so
  // under root the refusal has to come from the layer looking at the file's mode.
  for (std::uint8_t mode : {0x11, 0x02, 0x41, 0x42, 0x01}) {
    EXPECT_EQ(layer.open(path, mode).result, DosResult::AccessDenied) << std::hex << int{mode};
  }
  EXPECT_EQ(layer.create(path).result, DosResult::AccessDenied);
  // The refused create must not have emptied the file on its way to failing.
  EXPECT_EQ(data_test::readBytes(path).size(), 300u);
  const auto reader = layer.open(path, 0x20);
  EXPECT_EQ(reader.result, DosResult::Ok);
  layer.close(reader.handle);
}

TEST_F(PosixFileLayerTest, DirectoriesAndOtherNonFilesCannotBeOpened) {
  std::filesystem::create_directory(dir / "QMMSG01.DAT");
  // A blocking open of a FIFO for reading waits for a writer, so a layer that did that would hang
  // in the loop below instead of failing.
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
  // Here a regular file stands where a directory is needed, which counts as a missing path and not
  // as a missing file.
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
  // The same call on a name that exists: the 300 ramp bytes are cut to 0.
  const auto emptied = layer.create(path);
  ASSERT_EQ(emptied.result, DosResult::Ok);
  EXPECT_EQ(layer.size(emptied.handle).bytes, 0u);
  layer.close(emptied.handle);
}

TEST_F(PosixFileLayerTest, AccessIsWhatTheOpenAskedFor) {
  const auto reader = layer.open(path, 0x40);
  const auto writer = layer.open(path, 0x41);
  std::array<std::uint8_t, 128> buffer{};
  // The buffer is all zeros, so a write that slipped through would show in the comparison with the
  // ramp below.
  EXPECT_EQ(layer.writeAt(reader.handle, 0, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(layer.readAt(writer.handle, 0, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(data_test::readBytes(path), data_test::rampBytes(300));
  layer.close(reader.handle);
  layer.close(writer.handle);
}

TEST_F(PosixFileLayerTest, ReadAtTheEndGivesWhatIsThere) {
  const auto reader = layer.open(path, 0x40);
  std::array<std::uint8_t, 128> buffer{};
  // The file ends inside this read: 300 - 256 leaves 44 of the 128 bytes asked for, and a short
  // read is still Ok.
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
  // 0x03 and 0x07 carry an access code above 2, the highest defined; 0x50 and 0x70 carry a sharing
  // code above 4.
  for (std::uint8_t mode : {0x03, 0x07, 0x50, 0x70}) {
    EXPECT_EQ(layer.open(path, mode).result, DosResult::InvalidAccess) << std::hex << int{mode};
  }
  const auto file = layer.open(path, 0x42);
  ASSERT_EQ(file.result, DosResult::Ok);
  // A closed handle is gone.
  layer.close(file.handle);
  EXPECT_EQ(layer.close(file.handle), DosResult::InvalidHandle);
}

TEST_F(PosixFileLayerTest, MakeDirectoryMakesOneWithMode0755LessTheUmask) {
  // The umask clears bits from 0755: 022 takes none away, and 077 leaves 0700.
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0755}, {077, 0700}}) {
    // to_string writes the mask in decimal, so the names end in 18 and 63 and the two rounds do
    // not collide.
    const std::string made = dir / ("torv-backups-" + std::to_string(mask));
    const mode_t before = umask(mask);
    const DosResult result = layer.makeDirectory(made);
    // The umask belongs to the whole process, so it is put back before the ASSERT, which would
    // leave the test early on a failure.
    umask(before);
    ASSERT_EQ(result, DosResult::Ok);
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, mode);
    // A name that is there already, a directory or not, is refused.
    EXPECT_EQ(layer.makeDirectory(made), DosResult::AccessDenied);
  }
  EXPECT_EQ(layer.makeDirectory(path), DosResult::AccessDenied);
  EXPECT_EQ(layer.makeDirectory(dir / "NODIR/SUB"), DosResult::PathNotFound);
  EXPECT_EQ(data_test::readBytes(path), data_test::rampBytes(300));
}

TEST_F(PosixFileLayerTest, ListingGivesEveryEntryWithItsKindAndFollowsNoLink) {
  std::filesystem::create_directory(dir / "SUB");
  std::filesystem::create_symlink(path, dir / "LINK.DAT");
  std::filesystem::create_directory_symlink(dir / "SUB", dir / "LINKED.DIR");
  std::filesystem::create_symlink(dir / "NONE", dir / "DANGLING");
  ASSERT_EQ(mkfifo((dir / "FIFO").c_str(), 0666), 0);
  data::ListingOutcome listing = layer.listDirectory(dir.path());
  ASSERT_EQ(listing.result, DosResult::Ok);
  std::vector<std::pair<std::string, data::EntryKind>> entries;
  for (const data::DirectoryEntry& entry : listing.entries) {
    entries.emplace_back(entry.name, entry.kind);
  }
  // Directory order is not defined, so the entries are sorted to match the list below, which must
  // itself stay in byte order: LINK.DAT precedes LINKED.DIR because '.' sorts before 'E'.
  std::sort(entries.begin(), entries.end());
  using data::EntryKind;
  const std::vector<std::pair<std::string, EntryKind>> expected = {
      {"DANGLING", EntryKind::Other},   {"FIFO", EntryKind::Other},
      {"LINK.DAT", EntryKind::Other},   {"LINKED.DIR", EntryKind::Other},
      {"QMMCONF.DAT", EntryKind::File}, {"SUB", EntryKind::Directory},
  };
  EXPECT_EQ(entries, expected);

  listing = layer.listDirectory(dir / "SUB");
  EXPECT_EQ(listing.result, DosResult::Ok);
  // An empty directory is a success with no entries, so "." and ".." must not be reported.
  EXPECT_TRUE(listing.entries.empty());
  EXPECT_EQ(layer.listDirectory(dir / "NONE").result, DosResult::FileNotFound);
  EXPECT_EQ(layer.listDirectory(dir / "NODIR/NONE").result, DosResult::PathNotFound);
  EXPECT_EQ(layer.listDirectory(path).result, DosResult::PathNotFound);
}

TEST_F(PosixFileLayerTest, CommitTakesAnOpenHandleAndCommitDirectoryADirectory) {
  const auto file = layer.create(dir / "QMMCONF.$$$");
  ASSERT_EQ(file.result, DosResult::Ok);
  const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  EXPECT_EQ(layer.writeAt(file.handle, 0, bytes).result, DosResult::Ok);
  EXPECT_EQ(layer.commit(file.handle), DosResult::Ok);
  layer.close(file.handle);
  EXPECT_EQ(layer.commit(file.handle), DosResult::InvalidHandle);
  EXPECT_EQ(layer.commit(12345), DosResult::InvalidHandle);

  EXPECT_EQ(layer.commitDirectory(dir.path()), DosResult::Ok);
  EXPECT_EQ(layer.commitDirectory(dir / "NONE"), DosResult::FileNotFound);
  // A regular file given as a directory answers PathNotFound, as it does for listDirectory.
  EXPECT_EQ(layer.commitDirectory(path), DosResult::PathNotFound);
}

}  // namespace
