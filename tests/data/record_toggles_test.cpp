// The flag toggles: how each flag turns over, that only the flag is written into the record as
// it is on disk at the write (another program's write since the read stays), that a write
// refused for ten seconds writes nothing and says so, and that an empty file stepped back
// before its start is never written.
#include "data/board/record_toggles.h"

#include <gtest/gtest.h>

#include "data/platform/posix_file_layer.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"

namespace data {
namespace {

using Op = data_test::FaultyFileLayer::Op;

class Toggles : public ::testing::Test {
 protected:
  test_support::ScratchDir dir;
  test_support::FakeClock clock;
  data::PosixFileLayer real;
  data_test::FaultyFileLayer layer{real, &clock};
  data::SharedAccess shared{layer, clock};
  data::ConferenceFiles files{shared};
  std::string path = dir / "QMMCONF.DAT";

  void SetUp() override { shared.bind(data::FileKind::Conference, path); }
  void useFile(const std::vector<std::uint8_t>& bytes) {
    data_test::writeBytes(path, bytes);
    files.countConferences(data::ShareMode::ReadDenyWrite);
  }
};

struct FlagCase {
  const char* name;
  Flag flag;
  std::size_t offset;
};

const FlagCase kFlags[] = {
    {"NetMail", Flag::NetMail, 2},        {"AccessEqual", Flag::AccessEqual, 44},
    {"AllPublic", Flag::AllPublic, 45},   {"UserDeletion", Flag::UserDeletion, 46},
    {"PackBackup", Flag::PackBackup, 47},
};

TEST_F(Toggles, EachFlipsItsOwnByte) {
  // A flag that is not 0 becomes 0 and 0 becomes 1.
  const std::pair<std::uint8_t, std::uint8_t> flips[] = {{0, 1}, {1, 0}, {2, 0}, {255, 0}};
  for (const FlagCase& c : kFlags) {
    for (const auto& [before, after] : flips) {
      std::vector<std::uint8_t> bytes = data_test::rampBytes(3 * 128, 7);
      bytes[128 + c.offset] = before;
      useFile(bytes);
      files.currentIndex = 1;
      ASSERT_EQ(files.readConference(1), data::DosResult::Ok);
      EXPECT_EQ(toggleFlag(files, c.flag), data::DosResult::Ok);

      std::vector<std::uint8_t> expected = bytes;
      expected[128 + c.offset] = after;
      EXPECT_EQ(data_test::readBytes(path), expected) << c.name << " from " << int(before);
      EXPECT_EQ(files.current.encode()[c.offset], after) << c.name;
    }
  }
}

// Another program rewrites the record between torv's read and the toggle: its bytes stay, and
// only the flag changes; the current record is what was written.
TEST_F(Toggles, AWriteSinceTheReadIsKept) {
  for (const FlagCase& c : kFlags) {
    const std::vector<std::uint8_t> bytes = data_test::rampBytes(3 * 128, 7);
    useFile(bytes);
    files.currentIndex = 2;
    ASSERT_EQ(files.readConference(2), data::DosResult::Ok);
    const std::uint8_t shown = bytes[256 + c.offset];

    std::vector<std::uint8_t> theirs = data_test::rampBytes(128, 91);
    theirs[c.offset] = shown;
    std::vector<std::uint8_t> onDisk = bytes;
    std::copy(theirs.begin(), theirs.end(), onDisk.begin() + 256);
    data_test::writeBytes(path, onDisk);

    EXPECT_EQ(toggleFlag(files, c.flag), data::DosResult::Ok) << c.name;
    std::vector<std::uint8_t> expected = onDisk;
    expected[256 + c.offset] = shown == 0 ? 1 : 0;
    EXPECT_EQ(data_test::readBytes(path), expected) << c.name;
    const data::RecordBytes current = files.current.encode();
    EXPECT_TRUE(std::equal(current.begin(), current.end(), expected.begin() + 256)) << c.name;
  }
}

// The record is locked, then read, then written, all under one open that reads, writes and
// denies all; when nobody else wrote, the bytes are those of a whole-record write.
TEST_F(Toggles, TheReadAndTheWriteShareOneDenyAllOpenAndTheLock) {
  useFile(data_test::rampBytes(2 * 128, 3));
  files.currentIndex = 1;
  ASSERT_EQ(files.readConference(1), data::DosResult::Ok);
  layer.calls.clear();
  ASSERT_EQ(toggleFlag(files, Flag::NetMail), data::DosResult::Ok);
  std::vector<Op> ops;
  for (const auto& call : layer.calls) {
    ops.push_back(call.op);
  }
  EXPECT_EQ(ops, (std::vector<Op>{Op::Open, Op::Lock, Op::Read, Op::Write, Op::Lock, Op::Close}));
  EXPECT_EQ(layer.calls[0].code, 0x12);
  EXPECT_EQ(layer.calls[1].code, static_cast<std::uint8_t>(data::LockCode::Lock));
  EXPECT_EQ(layer.calls[1].offset, 128u);
  EXPECT_EQ(layer.calls[2].offset, 128u);
  EXPECT_EQ(layer.calls[3].offset, 128u);
  EXPECT_EQ(layer.calls[4].code, static_cast<std::uint8_t>(data::LockCode::Unlock));
}

// A lock or read that another program keeps refusing for ten seconds, or a write that fails:
// nothing is written, the current record keeps what was shown, and the result says why.
TEST_F(Toggles, ARefusedOrFailedWriteWritesNothingAndSaysSo) {
  struct Case {
    const char* name;
    Op op;
    data::DosResult fault;
    int times;
    data::DosResult result;
  };
  const Case cases[] = {
      {"the lock refused", Op::Lock, data::DosResult::AccessDenied, 1000,
       data::DosResult::AccessDenied},
      {"the read refused", Op::Read, data::DosResult::AccessDenied, 1000,
       data::DosResult::AccessDenied},
      {"the write refused", Op::Write, data::DosResult::AccessDenied, 1000,
       data::DosResult::AccessDenied},
      {"a read error", Op::Read, data::DosResult::ReadFault, 1, data::DosResult::ReadFault},
      {"a write error", Op::Write, data::DosResult::WriteFault, 1, data::DosResult::WriteFault},
  };
  for (const Case& c : cases) {
    // A layer of its own for each case, so that faults a case leaves unused go with it.
    test_support::FakeClock caseClock;
    data_test::FaultyFileLayer faulty{real, &caseClock};
    data::SharedAccess caseShared{faulty, caseClock};
    data::ConferenceFiles caseFiles{caseShared};
    caseShared.bind(data::FileKind::Conference, path);
    const std::vector<std::uint8_t> bytes = data_test::rampBytes(2 * 128, 5);
    data_test::writeBytes(path, bytes);
    caseFiles.countConferences(data::ShareMode::ReadDenyWrite);
    caseFiles.currentIndex = 1;
    ASSERT_EQ(caseFiles.readConference(1), data::DosResult::Ok);
    const data::ConferenceRecord shown = caseFiles.current;
    faulty.failNext(c.op, c.fault, c.times);
    EXPECT_EQ(toggleFlag(caseFiles, Flag::NetMail), c.result) << c.name;
    EXPECT_EQ(data_test::readBytes(path), bytes) << c.name;
    EXPECT_EQ(caseFiles.current, shown) << c.name;
    EXPECT_FALSE(caseShared.file(data::FileKind::Conference).isOpen()) << c.name;
  }
}

// Refused for a while but not for ten seconds: the toggle waits and lands.
TEST_F(Toggles, ALockHeldForAMomentIsWaitedFor) {
  useFile(data_test::rampBytes(2 * 128, 5));
  files.currentIndex = 0;
  ASSERT_EQ(files.readConference(0), data::DosResult::Ok);
  layer.failNext(Op::Lock, data::DosResult::AccessDenied, 3);
  EXPECT_EQ(toggleFlag(files, Flag::NetMail), data::DosResult::Ok);
  EXPECT_EQ(data_test::readBytes(path)[2], files.current.netMail);
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(3, 625));
}

TEST_F(Toggles, NothingIsWrittenAtANegativeIndex) {
  useFile({});
  files.currentIndex = -1;
  EXPECT_EQ(toggleFlag(files, Flag::NetMail), data::DosResult::InvalidFunction);
  EXPECT_TRUE(data_test::readBytes(path).empty());
}

TEST_F(Toggles, AnEmptyFileGetsItsFirstRecordAtIndexZero) {
  useFile({});
  files.currentIndex = 0;
  EXPECT_EQ(toggleFlag(files, Flag::NetMail), data::DosResult::Ok);
  std::vector<std::uint8_t> expected(128, 0);
  expected[2] = 1;
  EXPECT_EQ(data_test::readBytes(path), expected);
  EXPECT_EQ(files.conferenceCount, 0);  // until the next count
}

}  // namespace
}  // namespace data
