// A live board for the reliability tests: the demo board with a conference file of signed
// records (tools/node_records.h), a fleet of torv-node processes loading it, and the checks
// made once they have stopped.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/board/conference_record.h"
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
  // A name for a file of the test's own beside the board, such as a stop file for one helper.
  std::filesystem::path scratchFile(std::string_view name) const { return dir_.path() / name; }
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

// One node of its own: torv-node HOME --node N followed by the options and action given.
std::unique_ptr<e2e::HelperProcess> startNode(const LiveBoard& board, int node,
                                              const std::vector<std::string>& action);

// torv in the board's home without a terminal: its standard output and error are pipes.
e2e::Launch torvWithoutTerminal(const LiveBoard& board, std::vector<std::string> arguments);

// Runs torv without a terminal with the arguments while the nodes load the board: it must end
// within a minute, with exit code 0 and nothing on its output. `longestMs` keeps the longest
// run seen; `run` numbers the run in what a failure says.
testing::AssertionResult torvRunsQuietly(const LiveBoard& board, std::vector<std::string> arguments,
                                         int run, long long& longestMs);

// The figures of the last summary line in a node's output ("node N: key=value ..."), by key.
std::map<std::string, std::string> nodeSummary(const std::string& output);

// Every record of `records` is whole; those at indices from kNodeWrittenRecords on equal the
// model exactly. Counts what carries torv's flips and edits.
testing::AssertionResult boardIsWhole(const std::vector<std::string>& records,
                                      const std::vector<data::RecordBytes>& torvOnly,
                                      int* flipped = nullptr, int* edited = nullptr);

std::string text(const data::RecordBytes& bytes);

// The counting nodes (torv-node counter) keep one 32-bit little-endian counter each in every
// record, in the bytes torv never interprets: node N at offset 50 + 4 * (N - 1).
inline constexpr int kCountingNodes = 8;
inline constexpr std::size_t kCounterOffset = 50;
std::uint32_t counterIn(const std::string& record, int node);

// The two conference files are equal byte for byte; when not, says record by record what
// differs (the fields torv shows, and the offsets of the bytes that differ).
testing::AssertionResult sameConferenceFile(const std::string& actual, const std::string& expected);

}  // namespace reliability
