// Share modes, opens and closes with their retries, and the record retry rule, on real files
// with faults put in by the test file layer and time kept by the fake clock.
#include <gtest/gtest.h>

#include "data/posix_file_layer.h"
#include "data/program_stop.h"
#include "data/shared_access.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"

namespace {

using data::DosResult;
using data::SharedAccess;
using data_test::FaultyFileLayer;
using test_support::FakeClock;
using Op = FaultyFileLayer::Op;

class SharedAccessTest : public testing::Test {
 protected:
  SharedAccessTest() {
    data_test::writeBytes(dir / "QMMCONF.DAT", data_test::rampBytes(3 * 128));
    shared.bind(data::FileConference, dir / "QMMCONF.DAT");
  }

  // Gaps between the attempts of one kind of call, in milliseconds.
  std::vector<long long> gaps(Op op) const {
    std::vector<long long> times;
    for (const auto& call : layer.calls) {
      if (call.op == op) {
        times.push_back(call.atHundredths * 10);
      }
    }
    std::vector<long long> out;
    for (std::size_t i = 1; i < times.size(); ++i) {
      out.push_back(times[i] - times[i - 1]);
    }
    return out;
  }

  test_support::ScratchDir dir;
  FakeClock clock;
  data::PosixFileLayer real;
  FaultyFileLayer layer{real, &clock};
  SharedAccess shared{layer, clock};
};

TEST_F(SharedAccessTest, ShareSelectorsGiveDosOpenModes) {
  const std::pair<std::uint8_t, std::uint8_t> modes[] = {
      {data::ShareReadDenyWrite, 0x20}, {data::ShareWriteDenyAll, 0x11},
      {data::ShareCompatible, 0x02},    {data::ShareReadDenyNone, 0x40},
      {data::ShareWriteDenyNone, 0x41}, {data::ShareReadWriteDenyAll, 0x12},
  };
  EXPECT_EQ(shared.openMode(), 0x02);  // the mode at start
  for (const auto& [selector, mode] : modes) {
    shared.setShareMode(selector);
    EXPECT_EQ(shared.openMode(), mode) << int{selector};
    // Any other selector keeps the mode as it was.
    for (std::uint8_t other : {6, 7, 0x20, 0xFF}) {
      shared.setShareMode(other);
      EXPECT_EQ(shared.openMode(), mode) << int{selector} << " then " << int{other};
    }
  }
}

TEST_F(SharedAccessTest, OpenUsesTheChosenModeAndPutsCompatibilityBack) {
  shared.openShared(data::FileConference, data::ShareWriteDenyAll);
  EXPECT_EQ(shared.lastIoResult, DosResult::Ok);
  ASSERT_EQ(layer.count(Op::Open), 1);
  EXPECT_EQ(layer.calls.front().code, 0x11);
  EXPECT_EQ(shared.openMode(), 0x02);
  shared.setShareMode(data::ShareReadDenyNone);
  shared.closeShared(data::FileConference);
  EXPECT_FALSE(shared.file(data::FileConference).isOpen());
  EXPECT_EQ(shared.openMode(), 0x02);
}

TEST_F(SharedAccessTest, OpenOfAnOpenFileClosesItFirst) {
  shared.openShared(data::FileConference, data::ShareReadDenyWrite);
  shared.openShared(data::FileConference, data::ShareReadDenyNone);
  EXPECT_EQ(layer.count(Op::Close), 1);
  EXPECT_TRUE(shared.file(data::FileConference).isOpen());
}

TEST_F(SharedAccessTest, KindsOutsideOneToFourOpenNothingAndDoNotWait) {
  for (std::uint8_t kind : {0, 5, 6, 255}) {
    shared.lastIoResult = DosResult::AccessDenied;
    shared.setShareMode(data::ShareWriteDenyAll);
    shared.openShared(kind, data::ShareReadDenyNone);
    EXPECT_EQ(shared.lastIoResult, DosResult::Ok) << int{kind};
    EXPECT_EQ(shared.openMode(), 0x02) << int{kind};
  }
  EXPECT_TRUE(layer.calls.empty());
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SharedAccessTest, CloseOfAClosedFileOrOtherKindDoesNothing) {
  for (std::uint8_t kind : {1, 2, 5, 0, 9}) {
    shared.setShareMode(data::ShareReadDenyNone);
    shared.closeShared(kind);
    EXPECT_EQ(shared.openMode(), 0x02);
  }
  EXPECT_TRUE(layer.calls.empty());
}

TEST_F(SharedAccessTest, DeniedOpenIsTriedAgainEvery750Ms) {
  layer.failNext(Op::Open, DosResult::AccessDenied, 3);
  shared.openShared(data::FileConference, data::ShareReadDenyNone);
  EXPECT_EQ(shared.lastIoResult, DosResult::Ok);
  EXPECT_TRUE(shared.file(data::FileConference).isOpen());
  EXPECT_EQ(layer.count(Op::Open), 4);
  EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{750, 750, 750}));
  EXPECT_EQ(gaps(Op::Open), (std::vector<long long>{750, 750, 750}));
}

// Attempts at 0, 0.75, ..., 9.75 s; after the one at 9.75 s the pause reaches 10.5 s.
TEST_F(SharedAccessTest, OpenDeniedForTenSecondsGivesUpWithTheFileClosed) {
  // The last round leaves faults unused; it has to stay last.
  for (int denials : {13, 14, 40}) {
    SCOPED_TRACE(denials);
    layer.calls.clear();
    clock.sleeps.clear();
    layer.failNext(Op::Open, DosResult::AccessDenied, denials);
    shared.openShared(data::FileConference, data::ShareReadDenyNone);
    const bool granted = denials < 14;
    EXPECT_EQ(layer.count(Op::Open), granted ? denials + 1 : 14);
    EXPECT_EQ(shared.lastIoResult, granted ? DosResult::Ok : DosResult::AccessDenied);
    EXPECT_EQ(shared.file(data::FileConference).isOpen(), granted);
    EXPECT_EQ(clock.elapsedSleepMs(), (granted ? denials : 14) * 750LL);
    shared.closeShared(data::FileConference);
  }
}

TEST_F(SharedAccessTest, OpenRetriesAcrossMidnightStillStopAfterTenSeconds) {
  clock.setTime(86395 * 100);  // 23:59:55
  layer.failNext(Op::Open, DosResult::AccessDenied, 100);
  shared.openShared(data::FileConference, data::ShareReadDenyNone);
  EXPECT_EQ(layer.count(Op::Open), 14);
  EXPECT_EQ(shared.lastIoResult, DosResult::AccessDenied);
}

TEST_F(SharedAccessTest, OtherOpenFailuresAreNotRetried) {
  for (DosResult result : {DosResult::FileNotFound, DosResult::PathNotFound,
                           DosResult::DriveNotReady, DosResult::TooManyOpenFiles}) {
    layer.calls.clear();
    layer.failNext(Op::Open, result);
    shared.openShared(data::FileConference, data::ShareReadDenyNone);
    EXPECT_EQ(shared.lastIoResult, result);
    EXPECT_EQ(layer.count(Op::Open), 1);
    EXPECT_FALSE(shared.file(data::FileConference).isOpen());
  }
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SharedAccessTest, MissingFileGivesFileNotFoundAndMissingDirectoryPathNotFound) {
  shared.bind(data::FileWorkingCopy, dir / "QMMCONF.$$$");
  shared.openShared(data::FileWorkingCopy, data::ShareReadDenyNone);
  EXPECT_EQ(shared.lastIoResult, DosResult::FileNotFound);
  shared.bind(data::FileWorkingCopy, dir / "gone/QMMCONF.$$$");
  shared.openShared(data::FileWorkingCopy, data::ShareReadDenyNone);
  EXPECT_EQ(shared.lastIoResult, DosResult::PathNotFound);
  data_test::writeBytes(dir / "plain", {1});
  shared.bind(data::FileWorkingCopy, dir / "plain/QMMCONF.$$$");
  shared.openShared(data::FileWorkingCopy, data::ShareReadDenyNone);
  EXPECT_EQ(shared.lastIoResult, DosResult::PathNotFound);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SharedAccessTest, UnboundFileIsNotAssigned) {
  shared.openShared(data::FileNode, data::ShareReadDenyNone);
  EXPECT_EQ(shared.lastIoResult, DosResult::NotAssigned);
}

TEST_F(SharedAccessTest, OpenResolvesTheNameWithoutRegardToCase) {
  data_test::writeBytes(dir / "qmnode.dat", data_test::rampBytes(256));
  shared.bind(data::FileNode, dir / "QMNODE.DAT");
  shared.openShared(data::FileNode, data::ShareReadDenyNone);
  EXPECT_EQ(shared.lastIoResult, DosResult::Ok);
  EXPECT_EQ(shared.file(data::FileNode).sizeInRecords("test"), 1u);
}

TEST_F(SharedAccessTest, PositioningAFileThatIsNotOpenIsRunTimeError103) {
  layer.failNext(Op::Open, DosResult::FileNotFound);
  shared.openShared(data::FileConference, data::ShareReadDenyNone);
  try {
    shared.file(data::FileConference).seek(0, "here");
    FAIL() << "no stop";
  } catch (const data::ProgramStop& stop) {
    EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Runtime);
    EXPECT_EQ(stop.number(), 103);
    EXPECT_EQ(stop.place(), "here");
  }
}

TEST_F(SharedAccessTest, RecordIoDeniedIsTriedAgainEvery625MsWithinTenSeconds) {
  int attempts = 0;
  std::vector<DosResult> script(5, DosResult::AccessDenied);
  script.push_back(DosResult::Ok);
  shared.retryRecordIO(shared.timeOfDay(), 2, [&] { return script.at(attempts++); });
  EXPECT_EQ(attempts, 6);
  EXPECT_EQ(shared.lastIoResult, DosResult::Ok);
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(5, 625));
}

// Attempts at 0, 0.625, ..., 9.375 s; the pause after the 16th reaches 10.0 s.
TEST_F(SharedAccessTest, RecordIoDeniedForTenSecondsEndsWithoutReport) {
  int attempts = 0;
  shared.retryRecordIO(shared.timeOfDay(), 2, [&] {
    ++attempts;
    return DosResult::AccessDenied;
  });
  EXPECT_EQ(attempts, 16);
  EXPECT_EQ(shared.lastIoResult, DosResult::AccessDenied);
  EXPECT_EQ(clock.elapsedSleepMs(), 16 * 625);
}

TEST_F(SharedAccessTest, RecordIoStampTakenEarlierShortensTheRetries) {
  const double stamp = shared.timeOfDay();
  clock.advanceMs(9'000);
  int attempts = 0;
  shared.retryRecordIO(stamp, 2, [&] {
    ++attempts;
    return DosResult::AccessDenied;
  });
  EXPECT_EQ(attempts, 2);  // at 9.0 s and 9.625 s
}

TEST_F(SharedAccessTest, RecordIoFileOrPathNotFoundIsTheCallersFatalError) {
  for (DosResult result : {DosResult::FileNotFound, DosResult::PathNotFound}) {
    for (std::uint8_t fatal : {1, 2, 3, 10, 11}) {
      int attempts = 0;
      try {
        shared.retryRecordIO(shared.timeOfDay(), fatal, [&] {
          ++attempts;
          return attempts == 1 ? DosResult::AccessDenied : result;
        });
        ADD_FAILURE() << "no stop";
      } catch (const data::ProgramStop& stop) {
        EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Fatal);
        EXPECT_EQ(stop.number(), fatal);
      }
      EXPECT_EQ(shared.lastIoResult, result);
      EXPECT_EQ(attempts, 2);
    }
  }
}

TEST_F(SharedAccessTest, OtherRecordIoResultsEndAtOnceWithoutReport) {
  for (DosResult result :
       {DosResult::ShortRead, DosResult::ShortWrite, DosResult::ReadFault, DosResult::WriteFault,
        DosResult::DriveNotReady, DosResult::GeneralFailure, DosResult::NotOpen}) {
    int attempts = 0;
    shared.retryRecordIO(shared.timeOfDay(), 2, [&] {
      ++attempts;
      return result;
    });
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(shared.lastIoResult, result);
  }
  EXPECT_TRUE(clock.sleeps.empty());
}

}  // namespace
