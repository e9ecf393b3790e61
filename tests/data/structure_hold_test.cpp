// The structure lock: one holder at a time across opens and processes, the lock file there only
// while a change runs, a lock file left by a holder that died taken over, and the look that
// --recover and the editor use to tell a running change from an interrupted one.
#include "data/safety/structure_hold.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/platform/posix_file_layer.h"
#include "support/scratch_dir.h"

namespace data {
namespace {

namespace fs = std::filesystem;

class StructureHoldTest : public ::testing::Test {
 protected:
  PosixFileLayer posix;
  test_support::ScratchDir dir;
  std::string home = dir.path().string();
  fs::path lockFile = dir.path() / "QMMCONF.LCK";
};

TEST_F(StructureHoldTest, OneHolderAtATimeAndTheFileOnlyWhileHeld) {
  EXPECT_FALSE(structureHoldTaken(posix, home));
  {
    StructureHold first = StructureHold::take(posix, home);
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_TRUE(structureHoldTaken(posix, home));

    // A second open conflicts even in the same process, and takes nothing from the first.
    const StructureHold second = StructureHold::take(posix, home);
    EXPECT_EQ(second.state(), StructureHold::State::HeldElsewhere);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(structureHoldTaken(posix, home));

    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_FALSE(structureHoldTaken(posix, home));
    EXPECT_TRUE(StructureHold::take(posix, home).held());
  }
  EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(StructureHoldTest, AMovedHoldStaysOneHold) {
  StructureHold first = StructureHold::take(posix, home);
  StructureHold moved = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(StructureHold::take(posix, home).state(), StructureHold::State::HeldElsewhere);
  moved = StructureHold::take(posix, home);  // the old hold ends before the new one is tried
  EXPECT_FALSE(moved.held());
  EXPECT_FALSE(structureHoldTaken(posix, home));
}

// Another process holds it: the kernel's lock, seen from here; when that process dies without
// cleaning up, its lock is gone and its file is taken over.
TEST_F(StructureHoldTest, AnotherProcessHoldsItUntilItDies) {
  int ready[2];
  int finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    StructureHold hold = StructureHold::take(posix, home);
    const char answer = hold.held() ? 'y' : 'n';
    [[maybe_unused]] auto written = write(ready[1], &answer, 1);
    char byte;
    [[maybe_unused]] auto got = read(finish[0], &byte, 1);
    _exit(0);  // no destructor: the file stays, as after a kill
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_TRUE(structureHoldTaken(posix, home));
  EXPECT_EQ(StructureHold::take(posix, home).state(), StructureHold::State::HeldElsewhere);

  ASSERT_EQ(write(finish[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(fs::exists(lockFile));
  EXPECT_FALSE(structureHoldTaken(posix, home));
  {
    const StructureHold hold = StructureHold::take(posix, home);
    EXPECT_TRUE(hold.held());
  }
  EXPECT_FALSE(fs::exists(lockFile));
  for (const int fd : {ready[0], ready[1], finish[0], finish[1]}) {
    close(fd);
  }
}

TEST_F(StructureHoldTest, ALockFileInAnotherLetterCaseIsTheSameLock) {
  const fs::path lower = dir.path() / "qmmconf.lck";
  std::ofstream(lower).put('\0');
  const int fd = ::open(lower.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_TRUE(structureHoldTaken(posix, home));
  EXPECT_EQ(StructureHold::take(posix, home).state(), StructureHold::State::HeldElsewhere);
  EXPECT_FALSE(fs::exists(lockFile));
  ::close(fd);
}

TEST_F(StructureHoldTest, ALockFileThatCannotBeMadeFailsWithItsError) {
  const StructureHold hold = StructureHold::take(posix, (dir.path() / "no such dir").string());
  EXPECT_EQ(hold.state(), StructureHold::State::Failed);
  EXPECT_EQ(hold.result(), DosResult::PathNotFound);
  EXPECT_EQ(hold.why(), "QMMCONF.LCK cannot be opened (DOS error 3)");
  EXPECT_FALSE(hold.held());
}

}  // namespace
}  // namespace data
