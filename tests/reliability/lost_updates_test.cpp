// No write is lost between torv and the nodes: eight nodes count in their own words of every
// record with locked read-modify-writes while the command-line mode sets security levels in a
// loop (and a ninth node browses the conference list, keeping the file open for reading now and
// then, as a node with a caller does), and afterwards every increment a node was told went down
// is on disk, exactly, record by record and node by node, and every record's security level is
// the last one torv set.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/reliability/live_board.h"

namespace reliability {
namespace {

constexpr int kCounterNodes = kCountingNodes;
constexpr int kBrowsingNode = kCounterNodes + 1;
constexpr std::size_t kCountersEnd = kCounterOffset + 4 * kCounterNodes;

using Counts = std::array<std::array<long long, kCounterNodes>, kConferences>;

// The board's records with bytes 50 to 127 all zero: every counter starts at 0.
std::vector<data::RecordBytes> zeroedTails() {
  std::vector<data::RecordBytes> records;
  for (int i = 0; i < kConferences; ++i) {
    data::RecordBytes bytes = initialRecord(i);
    std::fill(bytes.begin() + kCounterOffset, bytes.end(), 0);
    records.push_back(bytes);
  }
  return records;
}

// "0:12,1:7,..." into the counts of one node's column.
testing::AssertionResult readPerRecord(const std::string& text, int node, Counts& told) {
  std::istringstream entries(text);
  std::string entry;
  int seen = 0;
  while (std::getline(entries, entry, ',')) {
    const auto colon = entry.find(':');
    if (colon == std::string::npos) {
      return testing::AssertionFailure() << "node " << node << ": bad entry " << entry;
    }
    const int index = std::stoi(entry.substr(0, colon));
    if (index < 0 || index >= kConferences) {
      return testing::AssertionFailure() << "node " << node << ": record " << index;
    }
    told[static_cast<std::size_t>(index)][static_cast<std::size_t>(node - 1)] =
        std::stoll(entry.substr(colon + 1));
    ++seen;
  }
  if (seen != kConferences) {
    return testing::AssertionFailure()
           << "node " << node << " counted in " << seen << " records, not " << kConferences;
  }
  return testing::AssertionSuccess();
}

TEST(LostUpdates, NoIncrementOfANodeAndNoSecurityLevelOfTorvIsLost) {
  LiveBoard live;
  std::vector<data::RecordBytes> model = zeroedTails();
  {
    std::ofstream file(live.board().conferenceFile, std::ios::binary | std::ios::trunc);
    for (const data::RecordBytes& record : model) {
      file << text(record);
    }
  }
  const double seconds = stressSeconds(4);
  // The bound is only for a test that never stops them; the stop file ends the run.
  const std::vector<std::string> common = {
      "--seconds",   std::to_string(static_cast<int>(seconds) + 120),
      "--seed",      "3",
      "--stop-file", live.stopFile().string()};
  std::vector<std::unique_ptr<e2e::HelperProcess>> nodes;
  for (int node = 1; node <= kCounterNodes; ++node) {
    std::vector<std::string> action = common;
    action.push_back("counter");
    nodes.push_back(startNode(live, node, action));
  }
  // The browser has the file open about a third of the time, so that a good part of torv's
  // writes wait for it with the record in hand: the time in which another node's write to the
  // record is lost when the record is written back as it was read.
  std::vector<std::string> browse = common;
  browse.insert(browse.end(), {"--hold-ms", "40", "--pause-ms", "100", "browse"});
  nodes.push_back(startNode(live, kBrowsingNode, browse));
  for (int node = 1; node <= kBrowsingNode; ++node) {
    ASSERT_TRUE(nodes[static_cast<std::size_t>(node - 1)]->waitForLine("running"))
        << "node " << node << ": " << nodes[static_cast<std::size_t>(node - 1)]->output();
  }

  // Levels from 1000 on: none of them is a record's level at the start (0 to 999), so a level
  // of torv's that is lost shows.
  int runs = 0;
  long long longestRunMs = 0;
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    const int conference = 1 + runs % kConferences;
    const int security = 1000 + runs % 30000;
    ASSERT_TRUE(torvRunsQuietly(
        live, {"/a:" + std::to_string(conference), "/s:" + std::to_string(security)}, runs + 1,
        longestRunMs));
    data::RecordBytes& record = model[static_cast<std::size_t>(conference - 1)];
    record[0] = static_cast<std::uint8_t>(security & 0xFF);
    record[1] = static_cast<std::uint8_t>(security >> 8);
    ++runs;
  }

  std::ofstream(live.stopFile()) << "stop\n";
  e2e::HelperProcess& browser = *nodes.back();
  const auto browserStatus = browser.waitExit(std::chrono::seconds(60));
  ASSERT_TRUE(browserStatus) << "the browsing node hung: " << browser.output();
  EXPECT_EQ(*browserStatus, e2e::ExitStatus::exitedWith(0)) << browser.output();
  Counts told{};
  long long denials = 0;
  long long longestWaitMs = 0;
  for (int node = 1; node <= kCounterNodes; ++node) {
    e2e::HelperProcess& helper = *nodes[static_cast<std::size_t>(node - 1)];
    const auto status = helper.waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "node " << node << " hung: " << helper.output();
    const auto summary = nodeSummary(helper.output());
    ASSERT_EQ(*status, e2e::ExitStatus::exitedWith(0))
        << "node " << node << ": " << helper.output();
    ASSERT_EQ(summary.count("per-record"), 1u) << "node " << node << ": " << helper.output();
    ASSERT_EQ(summary.at("failures"), "0") << "node " << node << ": " << helper.output();
    ASSERT_TRUE(readPerRecord(summary.at("per-record"), node, told));
    denials += std::stoll(summary.at("denials"));
    longestWaitMs = std::max(longestWaitMs, std::stoll(summary.at("longest-wait-ms")));
  }

  const std::vector<std::string> records = live.records();
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kConferences));
  long long increments = 0;
  long long lost = 0;
  long long gained = 0;
  int recordsWithLosses = 0;
  std::string losses;
  for (int i = 0; i < kConferences; ++i) {
    const std::string& record = records[static_cast<std::size_t>(i)];
    ASSERT_EQ(record.size(), data::kRecordSize) << "record " << i + 1;
    long long lostHere = 0;
    for (int n = 0; n < kCounterNodes; ++n) {
      const long long toldHere = told[static_cast<std::size_t>(i)][static_cast<std::size_t>(n)];
      const long long onDisk = counterIn(record, n + 1);
      increments += toldHere;
      if (toldHere > onDisk) {
        lostHere += toldHere - onDisk;
      } else {
        gained += onDisk - toldHere;
      }
    }
    if (lostHere > 0) {
      ++recordsWithLosses;
      losses += " " + std::to_string(i + 1) + ":" + std::to_string(lostHere);
    }
    lost += lostHere;
    // Around the counters, the record is what torv's levels made of it.
    const data::RecordBytes& expected = model[static_cast<std::size_t>(i)];
    EXPECT_EQ(record.substr(0, kCounterOffset), text(expected).substr(0, kCounterOffset))
        << "record " << i + 1 << " outside the counters";
    EXPECT_EQ(record.substr(kCountersEnd), std::string(data::kRecordSize - kCountersEnd, '\0'))
        << "record " << i + 1 << " past the counters";
  }

  std::printf(
      "[ figures  ] %d counting nodes, %.0f s, %d torv runs (longest %lld ms), increments=%lld "
      "lost=%lld gained=%lld denials=%lld longest-wait-ms=%lld\n",
      kCounterNodes, seconds, runs, longestRunMs, increments, lost, gained, denials, longestWaitMs);
  EXPECT_GT(runs, 0);
  EXPECT_GT(increments, 0);
  EXPECT_EQ(lost, 0) << recordsWithLosses << " records lost increments (record:lost)" << losses;
  EXPECT_EQ(gained, 0) << "the disk holds increments that no node was told went down";
}

}  // namespace
}  // namespace reliability
