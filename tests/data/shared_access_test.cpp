// Share modes, opens and closes with their retries, and the record retry rule, on real files
// with faults put in by the test file layer and time kept by the fake clock.
#include <gtest/gtest.h>

#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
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

// Fixture in which a SharedAccess works on a real scratch file through a layer that logs calls and
// can answer with queued faults. The layer and the SharedAccess use the same fake clock, so a
// retry pause moves the times in the log without real waiting.
class SharedAccessTest : public testing::Test {
 protected:
  // The members are already built when this body runs, so shared can be bound here. Binding only
  // ties a name to the Conference kind; each test does its own opening, which keeps the call log
  // free of opens at the start.
  SharedAccessTest() {
    data_test::writeBytes(dir / "QMMCONF.DAT", data_test::rampBytes(3 * 128));
    shared.bind(data::FileKind::Conference, dir / "QMMCONF.DAT");
  }

  // Gaps between the attempts of one kind of call, in milliseconds.
  std::vector<long long> gaps(Op op) const {
    std::vector<long long> times;
    for (const auto& call : layer.calls) {
      if (call.op == op) {
        // Log times are in hundredths of a second, so a 750 ms pause shows as 75 hundredths and
        // becomes 750 again here.
        times.push_back(call.atHundredths * 10);
      }
    }
    std::vector<long long> out;
    // Starts at the second attempt because a gap needs two: four attempts give three gaps, and one
    // or none gives an empty list.
    for (std::size_t i = 1; i < times.size(); ++i) {
      out.push_back(times[i] - times[i - 1]);
    }
    return out;
  }

  // The order of these members matters: layer is built on real and clock, and shared on layer and
  // clock. Destruction runs backwards, so shared goes first and the directory last.
  test_support::ScratchDir dir;
  FakeClock clock;
  data::PosixFileLayer real;
  FaultyFileLayer layer{real, &clock};
  SharedAccess shared{layer, clock};
};

TEST_F(SharedAccessTest, ShareSelectorsGiveDosOpenModes) {
  // In the mode byte the high digit is the DOS sharing rule (1 deny all, 2 deny write, 4 deny
  // none, 0 compatibility) and the low digit the access (0 read, 1 write, 2 both). WriteDenyAll is
  // thus 0x10 + 0x01 = 0x11.
  const std::pair<data::ShareMode, std::uint8_t> modes[] = {
      {data::ShareMode::ReadDenyWrite, 0x20}, {data::ShareMode::WriteDenyAll, 0x11},
      {data::ShareMode::Compatible, 0x02},    {data::ShareMode::ReadDenyNone, 0x40},
      {data::ShareMode::WriteDenyNone, 0x41}, {data::ShareMode::ReadWriteDenyAll, 0x12},
  };
  EXPECT_EQ(shared.openMode(), 0x02);  // the mode at start
  for (const auto& [selector, mode] : modes) {
    shared.setShareMode(selector);
    EXPECT_EQ(shared.openMode(), mode) << static_cast<int>(selector);
    EXPECT_EQ(data::openModeFor(selector), mode) << static_cast<int>(selector);
  }
}

TEST_F(SharedAccessTest, OpenUsesTheChosenModeAndPutsCompatibilityBack) {
  EXPECT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::WriteDenyAll),
            DosResult::Ok);
  ASSERT_EQ(layer.count(Op::Open), 1);
  EXPECT_EQ(layer.calls.front().code, 0x11);
  EXPECT_EQ(shared.openMode(), 0x02);
  // Moves the mode off 0x02 first; the open had already put it back, so without this the check
  // after the close would prove nothing.
  shared.setShareMode(data::ShareMode::ReadDenyNone);
  shared.closeShared(data::FileKind::Conference);
  EXPECT_FALSE(shared.file(data::FileKind::Conference).isOpen());
  EXPECT_EQ(shared.openMode(), 0x02);
}

TEST_F(SharedAccessTest, OpenOfAnOpenFileClosesItFirst) {
  ASSERT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::ReadDenyWrite),
            DosResult::Ok);
  ASSERT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::ReadDenyNone),
            DosResult::Ok);
  // The one close belongs to the first open; the handle of the second is still in use.
  EXPECT_EQ(layer.count(Op::Close), 1);
  EXPECT_TRUE(shared.file(data::FileKind::Conference).isOpen());
}

// The message file is opened by its probe, never here.
TEST_F(SharedAccessTest, TheMessageFileOpensNothingAndDoesNotWait) {
  // The kind gets a file that exists, so an open that was tried would show in the log and could
  // not be mistaken for an unassigned name.
  shared.bind(data::FileKind::Message, dir / "QMMCONF.DAT");
  shared.setShareMode(data::ShareMode::WriteDenyAll);
  EXPECT_EQ(shared.openShared(data::FileKind::Message, data::ShareMode::ReadDenyNone),
            DosResult::Ok);
  EXPECT_EQ(shared.openMode(), 0x02);
  EXPECT_FALSE(shared.file(data::FileKind::Message).isOpen());
  EXPECT_TRUE(layer.calls.empty());
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SharedAccessTest, CloseOfAClosedFileDoesNothing) {
  // Conference is bound but not open, while the other two were not even bound. In each case the
  // close must still reset the share mode.
  for (const data::FileKind kind :
       {data::FileKind::Conference, data::FileKind::WorkingCopy, data::FileKind::Message}) {
    shared.setShareMode(data::ShareMode::ReadDenyNone);
    shared.closeShared(kind);
    EXPECT_EQ(shared.openMode(), 0x02);
  }
  EXPECT_TRUE(layer.calls.empty());
}

TEST_F(SharedAccessTest, DeniedOpenIsTriedAgainEvery750Ms) {
  // Three faults are used up by the first three attempts, so the fourth reaches the real file and
  // succeeds after three pauses.
  layer.failNext(Op::Open, DosResult::AccessDenied, 3);
  EXPECT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::ReadDenyNone),
            DosResult::Ok);
  EXPECT_TRUE(shared.file(data::FileKind::Conference).isOpen());
  EXPECT_EQ(layer.count(Op::Open), 4);
  EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{750, 750, 750}));
  EXPECT_EQ(gaps(Op::Open), (std::vector<long long>{750, 750, 750}));
}

// Attempts at 0, 0.75, ..., 9.75 s; after the one at 9.75 s the pause reaches 10.5 s.
TEST_F(SharedAccessTest, OpenDeniedForTenSecondsGivesUpWithTheFileClosed) {
  // The last round leaves faults unused; it has to stay last.
  for (int denials : {13, 14, 40}) {
    SCOPED_TRACE(denials);
    // Both logs are emptied so that the counts and the slept time below belong to this round
    // alone.
    layer.calls.clear();
    clock.sleeps.clear();
    layer.failNext(Op::Open, DosResult::AccessDenied, denials);
    const DosResult opened =
        shared.openShared(data::FileKind::Conference, data::ShareMode::ReadDenyNone);
    const bool granted = denials < 14;
    EXPECT_EQ(layer.count(Op::Open), granted ? denials + 1 : 14);
    EXPECT_EQ(opened, granted ? DosResult::Ok : DosResult::AccessDenied);
    EXPECT_EQ(shared.file(data::FileKind::Conference).isOpen(), granted);
    // A refused open also pauses after its last attempt: 14 * 750 = 10500 ms, against 13 * 750 =
    // 9750 ms for the granted one.
    EXPECT_EQ(clock.elapsedSleepMs(), (granted ? denials : 14) * 750LL);
    shared.closeShared(data::FileKind::Conference);
  }
}

TEST_F(SharedAccessTest, OpenRetriesAcrossMidnightStillStopAfterTenSeconds) {
  // The time of day starts again at zero after 5 s. A plain difference would then turn negative
  // and the limit would not be reached.
  clock.setTime(86395 * 100);  // 23:59:55
  // Far more faults than the 14 attempts that fit, so only the time limit can end the retries.
  layer.failNext(Op::Open, DosResult::AccessDenied, 100);
  EXPECT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::ReadDenyNone),
            DosResult::AccessDenied);
  EXPECT_EQ(layer.count(Op::Open), 14);
}

TEST_F(SharedAccessTest, OtherOpenFailuresAreNotRetried) {
  for (DosResult result : {DosResult::FileNotFound, DosResult::PathNotFound,
                           DosResult::DriveNotReady, DosResult::TooManyOpenFiles}) {
    layer.calls.clear();
    layer.failNext(Op::Open, result);
    EXPECT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::ReadDenyNone), result);
    EXPECT_EQ(layer.count(Op::Open), 1);
    EXPECT_FALSE(shared.file(data::FileKind::Conference).isOpen());
  }
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SharedAccessTest, MissingFileGivesFileNotFoundAndMissingDirectoryPathNotFound) {
  shared.bind(data::FileKind::WorkingCopy, dir / "QMMCONF.$$$");
  EXPECT_EQ(shared.openShared(data::FileKind::WorkingCopy, data::ShareMode::ReadDenyNone),
            DosResult::FileNotFound);
  shared.bind(data::FileKind::WorkingCopy, dir / "gone/QMMCONF.$$$");
  EXPECT_EQ(shared.openShared(data::FileKind::WorkingCopy, data::ShareMode::ReadDenyNone),
            DosResult::PathNotFound);
  // Here the parent exists but is an ordinary file, which must count as a missing path and not as
  // a missing file.
  data_test::writeBytes(dir / "plain", {1});
  shared.bind(data::FileKind::WorkingCopy, dir / "plain/QMMCONF.$$$");
  EXPECT_EQ(shared.openShared(data::FileKind::WorkingCopy, data::ShareMode::ReadDenyNone),
            DosResult::PathNotFound);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SharedAccessTest, UnboundFileIsNotAssigned) {
  EXPECT_EQ(shared.openShared(data::FileKind::Node, data::ShareMode::ReadDenyNone),
            DosResult::NotAssigned);
}

TEST_F(SharedAccessTest, OpenResolvesTheNameWithoutRegardToCase) {
  data_test::writeBytes(dir / "qmnode.dat", data_test::rampBytes(256));
  shared.bind(data::FileKind::Node, dir / "QMNODE.DAT");
  EXPECT_EQ(shared.openShared(data::FileKind::Node, data::ShareMode::ReadDenyNone), DosResult::Ok);
  // The 256 bytes count as one record, so the size is taken in the record length of this kind;
  // with records of 128 bytes it would be 2.
  EXPECT_EQ(shared.file(data::FileKind::Node).sizeInRecords("test"), 1u);
}

TEST_F(SharedAccessTest, PositioningAFileThatIsNotOpenIsRunTimeError103) {
  layer.failNext(Op::Open, DosResult::FileNotFound);
  ASSERT_EQ(shared.openShared(data::FileKind::Conference, data::ShareMode::ReadDenyNone),
            DosResult::FileNotFound);
  try {
    shared.file(data::FileKind::Conference).seek(0, "here");
    // Without this a seek that simply returned would let the test pass.
    FAIL() << "no stop";
  } catch (const data::ProgramStop& stop) {
    EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Runtime);
    EXPECT_EQ(stop.number(), 103);
    EXPECT_EQ(stop.place(), "here");
  }
}

TEST_F(SharedAccessTest, RecordIoDeniedIsTriedAgainEvery625MsWithinTenSeconds) {
  int attempts = 0;
  // Five denials and then a success. A seventh attempt would run past the end of the script, where
  // at() throws and fails the test.
  std::vector<DosResult> script(5, DosResult::AccessDenied);
  script.push_back(DosResult::Ok);
  EXPECT_EQ(
      shared.retryRecordIO(data::Fatal::ReadingConferences, [&] { return script.at(attempts++); }),
      DosResult::Ok);
  EXPECT_EQ(attempts, 6);
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(5, 625));
}

// Attempts at 0, 0.625, ..., 9.375 s; the pause after the 16th reaches 10.0 s. The ten seconds
// run from the first try, also across midnight.
TEST_F(SharedAccessTest, RecordIoDeniedForTenSecondsEndsWithoutReport) {
  struct Case {
    const char* name;
    long long startHundredths;
  };
  const Case cases[] = {{"at noon", 43200 * 100}, {"across midnight", 86395 * 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.setTime(c.startHundredths);
    // The sleeps are not cleared between the cases, so each one measures from its own start.
    const auto sleptBefore = clock.elapsedSleepMs();
    int attempts = 0;
    EXPECT_EQ(shared.retryRecordIO(data::Fatal::ReadingConferences,
                                   [&] {
                                     ++attempts;
                                     return DosResult::AccessDenied;
                                   }),
              DosResult::AccessDenied);
    // Reaching exactly 10.0 s already ends the retries: 16 * 625 = 10000 ms, and no 17th attempt
    // follows.
    EXPECT_EQ(attempts, 16);
    EXPECT_EQ(clock.elapsedSleepMs() - sleptBefore, 16 * 625);
  }
}

TEST_F(SharedAccessTest, RecordIoFileOrPathNotFoundIsTheCallersFatalError) {
  for (DosResult result : {DosResult::FileNotFound, DosResult::PathNotFound}) {
    for (const data::Fatal fatal :
         {data::Fatal::ReadingWorkingCopy, data::Fatal::ReadingConferences,
          data::Fatal::WritingConferences, data::Fatal::NodeFileMissing,
          data::Fatal::WhosOnFileMissing}) {
      int attempts = 0;
      try {
        static_cast<void>(shared.retryRecordIO(fatal, [&] {
          ++attempts;
          // The first try is denied so that the missing file turns up on a retry, which shows that
          // the rule holds for later attempts as well as the first.
          return attempts == 1 ? DosResult::AccessDenied : result;
        }));
        // Unlike FAIL, this does not leave the test, so the attempt count and the remaining pairs
        // are still checked.
        ADD_FAILURE() << "no stop";
      } catch (const data::ProgramStop& stop) {
        EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Fatal);
        EXPECT_EQ(stop.fatalError(), fatal);
      }
      EXPECT_EQ(attempts, 2);
    }
  }
}

TEST_F(SharedAccessTest, OtherRecordIoResultsEndAtOnceWithoutReport) {
  for (DosResult result :
       {DosResult::ShortRead, DosResult::ShortWrite, DosResult::ReadFault, DosResult::WriteFault,
        DosResult::DriveNotReady, DosResult::GeneralFailure, DosResult::NotOpen}) {
    int attempts = 0;
    // The result comes back unchanged after one attempt. A ProgramStop would escape this call and
    // fail the test, so the Fatal passed in has no effect here.
    EXPECT_EQ(shared.retryRecordIO(data::Fatal::ReadingConferences,
                                   [&] {
                                     ++attempts;
                                     return result;
                                   }),
              result);
    EXPECT_EQ(attempts, 1);
  }
  EXPECT_TRUE(clock.sleeps.empty());
}

}  // namespace
