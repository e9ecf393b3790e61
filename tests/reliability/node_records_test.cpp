// The check that the stress relies on: a record spliced from two writers' records at any
// byte is found torn, a record of the wrong place or with a flag other than 0 and 1 is refused,
// and the changes that torv itself makes (flips, typed values, an add) leave a record whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/node_records.h"

namespace reliability {
namespace {

using node_records::checkRecord;
using node_records::signedRecord;

constexpr std::size_t kNodeRecords = 12;

TEST(NodeRecords, SignedRecordsAreWholeWhereTheyBelong) {
  for (std::uint16_t index = 0; index < kNodeRecords; ++index) {
    const auto verdict = checkRecord(signedRecord({3, 41, index}), index, kNodeRecords);
    EXPECT_TRUE(verdict.whole) << verdict.why;
    EXPECT_FALSE(verdict.torvFlipped);
    EXPECT_FALSE(verdict.torvEdited);
    EXPECT_EQ(verdict.signature, (node_records::Signature{3, 41, index}));
  }
  EXPECT_FALSE(checkRecord(signedRecord({3, 41, 4}), 5, kNodeRecords).whole)
      << "a record written at another index";
  EXPECT_FALSE(checkRecord(data::RecordBytes{}, 0, kNodeRecords).whole);
}

// Every splice of two writers' records of one index, at every byte from 1 to 127 and both
// ways round, is found: the signature's part and the fields can only come from one write.
TEST(NodeRecords, EverySpliceOfTwoWritesIsTorn) {
  const data::RecordBytes a = signedRecord({1, 7, 4});
  const data::RecordBytes b = signedRecord({2, 9, 4});
  for (const auto& [head, tail] : {std::pair{a, b}, std::pair{b, a}}) {
    for (std::size_t split = 1; split < data::kRecordSize; ++split) {
      data::RecordBytes spliced = tail;
      std::copy_n(head.begin(), split, spliced.begin());
      // Where the two agree on every byte that moved but the flags, nothing is torn.
      bool differs = false;
      for (std::size_t i = 0; i < split; ++i) {
        const bool flag =
            std::find(std::begin(node_records::kFlagOffsets), std::end(node_records::kFlagOffsets),
                      i) != std::end(node_records::kFlagOffsets);
        differs = differs || (!flag && head[i] != tail[i]);
      }
      ASSERT_TRUE(differs) << "the two records are too alike to show a splice at " << split;
      EXPECT_FALSE(checkRecord(spliced, 4, kNodeRecords).whole) << "split at byte " << split;
    }
  }
}

TEST(NodeRecords, TorvsFlipsAndTypedValuesKeepARecordWhole) {
  data::RecordBytes record = signedRecord({5, 2, 6});
  for (const std::size_t flag : node_records::kFlagOffsets) {
    record[flag] = record[flag] == 0 ? 1 : 0;
  }
  auto verdict = checkRecord(record, 6, kNodeRecords);
  EXPECT_TRUE(verdict.whole) << verdict.why;
  EXPECT_TRUE(verdict.torvFlipped);
  EXPECT_FALSE(verdict.torvEdited);

  record[0] = node_records::kTorvSecurity & 0xFF;
  record[1] = node_records::kTorvSecurity >> 8;
  record[48] = node_records::kTorvPurgeDays & 0xFF;
  record[49] = node_records::kTorvPurgeDays >> 8;
  record[3] = 40;
  std::copy(node_records::kTorvDescription.begin(), node_records::kTorvDescription.end(),
            record.begin() + 4);
  verdict = checkRecord(record, 6, kNodeRecords);
  EXPECT_TRUE(verdict.whole) << verdict.why;
  EXPECT_TRUE(verdict.torvEdited);

  struct Bad {
    std::size_t offset;
    std::uint8_t value;
  };
  for (const Bad bad : {Bad{2, 2}, Bad{47, 0xFF}, Bad{0, 0x10}, Bad{48, 0x77}, Bad{3, 39},
                        Bad{20, '!'}, Bad{127, 1}}) {
    data::RecordBytes changed = record;
    changed[bad.offset] = static_cast<std::uint8_t>(changed[bad.offset] ^ bad.value);
    EXPECT_FALSE(checkRecord(changed, 6, kNodeRecords).whole) << "byte " << bad.offset;
  }
}

TEST(NodeRecords, AnAddedRecordCarriesTheBytesOfTheOneOnScreen) {
  const data::RecordBytes shown = signedRecord({4, 8, 9});
  data::RecordBytes added = shown;
  added[3] = static_cast<std::uint8_t>(node_records::kAddedDescription.size());
  std::copy(node_records::kAddedDescription.begin(), node_records::kAddedDescription.end(),
            added.begin() + 4);
  added[0] = node_records::kAddedSecurity & 0xFF;
  added[1] = node_records::kAddedSecurity >> 8;
  added[2] = added[44] = added[45] = 0;
  added[46] = added[47] = 1;
  added[48] = node_records::kAddedPurgeDays;
  added[49] = 0;
  const auto verdict = checkRecord(added, kNodeRecords, kNodeRecords);
  EXPECT_TRUE(verdict.whole) << verdict.why;
  EXPECT_TRUE(verdict.added);
  // At a node's own index the add's values are nobody's.
  EXPECT_FALSE(checkRecord(added, 9, kNodeRecords).whole);
  // The characters behind the typed description are those of the record that was shown.
  data::RecordBytes behind = added;
  behind[30] = static_cast<std::uint8_t>(behind[30] ^ 1);
  EXPECT_FALSE(checkRecord(behind, kNodeRecords, kNodeRecords).whole);
  // A plain signed record cannot stand past the nodes' records.
  EXPECT_FALSE(checkRecord(shown, kNodeRecords, kNodeRecords).whole);
}

TEST(NodeRecords, WhosOnRecordsShowATornWrite) {
  EXPECT_TRUE(
      node_records::whosOnWhole(node_records::whosOnRecord(node_records::idleStatus(7), 7)));
  EXPECT_TRUE(node_records::whosOnWhole(node_records::whosOnRecord(3, 0)));
  EXPECT_TRUE(node_records::whosOnWhole({0xFF, 0xFF, 5, 0, 0x5A, 0x0D}));
  auto torn = node_records::whosOnRecord(node_records::idleStatus(7), 8);
  EXPECT_FALSE(node_records::whosOnWhole(torn));
  torn = node_records::whosOnRecord(3, 12);
  EXPECT_FALSE(node_records::whosOnWhole(torn));
}

}  // namespace
}  // namespace reliability
