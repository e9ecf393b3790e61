// The live board, its node fleet and the checks after a stress.
#include "tests/reliability/live_board.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/e2e/programs.h"
#include "tools/node_records.h"

namespace reliability {

// An empty TORV_RELIABILITY_NODE counts as unset, so both cases fall back to TORV_NODE_BINARY.
std::string torvNodeProgram() {
  const char* value = std::getenv("TORV_RELIABILITY_NODE");
  return value != nullptr && *value != '\0' ? value : TORV_NODE_BINARY;
}

double stressSeconds(double shortRun) {
  const char* value = std::getenv("TORV_STRESS_SECONDS");
  if (value == nullptr || *value == '\0') {
    return shortRun;
  }
  // strtod gives 0 for text that does not begin with a number, so such text, zero and negative
  // values all end in the short run. Text after the number is ignored: "30s" gives 30.
  const double seconds = std::strtod(value, nullptr);
  return seconds > 0 ? seconds : shortRun;
}

// The index counts from 0 and is the only value that differs from one call to the next.
data::RecordBytes initialRecord(int index) {
  return node_records::signedRecord({0, 0, static_cast<std::uint16_t>(index)});
}

// Built from the iterator range, so zero bytes inside a record are kept and the string is as long
// as the record.
std::string text(const data::RecordBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::uint32_t counterIn(const std::string& record, int node) {
  // Nodes count from 1: the counter of node 3 starts at 50 + 4 * 2 = 58.
  const std::size_t at = kCounterOffset + 4 * static_cast<std::size_t>(node - 1);
  std::uint32_t value = 0;
  // Runs from the highest byte down to the lowest, since the counter is little-endian: the bytes
  // 2C 01 00 00 give 0, 0, 1 and then 1 * 256 + 44 = 300. The test comes before the decrement, so
  // the body sees 3 to 0 and the unsigned index never wraps inside it.
  for (std::size_t i = 4; i-- > 0;) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed. A record
    // too short for the counter makes at() throw.
    value = (value << 8) | static_cast<std::uint8_t>(record.at(at + i));
  }
  return value;
}

LiveBoard::LiveBoard() {
  fixtures::DemoBoardOptions options;
  options.conferences = kConferences;
  // One node more than the fleet has, so that node 9 is there for what the tests run beside it.
  options.nodes = kSpareNode;
  board_ = fixtures::makeDemoBoard(dir_.path(), options);
  std::string file;
  for (int i = 0; i < kConferences; ++i) {
    file += text(initialRecord(i));
  }
  // Replaces the whole conference file. The temporary stream closes at the end of the statement,
  // so the records are written out before a test starts any process on the board.
  std::ofstream(board_.conferenceFile, std::ios::binary | std::ios::trunc) << file;
  // The nodes find QMWHOSON.DAT and the message files through drive C:, as torv does.
  ::setenv("TORV_DRIVE_C", board_.driveRoot.c_str(), 1);
}

std::vector<std::string> LiveBoard::records() const {
  const std::string bytes = e2e::readFile(board_.conferenceFile);
  std::vector<std::string> records;
  // substr stops at the end of the data, so a file of two records and 5 bytes gives three entries,
  // the last 5 bytes long. boardIsWhole relies on this to find a record cut short. An empty file
  // gives no entries.
  for (std::size_t at = 0; at < bytes.size(); at += data::kRecordSize) {
    records.push_back(bytes.substr(at, data::kRecordSize));
  }
  return records;
}

std::string FleetFigures::text() const {
  std::ostringstream out;
  // The map keeps its keys sorted, so the figures come in the same order on every run.
  for (const auto& [name, value] : totals) {
    out << name << "=" << value << " ";
  }
  out << "longest-wait-ms=" << longestWaitMs << " counts=" << minCount << "-" << maxCount;
  return out.str();
}

// Only a reference to the board is kept, so the board must outlive the fleet: the destructor may
// still write its stop file.
NodeFleet::NodeFleet(const LiveBoard& board, int nodes, double seconds, unsigned seed)
    : board_(board) {
  // Must come before the first node starts: a stop file left by an earlier fleet on the same board
  // would end the new nodes early.
  std::filesystem::remove(board.stopFile());
  for (int node = 1; node <= nodes; ++node) {
    // The bound is only for a test that never stops its fleet; the stop file ends the run.
    const std::vector<std::string> arguments = {board.home().string(),
                                                "--node",
                                                std::to_string(node),
                                                "--seconds",
                                                std::to_string(static_cast<int>(seconds) + 120),
                                                "--records",
                                                std::to_string(kNodeWrittenRecords),
                                                "--seed",
                                                std::to_string(seed),
                                                "--stop-file",
                                                board.stopFile().string(),
                                                "mixed"};
    // Node N sits at index N - 1; started and stopAndCheck name nodes in their messages by that
    // rule.
    nodes_.push_back(
        std::make_unique<e2e::HelperProcess>(torvNodeProgram(), arguments, board.home()));
  }
}

NodeFleet::~NodeFleet() {
  // Covers a test that leaves early, for instance through a failed ASSERT. This body runs before
  // nodes_ is destroyed, so the stop file is already there when the process objects go.
  if (!stopped_) {
    std::ofstream(board_.stopFile()) << "stop\n";
  }
}

testing::AssertionResult NodeFleet::started() {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    // The nodes were all launched by the constructor, so waiting for them in turn does not delay
    // their start. The first one that fails ends the check.
    if (!nodes_[i]->waitForLine("running")) {
      return testing::AssertionFailure()
             << "node " << i + 1 << " did not start: " << nodes_[i]->output();
    }
  }
  return testing::AssertionSuccess();
}

std::unique_ptr<e2e::HelperProcess> startNode(const LiveBoard& board, int node,
                                              const std::vector<std::string>& action) {
  std::vector<std::string> arguments = {board.home().string(), "--node", std::to_string(node)};
  // The action goes last and in the order given, so callers put a node's options before the action
  // word, as in "--seed 3 counter".
  arguments.insert(arguments.end(), action.begin(), action.end());
  return std::make_unique<e2e::HelperProcess>(torvNodeProgram(), arguments, board.home());
}

e2e::Launch torvWithoutTerminal(const LiveBoard& board, std::vector<std::string> arguments) {
  e2e::Launch launch = e2e::torvOn(board.board(), std::move(arguments));
  launch.standardOutput = e2e::Stream::Pipe;
  launch.standardError = e2e::Stream::Pipe;
  return launch;
}

testing::AssertionResult torvRunsQuietly(const LiveBoard& board, std::vector<std::string> arguments,
                                         int run, long long& longestMs) {
  const auto started = std::chrono::steady_clock::now();
  e2e::PtySession torv(torvWithoutTerminal(board, std::move(arguments)));
  const auto status = torv.waitExit(std::chrono::seconds(60));
  // Taken before the status is looked at, so a hung or failed run counts too. The caller sets
  // longestMs to 0 before the first run. std::max is given its type because count() need not
  // return long long.
  longestMs = std::max<long long>(longestMs, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - started)
                                                 .count());
  if (!status) {
    return testing::AssertionFailure() << "torv " << run << " hung";
  }
  if (!(*status == e2e::ExitStatus::exitedWith(0))) {
    return testing::AssertionFailure()
           << "run " << run << " did not end with exit code 0: " << torv.standardOutput()
           << torv.standardError();
  }
  if (!(torv.standardOutput() + torv.standardError()).empty()) {
    return testing::AssertionFailure()
           << "run " << run << " wrote: " << torv.standardOutput() << torv.standardError();
  }
  return testing::AssertionSuccess();
}

// "node N: key=value key=value ... counts=A-B ..." into its figures.
std::map<std::string, std::string> nodeSummary(const std::string& output) {
  // Words without "=" are skipped, so "node 3: torn=0 counts=12-14" gives torn "0" and counts
  // "12-14". Output without "node " gives an empty map, which callers notice by a missing key.
  std::map<std::string, std::string> figures;
  const auto at = output.rfind("node ");
  if (at == std::string::npos) {
    return figures;
  }
  std::istringstream words(output.substr(at));
  std::string word;
  while (words >> word) {
    const auto equals = word.find('=');
    if (equals != std::string::npos) {
      figures[word.substr(0, equals)] = word.substr(equals + 1);
    }
  }
  return figures;
}

testing::AssertionResult NodeFleet::stopAndCheck(long long minCount, long long maxCount,
                                                 FleetFigures& figures) {
  // One file tells the whole fleet to stop before the first wait, so the nodes wind down together
  // while they are waited for one by one.
  std::ofstream(board_.stopFile()) << "stop\n";
  stopped_ = true;
  // A failure does not end the loop: the remaining nodes are still waited for and their figures
  // added. When several nodes fail, the last failure is the one returned.
  testing::AssertionResult result = testing::AssertionSuccess();
  // The first range read replaces the figures instead of being compared with them; otherwise a
  // minCount starting at 0 would stay 0. Ranges 12-13 and then 12-14 give 12-14.
  bool first = true;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    e2e::HelperProcess& node = *nodes_[i];
    const auto status = node.waitExit(std::chrono::seconds(60));
    const std::string name = "node " + std::to_string(i + 1);
    if (!status) {
      result = testing::AssertionFailure() << name << " hung: " << node.output();
      continue;
    }
    const auto summary = nodeSummary(node.output());
    // The test for "torn" stands before at(), which throws on a missing key, so a node that
    // printed no summary is reported as a failure here.
    if (*status != e2e::ExitStatus::exitedWith(0) || summary.count("torn") == 0 ||
        summary.at("torn") != "0" || summary.at("failures") != "0") {
      result = testing::AssertionFailure()
               << name << " ended " << e2e::describe(*status) << ": " << node.output();
      // A failed node adds nothing to the figures.
      continue;
    }
    for (const auto& [key, value] : summary) {
      if (key == "counts") {
        const auto dash = value.find('-');
        const long long low = std::stoll(value.substr(0, dash));
        const long long high = std::stoll(value.substr(dash + 1));
        figures.minCount = first ? low : std::min(figures.minCount, low);
        figures.maxCount = first ? high : std::max(figures.maxCount, high);
        first = false;
        if (low < minCount || high > maxCount) {
          result = testing::AssertionFailure() << name << " saw record counts " << value
                                               << ", not within " << minCount << "-" << maxCount;
        }
      } else if (key == "longest-wait-ms") {
        figures.longestWaitMs = std::max(figures.longestWaitMs, std::stoll(value));
      } else {
        // Any other key is summed, so its value has to start with a whole number. A key seen for
        // the first time starts at 0.
        figures.totals[key] += std::stoll(value);
      }
    }
  }
  return result;
}

testing::AssertionResult boardIsWhole(const std::vector<std::string>& records,
                                      const std::vector<data::RecordBytes>& torvOnly, int* flipped,
                                      int* edited) {
  // This check also keeps the torvOnly index below in range. After two adds to the 12 records,
  // torvOnly holds 6 and the file must hold 14, so the last record, index 13, is compared with
  // torvOnly[5].
  if (records.size() != kNodeWrittenRecords + torvOnly.size()) {
    return testing::AssertionFailure() << "QMMCONF.DAT holds " << records.size() << " records, not "
                                       << kNodeWrittenRecords + torvOnly.size();
  }
  int flips = 0;
  int edits = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Has to come before the copy, which fills an array of fixed size.
    if (records[i].size() != data::kRecordSize) {
      return testing::AssertionFailure() << "record " << i + 1 << " is cut short";
    }
    data::RecordBytes bytes{};
    std::copy(records[i].begin(), records[i].end(), bytes.begin());
    const node_records::Verdict verdict = node_records::checkRecord(bytes, i, kConferences);
    if (!verdict.whole) {
      return testing::AssertionFailure() << "record " << i + 1 << " is torn: " << verdict.why;
    }
    flips += verdict.torvFlipped ? 1 : 0;
    edits += verdict.torvEdited ? 1 : 0;
    if (i >= kNodeWrittenRecords && bytes != torvOnly[i - kNodeWrittenRecords]) {
      return testing::AssertionFailure()
             << "record " << i + 1 << ", which only torv writes, is not what torv made of it";
    }
  }
  // The counts are handed over only on success; after a failure the caller's variables are as they
  // were.
  if (flipped != nullptr) {
    *flipped = flips;
  }
  if (edited != nullptr) {
    *edited = edits;
  }
  return testing::AssertionSuccess();
}

namespace {

// The record must not be longer than kRecordSize, or the copy would run past the array;
// sameConferenceFile passes whole records only.
std::string fieldsOf(const std::string& record) {
  data::RecordBytes bytes{};
  std::copy(record.begin(), record.end(), bytes.begin());
  const data::ConferenceRecord fields = data::ConferenceRecord::decode(bytes);
  std::ostringstream out;
  // int{} makes netMail print as a number even if its type is a character type.
  out << "security " << fields.security << ", net-mail " << int{fields.netMail} << ", purge days "
      << fields.purgeDays << ", description \"" << fields.description() << "\"";
  return out.str();
}

}  // namespace

testing::AssertionResult sameConferenceFile(const std::string& actual,
                                            const std::string& expected) {
  if (actual == expected) {
    return testing::AssertionSuccess();
  }
  // Starts as a failure and gathers text, so one run shows every differing record and not just the
  // first.
  testing::AssertionResult result = testing::AssertionFailure();
  if (actual.size() != expected.size()) {
    result << "QMMCONF.DAT holds " << actual.size() << " bytes, not " << expected.size() << "\n";
  }
  // The division drops a trailing part of a record, and records that only one file has are not
  // compared; the line about sizes stands for both.
  const std::size_t common = std::min(actual.size(), expected.size()) / data::kRecordSize;
  for (std::size_t i = 0; i < common; ++i) {
    const std::string is = actual.substr(i * data::kRecordSize, data::kRecordSize);
    const std::string want = expected.substr(i * data::kRecordSize, data::kRecordSize);
    if (is == want) {
      continue;
    }
    result << "record " << i + 1 << " differs at bytes";
    // Offsets count from 0 within the record, like kCounterOffset, so a difference in node 1's
    // counter shows among 50 to 53.
    for (std::size_t at = 0; at < data::kRecordSize; ++at) {
      if (is[at] != want[at]) {
        result << " " << at;
      }
    }
    result << "\n  on disk:  " << fieldsOf(is) << "\n  expected: " << fieldsOf(want) << "\n";
  }
  return result;
}

}  // namespace reliability
