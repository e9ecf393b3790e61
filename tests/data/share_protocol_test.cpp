// The sharing protocol between real processes: the share-mode matrix, record locks, opens of
// this same process, and the waits of the program's opens and reads against a node that holds
// the file. The node is a forked child (NodeProcess).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>

#include "data/board/conference_files.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "data/platform/share_protocol.h"
#include "data/platform/shared_access.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "node_process.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"

namespace {

using data::DosResult;
using data_test::NodeHold;
using data_test::NodeProcess;
using data_test::Region;
using test_support::FakeClock;

constexpr std::uint8_t kReadDenyWrite = 0x20;
constexpr std::uint8_t kWriteDenyAll = 0x11;
constexpr std::uint8_t kCompatible = 0x02;
constexpr std::uint8_t kReadDenyNone = 0x40;
constexpr std::uint8_t kWriteDenyNone = 0x41;
constexpr std::uint8_t kReadWriteDenyNone = 0x42;  // how a node keeps a file open

class ShareProtocolTest : public testing::Test {
 protected:
  ShareProtocolTest() { data_test::writeBytes(path, data_test::rampBytes(4 * 128)); }

  NodeHold hold(std::uint8_t openMode, std::optional<Region> lock = std::nullopt) const {
    return NodeHold{path, openMode, lock, 60'000};
  }

  test_support::ScratchDir dir;
  const std::string path = dir / "QMMCONF.DAT";
  data::PosixFileLayer layer;
};

struct ModeName {
  std::uint8_t mode;
  const char* name;
};
constexpr std::array<ModeName, 6> kModes{{{kReadDenyWrite, "read deny-write"},
                                          {kWriteDenyAll, "write deny-all"},
                                          {kCompatible, "compatibility"},
                                          {kReadDenyNone, "read deny-none"},
                                          {kWriteDenyNone, "write deny-none"},
                                          {kReadWriteDenyNone, "read/write deny-none"}}};

// Row: the node's open, held first. Column: the second open, in this process, in the order of
// kModes. 'Y' granted, '-' refused. Compatibility mode for reading and writing excludes
// everybody; an open is refused when it wants what the other denies or denies what the other
// has.
constexpr std::array<const char*, 6> kMatrix{{
    "Y--Y--",  // read deny-write
    "------",  // write deny-all
    "------",  // compatibility
    "Y--YYY",  // read deny-none
    "---YYY",  // write deny-none
    "---YYY",  // read/write deny-none
}};

TEST_F(ShareProtocolTest, ShareModesExcludeOtherProcessesByTheDosMatrix) {
  for (std::size_t row = 0; row < kModes.size(); ++row) {
    NodeProcess node(hold(kModes[row].mode));
    ASSERT_TRUE(node.held()) << kModes[row].name;
    for (std::size_t col = 0; col < kModes.size(); ++col) {
      const data::OpenOutcome second = layer.open(path, kModes[col].mode);
      const bool granted = kMatrix[row][col] == 'Y';
      EXPECT_EQ(second.result, granted ? DosResult::Ok : DosResult::AccessDenied)
          << "node holds " << kModes[row].name << ", this process opens " << kModes[col].name;
      if (second.result == DosResult::Ok) {
        EXPECT_EQ(layer.close(second.handle), data::DosResult::Ok);
      }
    }
  }
}

// The same matrix the other way round: what this process holds decides the node's open.
TEST_F(ShareProtocolTest, ShareModesOfThisProcessRefuseANodesOpen) {
  for (std::size_t row = 0; row < kModes.size(); ++row) {
    const data::OpenOutcome held = layer.open(path, kModes[row].mode);
    ASSERT_EQ(held.result, DosResult::Ok);
    for (std::size_t col = 0; col < kModes.size(); ++col) {
      NodeProcess node(hold(kModes[col].mode));
      EXPECT_EQ(node.held(), kMatrix[row][col] == 'Y')
          << "this process holds " << kModes[row].name << ", node opens " << kModes[col].name;
    }
    EXPECT_EQ(layer.close(held.handle), data::DosResult::Ok);
  }
}

TEST_F(ShareProtocolTest, OpensOfThisSameProcessNeverConflict) {
  data::PosixFileLayer other;  // a second layer in this process is still this process
  for (const ModeName& first : kModes) {
    for (const ModeName& second : kModes) {
      const auto a = layer.open(path, first.mode);
      const auto b = other.open(path, second.mode);
      const auto c = layer.create(path);
      EXPECT_EQ(a.result, DosResult::Ok) << first.name;
      EXPECT_EQ(b.result, DosResult::Ok) << first.name << " then " << second.name;
      EXPECT_EQ(c.result, DosResult::Ok) << first.name << " then a create";
      for (const auto& [layerUsed, h] : {std::pair{&layer, a.handle}, std::pair{&other, b.handle},
                                         std::pair{&layer, c.handle}}) {
        if (h != data::kNoHandle) {
          EXPECT_EQ(layerUsed->close(h), data::DosResult::Ok);
        }
      }
    }
  }
}

TEST_F(ShareProtocolTest, FileIsFreeOnlyWhenEveryOpenOfThisProcessHasClosed) {
  const auto a = layer.open(path, kWriteDenyAll);
  const auto b = layer.open(path, kReadDenyWrite);
  ASSERT_EQ(a.result, DosResult::Ok);
  ASSERT_EQ(b.result, DosResult::Ok);
  EXPECT_EQ(layer.close(a.handle), data::DosResult::Ok);
  // The deny-write open still stands; the deny-read of the first is gone.
  EXPECT_TRUE(NodeProcess(hold(kReadDenyNone)).held());
  EXPECT_FALSE(NodeProcess(hold(kWriteDenyNone)).held());
  EXPECT_EQ(layer.close(b.handle), data::DosResult::Ok);
  EXPECT_TRUE(NodeProcess(hold(kWriteDenyAll)).held());
}

// Whatever a closed open held is given up even while another open of this process keeps the
// file: with only a read deny-none open left, nodes meet just that.
TEST_F(ShareProtocolTest, ClosedOpenGivesUpItsTokensWhileAnotherStaysOpen) {
  for (const ModeName& closed : kModes) {
    const auto stays = layer.open(path, kReadDenyNone);
    const auto goes = layer.open(path, closed.mode);
    ASSERT_EQ(goes.result, DosResult::Ok);
    EXPECT_EQ(layer.close(goes.handle), data::DosResult::Ok);
    for (std::size_t col = 0; col < kModes.size(); ++col) {
      EXPECT_EQ(NodeProcess(hold(kModes[col].mode)).held(), kMatrix[3][col] == 'Y')
          << "closed " << closed.name << ", node opens " << kModes[col].name;
    }
    EXPECT_EQ(layer.close(stays.handle), data::DosResult::Ok);
  }
}

// The locks go through the first open's description when it can read; closing that first open
// must still leave the later open's tokens and record locks in force, and the last close must
// free everything.
TEST_F(ShareProtocolTest, LaterOpenKeepsItsClaimAndLocksAfterTheFirstOpenCloses) {
  const auto first = layer.open(path, kReadDenyWrite);
  const auto later = layer.open(path, kWriteDenyNone);
  ASSERT_EQ(first.result, DosResult::Ok);
  ASSERT_EQ(later.result, DosResult::Ok);
  ASSERT_EQ(layer.lockRegion(later.handle, data::LockCode::Lock, 128, 128), DosResult::Ok);
  EXPECT_EQ(layer.close(first.handle), data::DosResult::Ok);
  // Only the write deny-none open stands: a node may write beside it but not deny writing.
  EXPECT_TRUE(NodeProcess(hold(kWriteDenyNone)).held());
  EXPECT_FALSE(NodeProcess(hold(kReadDenyWrite)).held());
  EXPECT_EQ(NodeProcess(hold(kReadWriteDenyNone, Region{128, 128})).result(),
            DosResult::AccessDenied);
  EXPECT_TRUE(NodeProcess(hold(kReadWriteDenyNone, Region{0, 128})).held());
  EXPECT_EQ(layer.close(later.handle), data::DosResult::Ok);
  EXPECT_TRUE(NodeProcess(hold(kWriteDenyAll, Region{128, 128})).held());
}

TEST_F(ShareProtocolTest, NodeThatHasLetGoNoLongerExcludes) {
  {
    NodeProcess node(hold(kWriteDenyAll));
    ASSERT_TRUE(node.held());
    EXPECT_EQ(layer.open(path, kReadDenyNone).result, DosResult::AccessDenied);
    node.release();
  }
  const auto after = layer.open(path, kWriteDenyAll);
  EXPECT_EQ(after.result, DosResult::Ok);
  EXPECT_EQ(layer.close(after.handle), data::DosResult::Ok);
}

// A child forked while this process holds files must not keep this process's locks alive, nor
// count as this process.
TEST_F(ShareProtocolTest, ForkedChildIsAnotherPartyAndKeepsNothingAlive) {
  const auto held = layer.open(path, kWriteDenyAll);
  ASSERT_EQ(held.result, DosResult::Ok);
  // Forked while the file is held: refused like any other process.
  EXPECT_FALSE(NodeProcess(hold(kReadDenyNone)).held());
  data_test::writeBytes(dir / "other", {0});
  NodeProcess bystander(NodeHold{dir / "other", kReadDenyNone, std::nullopt, 60'000});
  ASSERT_TRUE(bystander.held());
  EXPECT_EQ(layer.close(held.handle), data::DosResult::Ok);
  // The bystander was forked while the deny-all open stood; the file is free all the same.
  EXPECT_TRUE(NodeProcess(hold(kWriteDenyAll)).held());
}

TEST_F(ShareProtocolTest, NodesRecordLockRefusesReadsAndWritesOfThatRecordOnly) {
  NodeProcess node(hold(kReadWriteDenyNone, Region{128, 128}));
  ASSERT_TRUE(node.held());
  const auto reader = layer.open(path, kReadDenyNone);
  const auto writer = layer.open(path, kWriteDenyNone);
  ASSERT_EQ(reader.result, DosResult::Ok);
  ASSERT_EQ(writer.result, DosResult::Ok);
  std::array<std::uint8_t, 128> buffer{};
  EXPECT_EQ(layer.readAt(reader.handle, 128, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(layer.readAt(reader.handle, 200, std::span(buffer).first(8)).result,
            DosResult::AccessDenied);
  EXPECT_EQ(layer.writeAt(writer.handle, 128, buffer).result, DosResult::AccessDenied);
  EXPECT_EQ(layer.writeAt(writer.handle, 255, std::span(buffer).first(2)).result,
            DosResult::AccessDenied);
  EXPECT_EQ(layer.lockRegion(writer.handle, data::LockCode::Lock, 192, 8), DosResult::AccessDenied);
  // The records on either side are free.
  EXPECT_EQ(layer.readAt(reader.handle, 0, buffer).result, DosResult::Ok);
  EXPECT_EQ(layer.readAt(reader.handle, 256, buffer).result, DosResult::Ok);
  EXPECT_EQ(layer.writeAt(writer.handle, 256, buffer).result, DosResult::Ok);
  EXPECT_EQ(layer.lockRegion(writer.handle, data::LockCode::Lock, 0, 128), DosResult::Ok);
  // Nothing of record 1 was changed.
  const auto now = data_test::readBytes(path);
  const auto before = data_test::rampBytes(4 * 128);
  EXPECT_TRUE(std::equal(now.begin() + 128, now.begin() + 256, before.begin() + 128));
  node.release();
  EXPECT_EQ(layer.readAt(reader.handle, 128, buffer).result, DosResult::Ok);
  EXPECT_EQ(layer.close(reader.handle), data::DosResult::Ok);
  EXPECT_EQ(layer.close(writer.handle), data::DosResult::Ok);
}

TEST_F(ShareProtocolTest, RecordLockOfThisProcessRefusesANodesLockButNotOwnHandles) {
  const auto writer = layer.open(path, kReadWriteDenyNone);
  ASSERT_EQ(writer.result, DosResult::Ok);
  ASSERT_EQ(layer.lockRegion(writer.handle, data::LockCode::Lock, 0, 128), DosResult::Ok);
  EXPECT_FALSE(NodeProcess(hold(kReadWriteDenyNone, Region{64, 128})).held());
  EXPECT_TRUE(NodeProcess(hold(kReadWriteDenyNone, Region{128, 128})).held());
  // Another handle of this process reads the record it locked.
  const auto reader = layer.open(path, kReadDenyNone);
  std::array<std::uint8_t, 128> buffer{};
  EXPECT_EQ(layer.readAt(reader.handle, 0, buffer).result, DosResult::Ok);
  // An unlock must name the region exactly; then the node gets it.
  EXPECT_EQ(layer.lockRegion(writer.handle, data::LockCode::Unlock, 0, 64),
            DosResult::AccessDenied);
  EXPECT_EQ(layer.lockRegion(writer.handle, data::LockCode::Unlock, 0, 128), DosResult::Ok);
  EXPECT_TRUE(NodeProcess(hold(kReadWriteDenyNone, Region{64, 128})).held());
  // Closing the handle gives up its locks.
  ASSERT_EQ(layer.lockRegion(writer.handle, data::LockCode::Lock, 0, 128), DosResult::Ok);
  EXPECT_EQ(layer.close(writer.handle), data::DosResult::Ok);
  EXPECT_TRUE(NodeProcess(hold(kReadWriteDenyNone, Region{0, 128})).held());
  EXPECT_EQ(layer.close(reader.handle), data::DosResult::Ok);
}

TEST_F(ShareProtocolTest, RecordLocksOfThisProcessMayNotOverlap) {
  const auto a = layer.open(path, kReadWriteDenyNone);
  const auto b = layer.open(path, kReadWriteDenyNone);
  EXPECT_EQ(layer.lockRegion(a.handle, data::LockCode::Lock, 0, 128), DosResult::Ok);
  EXPECT_EQ(layer.lockRegion(b.handle, data::LockCode::Lock, 127, 2), DosResult::AccessDenied);
  EXPECT_EQ(layer.lockRegion(b.handle, data::LockCode::Lock, 128, 128), DosResult::Ok);
  // b cannot unlock a's region.
  EXPECT_EQ(layer.lockRegion(b.handle, data::LockCode::Unlock, 0, 128), DosResult::AccessDenied);
  EXPECT_EQ(layer.close(a.handle), data::DosResult::Ok);
  EXPECT_EQ(layer.close(b.handle), data::DosResult::Ok);
}

TEST_F(ShareProtocolTest, OpenInAnotherProcessSeesNodesButNotThisProcess) {
  EXPECT_FALSE(data::openInAnotherProcess(path));
  const auto mine = layer.open(path, kWriteDenyAll);
  EXPECT_FALSE(data::openInAnotherProcess(path));
  EXPECT_EQ(layer.close(mine.handle), data::DosResult::Ok);
  NodeProcess node(hold(kReadDenyNone));
  EXPECT_TRUE(data::openInAnotherProcess(path));
  EXPECT_FALSE(data::openInAnotherProcess(dir / "missing"));
}

// The working copy is restored through a second handle while the conference file is held in
// compatibility mode, which keeps the nodes out meanwhile.
TEST_F(ShareProtocolTest, CompatibilityOpenLetsThisProcessCopyAndKeepsNodesOut) {
  const auto held = layer.open(path, kCompatible);
  ASSERT_EQ(held.result, DosResult::Ok);
  const auto target = layer.create(path);
  ASSERT_EQ(target.result, DosResult::Ok);
  const std::vector<std::uint8_t> bytes(300, 0x5A);
  EXPECT_EQ(layer.writeAt(target.handle, 0, bytes).count, 300u);
  for (const ModeName& m : kModes) {
    EXPECT_FALSE(NodeProcess(hold(m.mode)).held()) << m.name;
  }
  EXPECT_EQ(layer.close(target.handle), data::DosResult::Ok);
  EXPECT_EQ(layer.close(held.handle), data::DosResult::Ok);
  EXPECT_EQ(data_test::readBytes(path), bytes);
}

TEST_F(ShareProtocolTest, CreateOfAFileANodeHoldsIsRefusedAndCutsNothing) {
  NodeProcess node(hold(kReadDenyNone));
  EXPECT_EQ(layer.create(path).result, DosResult::AccessDenied);
  EXPECT_EQ(data_test::readBytes(path).size(), 4u * 128);
}

// The program's reads deny nothing and so run beside a node that has the file open for
// reading and writing; its count (read-only, deny write) is refused meanwhile.
TEST_F(ShareProtocolTest, DenyNoneReadsCoexistWithANodesReadWriteOpen) {
  FakeClock clock;
  data::SharedAccess shared(layer, clock);
  data::ConferenceFiles files(shared);
  shared.bind(data::FileKind::Conference, path);
  NodeProcess node(hold(kReadWriteDenyNone));
  ASSERT_TRUE(node.held());
  EXPECT_EQ(files.readConference(2), DosResult::Ok);
  EXPECT_EQ(files.current.encode()[0], 0);  // ramp byte 256
  EXPECT_EQ(files.current.encode()[5], 5);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::ReadDenyWrite),
            DosResult::AccessDenied);
}

// The count leaves the file open read-only denying write: a node cannot write until the next
// open of the conference file closes it.
TEST_F(ShareProtocolTest, CountKeepsNodesFromWritingUntilTheNextOpen) {
  FakeClock clock;
  data::SharedAccess shared(layer, clock);
  data::ConferenceFiles files(shared);
  shared.bind(data::FileKind::Conference, path);
  files.countConferences(data::ShareMode::ReadDenyWrite);
  EXPECT_EQ(files.conferenceCount, 4);
  EXPECT_FALSE(NodeProcess(hold(kWriteDenyNone)).held());
  EXPECT_TRUE(NodeProcess(hold(kReadDenyNone)).held());
  EXPECT_EQ(files.readConference(0), DosResult::Ok);
  EXPECT_TRUE(NodeProcess(hold(kWriteDenyNone)).held());
}

TEST_F(ShareProtocolTest, OpenWaitsWhileANodeHoldsAndGoesOnOnceItLetsGo) {
  FakeClock clock;
  data::SharedAccess shared(layer, clock);
  data::ConferenceFiles files(shared);
  shared.bind(data::FileKind::Conference, path);
  NodeProcess node(hold(kWriteDenyAll));
  ASSERT_TRUE(node.held());
  // The node lets go after 2 seconds of the program's waiting.
  clock.onSleep = [&] {
    if (clock.elapsedSleepMs() >= 2000) {
      node.release();
    }
  };
  files.countConferences(data::ShareMode::ReadDenyWrite);
  EXPECT_EQ(files.conferenceCount, 4);
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(3, 750));
}

// The count's size query and a read's positioning find the file not open.
TEST_F(ShareProtocolTest, OpenHeldBeyondTenSecondsGivesUpAndTheNextStepStopsWith103) {
  FakeClock clock;
  data::SharedAccess shared(layer, clock);
  data::ConferenceFiles files(shared);
  shared.bind(data::FileKind::Conference, path);
  NodeProcess node(hold(kWriteDenyAll));
  ASSERT_TRUE(node.held());
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"CountConferences", [&] { files.countConferences(data::ShareMode::ReadDenyWrite); }},
      {"ReadConference", [&] { static_cast<void>(files.readConference(0)); }},
  };
  for (const auto& [place, step] : steps) {
    clock.sleeps.clear();
    try {
      step();
      ADD_FAILURE() << place << ": no stop";
    } catch (const data::ProgramStop& stop) {
      EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Runtime);
      EXPECT_EQ(stop.number(), 103);
      EXPECT_EQ(stop.place(), place);
    }
    EXPECT_EQ(clock.elapsedSleepMs(), 14 * 750) << place;
  }
}

TEST_F(ShareProtocolTest, ReadOfARecordANodeLocksIsRetriedUntilTheLockGoes) {
  FakeClock clock;
  data::SharedAccess shared(layer, clock);
  data::ConferenceFiles files(shared);
  shared.bind(data::FileKind::Conference, path);
  NodeProcess node(hold(kReadWriteDenyNone, Region{3 * 128, 128}));
  ASSERT_TRUE(node.held());
  clock.onSleep = [&] {
    if (clock.sleeps.size() == 4) {
      node.release();
    }
  };
  EXPECT_EQ(files.readConference(3), DosResult::Ok);
  EXPECT_EQ(files.current.encode()[0], 128);  // ramp byte 384
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(4, 625));
}

TEST_F(ShareProtocolTest, ReadOfARecordLockedForTenSecondsKeepsTheCurrentRecord) {
  FakeClock clock;
  data::SharedAccess shared(layer, clock);
  data::ConferenceFiles files(shared);
  shared.bind(data::FileKind::Conference, path);
  NodeProcess node(hold(kReadWriteDenyNone, Region{128, 128}));
  files.current.security = 4242;
  EXPECT_EQ(files.readConference(1), DosResult::AccessDenied);
  EXPECT_EQ(files.current.security, 4242);
  EXPECT_EQ(clock.sleeps.size(), 16u);
}

TEST_F(ShareProtocolTest, WriteOfARecordANodeLocksIsRetriedUntilTheLockGoes) {
  FakeClock clock;
  data::SharedAccess shared(layer, clock);
  shared.bind(data::FileKind::Conference, path);
  NodeProcess node(hold(kReadDenyNone, Region{0, 128}));
  ASSERT_TRUE(node.held());
  // The program's own write opens deny all, which the node's open refuses; a write that
  // shares the file meets the record lock instead.
  ASSERT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::WriteDenyNone),
            DosResult::Ok);
  data::RecordFile& file = shared.file(data::FileKind::Conference);
  file.seek(0, "test");
  const std::array<std::uint8_t, 128> record{};
  clock.onSleep = [&] {
    if (clock.sleeps.size() == 2) {
      node.release();
    }
  };
  EXPECT_EQ(shared.retryRecordIO(data::Fatal::WritingConferences,
                                 [&] { return file.writeRecord(record); }),
            DosResult::Ok);
  EXPECT_EQ(clock.sleeps.size(), 2u);
  shared.closeShared(data::FileKind::Conference);
  EXPECT_EQ(data_test::readBytes(path)[5], 0);
}

// With the real clock: the node holds the file for 2 s; the count waits in 750 ms steps and
// then gets it.
TEST_F(ShareProtocolTest, RealWaitForANodeThatHoldsForTwoSeconds) {
  data::SystemClock clock;
  data_test::FaultyFileLayer counting(layer);
  data::SharedAccess shared(counting, clock);
  data::ConferenceFiles files(shared);
  shared.bind(data::FileKind::Conference, path);
  NodeProcess node(NodeHold{path, kWriteDenyAll, std::nullopt, 2000});
  ASSERT_TRUE(node.held());
  files.countConferences(data::ShareMode::ReadDenyWrite);
  EXPECT_EQ(files.conferenceCount, 4);
  EXPECT_GE(counting.count(data_test::FaultyFileLayer::Op::Open), 2);
}

// The one test that waits out the real 10 seconds: a node holds deny-all for longer, the open
// gives up and the count stops the program with run-time error 103.
TEST_F(ShareProtocolTest, RealTimeOutAgainstANodeThatHoldsBeyondTenSeconds) {
  data::SystemClock clock;
  data::SharedAccess shared(layer, clock);
  data::ConferenceFiles files(shared);
  shared.bind(data::FileKind::Conference, path);
  NodeProcess node(NodeHold{path, kWriteDenyAll, std::nullopt, 60'000});
  ASSERT_TRUE(node.held());
  try {
    files.countConferences(data::ShareMode::ReadDenyWrite);
    FAIL() << "no stop";
  } catch (const data::ProgramStop& stop) {
    EXPECT_EQ(stop.number(), 103);
  }
}

// Processes racing for a deny-all open never get it at the same time. Each one that gets it
// marks the file as taken (mkdir succeeds only once) until it closes again.
TEST_F(ShareProtocolTest, DenyAllOpensNeverOverlapUnderContention) {
  constexpr int kRacers = 4;
  constexpr int kTries = 3000;
  const std::string inside = dir / "inside";
  std::vector<pid_t> racers;
  for (int r = 0; r < kRacers; ++r) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int overlaps = 0;
      {
        data::PosixFileLayer own;
        for (int i = 0; i < kTries; ++i) {
          const auto got = own.open(path, kWriteDenyAll);
          if (got.result != DosResult::Ok) {
            continue;
          }
          if (mkdir(inside.c_str(), 0700) != 0) {
            ++overlaps;
          } else {
            rmdir(inside.c_str());
          }
          EXPECT_EQ(own.close(got.handle), data::DosResult::Ok);
        }
      }
      _exit(overlaps > 100 ? 100 : overlaps);
    }
    racers.push_back(pid);
  }
  for (pid_t pid : racers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "opens that overlapped another's";
  }
}

TEST(ShareClaimTest, OpenModeBytesGiveClaims) {
  using data::ShareClaim;
  struct Case {
    std::uint8_t mode;
    std::optional<ShareClaim> claim;
  };
  const Case cases[] = {
      {0x20, ShareClaim{true, false, false, true}},
      {0x11, ShareClaim{false, true, true, true}},
      {0x02, ShareClaim{true, true, true, true}},
      {0x00, ShareClaim{true, false, false, true}},  // compatibility, read only
      {0x01, ShareClaim{false, true, true, true}},
      {0x40, ShareClaim{true, false, false, false}},
      {0x41, ShareClaim{false, true, false, false}},
      {0x42, ShareClaim{true, true, false, false}},
      {0x30, ShareClaim{true, false, true, false}},
      {0xC0, ShareClaim{true, false, false, false}},  // no-inherit bit
      {0x03, std::nullopt},
      {0x50, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data::claimForOpenMode(c.mode), c.claim) << std::hex << int{c.mode};
  }
}

}  // namespace
