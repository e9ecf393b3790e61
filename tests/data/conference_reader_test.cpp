// The conference file read under one open: every record through one deny-none open and one
// close, the board's retries for the open and for each record a node keeps locked, a record
// that stays locked skipped or ending the reading, a file cut shorter while it is read, and a
// file too large to be read at all. Then a real node's lock, taken by a second process.
#include "data/board/conference_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "node_process.h"
#include "support/fake_clock.h"
#include "support/forwarding_file_layer.h"
#include "support/scratch_dir.h"

namespace {

using data::ConferenceRecord;
using data::DosResult;
using data::UnreadRecord;
using data_test::FaultyFileLayer;
using Op = FaultyFileLayer::Op;

class ConferenceReaderTest : public testing::Test {
 protected:
  // `records` whole records that all differ, and `leftover` bytes behind them.
  void makeFile(std::size_t records, std::size_t leftover = 0) {
    bytes = data_test::rampBytes(records * data::kRecordSize + leftover, 3);
    data_test::writeBytes(path, bytes);
  }
  ConferenceRecord recordAt(std::size_t index) const {
    data::RecordBytes record{};
    std::copy_n(bytes.begin() + static_cast<long>(index * data::kRecordSize), data::kRecordSize,
                record.begin());
    return ConferenceRecord::decode(record);
  }
  data::ConferenceReading readAll(UnreadRecord onUnread = UnreadRecord::Skip,
                                  std::uint64_t most = 32767) {
    return data::readAllConferences(layer, clock, path, onUnread, most);
  }
  std::vector<Op> ops() const { return layer.ops(); }

  test_support::ScratchDir dir;
  const std::string path = dir / "QMMCONF.DAT";
  std::vector<std::uint8_t> bytes;
  test_support::FakeClock clock;
  data::PosixFileLayer real;
  FaultyFileLayer layer{real, &clock};
};

TEST_F(ConferenceReaderTest, EveryRecordUnderOneDenyNoneOpenAndOneClose) {
  const struct {
    std::size_t records;
    std::size_t leftover;
  } cases[] = {{0, 0}, {1, 0}, {3, 44}, {256, 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records and " + std::to_string(c.leftover));
    makeFile(c.records, c.leftover);
    layer.calls.clear();
    const data::ConferenceReading reading = readAll();
    ASSERT_EQ(reading.opened, DosResult::Ok);
    ASSERT_EQ(reading.sized, DosResult::Ok);
    EXPECT_EQ(reading.wholeRecords(), c.records);
    EXPECT_EQ(reading.leftover(), c.leftover);
    ASSERT_EQ(reading.records.size(), c.records);
    for (std::size_t i = 0; i < c.records; ++i) {
      EXPECT_EQ(reading.records[i], recordAt(i)) << "record " << i;
      EXPECT_EQ(reading.numbers[i], i + 1);
    }
    EXPECT_TRUE(reading.unread.empty());
    EXPECT_FALSE(reading.cutShort);

    std::vector<Op> expected = {Op::Open, Op::Size};
    expected.insert(expected.end(), c.records, Op::Read);
    expected.push_back(Op::Close);
    EXPECT_EQ(ops(), expected);
    EXPECT_EQ(layer.calls.front().code, 0x40);
    EXPECT_EQ(layer.calls.front().path, path);
    for (std::size_t i = 0; i < c.records; ++i) {
      EXPECT_EQ(layer.calls[2 + i].offset, i * data::kRecordSize);
    }
  }
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(ConferenceReaderTest, AnOpenRefusedAWhileIsWaitedForAndOnePastTenSecondsReadsNothing) {
  makeFile(3);
  layer.failNext(Op::Open, DosResult::AccessDenied, 2);
  const data::ConferenceReading waited = readAll();
  EXPECT_EQ(waited.opened, DosResult::Ok);
  EXPECT_EQ(waited.records.size(), 3U);
  EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{data::kOpenRetryMs, data::kOpenRetryMs}));

  clock.sleeps.clear();
  layer.calls.clear();
  layer.failNext(Op::Open, DosResult::AccessDenied, 100);
  const data::ConferenceReading refused = readAll();
  EXPECT_EQ(refused.opened, DosResult::AccessDenied);
  EXPECT_TRUE(refused.records.empty());
  EXPECT_EQ(layer.count(Op::Read), 0);
  EXPECT_EQ(layer.count(Op::Close), 0);
  EXPECT_GE(clock.elapsedSleepMs(), 10000);
  EXPECT_LT(clock.elapsedSleepMs(), 10000 + data::kOpenRetryMs + 1);
}

TEST_F(ConferenceReaderTest, ASizeQueryThatFailsReadsNothingAndCloses) {
  makeFile(3);
  layer.failNext(Op::Size, DosResult::GeneralFailure);
  const data::ConferenceReading reading = readAll();
  EXPECT_EQ(reading.opened, DosResult::Ok);
  EXPECT_EQ(reading.sized, DosResult::GeneralFailure);
  EXPECT_TRUE(reading.records.empty());
  EXPECT_EQ(ops(), (std::vector<Op>{Op::Open, Op::Size, Op::Close}));
}

TEST_F(ConferenceReaderTest, ARecordLockedAWhileIsWaitedForEveryQuarterSecondAndRead) {
  makeFile(3);
  // The second record's read is refused, and so are its first three retries.
  layer.failAfter(Op::Read, DosResult::AccessDenied, 1);
  layer.failNext(Op::Read, DosResult::AccessDenied, 3);
  const data::ConferenceReading reading = readAll(UnreadRecord::Stop);
  ASSERT_EQ(reading.records.size(), 3U);
  EXPECT_EQ(reading.records[1], recordAt(1));
  EXPECT_TRUE(reading.unread.empty());
  EXPECT_EQ(clock.sleeps, std::vector<unsigned>(4, data::kRecordRetryMs));
  EXPECT_EQ(layer.count(Op::Open), 1);
}

// Each record has its ten seconds of its own; one that stays locked past them is left out, and
// what follows depends on the reader.
TEST_F(ConferenceReaderTest, ARecordLockedPastTenSecondsIsSkippedOrEndsTheReading) {
  const struct {
    const char* name;
    UnreadRecord onUnread;
    std::vector<std::uint64_t> numbers;
    int reads;
  } cases[] = {
      {"skip", UnreadRecord::Skip, {1, 3, 4}, 4},
      {"stop", UnreadRecord::Stop, {1}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeFile(4);
    layer.calls.clear();
    clock.sleeps.clear();
    // Record 2 stays locked: each of the 16 tries within its ten seconds is refused.
    layer.failAfter(Op::Read, DosResult::AccessDenied, 1);
    layer.failNext(Op::Read, DosResult::AccessDenied, 15);
    const data::ConferenceReading reading = readAll(c.onUnread);
    EXPECT_EQ(reading.numbers, c.numbers);
    ASSERT_EQ(reading.records.size(), c.numbers.size());
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      EXPECT_EQ(reading.records[i], recordAt(c.numbers[i] - 1));
    }
    ASSERT_EQ(reading.unread.size(), 1U);
    EXPECT_EQ(reading.unread[0].first, 2U);
    EXPECT_EQ(reading.unread[0].second, DosResult::AccessDenied);
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>(16, data::kRecordRetryMs));
    EXPECT_EQ(layer.count(Op::Read), c.reads + 15);
    EXPECT_EQ(layer.count(Op::Open), 1);
    EXPECT_EQ(layer.count(Op::Close), 1);
  }
}

TEST_F(ConferenceReaderTest, AnIoErrorIsNotWaitedFor) {
  makeFile(3);
  layer.failAfter(Op::Read, DosResult::ReadFault, 2);
  const data::ConferenceReading reading = readAll(UnreadRecord::Skip);
  EXPECT_EQ(reading.numbers, (std::vector<std::uint64_t>{1, 2}));
  ASSERT_EQ(reading.unread.size(), 1U);
  EXPECT_EQ(reading.unread[0].first, 3U);
  EXPECT_EQ(reading.unread[0].second, DosResult::ReadFault);
  EXPECT_TRUE(clock.sleeps.empty());
}

// The size says more than the reads find, as when a file is cut shorter after it was measured.
class LongerThanItIs final : public test_support::ForwardingFileLayer {
 public:
  using ForwardingFileLayer::ForwardingFileLayer;
  data::SizeOutcome size(data::FileHandle handle) override {
    data::SizeOutcome size = ForwardingFileLayer::size(handle);
    size.bytes += 2 * data::kRecordSize + 10;
    return size;
  }
};

TEST_F(ConferenceReaderTest, AFileCutShorterWhileItIsReadEndsWhereItNowEnds) {
  makeFile(3);
  LongerThanItIs longer(real);
  const data::ConferenceReading reading =
      data::readAllConferences(longer, clock, path, UnreadRecord::Skip);
  EXPECT_EQ(reading.wholeRecords(), 5U);
  EXPECT_TRUE(reading.cutShort);
  EXPECT_EQ(reading.numbers, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_TRUE(reading.unread.empty());
}

TEST_F(ConferenceReaderTest, AFileOfMoreRecordsThanTheReaderTakesIsMeasuredAndNotRead) {
  makeFile(5, 1);
  const data::ConferenceReading reading = readAll(UnreadRecord::Stop, 4);
  EXPECT_EQ(reading.bytes, 5 * data::kRecordSize + 1);
  EXPECT_TRUE(reading.records.empty());
  EXPECT_EQ(ops(), (std::vector<Op>{Op::Open, Op::Size, Op::Close}));
  EXPECT_EQ(readAll(UnreadRecord::Stop, 5).records.size(), 5U);
}

TEST_F(ConferenceReaderTest, AMissingFileIsTheOpensResultAndNotWaitedFor) {
  const data::ConferenceReading reading = readAll();
  EXPECT_EQ(reading.opened, DosResult::FileNotFound);
  EXPECT_TRUE(clock.sleeps.empty());
}

// The real layer: a node in another process keeps record 2 locked, while another node holds
// the file open reading and writing; only record 2 is refused, and the reader's own open never
// keeps the node from its file.
TEST_F(ConferenceReaderTest, ARealNodesLockKeepsOnlyItsRecordFromTheReading) {
  makeFile(3);
  data_test::NodeProcess locker(data_test::NodeHold{path, 0x42, data_test::Region{128, 128}});
  ASSERT_TRUE(locker.held());
  const data::ConferenceReading reading = readAll(UnreadRecord::Skip);
  EXPECT_EQ(reading.numbers, (std::vector<std::uint64_t>{1, 3}));
  ASSERT_EQ(reading.unread.size(), 1U);
  EXPECT_EQ(reading.unread[0].first, 2U);
  EXPECT_EQ(reading.unread[0].second, DosResult::AccessDenied);
  locker.release();

  // While the reader has the file open, a node may open it to write and deny writes to others.
  data::ConferenceReader reader(real, clock);
  ASSERT_EQ(reader.open(path), DosResult::Ok);
  data_test::NodeProcess writer(data_test::nodeHold(path, 0x22));
  EXPECT_TRUE(writer.held());
}

}  // namespace
