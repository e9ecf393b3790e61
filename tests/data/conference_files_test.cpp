// Counting, reading and writing conference records on real files, with faults put in by the
// test file layer and time kept by the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "data/board/conference_files.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "support/fake_clock.h"
#include "support/program_stop.h"
#include "support/scratch_dir.h"

namespace {

using data::ConferenceRecord;
using data::DosResult;
using data::RecordBytes;
using data_test::FaultyFileLayer;
using data_test::readBytes;
using data_test::writeBytes;
using test_support::FakeClock;
using test_support::stopOf;
using Op = FaultyFileLayer::Op;

// File contents in which every record differs from every other.
std::vector<std::uint8_t> fileBytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t k = 0; k < n; ++k) {
    // The second term is what keeps records apart. 128 * 7 is 128 modulo 256, so with the first
    // term alone record 2 would repeat record 0. With it, record r starts at 131 * r modulo 256:
    // 0, 131, 6 and so on, and no start repeats within 256 records.
    bytes[k] = static_cast<std::uint8_t>(k * 7 + k / 128 * 3);
  }
  return bytes;
}

// The copy is not bounds checked, so the file must hold at least (index + 1) * 128 bytes. Tests
// that look at a partial record compare byte ranges instead.
RecordBytes recordAt(const std::vector<std::uint8_t>& file, std::size_t index) {
  RecordBytes r{};
  std::copy_n(file.begin() + static_cast<long>(index * 128), 128, r.begin());
  return r;
}

// A record that no file here holds.
ConferenceRecord marker() {
  RecordBytes b;
  // Neighbouring bytes from fileBytes differ by 7, so a run of 0xEE can't come from a file. Any
  // byte that a read replaces in the marker therefore shows up.
  b.fill(0xEE);
  return ConferenceRecord::decode(b);
}

class ConferenceFilesTest : public testing::Test {
 protected:
  ConferenceFilesTest() {
    // Only names are bound here. No file exists yet, and a test that writes none gets the failed
    // open it wants.
    shared.bind(data::FileKind::Conference, conf);
    shared.bind(data::FileKind::WorkingCopy, copy);
  }

  void makeConferenceFile(std::size_t bytes) { writeBytes(conf, fileBytes(bytes)); }

  std::vector<Op> ops() const { return layer.ops(); }

  test_support::ScratchDir dir;
  const std::string conf = dir / "QMMCONF.DAT";
  const std::string copy = dir / "QMMCONF.$$$";
  FakeClock clock;
  data::PosixFileLayer real;
  FaultyFileLayer layer{real, &clock};
  data::SharedAccess shared{layer, clock};
  data::ConferenceFiles files{shared};
};

TEST_F(ConferenceFilesTest, CountIsTheSizeInWholeRecords) {
  // The division drops any remainder: 127 bytes give 0 and 300 give 2, with 44 left over. The last
  // case, 32773 bytes, gives 256, a count that would turn to 0 if it were kept in one byte.
  const std::pair<std::size_t, std::uint16_t> cases[] = {
      {0, 0}, {127, 0}, {128, 1}, {300, 2}, {1280, 10}, {128 * 256 + 5, 256}};
  for (const auto& [bytes, count] : cases) {
    makeConferenceFile(bytes);
    files.countConferences(data::ShareMode::ReadDenyWrite);
    EXPECT_EQ(files.conferenceCount, count) << bytes << " bytes";
    // Counting leaves the file open, so it is closed before the next round rewrites it.
    shared.closeShared(data::FileKind::Conference);
  }
}

TEST_F(ConferenceFilesTest, CountLeavesTheFileOpenUntilItsNextOpen) {
  makeConferenceFile(256);
  files.countConferences(data::ShareMode::ReadDenyWrite);
  EXPECT_TRUE(shared.file(data::FileKind::Conference).isOpen());
  EXPECT_EQ(layer.calls.front().code, 0x20);
  EXPECT_EQ(files.readConference(0), DosResult::Ok);
  // The first Close belongs to readConference, which closes the handle left by the count before
  // opening its own. The last one ends the read.
  EXPECT_EQ(ops(), (std::vector<Op>{Op::Open, Op::Size, Op::Close, Op::Open, Op::Read, Op::Close}));
  EXPECT_FALSE(shared.file(data::FileKind::Conference).isOpen());
}

TEST_F(ConferenceFilesTest, CountOfAFileThatWouldNotOpenIsRunTimeError103) {
  const data::ProgramStop stop =
      stopOf([&] { files.countConferences(data::ShareMode::ReadDenyWrite); });
  EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Runtime);
  EXPECT_EQ(stop.number(), 103);
  EXPECT_EQ(stop.place(), "CountConferences");
  // A missing file is not a denial, so the stop comes at once, without waiting for a retry.
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ConferenceFilesTest, CountWhenTheOpenStaysDeniedIsRunTimeError103AfterTenSeconds) {
  makeConferenceFile(256);
  // 100 denials are more than the retries can use up, so the open never succeeds.
  layer.failNext(Op::Open, DosResult::AccessDenied, 100);
  EXPECT_EQ(stopOf([&] { files.countConferences(data::ShareMode::ReadDenyWrite); }).number(), 103);
  // Waits of 750 ms first pass ten seconds at the fourteenth: 13 make 9750 ms and 14 make 10500
  // ms.
  EXPECT_EQ(clock.elapsedSleepMs(), 14 * 750);
}

TEST_F(ConferenceFilesTest, ReadFillsTheCurrentRecordReadOnlyDenyingNone) {
  const auto bytes = fileBytes(3 * 128);
  writeBytes(conf, bytes);
  EXPECT_EQ(files.readConference(1), DosResult::Ok);
  EXPECT_EQ(files.current.encode(), recordAt(bytes, 1));
  EXPECT_EQ(layer.calls.front().code, 0x40);
  // Call 0 is the open and call 1 the read, which starts at index * 128.
  EXPECT_EQ(layer.calls[1].offset, 128u);
  EXPECT_FALSE(shared.file(data::FileKind::Conference).isOpen());
}

TEST_F(ConferenceFilesTest, ReadPastTheEndOrAtMinusOneLeavesTheCurrentRecord) {
  // Covers an empty file, the index just past the end, one further on, and both ends of the signed
  // 16-bit range. Negative indexes give the same short read as those past the end.
  const std::pair<std::size_t, std::int16_t> cases[] = {
      {0, 0}, {3 * 128, 3}, {3 * 128, 4}, {3 * 128, -1}, {3 * 128, 32767}, {3 * 128, -32768}};
  for (const auto& [size, index] : cases) {
    makeConferenceFile(size);
    // Set again in each round, so that a change made by one case can't hide in the next.
    files.current = marker();
    EXPECT_EQ(files.readConference(index), DosResult::ShortRead);
    EXPECT_EQ(files.current, marker()) << size << " bytes, index " << index;
    EXPECT_FALSE(shared.file(data::FileKind::Conference).isOpen());
  }
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ConferenceFilesTest, PartialRecordFillsTheStartOfTheCurrentRecord) {
  const auto bytes = fileBytes(300);  // record 2 has 44 bytes
  writeBytes(conf, bytes);
  files.current = marker();
  EXPECT_EQ(files.readConference(2), DosResult::ShortRead);
  const RecordBytes got = files.current.encode();
  // The file has 300 - 256 = 44 bytes of record 2. They land at the start of the current record,
  // and the other 84 keep what was there before, so after a short read the record can be a mix of
  // two.
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 44, bytes.begin() + 256));
  EXPECT_TRUE(std::all_of(got.begin() + 44, got.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

TEST_F(ConferenceFilesTest, WriteKeepsTheBytesThatNoFieldExplains) {
  const auto before = fileBytes(3 * 128);
  writeBytes(conf, before);
  // The write puts out all 128 bytes of the current record, so the record has to be read first.
  // Otherwise the bytes without a field would come from whatever was current before.
  ASSERT_EQ(files.readConference(1), DosResult::Ok);
  files.current.security = 20;
  files.current.netMail = 1;
  files.current.setDescription("Tech");
  files.current.purgeDays = 30;
  ASSERT_EQ(files.writeConference(1), DosResult::Ok);
  const auto after = readBytes(conf);
  ASSERT_EQ(after.size(), before.size());
  // Records 0 and 2 untouched; in record 1 the description's leftovers and offsets 50..127.
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 128, before.begin()));
  EXPECT_TRUE(std::equal(after.begin() + 256, after.end(), before.begin() + 256));
  // Setting a shorter description must not clear the rest of its space: "Tech" ends before offset
  // 8, and offsets 8 to 43 keep the old bytes.
  EXPECT_TRUE(
      std::equal(after.begin() + 128 + 8, after.begin() + 128 + 44, before.begin() + 128 + 8));
  EXPECT_TRUE(std::equal(after.begin() + 128 + 50, after.begin() + 256, before.begin() + 128 + 50));
  EXPECT_EQ(ConferenceRecord::decode(recordAt(after, 1)).description(), "Tech");
  EXPECT_EQ(ConferenceRecord::decode(recordAt(after, 1)).purgeDays, 30);
}

TEST_F(ConferenceFilesTest, WriteAtTheCountAppends) {
  makeConferenceFile(2 * 128);
  files.countConferences(data::ShareMode::ReadDenyWrite);
  files.current = marker();
  // With two records the count is 2, so the write starts at offset 256, exactly the end of the
  // file, and the file grows to 384 bytes.
  ASSERT_EQ(files.writeConference(static_cast<std::int16_t>(files.conferenceCount)), DosResult::Ok);
  const auto after = readBytes(conf);
  ASSERT_EQ(after.size(), 3u * 128);
  EXPECT_EQ(recordAt(after, 2), marker().encode());
  files.countConferences(data::ShareMode::ReadDenyWrite);
  EXPECT_EQ(files.conferenceCount, 3);
}

// A change of a record starts from the record as it is on disk. Where there is no record yet
// (an add at the count) or only part of one, it starts from the current record's bytes, so an
// add writes the record it built.
TEST_F(ConferenceFilesTest, UpdateStartsFromTheRecordOnDiskOrTheCurrentOnePastTheEnd) {
  const auto setSecurity = [](ConferenceRecord& record) { record.security = 321; };
  // One starting state for an update. fromDisk runs from 128 for a whole record to 0 for none,
  // with the remaining bytes expected from the marker.
  struct Case {
    const char* name;
    std::size_t size;
    std::int16_t index;
    std::size_t fromDisk;  // bytes of the record that come from the file
  };
  const Case cases[] = {
      {"a whole record", 3 * 128, 1, 128},
      {"past the end", 2 * 128, 2, 0},
      {"a record there in part", 300, 2, 44},
  };
  for (const Case& c : cases) {
    const auto before = fileBytes(c.size);
    writeBytes(conf, before);
    files.current = marker();
    ASSERT_EQ(files.updateConference(c.index, setSecurity), DosResult::Ok) << c.name;
    const auto after = readBytes(conf);
    const auto at = static_cast<std::size_t>(c.index) * 128;
    // A record that is missing or cut short is written out in full: 300 bytes with index 2 become
    // max(300, 256 + 128) = 384.
    ASSERT_EQ(after.size(), std::max(c.size, at + 128)) << c.name;
    RecordBytes expected = marker().encode();
    std::copy_n(before.begin() + static_cast<long>(at), c.fromDisk, expected.begin());
    // The security level is stored low byte first: 321 is 0x0141, so offset 0 gets 0x41 and offset
    // 1 gets 0x01. These replace the disk's bytes, since the change is applied after the read.
    expected[0] = 321 & 0xFF;
    expected[1] = 321 >> 8;
    EXPECT_EQ(recordAt(after, static_cast<std::size_t>(c.index)), expected) << c.name;
    // The update leaves the changed record as the current one, equal to what is on disk.
    EXPECT_EQ(files.current.encode(), expected) << c.name;
    // Every other byte of the file as it was.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<long>(at), before.begin()))
        << c.name;
  }
}

// The record is locked on the writing handle from just before the first write attempt to
// just after the last, and each retry writes the same bytes at the same place.
TEST_F(ConferenceFilesTest, WriteLocksTheRecordAroundEveryAttempt) {
  makeConferenceFile(3 * 128);
  files.current = marker();
  layer.failNext(Op::Write, DosResult::AccessDenied, 2);
  EXPECT_EQ(files.writeConference(2), DosResult::Ok);
  // Two denials and one success make three writes under a single lock. The second Op::Lock is the
  // unlock, and it must come before the close, while the handle still exists.
  EXPECT_EQ(ops(), (std::vector<Op>{Op::Open, Op::Lock, Op::Write, Op::Write, Op::Write, Op::Lock,
                                    Op::Close}));
  const auto& calls = layer.calls;
  EXPECT_EQ(calls[0].code, 0x11);
  EXPECT_EQ(calls[1].code, static_cast<std::uint8_t>(data::LockCode::Lock));
  EXPECT_EQ(calls[1].offset, 256u);
  EXPECT_EQ(calls[1].result, DosResult::Ok);
  for (int i : {2, 3, 4}) {
    EXPECT_EQ(calls[i].offset, 256u);
  }
  EXPECT_EQ(calls[5].code, static_cast<std::uint8_t>(data::LockCode::Unlock));
  EXPECT_EQ(calls[5].offset, 256u);
  EXPECT_EQ(calls[5].result, DosResult::Ok);
  EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{625, 625}));
  EXPECT_EQ(recordAt(readBytes(conf), 2), marker().encode());
}

TEST_F(ConferenceFilesTest, WriteGoesAheadWhenTheLockIsRefused) {
  makeConferenceFile(128);
  files.current = marker();
  // Unlocking also counts as Op::Lock, so the second refusal waits for whichever lock call comes
  // next. A refused lock does not stop the record from being written.
  layer.failNext(Op::Lock, DosResult::AccessDenied, 2);
  EXPECT_EQ(files.writeConference(0), DosResult::Ok);
  EXPECT_EQ(recordAt(readBytes(conf), 0), marker().encode());
}

TEST_F(ConferenceFilesTest, ShortWriteEndsWithoutReportUnlockedAndClosed) {
  const auto before = fileBytes(128);
  writeBytes(conf, before);
  files.current = marker();
  layer.shortWriteNext();
  EXPECT_EQ(files.writeConference(0), DosResult::ShortWrite);
  // A short write is not tried again, yet the unlock and the close still follow it.
  EXPECT_EQ(ops(), (std::vector<Op>{Op::Open, Op::Lock, Op::Write, Op::Lock, Op::Close}));
  const auto after = readBytes(conf);
  // Half the record got through: 64 new bytes are followed by 64 old ones, and nothing puts the
  // old half back.
  EXPECT_TRUE(
      std::all_of(after.begin(), after.begin() + 64, [](std::uint8_t b) { return b == 0xEE; }));
  EXPECT_TRUE(std::equal(after.begin() + 64, after.end(), before.begin() + 64));
}

TEST_F(ConferenceFilesTest, WriteFaultEndsWithoutRetryOrReport) {
  makeConferenceFile(128);
  layer.failNext(Op::Write, DosResult::WriteFault);
  EXPECT_EQ(files.writeConference(0), DosResult::WriteFault);
  // Only a denial is retried. Other write errors end the operation at the first attempt, and the
  // caller learns of them from the result alone.
  EXPECT_EQ(layer.count(Op::Write), 1);
  EXPECT_FALSE(shared.file(data::FileKind::Conference).isOpen());
}

TEST_F(ConferenceFilesTest, WriteAtMinusOneWritesNothing) {
  const auto before = fileBytes(128);
  writeBytes(conf, before);
  // No record lies before the first, so the result is a short write, matching the short read that
  // readConference gives for -1.
  EXPECT_EQ(files.writeConference(-1), DosResult::ShortWrite);
  EXPECT_EQ(readBytes(conf), before);
}

TEST_F(ConferenceFilesTest, DeniedReadIsRetriedThenSucceeds) {
  const auto bytes = fileBytes(2 * 128);
  writeBytes(conf, bytes);
  layer.failNext(Op::Read, DosResult::AccessDenied, 3);
  EXPECT_EQ(files.readConference(1), DosResult::Ok);
  EXPECT_EQ(files.current.encode(), recordAt(bytes, 1));
  // Three denied attempts and the one that succeeds, with a 625 ms wait after each denial.
  EXPECT_EQ(layer.count(Op::Read), 4);
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(3, 625));
}

TEST_F(ConferenceFilesTest, ReadDeniedForTenSecondsKeepsTheRecordAndGoesOn) {
  makeConferenceFile(2 * 128);
  files.current = marker();
  layer.failNext(Op::Read, DosResult::AccessDenied, 100);
  EXPECT_EQ(files.readConference(1), DosResult::AccessDenied);
  EXPECT_EQ(files.current, marker());
  // The read gives up after 16 attempts although denials are still queued. Unlike an open that
  // stays denied, this returns a result and does not stop the program.
  EXPECT_EQ(layer.count(Op::Read), 16);
  EXPECT_FALSE(shared.file(data::FileKind::Conference).isOpen());
}

// A read that ends with an error leaves another record's bytes in the current record, and its
// result says so; reads at or past the end are no error.
TEST_F(ConferenceFilesTest, AFailedReadSaysSo) {
  makeConferenceFile(2 * 128 + 50);
  writeBytes(copy, fileBytes(2 * 128));
  // Each case queues its own fault inside the lambda, so the fault is there only when that case
  // runs and not while the table is being built.
  struct Case {
    const char* what;
    std::function<DosResult()> read;
    bool failed;
  };
  const Case cases[] = {
      {"a whole record", [&] { return files.readConference(0); }, false},
      {"a read fault",
       [&] {
         layer.failNext(Op::Read, DosResult::ReadFault);
         return files.readConference(1);
       },
       true},
      {"past the end", [&] { return files.readConference(5); }, false},
      {"the partial record", [&] { return files.readConference(2); }, false},
      {"a drive not ready in the working copy",
       [&] {
         layer.failNext(Op::Read, DosResult::DriveNotReady);
         return files.readWorkingCopy(0);
       },
       true},
      {"the working copy", [&] { return files.readWorkingCopy(1); }, false},
      {"at -1", [&] { return files.readConference(-1); }, false},
      // Last, since the denials left over stay queued.
      {"denied for ten seconds",
       [&] {
         layer.failNext(Op::Read, DosResult::AccessDenied, 100);
         return files.readConference(1);
       },
       true},
  };
  for (const Case& c : cases) {
    const DosResult read = c.read();
    // A short read counts as no failure, whether it brought part of a record or nothing. A caller
    // that needs a whole record must compare with Ok instead.
    EXPECT_EQ(data::readFailed(read), c.failed) << c.what << ", " << data::dosNumber(read);
  }
}

TEST_F(ConferenceFilesTest, FileOrPathNotFoundOnRecordIoIsEachOperationsFatalNumber) {
  makeConferenceFile(2 * 128);
  writeBytes(copy, fileBytes(2 * 128));
  // The fatal number depends on the operation, not on which of the two errors was met.
  struct Case {
    const char* name;
    Op op;
    std::function<void()> run;
    int fatal;
  };
  const Case cases[] = {
      {"readConference", Op::Read, [&] { static_cast<void>(files.readConference(0)); }, 2},
      {"writeConference", Op::Write, [&] { static_cast<void>(files.writeConference(0)); }, 3},
      {"readWorkingCopy", Op::Read, [&] { static_cast<void>(files.readWorkingCopy(0)); }, 1},
  };
  for (const Case& c : cases) {
    for (DosResult result : {DosResult::FileNotFound, DosResult::PathNotFound}) {
      layer.failNext(c.op, result);
      const data::ProgramStop stop = stopOf(c.run);
      EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Fatal) << c.name;
      EXPECT_EQ(stop.number(), c.fatal) << c.name;
      // The stop comes from the read or write, after the file was opened, so both files are closed
      // here to give the next round a fresh start.
      shared.closeShared(data::FileKind::Conference);
      shared.closeShared(data::FileKind::WorkingCopy);
    }
  }
}

TEST_F(ConferenceFilesTest, WorkingCopyIsReadFromItsOwnFile) {
  makeConferenceFile(2 * 128);
  const auto bytes = fileBytes(3 * 128 + 1);
  writeBytes(copy, std::vector<std::uint8_t>(bytes.rbegin(), bytes.rend()));
  EXPECT_EQ(files.readWorkingCopy(2), DosResult::Ok);
  EXPECT_EQ(files.current.encode(), recordAt(readBytes(copy), 2));
  // Read-only, denying nothing, and never through a link: its bytes go into QMMCONF.DAT.
  EXPECT_EQ(layer.calls.front().code, 0x40 | data::kOpenNoLink);
  EXPECT_FALSE(shared.file(data::FileKind::WorkingCopy).isOpen());
}

TEST_F(ConferenceFilesTest, ReadsOfFilesThatWouldNotOpenAreRunTimeError103) {
  // Neither file exists here. The write fails like the reads, so it does not create a missing
  // file, and the place in each stop names the operation.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"ReadConference", [&] { static_cast<void>(files.readConference(0)); }},
      {"WriteConference", [&] { static_cast<void>(files.writeConference(0)); }},
      {"ReadWorkingCopy", [&] { static_cast<void>(files.readWorkingCopy(0)); }},
  };
  for (const auto& [place, run] : cases) {
    const data::ProgramStop stop = stopOf(run);
    EXPECT_EQ(stop.kind(), data::ProgramStop::Kind::Runtime) << place;
    EXPECT_EQ(stop.number(), 103) << place;
    EXPECT_EQ(stop.place(), place);
  }
}

TEST_F(ConferenceFilesTest, NamesAreFoundWithoutRegardToCase) {
  const auto bytes = fileBytes(2 * 128);
  writeBytes(dir / "qmmconf.dat", bytes);
  files.countConferences(data::ShareMode::ReadDenyWrite);
  EXPECT_EQ(files.conferenceCount, 2);
  files.current = marker();
  ASSERT_EQ(files.writeConference(1), DosResult::Ok);
  ASSERT_EQ(files.readConference(0), DosResult::Ok);
  EXPECT_EQ(files.current.encode(), recordAt(bytes, 0));
  EXPECT_EQ(recordAt(readBytes(dir / "qmmconf.dat"), 1), marker().encode());
  // This needs a file system that tells case apart. It shows that the write went to the file
  // already there and did not create a second one under the bound name.
  EXPECT_FALSE(std::filesystem::exists(conf));
}

}  // namespace

namespace {

// A link planted in place of the conference file is read through, as the nodes read it, but
// no record is ever written through it: the write is refused and the file it leads to stays.
TEST_F(ConferenceFilesTest, NoRecordIsWrittenThroughALink) {
  const std::string victim = dir / "victim";
  writeBytes(victim, fileBytes(2 * 128));
  std::filesystem::create_symlink(victim, conf);
  EXPECT_EQ(files.readConference(1), DosResult::Ok);
  EXPECT_EQ(files.current.encode(), recordAt(fileBytes(2 * 128), 1));

  // Refused as an open that stays denied is: run-time error 103, with the reason for the sysop.
  files.current = marker();
  const auto update = [&] {
    static_cast<void>(
        files.updateConference(1, [](ConferenceRecord& record) { record.security = 77; }));
  };
  const auto write = [&] { static_cast<void>(files.writeConference(0)); };
  for (const data::ProgramStop& stop : {stopOf(update), stopOf(write)}) {
    EXPECT_EQ(stop.number(), 103);
    EXPECT_EQ(stop.detail(), conf + " is a symbolic link; torv writes no record through it");
  }
  EXPECT_EQ(readBytes(victim), fileBytes(2 * 128));
}

// A count never wraps: beyond the records torv can number it stops at them.
TEST_F(ConferenceFilesTest, ACountBeyondTheRecordsTorvNumbersStopsThere) {
  for (const std::uint64_t records : {32767u, 32768u, 65536u, 65537u}) {
    SCOPED_TRACE(records);
    writeBytes(conf, {});
    std::filesystem::resize_file(conf, records * 128);
    files.countConferences(data::ShareMode::ReadDenyNone);
    shared.closeShared(data::FileKind::Conference);
    EXPECT_EQ(files.conferenceCount, std::min<std::uint64_t>(records, data::kMostRecords));
  }
}

}  // namespace
