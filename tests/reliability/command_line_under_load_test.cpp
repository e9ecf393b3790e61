// torv's command-line mode editing records in a loop while eight nodes read and write the
// conference file, the who's-on file and the message-base files: every run ends with exit code
// 0 and nothing on its output, no node ever reads a torn record or waits past 10 seconds, the
// record count never changes, and afterwards every record is whole, with the records that
// only torv writes holding exactly what its switches made of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/reliability/live_board.h"
#include "tools/node_records.h"

namespace reliability {
namespace {

struct SwitchEffect {
  const char* argument;
  std::size_t offset;  // the flag byte it flips, or the word it sets
  int value;           // -1 for a flip
};

constexpr SwitchEffect kSwitches[] = {
    {"/n", 2, -1},
    {"/#", 44, -1},
    {"/p", 45, -1},
    {"/u", 46, -1},
    {"/b", 47, -1},
    {"/s:777", 0, node_records::kTorvSecurity},
    {"/o:200", 48, node_records::kTorvPurgeDays},
};

void apply(const SwitchEffect& effect, data::RecordBytes& record) {
  if (effect.value < 0) {
    record[effect.offset] = record[effect.offset] == 0 ? 1 : 0;
  } else {
    record[effect.offset] = static_cast<std::uint8_t>(effect.value & 0xFF);
    record[effect.offset + 1] = static_cast<std::uint8_t>(effect.value >> 8);
  }
}

// Whether some record that only torv writes has a flag other than it started with: the flips
// of a run can undo those of the runs before it.
bool someFlagFlipped(const std::vector<data::RecordBytes>& torvOnly) {
  for (std::size_t i = 0; i < torvOnly.size(); ++i) {
    const data::RecordBytes started = initialRecord(kNodeWrittenRecords + static_cast<int>(i));
    for (const SwitchEffect& effect : kSwitches) {
      if (effect.value < 0 && torvOnly[i][effect.offset] != started[effect.offset]) {
        return true;
      }
    }
  }
  return false;
}

TEST(CommandLineUnderLoad, EveryRunEndsWellAndEveryRecordStaysWhole) {
  LiveBoard live;
  std::vector<data::RecordBytes> torvOnly;
  for (int i = kNodeWrittenRecords; i < kConferences; ++i) {
    torvOnly.push_back(initialRecord(i));
  }
  const double seconds = stressSeconds(6);
  NodeFleet fleet(live, kNodes, seconds, 1);
  ASSERT_TRUE(fleet.started());

  int runs = 0;
  long long longestRunMs = 0;
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  // Past the time, until the board holds a flip of torv's for the check below to see.
  while (std::chrono::steady_clock::now() < end || !someFlagFlipped(torvOnly)) {
    const int conference = 1 + runs % kConferences;
    const SwitchEffect& first = kSwitches[runs % std::size(kSwitches)];
    const SwitchEffect& second = kSwitches[(runs / kConferences + 3) % std::size(kSwitches)];
    ASSERT_TRUE(
        torvRunsQuietly(live, {"/a:" + std::to_string(conference), first.argument, second.argument},
                        runs + 1, longestRunMs));
    if (conference > kNodeWrittenRecords) {
      // The same switch twice counts once, as presence is all that counts.
      data::RecordBytes& model =
          torvOnly[static_cast<std::size_t>(conference - 1 - kNodeWrittenRecords)];
      apply(first, model);
      if (&second != &first) {
        apply(second, model);
      }
    }
    ++runs;
  }

  FleetFigures figures;
  EXPECT_TRUE(fleet.stopAndCheck(kConferences, kConferences, figures));
  int flipped = 0;
  int edited = 0;
  EXPECT_TRUE(boardIsWhole(live.records(), torvOnly, &flipped, &edited));
  // The records that only torv writes carry its flips, so the check above saw them.
  EXPECT_GT(flipped, 0);
  std::printf(
      "[ figures  ] %d nodes, %.0f s, %d torv runs (longest %lld ms), %s, "
      "records flipped by torv=%d, edited=%d\n",
      kNodes, seconds, runs, longestRunMs, figures.text().c_str(), flipped, edited);
}

}  // namespace
}  // namespace reliability
