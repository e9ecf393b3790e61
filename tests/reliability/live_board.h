// A live board for the reliability tests: the demo board with a conference file of signed
// records (tools/node_records.h), a fleet of torv-node processes loading it, and the checks
// made once they have stopped.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/conference_record.h"
#include "tests/e2e/helper_process.h"
#include "tests/e2e/scratch_dir.h"
#include "tools/demo_board.h"

namespace reliability {

inline constexpr int kConferences = 12;
// The nodes write records 1 to 8 only; records 9 to 12 (and whatever torv adds) change only
// through torv, so their bytes can be foretold exactly while the nodes read them.
inline constexpr int kNodeWrittenRecords = 8;
inline constexpr int kNodes = 8;
// The who's-on record that `caller on` marks; none of the fleet's nodes writes it.
inline constexpr int kSpareNode = 9;

std::string torvNodeProgram();

// How long a stress runs: TORV_STRESS_SECONDS when set, else the short run given.
double stressSeconds(double shortRun);

// The signed record that the board starts with at an index.
data::RecordBytes initialRecord(int index);

class LiveBoard {
 public:
  // Lays the board out in a scratch directory and sets TORV_DRIVE_C for the programs started
  // from the test.
  LiveBoard();

  const fixtures::DemoBoard& board() const { return board_; }
  const std::filesystem::path& home() const { return board_.home; }
  std::filesystem::path stopFile() const { return dir_.path() / "stop"; }
  // QMMCONF.DAT as it is now, record by record; a trailing part of a record is its own entry.
  std::vector<std::string> records() const;

 private:
  e2e::ScratchDir dir_;
  fixtures::DemoBoard board_;
};

// What the nodes did, added up over the fleet.
struct FleetFigures {
  std::map<std::string, long long> totals;  // conf-reads, denials, ... summed
  long long longestWaitMs = 0;
  long long minCount = 0;
  long long maxCount = 0;
  std::string text() const;
};

// The fleet of nodes in mixed mode. Each runs until the stop file appears (or, as a bound,
// for much longer than the stress).
class NodeFleet {
 public:
  NodeFleet(const LiveBoard& board, int nodes, double seconds, unsigned seed);
  ~NodeFleet();
  NodeFleet(const NodeFleet&) = delete;
  NodeFleet& operator=(const NodeFleet&) = delete;

  // Every node said it is running.
  testing::AssertionResult started();
  // Makes the stop file, waits for every node, and requires each to have ended by itself with
  // exit code 0 and a summary without torn records or failures, having seen record counts
  // from `minCount` to `maxCount` only.
  testing::AssertionResult stopAndCheck(long long minCount, long long maxCount,
                                        FleetFigures& figures);

 private:
  const LiveBoard& board_;
  std::vector<std::unique_ptr<e2e::HelperProcess>> nodes_;
  bool stopped_ = false;
};

// Every record of `records` is whole; those at indices from kNodeWrittenRecords on equal the
// model exactly. Counts what carries torv's flips and edits.
testing::AssertionResult boardIsWhole(const std::vector<std::string>& records,
                                      const std::vector<data::RecordBytes>& torvOnly,
                                      int* flipped = nullptr, int* edited = nullptr);

std::string text(const data::RecordBytes& bytes);

}  // namespace reliability
