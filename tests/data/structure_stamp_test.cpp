// The structure's stamp in QMMCONF.LCK: its text read back, what cannot be trusted as one, an
// index followed through the changes since a look, and a hold that records a change and keeps
// the file for those who saw the stamp.
#include "data/safety/structure_stamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/safety/structure_hold.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using data::StructureEvent;
using data::StructureHistory;
using data::StructureStamp;
using Kind = StructureEvent::Kind;

StructureHistory historyOf(std::uint64_t epoch, std::vector<StructureEvent> events) {
  StructureHistory history;
  history.stamp = {epoch, events.empty() ? 0 : events.back().generation};
  history.events = std::move(events);
  return history;
}

TEST(StructureStamp, TheTextReadsBackAndIsAlwaysOneSize) {
  for (const StructureHistory& history :
       {historyOf(0x0123456789ABCDEF, {{7, Kind::Insert, 4},
                                       {8, Kind::Delete, 5},
                                       {9, Kind::Add, 0},
                                       {10, Kind::Renumbered, 0}}),
        historyOf(1, {})}) {
    const std::string text = data::structureStampText(history);
    EXPECT_EQ(text.size(), data::kStructureStampBytes);
    const StructureHistory back = data::parseStructureStamp(text);
    EXPECT_TRUE(back.readable);
    EXPECT_EQ(back.stamp, history.stamp);
    EXPECT_EQ(back.events, history.events);
  }
  // An empty file, as the lock file is until a change writes its stamp, is no change at all.
  const StructureHistory none = data::parseStructureStamp("");
  EXPECT_TRUE(none.readable);
  EXPECT_EQ(none.stamp, StructureStamp{});
}

TEST(StructureStamp, BytesThatAreNoWholeStampCannotBeFollowed) {
  const std::string good =
      data::structureStampText(historyOf(5, {{1, Kind::Insert, 2}, {2, Kind::Delete, 3}}));
  std::string flipped = good;
  flipped[20] ^= 1;
  const std::string cases[] = {
      good.substr(0, 40),            // torn inside its first line
      flipped,                       // a line whose check is wrong
      "torv-structure 2 epoch=1\n",  // another format
      std::string(1024, 'x'),
  };
  const StructureHistory before = data::parseStructureStamp(good);
  for (const std::string& bytes : cases) {
    const StructureHistory read = data::parseStructureStamp(bytes);
    EXPECT_FALSE(read.readable) << bytes.substr(0, 40);
    // A change for whoever saw a stamp, or none; not again for whoever saw these bytes, so
    // that a spoilt file does not refuse every command until a torv writes a stamp again.
    EXPECT_FALSE(data::stillCurrent(before.stamp, read));
    EXPECT_FALSE(data::stillCurrent(StructureStamp{}, read));
    EXPECT_TRUE(data::stillCurrent(read.stamp, data::parseStructureStamp(bytes)));
    EXPECT_EQ(data::followIndex(read.stamp, 3, data::parseStructureStamp(bytes)), 3);
    for (const std::string& other : cases) {
      if (other != bytes) {
        EXPECT_FALSE(data::stillCurrent(read.stamp, data::parseStructureStamp(other)));
      }
    }
  }
}

TEST(StructureStamp, AnIndexIsFollowedThroughTheChangesSinceTheLook) {
  const StructureStamp seen{7, 3};
  const auto events = [](std::vector<StructureEvent> list) {
    return historyOf(7, std::move(list));
  };
  struct Case {
    const char* name;
    StructureHistory now;
    std::int32_t index;
    std::optional<std::int32_t> followed;
  };
  const Case cases[] = {
      {"nothing since", historyOf(7, {{3, Kind::Add, 0}}), 5, 5},
      {"an insert in front", events({{4, Kind::Insert, 2}}), 3, 4},
      {"an insert before it", events({{4, Kind::Insert, 4}}), 3, 4},
      {"an insert behind it", events({{4, Kind::Insert, 5}}), 3, 3},
      {"a delete in front", events({{4, Kind::Delete, 2}}), 3, 2},
      {"its own delete", events({{4, Kind::Delete, 4}}), 3, std::nullopt},
      {"a delete behind it", events({{4, Kind::Delete, 6}}), 3, 3},
      {"an add", events({{4, Kind::Add, 0}}), 3, 3},
      {"an insert, then a delete", events({{4, Kind::Insert, 2}, {5, Kind::Delete, 1}}), 3, 3},
      {"a recovery", events({{4, Kind::Renumbered, 0}}), 3, std::nullopt},
      {"changes older than the history", events({{6, Kind::Add, 0}}), 3, std::nullopt},
      {"another epoch", historyOf(8, {{4, Kind::Add, 0}}), 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(data::followIndex(seen, c.index, c.now), c.followed);
  }
  // A board that had no stamp when it was seen is followed from its first change on.
  EXPECT_EQ(data::followIndex({}, 3, historyOf(9, {{1, Kind::Insert, 1}})), 4);
  StructureHistory unreadable = events({{4, Kind::Add, 0}});
  unreadable.readable = false;
  EXPECT_EQ(data::followIndex(seen, 3, unreadable), std::nullopt);
}

TEST(StructureStamp, AChangeIsTheNextGenerationAndTheHistoryKeepsTheNewest) {
  StructureHistory history;
  history = data::afterChange(history, Kind::Insert, 4, 99);
  EXPECT_EQ(history.stamp, (StructureStamp{99, 1}));
  for (int i = 0; i < 20; ++i) {
    history = data::afterChange(history, Kind::Add, 0, 12345);
  }
  EXPECT_EQ(history.stamp, (StructureStamp{99, 21}));
  ASSERT_EQ(history.events.size(), data::kStructureEventsKept);
  EXPECT_EQ(history.events.front().generation, 21 - data::kStructureEventsKept + 1);
  // Over a stamp that cannot be read, a new epoch: nothing before it can be followed into it.
  StructureHistory torn;
  torn.readable = false;
  EXPECT_EQ(data::afterChange(torn, Kind::Delete, 2, 77).stamp, (StructureStamp{77, 1}));
}

// The hold writes the stamp into the lock file it holds; the file then stays when the hold
// ends, and the next hold goes on from it. A hold that records nothing leaves no file behind.
TEST(StructureStamp, AHoldRecordsTheChangeAndTheFileStaysForThoseWhoSawIt) {
  test_support::ScratchDir dir;
  data::PosixFileLayer layer;
  const std::string home = dir.path().string();
  {
    const data::StructureHold looked = data::StructureHold::take(layer, home);
    ASSERT_TRUE(looked.held());
  }
  EXPECT_FALSE(fs::exists(dir.path() / "QMMCONF.LCK"));
  EXPECT_EQ(data::readStructureHistory(layer, home).stamp, StructureStamp{});

  std::optional<StructureStamp> first;
  {
    data::StructureHold hold = data::StructureHold::take(layer, home);
    first = hold.recordChange(Kind::Insert, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->generation, 1u);
    EXPECT_NE(first->epoch, 0u);
  }
  ASSERT_TRUE(fs::exists(dir.path() / "QMMCONF.LCK"));
  const StructureHistory seen = data::readStructureHistory(layer, home);
  EXPECT_EQ(seen.stamp, *first);
  EXPECT_TRUE(data::stillCurrent(*first, seen));
  {
    data::StructureHold hold = data::StructureHold::take(layer, home);
    ASSERT_TRUE(hold.held());
    const std::optional<StructureStamp> second = hold.recordChange(Kind::Delete, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (StructureStamp{first->epoch, 2}));
  }
  const StructureHistory now = data::readStructureHistory(layer, home);
  EXPECT_FALSE(data::stillCurrent(*first, now));
  EXPECT_EQ(data::followIndex(*first, 4, now), 3);
  // Unlocked, the file is free for the next torv as before.
  EXPECT_FALSE(data::structureHoldTaken(layer, home));
}

}  // namespace
