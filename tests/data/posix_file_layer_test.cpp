// The DOS rules the POSIX file layer keeps on its own, beside the sharing protocol, and its
// directory calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/platform/posix_file_layer.h"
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
  for (std::uint8_t mode : {0x11, 0x02, 0x41, 0x42, 0x01}) {
    EXPECT_EQ(layer.open(path, mode).result, DosResult::AccessDenied) << std::hex << int{mode};
  }
  EXPECT_EQ(layer.create(path).result, DosResult::AccessDenied);
  EXPECT_EQ(data_test::readBytes(path).size(), 300u);
  const auto reader = layer.open(path, 0x20);
  EXPECT_EQ(reader.result, DosResult::Ok);
  EXPECT_EQ(layer.close(reader.handle), data::DosResult::Ok);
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
  EXPECT_EQ(layer.close(made.handle), data::DosResult::Ok);
  const auto emptied = layer.create(path);
  ASSERT_EQ(emptied.result, DosResult::Ok);
  EXPECT_EQ(layer.size(emptied.handle).bytes, 0u);
  EXPECT_EQ(layer.close(emptied.handle), data::DosResult::Ok);
}

TEST_F(PosixFileLayerTest, AccessIsWhatTheOpenAskedFor) {
  const auto reader = layer.open(path, 0x40);
  const auto writer = layer.open(path, 0x41);
  std::array<std::uint8_t, 128> buffer{};
  EXPECT_EQ(layer.writeAt(reader.handle, 0, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(layer.readAt(writer.handle, 0, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(data_test::readBytes(path), data_test::rampBytes(300));
  EXPECT_EQ(layer.close(reader.handle), data::DosResult::Ok);
  EXPECT_EQ(layer.close(writer.handle), data::DosResult::Ok);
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
  EXPECT_EQ(layer.close(reader.handle), data::DosResult::Ok);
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
  EXPECT_EQ(layer.close(file.handle), data::DosResult::Ok);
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
  EXPECT_EQ(layer.close(file.handle), data::DosResult::Ok);
  EXPECT_EQ(layer.commit(file.handle), DosResult::InvalidHandle);
  EXPECT_EQ(layer.commit(12345), DosResult::InvalidHandle);

  EXPECT_EQ(layer.commitDirectory(dir.path()), DosResult::Ok);
  EXPECT_EQ(layer.commitDirectory(dir / "NONE"), DosResult::FileNotFound);
  EXPECT_EQ(layer.commitDirectory(path), DosResult::PathNotFound);
}

}  // namespace

namespace {

// Every way in that can write, and every read of torv's own files, refuses a symbolic link
// planted in the board's directory, dangling or not; a plain read follows it, as the nodes'
// reads do. Nothing reaches the file it leads to, and nothing is made at its target.
TEST_F(PosixFileLayerTest, NoWriteOrOwnFileReadGoesThroughALink) {
  const std::string victim = dir / "victim";
  data_test::writeBytes(victim, {1, 2, 3});
  const std::string link = dir / "QMMCONF.$$$";
  const std::string dangling = dir / "QMMCONF.JNL";
  std::filesystem::create_symlink(victim, link);
  std::filesystem::create_symlink(dir / "made-through-the-link", dangling);

  for (const std::uint8_t mode : {0x01, 0x02, 0x11, 0x12, 0x41, 0x42}) {
    EXPECT_EQ(layer.open(link, mode).result, DosResult::AccessDenied) << std::hex << int{mode};
  }
  EXPECT_EQ(layer.open(link, 0x20 | data::kOpenNoLink).result, DosResult::AccessDenied);
  for (const std::string& name : {link, dangling}) {
    EXPECT_EQ(layer.create(name).result, DosResult::AccessDenied) << name;
    EXPECT_EQ(layer.createNew(name).result, DosResult::AccessDenied) << name;
  }
  EXPECT_EQ(data_test::readBytes(victim), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir / "made-through-the-link"));

  const auto reader = layer.open(link, 0x40);
  ASSERT_EQ(reader.result, DosResult::Ok);
  EXPECT_EQ(layer.size(reader.handle).bytes, 3u);
  EXPECT_EQ(layer.close(reader.handle), DosResult::Ok);
}

TEST_F(PosixFileLayerTest, CreateNewMakesAFileOnlyWhereNoNameIs) {
  const auto made = layer.createNew(dir / "QMMCONF-partial-1.tmp");
  ASSERT_EQ(made.result, DosResult::Ok);
  const std::array<std::uint8_t, 2> bytes{4, 2};
  EXPECT_EQ(layer.writeAt(made.handle, 0, bytes).count, 2u);
  EXPECT_EQ(layer.close(made.handle), DosResult::Ok);
  // The name is taken now, by the file just made, and the existing file stays as it is.
  for (const std::string& taken : {dir / "QMMCONF-partial-1.tmp", path}) {
    EXPECT_EQ(layer.createNew(taken).result, DosResult::AccessDenied) << taken;
  }
  EXPECT_EQ(data_test::readBytes(dir / "QMMCONF-partial-1.tmp"), (std::vector<std::uint8_t>{4, 2}));
  EXPECT_EQ(data_test::readBytes(path).size(), 300u);
}

TEST_F(PosixFileLayerTest, StatusTellsWhatANameIsWithoutFollowingIt) {
  std::filesystem::create_directory(dir / "torv-backups");
  std::filesystem::create_symlink(path, dir / "link");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0640), 0);
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  const std::pair<std::string, data::FileType> cases[] = {
      {path, data::FileType::Regular},
      {dir / "torv-backups", data::FileType::Directory},
      {dir / "link", data::FileType::SymbolicLink},
      {dir / "fifo", data::FileType::Fifo},
      {"/dev/null", data::FileType::Device},
  };
  for (const auto& [name, type] : cases) {
    const data::StatusOutcome found = layer.status(name);
    ASSERT_EQ(found.result, DosResult::Ok) << name;
    EXPECT_EQ(found.status.type, type) << name;
  }
  const data::FileStatus file = layer.status(path).status;
  EXPECT_EQ(file.size, 300u);
  EXPECT_EQ(file.mode, 0604u);
  EXPECT_EQ(file.links, 1u);
  EXPECT_EQ(file.owner, ::geteuid());
  EXPECT_EQ(file.identity, layer.identify(path).identity);
  EXPECT_NE(layer.status(dir / "link").status.identity, file.identity);
  EXPECT_EQ(layer.status(dir / "none").result, DosResult::FileNotFound);
}

// A whole file takes the name of a regular one at once; anything else there is refused and
// stays as it was.
TEST_F(PosixFileLayerTest, ReplaceTakesOverOnlyARegularFile) {
  data_test::writeBytes(dir / "new", {7});
  EXPECT_EQ(layer.replace(dir / "new", path), DosResult::Ok);
  EXPECT_EQ(data_test::readBytes(path), (std::vector<std::uint8_t>{7}));
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));

  std::filesystem::create_directory(dir / "directory");
  std::filesystem::create_symlink(path, dir / "link");
  data_test::writeBytes(dir / "new", {8});
  for (const char* name : {"directory", "link"}) {
    EXPECT_EQ(layer.replace(dir / "new", dir / name), DosResult::AccessDenied) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "directory"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(layer.replace(dir / "directory", dir / "elsewhere"), DosResult::AccessDenied);
}

TEST_F(PosixFileLayerTest, AStreamIsWrittenInOrderAndARegularFileIsNoStream) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const data::OpenOutcome stream = layer.openStream(dir / "fifo");
  ASSERT_EQ(stream.result, DosResult::Ok);
  const std::array<std::uint8_t, 3> bytes{'a', 'b', 'c'};
  EXPECT_EQ(layer.writeAt(stream.handle, 99, std::span(bytes).first(2)).count, 2u);
  EXPECT_EQ(layer.writeAt(stream.handle, 0, std::span(bytes).subspan(2)).count, 1u);
  EXPECT_EQ(layer.commit(stream.handle), DosResult::Ok);
  EXPECT_EQ(layer.close(stream.handle), DosResult::Ok);
  char got[4] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  ::close(reader);

  EXPECT_EQ(layer.openStream(path).result, DosResult::AccessDenied);
  EXPECT_EQ(layer.openStream(dir.path().string()).result, DosResult::AccessDenied);
}

// The structure lock's file: made when missing, refused when it is a link or no regular file,
// and removed at the end only while it is still the file that was locked.
TEST_F(PosixFileLayerTest, TheLockFileIsARegularFileAndGoesOnlyItself) {
  const std::string lock = dir / "QMMCONF.LCK";
  const data::OpenOutcome held = layer.openLockFile(lock);
  ASSERT_EQ(held.result, DosResult::Ok);
  ASSERT_EQ(layer.lockWholeFile(held.handle), DosResult::Ok);
  EXPECT_TRUE(layer.lockTaken(lock).taken);
  const data::OpenOutcome second = layer.openLockFile(lock);
  ASSERT_EQ(second.result, DosResult::Ok);
  EXPECT_EQ(layer.lockWholeFile(second.handle), DosResult::AccessDenied);
  EXPECT_EQ(layer.close(second.handle), DosResult::Ok);

  // Another file under the name by now: it is left where it is.
  std::filesystem::rename(lock, dir / "old");
  data_test::writeBytes(lock, {});
  EXPECT_EQ(layer.releaseLockFile(held.handle, lock), DosResult::Ok);
  EXPECT_TRUE(std::filesystem::exists(lock));
  EXPECT_FALSE(layer.lockTaken(lock).taken);
  std::filesystem::remove(lock);

  const data::OpenOutcome again = layer.openLockFile(lock);
  ASSERT_EQ(again.result, DosResult::Ok);
  EXPECT_EQ(layer.releaseLockFile(again.handle, lock), DosResult::Ok);
  EXPECT_FALSE(std::filesystem::exists(lock));

  data_test::writeBytes(dir / "victim", {5});
  std::filesystem::create_symlink(dir / "victim", lock);
  EXPECT_EQ(layer.openLockFile(lock).result, DosResult::AccessDenied);
  EXPECT_EQ(layer.lockTaken(lock).result, DosResult::AccessDenied);
  std::filesystem::remove(lock);
  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
  EXPECT_EQ(layer.openLockFile(lock).result, DosResult::AccessDenied);
  EXPECT_EQ(data_test::readBytes(dir / "victim"), (std::vector<std::uint8_t>{5}));
}

}  // namespace
