// torv-node itself, so that the stress can trust what it says: it finds a torn record on the
// board and says so, a node that meets a locked record waits and goes on, a wait past 10
// seconds is counted as a failure, and verify tells a whole board from a torn one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/reliability/live_board.h"
#include "tools/node_records.h"

namespace reliability {
namespace {

struct NodeRun {
  std::optional<e2e::ExitStatus> status;
  std::string output;
};

NodeRun runNode(const LiveBoard& live, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), live.home().string());
  e2e::HelperProcess node(torvNodeProgram(), arguments, live.home());
  NodeRun run;
  run.status = node.waitExit(std::chrono::seconds(60));
  run.output = node.output();
  return run;
}

// Conference 5 made of the head of one writer's record and the tail of another's.
void plantTornRecord(const LiveBoard& live) {
  const data::RecordBytes a = node_records::signedRecord({1, 3, 4});
  const data::RecordBytes b = node_records::signedRecord({2, 3, 4});
  std::string torn = text(a).substr(0, 64) + text(b).substr(64);
  std::fstream file(live.board().conferenceFile, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(4 * 128);
  file.write(torn.data(), static_cast<std::streamsize>(torn.size()));
}

TEST(NodeSimulator, VerifyPassesTheFreshBoardAndFindsATornRecord) {
  LiveBoard live;
  NodeRun run = runNode(live, {"verify"});
  ASSERT_TRUE(run.status);
  EXPECT_EQ(*run.status, e2e::ExitStatus::exitedWith(0));
  EXPECT_NE(run.output.find("records=12 whole=12 torn=0"), std::string::npos) << run.output;

  plantTornRecord(live);
  run = runNode(live, {"verify"});
  ASSERT_TRUE(run.status);
  EXPECT_EQ(*run.status, e2e::ExitStatus::exitedWith(1));
  EXPECT_NE(run.output.find("records=12 whole=11 torn=1"), std::string::npos) << run.output;
}

TEST(NodeSimulator, AReaderThatMeetsATornRecordFails) {
  LiveBoard live;
  plantTornRecord(live);
  // Readers pick records at random; a few seconds of reads meet record 5 many times over.
  const NodeRun run = runNode(live, {"--seconds", "2", "--pause-ms", "4", "reader"});
  ASSERT_TRUE(run.status);
  EXPECT_EQ(*run.status, e2e::ExitStatus::exitedWith(1)) << run.output;
  EXPECT_EQ(run.output.find("torn=0"), std::string::npos) << run.output;
}

TEST(NodeSimulator, AWriterWaitsForALockedRecordAndGoesOn) {
  LiveBoard live;
  // Every record that the writer may pick is locked by another node for a while.
  e2e::HelperProcess holder(torvNodeProgram(),
                            {live.home().string(), "--node", "2", "hold-lock", "QMMCONF.DAT", "0",
                             std::to_string(kConferences * 128), "1500"},
                            live.home());
  ASSERT_TRUE(holder.waitForLine("held")) << holder.output();
  const NodeRun run = runNode(live, {"--seconds", "2", "writer"});
  ASSERT_TRUE(run.status);
  EXPECT_EQ(*run.status, e2e::ExitStatus::exitedWith(0)) << run.output;
  EXPECT_EQ(run.output.find("denials=0 "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("conf-writes=0 "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("failures=0"), std::string::npos) << run.output;
  const auto held = holder.waitExit();
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, e2e::ExitStatus::exitedWith(0));
  EXPECT_EQ(runNode(live, {"verify"}).status, e2e::ExitStatus::exitedWith(0));
}

TEST(NodeSimulator, AWaitPastTenSecondsIsAFailure) {
  LiveBoard live;
  e2e::HelperProcess reader(torvNodeProgram(), {live.home().string(), "--seconds", "1", "reader"},
                            live.home());
  ASSERT_TRUE(reader.waitForLine("running")) << reader.output();
  // The reader has the file open now and then; an open that meets it is refused, so try again.
  std::unique_ptr<e2e::HelperProcess> holder;
  for (int attempt = 0; attempt < 100 && holder == nullptr; ++attempt) {
    holder = std::make_unique<e2e::HelperProcess>(
        torvNodeProgram(),
        std::vector<std::string>{live.home().string(), "--node", "2", "hold-open", "QMMCONF.DAT",
                                 "0x11", "60000"},
        live.home());
    if (!holder->waitForLine("held")) {
      holder.reset();
    }
  }
  ASSERT_NE(holder, nullptr) << "the deny-all open was never granted";
  const auto status = reader.waitExit(std::chrono::seconds(60));
  ASSERT_TRUE(status) << reader.output();
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(1)) << reader.output();
  EXPECT_EQ(reader.output().find("failures=0"), std::string::npos) << reader.output();
}

// Writers and readers with no pause at all on one record: the writers' record locks keep every
// read whole, the readers' and the writers' own reads under their locks alike.
TEST(NodeSimulator, NodesHammeringOneRecordNeverTearIt) {
  LiveBoard live;
  std::vector<std::unique_ptr<e2e::HelperProcess>> nodes;
  for (int n = 1; n <= 4; ++n) {
    std::vector<std::string> arguments = {
        live.home().string(), "--node", std::to_string(n), "--seconds", "2",
        "--pause-ms",         "0",      "--hold-every",    "0"};
    if (n <= 2) {
      arguments.insert(arguments.end(), {"--records", "1", "writer"});
    } else {
      arguments.emplace_back("reader");
    }
    nodes.push_back(
        std::make_unique<e2e::HelperProcess>(torvNodeProgram(), arguments, live.home()));
  }
  for (auto& node : nodes) {
    const auto status = node->waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << node->output();
    EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0)) << node->output();
    EXPECT_NE(node->output().find("torn=0 failures=0"), std::string::npos) << node->output();
  }
  EXPECT_EQ(runNode(live, {"verify"}).status, e2e::ExitStatus::exitedWith(0));
}

// Counting nodes with no pause on one record, against each other only: each locks the record
// before reading it, so every increment that a node was told went down is in its counter.
// A node that read before locking would lose some of them to the others here.
TEST(NodeSimulator, CountersOnOneRecordLoseNoIncrement) {
  LiveBoard live;
  constexpr int kCounters = 4;
  // The board's signed record holds bytes there already; each counter starts from them.
  const std::string before = live.records().at(0);
  std::vector<std::unique_ptr<e2e::HelperProcess>> nodes;
  for (int n = 1; n <= kCounters; ++n) {
    nodes.push_back(
        startNode(live, n, {"--seconds", "1.5", "--pause-ms", "0", "--records", "1", "counter"}));
  }
  std::vector<long long> told;
  for (auto& node : nodes) {
    const auto status = node->waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << node->output();
    EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0)) << node->output();
    const auto summary = nodeSummary(node->output());
    ASSERT_EQ(summary.count("per-record"), 1u) << node->output();
    ASSERT_EQ(summary.at("per-record").rfind("0:", 0), 0u) << node->output();
    told.push_back(std::stoll(summary.at("per-record").substr(2)));
    EXPECT_EQ(std::stoll(summary.at("increments")), told.back()) << node->output();
    EXPECT_GT(told.back(), 0) << node->output();
  }
  const std::string after = live.records().at(0);
  for (int n = 1; n <= kCounters; ++n) {
    const std::uint32_t counted = counterIn(after, n) - counterIn(before, n);
    EXPECT_EQ(static_cast<long long>(counted), told[static_cast<std::size_t>(n - 1)])
        << "node " << n;
  }
  // The counters are all that changed.
  EXPECT_EQ(after.substr(0, kCounterOffset), before.substr(0, kCounterOffset));
  EXPECT_EQ(after.substr(kCounterOffset + 4 * kCounters),
            before.substr(kCounterOffset + 4 * kCounters));
}

}  // namespace
}  // namespace reliability
