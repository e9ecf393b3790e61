// The block copy between data files and the rollback of the conference file, on real files in a
// scratch directory made current, with faults put in by the test file layer, nodes played by
// child processes and time kept by the fake clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "data/safety/data_copy.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "node_process.h"
#include "support/fake_clock.h"
#include "support/program_stop.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

namespace fs = std::filesystem;
using data::DosResult;
using data::ProgramStop;
using data_test::FaultyFileLayer;
using data_test::NodeHold;
using data_test::nodeHold;
using data_test::NodeProcess;
using data_test::rampBytes;
using data_test::readBytes;
using data_test::writeBytes;
using test_support::FakeClock;
using test_support::stopOf;
using Op = FaultyFileLayer::Op;
using Bytes = std::vector<std::uint8_t>;

class CopyTest : public testing::Test {
 protected:
  std::vector<std::uint64_t> offsetsOf(Op op) const {
    std::vector<std::uint64_t> out;
    for (const auto& call : layer.calls) {
      if (call.op == op) {
        out.push_back(call.offset);
      }
    }
    return out;
  }

  // Every open and create that was granted has been closed again.
  void expectNothingLeftOpen() const {
    int granted = 0;
    for (const auto& call : layer.calls) {
      if ((call.op == Op::Open || call.op == Op::Create) && call.result == DosResult::Ok) {
        ++granted;
      }
    }
    EXPECT_EQ(layer.count(Op::Close), granted);
  }

  data::CopyResult copy(const std::string& from, const std::string& to) {
    return data::copyDataFile(shared, from, to);
  }

  test_support::ScratchDir dir;
  test_support::WorkingDir cwd{dir.path()};
  FakeClock clock;
  data::PosixFileLayer real;
  FaultyFileLayer layer{real, &clock};
  data::SharedAccess shared{layer, clock};
};

TEST_F(CopyTest, CopiesEveryByteInBlocksOf2048UntilAReadGivesNothing) {
  struct Case {
    std::size_t size;
    std::vector<std::uint64_t> reads;
    std::vector<std::uint64_t> writes;
  };
  const Case cases[] = {
      {0, {0}, {}},
      {1, {0, 1}, {0}},
      {2047, {0, 2047}, {0}},
      {2048, {0, 2048}, {0}},
      {2049, {0, 2048, 2049}, {0, 2048}},
      {5000, {0, 2048, 4096, 5000}, {0, 2048, 4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    layer.calls.clear();
    const Bytes source = rampBytes(c.size, static_cast<std::uint8_t>(c.size));
    writeBytes("SOURCE.DAT", source);
    // A longer destination is cut to empty first.
    writeBytes("DEST.DAT", Bytes(9000, 0xEE));
    EXPECT_EQ(copy("SOURCE.DAT", "DEST.DAT"), data::CopyOk);
    EXPECT_EQ(readBytes("DEST.DAT"), source);
    EXPECT_EQ(readBytes("SOURCE.DAT"), source);
    EXPECT_EQ(offsetsOf(Op::Read), c.reads);
    EXPECT_EQ(offsetsOf(Op::Write), c.writes);
    expectNothingLeftOpen();
  }
}

TEST_F(CopyTest, CreatesAMissingDestinationAndFindsNamesWithoutRegardToCase) {
  const Bytes source = rampBytes(3000);
  writeBytes("qmmconf.dat", source);
  writeBytes("qmmconf.$$$", Bytes(10, 1));
  EXPECT_EQ(copy("QMMCONF.DAT", "QMMCONF.$$$"), data::CopyOk);
  EXPECT_EQ(readBytes("qmmconf.$$$"), source);
  EXPECT_FALSE(fs::exists("QMMCONF.$$$"));
  EXPECT_EQ(copy("QMMCONF.DAT", "NEW.DAT"), data::CopyOk);
  EXPECT_EQ(readBytes("NEW.DAT"), source);
}

TEST_F(CopyTest, SourceIsOpenedInTheOpenModeInForce) {
  writeBytes("SOURCE.DAT", rampBytes(10));
  for (const auto& [selector, mode] : {std::pair{data::ShareMode::Compatible, 0x02},
                                       std::pair{data::ShareMode::ReadDenyNone, 0x40}}) {
    SCOPED_TRACE(mode);
    layer.calls.clear();
    shared.setShareMode(selector);
    ASSERT_EQ(copy("SOURCE.DAT", "DEST.DAT"), data::CopyOk);
    ASSERT_EQ(layer.count(Op::Open), 1);
    for (const auto& call : layer.calls) {
      if (call.op == Op::Open) {
        EXPECT_EQ(call.code, mode);
      }
    }
  }
}

// Copying a file onto itself would cut it to empty before reading it, so every way of naming
// one file twice is caught before anything is opened.
TEST_F(CopyTest, NamesOfOneFileGiveSameNameAndTouchNothing) {
  const Bytes contents = rampBytes(2500);
  writeBytes("QMMCONF.DAT", contents);
  fs::create_directory("SUB");
  fs::create_hard_link("QMMCONF.DAT", "HARD.DAT");
  fs::create_symlink("QMMCONF.DAT", "SOFT.DAT");
  const std::pair<std::string, std::string> cases[] = {
      {"QMMCONF.DAT", "QMMCONF.DAT"},   {"QMMCONF.DAT", "qmmconf.dat"},
      {"QmmConf.Dat", "QMMCONF.DAT"},   {"QMMCONF.DAT", "SUB/../QMMCONF.DAT"},
      {"./QMMCONF.DAT", "QMMCONF.DAT"}, {"QMMCONF.DAT", dir / "QMMCONF.DAT"},
      {"QMMCONF.DAT", "HARD.DAT"},      {"HARD.DAT", "QMMCONF.DAT"},
      {"QMMCONF.DAT", "SOFT.DAT"},      {"SOFT.DAT", "HARD.DAT"},
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(from + " -> " + to);
    layer.calls.clear();
    EXPECT_EQ(copy(from, to), data::CopySameName);
    EXPECT_EQ(layer.count(Op::Open), 0);
    EXPECT_EQ(layer.count(Op::Create), 0);
    EXPECT_EQ(readBytes("QMMCONF.DAT"), contents);
  }
  EXPECT_TRUE(fs::is_symlink("SOFT.DAT"));
  EXPECT_EQ(fs::hard_link_count("QMMCONF.DAT"), 2u);
}

TEST_F(CopyTest, EqualNamesOfAMissingFileAreTheSameNameToo) {
  EXPECT_EQ(copy("NONE.DAT", "NONE.DAT"), data::CopySameName);
  EXPECT_EQ(layer.calls.size(), 0u);
}

TEST_F(CopyTest, SourceThatCannotBeOpenedLeavesTheDestinationAlone) {
  const Bytes kept = rampBytes(700, 9);
  writeBytes("DEST.DAT", kept);
  writeBytes("READONLY.DAT", rampBytes(100));
  ASSERT_EQ(::chmod("READONLY.DAT", 0444), 0);
  fs::create_directory("A.DIR");
  for (const char* source : {"MISSING.DAT", "NODIR/X.DAT", "READONLY.DAT", "A.DIR"}) {
    SCOPED_TRACE(source);
    layer.calls.clear();
    EXPECT_EQ(copy(source, "DEST.DAT"), data::CopySourceFailed);
    EXPECT_EQ(layer.count(Op::Create), 0);
    EXPECT_EQ(readBytes("DEST.DAT"), kept);
  }
  EXPECT_EQ(copy("MISSING.DAT", "NEW.DAT"), data::CopySourceFailed);
  EXPECT_FALSE(fs::exists("NEW.DAT"));
}

// A node that merely reads the source (deny none) refuses the copy's open in compatibility
// mode for as long as it has the file open: the open is tried every 750 ms, and the copy goes
// ahead once the node lets go within ten seconds; one that holds on longer fails the copy.
TEST_F(CopyTest, ASourceANodeHasOpenIsWaitedForUpToTenSeconds) {
  const Bytes source = rampBytes(3000, 4);
  writeBytes("QMMCONF.DAT", source);
  {
    NodeProcess node(nodeHold(dir / "QMMCONF.DAT", 0x40));
    ASSERT_TRUE(node.held());
    clock.onSleep = [&] {
      if (clock.sleeps.size() == 4) {
        node.release();
      }
    };
    EXPECT_EQ(copy("QMMCONF.DAT", "QMMCONF.$$$"), data::CopyOk);
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>(4, 750));
    EXPECT_EQ(readBytes("QMMCONF.$$$"), source);
    expectNothingLeftOpen();
  }
  clock.onSleep = nullptr;
  clock.sleeps.clear();
  layer.calls.clear();
  NodeProcess node(nodeHold(dir / "QMMCONF.DAT", 0x40));
  ASSERT_TRUE(node.held());
  EXPECT_EQ(copy("QMMCONF.DAT", "QMMCONF.$$$"), data::CopySourceFailed);
  // Tried while fewer than ten whole seconds had passed.
  EXPECT_GE(clock.elapsedSleepMs(), 10000);
  EXPECT_LT(clock.elapsedSleepMs(), 11000);
  EXPECT_EQ(layer.count(Op::Create), 0);
  EXPECT_EQ(readBytes("QMMCONF.$$$"), source);
}

TEST_F(CopyTest, DestinationThatCannotBeCreatedGivesCreateFailedWithNothingWritten) {
  writeBytes("SOURCE.DAT", rampBytes(3000));
  const Bytes kept = rampBytes(500, 77);
  writeBytes("READONLY.DAT", kept);
  ASSERT_EQ(::chmod("READONLY.DAT", 0444), 0);
  fs::create_directory("A.DIR");
  for (const char* destination : {"NODIR/X.DAT", "READONLY.DAT", "A.DIR"}) {
    SCOPED_TRACE(destination);
    layer.calls.clear();
    EXPECT_EQ(copy("SOURCE.DAT", destination), data::CopyCreateFailed);
    EXPECT_EQ(layer.count(Op::Write), 0);
    expectNothingLeftOpen();
  }
  EXPECT_EQ(readBytes("READONLY.DAT"), kept);
}

TEST_F(CopyTest, DestinationHeldByANodeIsNotCreatableAndKeepsItsBytes) {
  writeBytes("QMMCONF.DAT", rampBytes(3000));
  const Bytes kept = rampBytes(1280, 5);
  writeBytes("QMMCONF.$$$", kept);
  NodeProcess node(nodeHold(dir / "QMMCONF.$$$", 0x40));
  ASSERT_TRUE(node.held());
  EXPECT_EQ(copy("QMMCONF.DAT", "QMMCONF.$$$"), data::CopyCreateFailed);
  EXPECT_EQ(readBytes("QMMCONF.$$$"), kept);
  expectNothingLeftOpen();
}

TEST_F(CopyTest, FullDiskStopsAtTheFirstShortWriteWithWhatWasWritten) {
  const Bytes source = rampBytes(7000, 3);
  writeBytes("SOURCE.DAT", source);
  // The second block reaches the disk only in half.
  layer.shortWriteAfter(1);
  EXPECT_EQ(copy("SOURCE.DAT", "DEST.DAT"), data::CopyShortWrite);
  EXPECT_EQ(readBytes("DEST.DAT"), Bytes(source.begin(), source.begin() + 2048 + 1024));
  EXPECT_EQ(offsetsOf(Op::Read), (std::vector<std::uint64_t>{0, 2048}));
  EXPECT_EQ(readBytes("SOURCE.DAT"), source);
  expectNothingLeftOpen();

  // A write that the layer reports as short with nothing written stops the copy the same way.
  layer.calls.clear();
  layer.failNext(Op::Write, DosResult::ShortWrite);
  EXPECT_EQ(copy("SOURCE.DAT", "DEST.DAT"), data::CopyShortWrite);
  EXPECT_TRUE(readBytes("DEST.DAT").empty());
  EXPECT_EQ(layer.count(Op::Read), 1);
  expectNothingLeftOpen();
}

TEST_F(CopyTest, IoErrorsStopTheProgramWithTheRunTimeErrorReport) {
  struct Case {
    Op op;
    DosResult result;
  };
  const Case cases[] = {
      {Op::Read, DosResult::ReadFault},       {Op::Read, DosResult::AccessDenied},
      {Op::Write, DosResult::WriteFault},     {Op::Write, DosResult::DriveNotReady},
      {Op::Close, DosResult::GeneralFailure},
  };
  writeBytes("SOURCE.DAT", rampBytes(4000));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    layer.calls.clear();
    layer.failNext(c.op, c.result);
    const ProgramStop stop = stopOf([&] { copy("SOURCE.DAT", "DEST.DAT"); });
    EXPECT_EQ(stop.kind(), ProgramStop::Kind::Runtime);
    EXPECT_EQ(stop.number(), data::dosNumber(c.result));
    EXPECT_EQ(stop.place(), "CopyDataFile");
    expectNothingLeftOpen();
  }
  // The destination's close is checked as well as the source's.
  layer.calls.clear();
  layer.failNext(Op::Close, DosResult::Ok);
  layer.failNext(Op::Close, DosResult::WriteFault);
  EXPECT_EQ(stopOf([&] { copy("SOURCE.DAT", "DEST.DAT"); }).number(), 160);
  expectNothingLeftOpen();
}

class RestoreTest : public CopyTest {
 protected:
  RestoreTest() {
    shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
    shared.bind(data::FileKind::WorkingCopy, "QMMCONF.$$$");
  }

  data::ConferenceFiles files{shared};
};

TEST_F(RestoreTest, PutsTheWorkingCopyBackByteForByteAndCountsAgain) {
  for (const std::size_t records : {5u, 1u, 0u}) {
    SCOPED_TRACE(records);
    writeBytes("QMMCONF.DAT", rampBytes(3 * 128, 200));
    const Bytes saved = rampBytes(records * 128, static_cast<std::uint8_t>(records));
    writeBytes("QMMCONF.$$$", saved);
    files.countConferences(data::ShareMode::ReadDenyNone);
    ASSERT_EQ(files.conferenceCount, 3);
    data::restoreConferenceFile(shared, files);
    EXPECT_EQ(readBytes("QMMCONF.DAT"), saved);
    EXPECT_EQ(readBytes("QMMCONF.$$$"), saved);
    EXPECT_EQ(files.conferenceCount, records);
    EXPECT_TRUE(shared.file(data::FileKind::Conference).isOpen());
    EXPECT_EQ(shared.openMode(), 0x02);
    shared.closeShared(data::FileKind::Conference);
  }
}

// Closing the conference file, holding it in compatibility mode, copying into a new file beside
// it, committing that and renaming it over the held file, and counting it open read-only, deny
// none: in that order.
TEST_F(RestoreTest, HoldsTheConferenceFileWhileTheCopyWritesItThroughASecondHandle) {
  writeBytes("QMMCONF.DAT", rampBytes(256));
  writeBytes("QMMCONF.$$$", rampBytes(384, 1));
  files.countConferences(data::ShareMode::ReadDenyNone);
  layer.calls.clear();
  data::restoreConferenceFile(shared, files);

  std::vector<std::string> steps;
  for (const auto& call : layer.calls) {
    const std::string name = fs::path(call.path).filename().string();
    switch (call.op) {
      case Op::Open:
        steps.push_back("open " + name + " " + std::to_string(call.code));
        break;
      case Op::Create:
        steps.push_back("create " + name);
        break;
      case Op::Close:
        steps.push_back("close");
        break;
      case Op::Size:
        steps.push_back("size");
        break;
      case Op::Rename:
        steps.push_back("rename " + name + " " + fs::path(call.newPath).filename().string());
        break;
      default:
        break;
    }
  }
  const std::vector<std::string> expected = {
      "close",                           // the conference file left open by the count
      "open QMMCONF.DAT 2",              // held in compatibility mode
      "create QMMCONF.DA$",              // the new file beside, made new
      "close",                           // its first handle
      "open QMMCONF.$$$ 2",              // the copy's source, in the mode in force
      "create QMMCONF.DA$",              // the copy's destination
      "close",                           // source
      "close",                           // destination
      "open QMMCONF.DA$ 64",             // to put it on the disk
      "close",                           //
      "rename QMMCONF.DA$ QMMCONF.DAT",  // over the held file
      "close",                           // the held handle, closed by the count's own open
      "open QMMCONF.DAT 64",             // read-only, deny none
      "size",
  };
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(files.conferenceCount, 3);
}

TEST_F(RestoreTest, CopyThatDoesNotCompleteIsFatalError5) {
  writeBytes("QMMCONF.DAT", rampBytes(384, 40));
  // No working copy at all.
  EXPECT_EQ(stopOf([&] { data::restoreConferenceFile(shared, files); }).number(), 5);

  // A full disk half-way through the copy back: beside QMMCONF.DAT, then in place.
  writeBytes("QMMCONF.$$$", rampBytes(5000, 1));
  layer.shortWriteAfter(1);
  layer.shortWriteAfter(1);
  const ProgramStop stop = stopOf([&] { data::restoreConferenceFile(shared, files); });
  EXPECT_EQ(stop.kind(), ProgramStop::Kind::Fatal);
  EXPECT_EQ(stop.fatalError(), data::Fatal::CopyingDataFiles);
  EXPECT_FALSE(fs::exists(dir / "QMMCONF.DA$"));
}

TEST_F(RestoreTest, ADiskWithoutRoomForASecondFileIsRestoredInPlace) {
  writeBytes("QMMCONF.DAT", rampBytes(384, 40));
  const Bytes saved = rampBytes(5000, 1);
  writeBytes("QMMCONF.$$$", saved);
  layer.shortWriteAfter(1);  // the copy beside only
  data::restoreConferenceFile(shared, files);
  EXPECT_EQ(readBytes("QMMCONF.DAT"), saved);
  EXPECT_FALSE(fs::exists(dir / "QMMCONF.DA$"));
}

TEST_F(RestoreTest, NodeHoldingTheConferenceFileKeepsItFromBeingRestored) {
  const Bytes current = rampBytes(384, 40);
  writeBytes("QMMCONF.DAT", current);
  writeBytes("QMMCONF.$$$", rampBytes(640, 1));
  NodeProcess node(nodeHold(dir / "QMMCONF.DAT", 0x41));
  ASSERT_TRUE(node.held());
  const ProgramStop stop = stopOf([&] { data::restoreConferenceFile(shared, files); });
  EXPECT_EQ(stop.kind(), ProgramStop::Kind::Fatal);
  EXPECT_EQ(stop.number(), 5);
  // The hold was waited for the usual 10 seconds before the copy was tried.
  EXPECT_GE(clock.elapsedSleepMs(), 10'000);
  EXPECT_EQ(readBytes("QMMCONF.DAT"), current);
}

}  // namespace
