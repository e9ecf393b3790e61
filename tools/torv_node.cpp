// torv-node: plays one node of the board against its files, through the same sharing protocol
// and data layer as torv, for the reliability tests and for loading a board by hand.
//
//   torv-node HOME [options] ACTION [arguments]
//
// HOME is the board's home (QMMCONF.DAT, QMNODE.DAT); QMWHOSON.DAT and the message-base files
// are found through QMNODE.DAT and the TORV_DRIVE_x variables, as torv finds them. Every access
// is an open in a share mode, whole-record reads and writes (writes under a record lock) and a
// close; a denied open, lock, read or write is tried again after a short pause, and a wait that
// passes 10 seconds counts as a failure.
//
// Actions:
//   mixed | reader | writer | whoson | messages | browse
//       Loop for --seconds (or until --stop-file exists, or SIGTERM): mixed does a bit of
//       everything, the others one kind of access. Writers write signed records
//       (tools/node_records.h) at indices below --records, half of the time as torv does (write
//       only, deny all, record locked) and half as a node updating in place (read and write,
//       deny none, record locked, read back under the lock, then written). Readers check every
//       record they read. Browsers show a caller the conference list: they open QMMCONF.DAT
//       for reading, deny none, read every record without checking it, and keep the file open
//       MAX/3..MAX of --hold-ms before closing it. Ends with one summary line:
//         node N: conf-reads=.. conf-writes=.. whoson-reads=.. whoson-writes=.. message-opens=..
//         denials=.. longest-wait-ms=.. counts=MIN-MAX torn=.. failures=..
//       and exits 0, or 1 when anything torn, a shrinking record count or a failure was met.
//   sign COUNT            write COUNT signed records (sequence 0) as the whole QMMCONF.DAT
//   verify                check every record of QMMCONF.DAT; prints
//                         "records=.. whole=.. torn=.. flipped=.. edited=.. added=.." and exits
//                         0 when all are whole
//   hold-open FILE MODE MS      open FILE with the DOS open-mode byte MODE, print "held", keep
//                               it MS milliseconds
//   hold-lock FILE OFFSET LENGTH MS
//                               open FILE read and write deny none, lock the region, print
//                               "held", keep it MS milliseconds
//   caller on|off         mark this node's caller on (status N - 1) or off (-1); prints "done"
//   counter               Loop as the loops above: pick a record below --records, open
//                         QMMCONF.DAT read and write deny none, lock the record, read it under
//                         the lock, add 1 to this node's own 32-bit little-endian counter at
//                         offset 50 + 4 * (N - 1) (nodes 1 to 8 only), write it back, unlock,
//                         close. An increment counts once its write went down whole. Ends with
//                         one summary line, "per-record" giving 0-based index:increments for
//                         every record:
//                           node N: increments=.. per-record=0:..,1:..,... denials=..
//                           longest-wait-ms=.. failures=..
//                         and exits 0, or 1 when anything failed.
//   set-description INDEX TEXT
//                         one read-modify-write of record INDEX (0-based) as a node makes it
//                         (read and write deny none, record locked, read under the lock): the
//                         description becomes TEXT (at most 40 characters; its length byte and
//                         characters, those behind the new length kept); prints "done"
//   posix-lock FILE OFFSET LENGTH MS
//                         a program outside the protocol: opens FILE read and write with no
//                         share tokens, takes a classic POSIX write lock (fcntl F_SETLK,
//                         F_WRLCK) on the region, prints "held", keeps it MS milliseconds; a
//                         refused lock prints "denied" and exits 5
//
// Options: --node N (1..; default 1), --seconds S (default 5), --records R (the writers write
// records 1 to R only; default: all; verify takes records past R as torv's adds; the loops
// take records past the count they started with as torv's adds), --seed X, --pause-ms MAX
// (pause between accesses, MAX/4..MAX, default 30), --hold-ms MAX (a writer now and then holds
// its lock up to this long, default 15), --hold-every K (one write in K holds, default 20),
// --stop-file PATH (the loops stop, and hold-open, hold-lock and posix-lock let go early, once
// it exists; SIGTERM does the same), --finally-write INDEX (hold-open and hold-lock write a signed
// record there through the held handle just before letting go: sequence 1 of writer N, "wrote
// INDEX"). Bad arguments exit 64.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "data/board/conference_record.h"
#include "data/board/node_files.h"
#include "data/platform/dos_paths.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"
#include "tools/node_records.h"

namespace {

// As the board's own programs do, a node does not look at what a close or an unlock gives: the
// handle and its locks are gone either way.

using Clock = std::chrono::steady_clock;
using data::DosResult;

constexpr int kUsageExit = 64;
constexpr std::uint8_t kReadDenyNone = 0x40;
constexpr std::uint8_t kWriteDenyAll = 0x11;
constexpr std::uint8_t kReadWriteDenyNone = 0x42;
constexpr auto kGiveUp = std::chrono::seconds(10);
constexpr std::size_t kMaxReportedFailures = 20;
// The counters of the counter nodes: one 32-bit word per node in the bytes torv never reads.
constexpr std::size_t kCounterOffset = 50;
constexpr unsigned kCounterNodes = 8;

volatile std::sig_atomic_t stopSignalled = 0;
void onStopSignal(int) {
  stopSignalled = 1;
}

struct Options {
  std::string home;
  unsigned node = 1;
  double seconds = 5;
  std::optional<unsigned> records;
  std::uint64_t seed = 0;
  unsigned pauseMs = 30;
  unsigned holdMs = 15;
  unsigned holdEvery = 20;
  std::string stopFile;
  std::optional<unsigned> finallyWrite;
  std::vector<std::string> action;
};

struct Stats {
  unsigned long confReads = 0;
  unsigned long confWrites = 0;
  unsigned long whosOnReads = 0;
  unsigned long whosOnWrites = 0;
  unsigned long messageOpens = 0;
  unsigned long denials = 0;
  long long longestWaitMs = 0;
  unsigned long torn = 0;
  unsigned long failures = 0;
  std::optional<std::size_t> minCount;
  std::size_t maxCount = 0;
};

std::optional<unsigned long> number(const std::string& text, unsigned long max) {
  if (text.empty() || text[0] < '0' || text[0] > '9') {
    return std::nullopt;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || value > max) {
    return std::nullopt;
  }
  return value;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

class Node {
 public:
  explicit Node(const Options& options)
      : options_(options), random_(options.seed ^ (std::uint64_t{options.node} << 32)) {}

  int run();

 private:
  // Repeats `attempt` while it gives AccessDenied, with pauses of a few milliseconds, for at
  // most 10 seconds; a wait that long is a failure.
  DosResult patiently(const char* what, const std::function<DosResult()>& attempt);
  void fail(const std::string& what);
  void noteCount(std::uint64_t bytes);
  void pause(unsigned minMs, unsigned maxMs);
  bool stopping() const;
  // Waits `ms` milliseconds, or less once the stop file exists or a stop signal came.
  void holdFor(unsigned ms) const;
  unsigned pick(unsigned bound) { return static_cast<unsigned>(random_() % bound); }

  DosResult openConference(std::uint8_t mode, data::FileHandle& handle);
  // Reads record `index` through an open handle, waiting out denials, and checks it is whole;
  // `how` is added to what a failure says.
  void readAndCheckRecord(data::FileHandle handle, std::size_t index, const std::string& how);
  void readConference();
  void browseConferences();
  void writeConference();
  void readWhosOn();
  void writeWhosOn(std::int16_t status, std::uint32_t sequence);
  void openMessageFile();
  bool findBoardFiles();
  std::optional<std::size_t> conferenceCount();

  int loop();
  int sign(unsigned count);
  int verify();
  int holdOpen(const std::string& file, std::uint8_t mode, unsigned ms);
  int holdLock(const std::string& file, std::uint32_t offset, std::uint32_t length, unsigned ms);
  int caller(bool on);
  int counterLoop();
  // One read-modify-write of record `index` as a node following the protocol makes it: open
  // read and write deny none, lock the record before reading it, read it, change it, write it,
  // unlock, close. Ok when the write went down whole; AccessDenied when the file or the record
  // stayed refused (counted as denials); any other result was a failure, and `failed` says
  // what failed.
  DosResult changeRecord(std::size_t index, const std::function<void(data::RecordBytes&)>& change,
                         std::string& failed);
  // One locked read-modify-write adding 1 to this node's counter in record `index`; true when
  // its write went down whole.
  bool increment(std::size_t index);
  int setDescription(std::size_t index, const std::string& text);
  int posixLock(const std::string& file, std::uint32_t offset, std::uint32_t length, unsigned ms);
  void finallyWrite(data::FileHandle handle);
  void summary();

  const Options& options_;
  std::mt19937_64 random_;
  data::PosixFileLayer layer_;
  Stats stats_;
  std::size_t nodeRecords_ = 0;  // the records the nodes write, from index 0
  std::size_t firstAdded_ = 0;   // the count at the start: records from here on are torv's adds
  std::uint32_t sequence_ = 1;
  std::string whosOnPath_;
  std::string messageDir_;
  std::size_t lastCount_ = 0;
};

void Node::fail(const std::string& what) {
  ++stats_.failures;
  if (stats_.failures <= kMaxReportedFailures) {
    std::fprintf(stderr, "node %u: %s\n", options_.node, what.c_str());
  }
}

DosResult Node::patiently(const char* what, const std::function<DosResult()>& attempt) {
  const auto start = Clock::now();
  bool denied = false;
  for (;;) {
    const DosResult result = attempt();
    const auto waited = Clock::now() - start;
    if (result != DosResult::AccessDenied) {
      if (denied) {
        stats_.longestWaitMs = std::max<long long>(
            stats_.longestWaitMs,
            std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
      }
      return result;
    }
    if (!denied) {
      denied = true;
      ++stats_.denials;
    }
    if (waited >= kGiveUp) {
      stats_.longestWaitMs = std::max<long long>(
          stats_.longestWaitMs,
          std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
      fail(std::string(what) + " still denied after 10 seconds");
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + pick(8)));
  }
}

void Node::noteCount(std::uint64_t bytes) {
  if (bytes % data::kRecordSize != 0) {
    fail("QMMCONF.DAT holds " + std::to_string(bytes) + " bytes, not whole records");
  }
  const std::size_t count = bytes / data::kRecordSize;
  if (count < lastCount_) {
    fail("the record count went down from " + std::to_string(lastCount_) + " to " +
         std::to_string(count));
  }
  lastCount_ = count;
  stats_.minCount = std::min(stats_.minCount.value_or(count), count);
  stats_.maxCount = std::max(stats_.maxCount, count);
}

bool Node::stopping() const {
  return stopSignalled != 0 || fileExists(options_.stopFile);
}

void Node::holdFor(unsigned ms) const {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!stopping()) {
    const auto left = end - Clock::now();
    if (left <= Clock::duration::zero()) {
      return;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
  }
}

void Node::pause(unsigned minMs, unsigned maxMs) {
  const unsigned ms = minMs + (maxMs > minMs ? pick(maxMs - minMs + 1) : 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DosResult Node::openConference(std::uint8_t mode, data::FileHandle& handle) {
  return patiently("open of QMMCONF.DAT", [&] {
    const data::OpenOutcome opened = layer_.open("QMMCONF.DAT", mode);
    handle = opened.handle;
    return opened.result;
  });
}

std::optional<std::size_t> Node::conferenceCount() {
  data::FileHandle handle = data::kNoHandle;
  if (openConference(kReadDenyNone, handle) != DosResult::Ok) {
    return std::nullopt;
  }
  const data::SizeOutcome size = layer_.size(handle);
  static_cast<void>(layer_.close(handle));
  if (size.result != DosResult::Ok) {
    return std::nullopt;
  }
  return size.bytes / data::kRecordSize;
}

void Node::readAndCheckRecord(data::FileHandle handle, std::size_t index, const std::string& how) {
  data::RecordBytes bytes{};
  data::TransferOutcome read;
  const DosResult result = patiently(("read of a record" + how).c_str(), [&] {
    read = layer_.readAt(handle, index * data::kRecordSize, bytes);
    return read.result;
  });
  if (result == DosResult::Ok && read.count == data::kRecordSize) {
    ++stats_.confReads;
    const node_records::Verdict verdict = node_records::checkRecord(bytes, index, firstAdded_);
    if (!verdict.whole) {
      ++stats_.torn;
      fail("record " + std::to_string(index + 1) + " read torn" + how + ": " + verdict.why);
    }
  } else if (result != DosResult::AccessDenied) {
    fail("read of record " + std::to_string(index + 1) + how + " gave " +
         std::to_string(data::dosNumber(result)) + " with " + std::to_string(read.count) +
         " bytes");
  }
}

void Node::readConference() {
  data::FileHandle handle = data::kNoHandle;
  const DosResult opened = openConference(kReadDenyNone, handle);
  if (opened != DosResult::Ok) {
    if (opened != DosResult::AccessDenied) {
      fail("open of QMMCONF.DAT for reading gave " + std::to_string(data::dosNumber(opened)));
    }
    return;
  }
  const data::SizeOutcome size = layer_.size(handle);
  if (size.result == DosResult::Ok && size.bytes >= data::kRecordSize) {
    noteCount(size.bytes);
    const std::size_t index = pick(static_cast<unsigned>(size.bytes / data::kRecordSize));
    readAndCheckRecord(handle, index, "");
  }
  static_cast<void>(layer_.close(handle));
}

void Node::browseConferences() {
  data::FileHandle handle = data::kNoHandle;
  const DosResult opened = openConference(kReadDenyNone, handle);
  if (opened != DosResult::Ok) {
    if (opened != DosResult::AccessDenied) {
      fail("open of QMMCONF.DAT for browsing gave " + std::to_string(data::dosNumber(opened)));
    }
    return;
  }
  const data::SizeOutcome size = layer_.size(handle);
  if (size.result == DosResult::Ok) {
    noteCount(size.bytes);
    for (std::uint64_t i = 0; i < size.bytes / data::kRecordSize; ++i) {
      data::RecordBytes bytes{};
      data::TransferOutcome read;
      // A record that a writer has locked is refused for a moment: the caller waits.
      const DosResult result = patiently("read of a record while browsing", [&] {
        read = layer_.readAt(handle, i * data::kRecordSize, bytes);
        return read.result;
      });
      if (result == DosResult::Ok && read.count == data::kRecordSize) {
        ++stats_.confReads;
      } else if (result != DosResult::AccessDenied) {
        fail("read of record " + std::to_string(i + 1) + " while browsing gave " +
             std::to_string(data::dosNumber(result)));
      }
    }
  }
  // The caller reads the list; the file stays open meanwhile.
  pause(options_.holdMs / 3, options_.holdMs);
  static_cast<void>(layer_.close(handle));
}

void Node::writeConference() {
  if (nodeRecords_ == 0) {
    return;
  }
  const bool inPlace = pick(2) == 0;
  data::FileHandle handle = data::kNoHandle;
  if (openConference(inPlace ? kReadWriteDenyNone : kWriteDenyAll, handle) != DosResult::Ok) {
    return;
  }
  const auto index = static_cast<std::uint16_t>(pick(static_cast<unsigned>(nodeRecords_)));
  const auto offset = static_cast<std::uint32_t>(index * data::kRecordSize);
  const DosResult locked = patiently("lock of a record", [&] {
    return layer_.lockRegion(handle, data::LockCode::Lock, offset, data::kRecordSize);
  });
  if (locked != DosResult::Ok) {
    static_cast<void>(layer_.close(handle));
    return;
  }
  const data::SizeOutcome size = layer_.size(handle);
  if (size.result == DosResult::Ok) {
    noteCount(size.bytes);
  }
  if (inPlace) {
    // Under the lock nobody else writes this record: what is read must be whole. Another
    // node's attempt to lock it shows for a moment as a lock of its own (it sets, then tests,
    // then takes it back), and a read meeting that is refused: try again, as for any denial.
    readAndCheckRecord(handle, index, " under its lock");
  }
  if (options_.holdEvery > 0 && pick(options_.holdEvery) == 0) {
    pause(options_.holdMs / 3, options_.holdMs);
  }
  const data::RecordBytes bytes =
      node_records::signedRecord({static_cast<std::uint16_t>(options_.node), sequence_++, index});
  data::TransferOutcome written;
  const DosResult result = patiently("write of a record", [&] {
    written = layer_.writeAt(handle, offset, bytes);
    return written.result;
  });
  if (result == DosResult::Ok && written.count == data::kRecordSize) {
    ++stats_.confWrites;
  } else {
    fail("write of record " + std::to_string(index + 1) + " gave " +
         std::to_string(data::dosNumber(result)));
  }
  static_cast<void>(layer_.lockRegion(handle, data::LockCode::Unlock, offset, data::kRecordSize));
  static_cast<void>(layer_.close(handle));
}

void Node::readWhosOn() {
  data::FileHandle handle = data::kNoHandle;
  const DosResult opened = patiently("open of QMWHOSON.DAT", [&] {
    const data::OpenOutcome o = layer_.open(whosOnPath_, kReadDenyNone);
    handle = o.handle;
    return o.result;
  });
  if (opened != DosResult::Ok) {
    return;
  }
  const data::SizeOutcome size = layer_.size(handle);
  const std::uint64_t records = size.result == DosResult::Ok ? size.bytes / 6 : 0;
  for (std::uint64_t i = 0; i < records; ++i) {
    node_records::WhosOnBytes bytes{};
    data::TransferOutcome read;
    const DosResult result = patiently("read of a who's-on record", [&] {
      read = layer_.readAt(handle, i * node_records::kWhosOnSize, bytes);
      return read.result;
    });
    if (result == DosResult::Ok && read.count == node_records::kWhosOnSize) {
      if (!node_records::whosOnWhole(bytes)) {
        ++stats_.torn;
        fail("who's-on record " + std::to_string(i + 1) + " read torn");
      }
    }
  }
  ++stats_.whosOnReads;
  static_cast<void>(layer_.close(handle));
}

void Node::writeWhosOn(std::int16_t status, std::uint32_t sequence) {
  data::FileHandle handle = data::kNoHandle;
  const DosResult opened = patiently("open of QMWHOSON.DAT", [&] {
    const data::OpenOutcome o = layer_.open(whosOnPath_, kReadWriteDenyNone);
    handle = o.handle;
    return o.result;
  });
  if (opened != DosResult::Ok) {
    fail("open of QMWHOSON.DAT for writing gave " + std::to_string(data::dosNumber(opened)));
    return;
  }
  const auto offset = static_cast<std::uint32_t>((options_.node - 1) * node_records::kWhosOnSize);
  if (patiently("lock of a who's-on record", [&] {
        return layer_.lockRegion(handle, data::LockCode::Lock, offset, node_records::kWhosOnSize);
      }) == DosResult::Ok) {
    const node_records::WhosOnBytes bytes = node_records::whosOnRecord(status, sequence);
    const data::TransferOutcome written = layer_.writeAt(handle, offset, bytes);
    if (written.result == DosResult::Ok && written.count == bytes.size()) {
      ++stats_.whosOnWrites;
    } else {
      fail("write of the who's-on record gave " + std::to_string(data::dosNumber(written.result)));
    }
    static_cast<void>(
        layer_.lockRegion(handle, data::LockCode::Unlock, offset, node_records::kWhosOnSize));
  }
  static_cast<void>(layer_.close(handle));
}

void Node::openMessageFile() {
  if (firstAdded_ == 0) {
    return;
  }
  constexpr const char* kExtensions[] = {".DAT", ".IDX", ".LMR", ".PTR"};
  const unsigned conference = 1 + pick(static_cast<unsigned>(firstAdded_));
  char name[32];
  std::snprintf(name, sizeof name, "QMMSG%s%u%s", conference <= 9 ? "0" : "", conference,
                kExtensions[pick(4)]);
  const std::string path = messageDir_ + "/" + name;
  data::FileHandle handle = data::kNoHandle;
  const DosResult opened = patiently("open of a message-base file", [&] {
    const data::OpenOutcome o = layer_.open(path, kReadDenyNone);
    handle = o.handle;
    return o.result;
  });
  if (opened != DosResult::Ok) {
    fail(std::string("open of ") + name + " gave " + std::to_string(data::dosNumber(opened)));
    return;
  }
  std::array<std::uint8_t, 64> head{};
  const data::TransferOutcome read = layer_.readAt(handle, 0, head);
  if (read.result != DosResult::Ok || read.count == 0) {
    fail(std::string("read of ") + name + " gave " + std::to_string(data::dosNumber(read.result)));
  }
  ++stats_.messageOpens;
  static_cast<void>(layer_.close(handle));
}

// QMNODE.DAT names the directories, as DOS paths on the board's drives.
bool Node::findBoardFiles() {
  const data::OpenOutcome opened = layer_.open("QMNODE.DAT", kReadDenyNone);
  if (opened.result != DosResult::Ok) {
    return false;
  }
  data::NodeRecord node;
  const data::TransferOutcome read = layer_.readAt(opened.handle, 0, node.bytes);
  static_cast<void>(layer_.close(opened.handle));
  if (read.result != DosResult::Ok) {
    return false;
  }
  const data::HostPath whosOn = data::findDosPath(
      data::cleanPath(node.whosOnDir()) + "\\QMWHOSON.DAT", data::processEnvironment);
  const data::HostPath messages =
      data::findDosPath(data::cleanPath(node.messageDir()), data::processEnvironment);
  if (whosOn.result != DosResult::Ok || messages.result != DosResult::Ok) {
    return false;
  }
  whosOnPath_ = whosOn.path;
  messageDir_ = messages.path;
  return true;
}

int Node::loop() {
  const std::string& kind = options_.action[0];
  const bool needsBoard = kind == "mixed" || kind == "whoson" || kind == "messages";
  if (needsBoard && !findBoardFiles()) {
    std::fprintf(stderr, "node %u: QMNODE.DAT does not lead to the board's files\n", options_.node);
    return 2;
  }
  const auto count = conferenceCount();
  if (!count) {
    std::fprintf(stderr, "node %u: QMMCONF.DAT cannot be opened\n", options_.node);
    return 2;
  }
  nodeRecords_ = std::min<std::size_t>(options_.records.value_or(*count), *count);
  firstAdded_ = *count;
  lastCount_ = *count;
  std::printf("running\n");
  std::fflush(stdout);

  const auto end =
      Clock::now() + std::chrono::milliseconds(static_cast<long long>(options_.seconds * 1000.0));
  std::uint32_t whosOnSequence = 1;
  while (Clock::now() < end && !stopping()) {
    // 0..5 read, 6..8 write, 9 who's-on write, 10 who's-on read, 11 msg, 12 browse
    unsigned choice = 0;
    if (kind == "mixed") {
      choice = pick(12);
    } else if (kind == "reader") {
      choice = 0;
    } else if (kind == "writer") {
      choice = 6;
    } else if (kind == "browse") {
      choice = 12;
    } else if (kind == "whoson") {
      choice = pick(2) == 0 ? 9 : 10;
    } else {
      choice = 11;
    }
    if (choice <= 5) {
      readConference();
    } else if (choice <= 8) {
      writeConference();
    } else if (choice == 9) {
      writeWhosOn(node_records::idleStatus(whosOnSequence), whosOnSequence);
      ++whosOnSequence;
    } else if (choice == 10) {
      readWhosOn();
    } else if (choice == 12) {
      browseConferences();
    } else {
      openMessageFile();
    }
    pause(options_.pauseMs / 4, options_.pauseMs);
  }
  summary();
  return stats_.failures == 0 && stats_.torn == 0 ? 0 : 1;
}

void Node::summary() {
  std::printf(
      "node %u: conf-reads=%lu conf-writes=%lu whoson-reads=%lu whoson-writes=%lu "
      "message-opens=%lu denials=%lu longest-wait-ms=%lld counts=%zu-%zu torn=%lu failures=%lu\n",
      options_.node, stats_.confReads, stats_.confWrites, stats_.whosOnReads, stats_.whosOnWrites,
      stats_.messageOpens, stats_.denials, stats_.longestWaitMs, stats_.minCount.value_or(0),
      stats_.maxCount, stats_.torn, stats_.failures);
  std::fflush(stdout);
}

int Node::sign(unsigned count) {
  const data::OpenOutcome created = layer_.create("QMMCONF.DAT");
  if (created.result != DosResult::Ok) {
    std::printf("error %d\n", data::dosNumber(created.result));
    return data::dosNumber(created.result);
  }
  for (unsigned i = 0; i < count; ++i) {
    const auto bytes = node_records::signedRecord(
        {static_cast<std::uint16_t>(options_.node), 0, static_cast<std::uint16_t>(i)});
    const data::TransferOutcome written =
        layer_.writeAt(created.handle, std::uint64_t{i} * data::kRecordSize, bytes);
    if (written.result != DosResult::Ok || written.count != data::kRecordSize) {
      static_cast<void>(layer_.close(created.handle));
      std::printf("error %d\n", data::dosNumber(written.result));
      return 1;
    }
  }
  static_cast<void>(layer_.close(created.handle));
  std::printf("signed %u\n", count);
  return 0;
}

int Node::verify() {
  data::FileHandle handle = data::kNoHandle;
  if (openConference(kReadDenyNone, handle) != DosResult::Ok) {
    std::printf("error open\n");
    return 2;
  }
  const data::SizeOutcome size = layer_.size(handle);
  const std::size_t count = size.bytes / data::kRecordSize;
  const std::size_t nodeRecords = options_.records.value_or(count);
  unsigned long whole = 0;
  unsigned long flipped = 0;
  unsigned long edited = 0;
  unsigned long added = 0;
  for (std::size_t i = 0; i < count; ++i) {
    data::RecordBytes bytes{};
    const data::TransferOutcome read = layer_.readAt(handle, i * data::kRecordSize, bytes);
    if (read.result != DosResult::Ok) {
      std::fprintf(stderr, "record %zu: read gave %d\n", i + 1, data::dosNumber(read.result));
      continue;
    }
    const node_records::Verdict verdict = node_records::checkRecord(bytes, i, nodeRecords);
    if (verdict.whole) {
      ++whole;
      flipped += verdict.torvFlipped ? 1 : 0;
      edited += verdict.torvEdited ? 1 : 0;
      added += verdict.added ? 1 : 0;
    } else {
      std::fprintf(stderr, "record %zu: %s\n", i + 1, verdict.why.c_str());
    }
  }
  static_cast<void>(layer_.close(handle));
  const bool partial = size.bytes % data::kRecordSize != 0;
  std::printf("records=%zu whole=%lu torn=%lu flipped=%lu edited=%lu added=%lu%s\n", count, whole,
              count - whole, flipped, edited, added, partial ? " partial-record" : "");
  return whole == count && !partial ? 0 : 1;
}

void Node::finallyWrite(data::FileHandle handle) {
  if (!options_.finallyWrite) {
    return;
  }
  const auto index = static_cast<std::uint16_t>(*options_.finallyWrite);
  const auto bytes =
      node_records::signedRecord({static_cast<std::uint16_t>(options_.node), 1, index});
  const data::TransferOutcome written =
      layer_.writeAt(handle, std::uint64_t{index} * data::kRecordSize, bytes);
  if (written.result != DosResult::Ok) {
    std::printf("error %d\n", data::dosNumber(written.result));
  } else {
    std::printf("wrote %u\n", static_cast<unsigned>(index));
  }
}

int Node::holdOpen(const std::string& file, std::uint8_t mode, unsigned ms) {
  const data::OpenOutcome opened = layer_.open(file, mode);
  if (opened.result != DosResult::Ok) {
    std::printf(opened.result == DosResult::AccessDenied ? "denied\n" : "error %d\n",
                data::dosNumber(opened.result));
    return data::dosNumber(opened.result);
  }
  std::printf("held\n");
  std::fflush(stdout);
  holdFor(ms);
  finallyWrite(opened.handle);
  static_cast<void>(layer_.close(opened.handle));
  std::printf("released\n");
  return 0;
}

int Node::holdLock(const std::string& file, std::uint32_t offset, std::uint32_t length,
                   unsigned ms) {
  const data::OpenOutcome opened = layer_.open(file, kReadWriteDenyNone);
  if (opened.result != DosResult::Ok) {
    std::printf(opened.result == DosResult::AccessDenied ? "denied\n" : "error %d\n",
                data::dosNumber(opened.result));
    return data::dosNumber(opened.result);
  }
  const DosResult locked = layer_.lockRegion(opened.handle, data::LockCode::Lock, offset, length);
  if (locked != DosResult::Ok) {
    static_cast<void>(layer_.close(opened.handle));
    std::printf("denied\n");
    return data::dosNumber(locked);
  }
  std::printf("held\n");
  std::fflush(stdout);
  holdFor(ms);
  finallyWrite(opened.handle);
  static_cast<void>(layer_.lockRegion(opened.handle, data::LockCode::Unlock, offset, length));
  static_cast<void>(layer_.close(opened.handle));
  std::printf("released\n");
  return 0;
}

int Node::caller(bool on) {
  if (!findBoardFiles()) {
    std::printf("error board\n");
    return 2;
  }
  writeWhosOn(on ? static_cast<std::int16_t>(options_.node - 1) : std::int16_t{-1}, 0);
  if (stats_.failures != 0) {
    return 1;
  }
  std::printf("done\n");
  return 0;
}

DosResult Node::changeRecord(std::size_t index,
                             const std::function<void(data::RecordBytes&)>& change,
                             std::string& failed) {
  data::FileHandle handle = data::kNoHandle;
  const DosResult opened = openConference(kReadWriteDenyNone, handle);
  if (opened != DosResult::Ok) {
    failed = "open of QMMCONF.DAT gave " + std::to_string(data::dosNumber(opened));
    return opened;
  }
  const auto offset = static_cast<std::uint32_t>(index * data::kRecordSize);
  const std::string record = "record " + std::to_string(index + 1);
  // The lock comes before the read: a writer between the read and the write would otherwise
  // have its change overwritten with what was read.
  DosResult result = patiently("lock of a record", [&] {
    return layer_.lockRegion(handle, data::LockCode::Lock, offset, data::kRecordSize);
  });
  if (result == DosResult::Ok) {
    data::RecordBytes bytes{};
    data::TransferOutcome read;
    // Another node's attempt to lock the record shows for a moment and refuses the read.
    result = patiently("read of a record under its lock", [&] {
      read = layer_.readAt(handle, offset, bytes);
      return read.result;
    });
    if (result == DosResult::Ok && read.count == data::kRecordSize) {
      ++stats_.confReads;
      change(bytes);
      data::TransferOutcome written;
      result = patiently("write of a record", [&] {
        written = layer_.writeAt(handle, offset, bytes);
        return written.result;
      });
      if (result == DosResult::Ok && written.count != data::kRecordSize) {
        result = DosResult::ShortWrite;
      }
      if (result != DosResult::Ok) {
        failed = "write of " + record + " gave " + std::to_string(data::dosNumber(result)) +
                 " with " + std::to_string(written.count) + " bytes";
      }
    } else {
      if (result == DosResult::Ok) {
        result = DosResult::ShortRead;
      }
      failed = "read of " + record + " under its lock gave " +
               std::to_string(data::dosNumber(result)) + " with " + std::to_string(read.count) +
               " bytes";
    }
    static_cast<void>(layer_.lockRegion(handle, data::LockCode::Unlock, offset, data::kRecordSize));
  } else {
    failed = "lock of " + record + " gave " + std::to_string(data::dosNumber(result));
  }
  static_cast<void>(layer_.close(handle));
  return result;
}

bool Node::increment(std::size_t index) {
  std::string failed;
  const DosResult result = changeRecord(
      index,
      [this](data::RecordBytes& bytes) {
        const std::size_t at = kCounterOffset + 4 * (options_.node - 1);
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
          value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
        }
        ++value;
        for (std::size_t i = 0; i < 4; ++i) {
          bytes[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
        }
      },
      failed);
  if (result == DosResult::Ok) {
    ++stats_.confWrites;
    return true;
  }
  if (result != DosResult::AccessDenied) {
    fail(failed);
  }
  return false;
}

int Node::counterLoop() {
  const auto count = conferenceCount();
  if (!count) {
    std::fprintf(stderr, "node %u: QMMCONF.DAT cannot be opened\n", options_.node);
    return 2;
  }
  const std::size_t records = std::min<std::size_t>(options_.records.value_or(*count), *count);
  std::vector<unsigned long> increments(records, 0);
  std::printf("running\n");
  std::fflush(stdout);

  const auto end =
      Clock::now() + std::chrono::milliseconds(static_cast<long long>(options_.seconds * 1000.0));
  while (records > 0 && Clock::now() < end && !stopping()) {
    const std::size_t index = pick(static_cast<unsigned>(records));
    if (increment(index)) {
      ++increments[index];
    }
    pause(options_.pauseMs / 4, options_.pauseMs);
  }

  unsigned long total = 0;
  std::string perRecord;
  for (std::size_t i = 0; i < records; ++i) {
    total += increments[i];
    perRecord += (i == 0 ? "" : ",") + std::to_string(i) + ":" + std::to_string(increments[i]);
  }
  std::printf(
      "node %u: increments=%lu per-record=%s denials=%lu longest-wait-ms=%lld failures=%lu\n",
      options_.node, total, perRecord.c_str(), stats_.denials, stats_.longestWaitMs,
      stats_.failures);
  std::fflush(stdout);
  return stats_.failures == 0 ? 0 : 1;
}

int Node::setDescription(std::size_t index, const std::string& text) {
  data::FileHandle handle = data::kNoHandle;
  if (openConference(kReadDenyNone, handle) != DosResult::Ok) {
    std::printf("error open\n");
    return 2;
  }
  const data::SizeOutcome size = layer_.size(handle);
  static_cast<void>(layer_.close(handle));
  if (size.result != DosResult::Ok || size.bytes < (index + 1) * data::kRecordSize) {
    std::printf("error no record %zu\n", index);
    return 2;
  }
  std::string failed;
  const DosResult result = changeRecord(
      index,
      [&text](data::RecordBytes& bytes) {
        data::ConferenceRecord record = data::ConferenceRecord::decode(bytes);
        record.setDescription(text);
        bytes = record.encode();
      },
      failed);
  std::printf(result == DosResult::Ok ? "done\n" : "error\n");
  return result == DosResult::Ok ? 0 : 1;
}

int Node::posixLock(const std::string& file, std::uint32_t offset, std::uint32_t length,
                    unsigned ms) {
  // Deliberately not through the data layer: no share tokens, no lock descriptor, a classic
  // per-process lock, as a program that knows nothing of the protocol takes one.
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::printf("error %d\n", errno);
    return 2;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  if (::fcntl(fd, F_SETLK, &lock) != 0) {
    const int error = errno;
    ::close(fd);
    const bool busy = error == EAGAIN || error == EACCES;
    std::printf(busy ? "denied\n" : "error %d\n", error);
    return busy ? 5 : 2;
  }
  std::printf("held\n");
  std::fflush(stdout);
  holdFor(ms);
  ::close(fd);
  std::printf("released\n");
  return 0;
}

int Node::run() {
  const std::vector<std::string>& a = options_.action;
  const std::string& kind = a[0];
  if (kind == "mixed" || kind == "reader" || kind == "writer" || kind == "whoson" ||
      kind == "messages" || kind == "browse") {
    return a.size() == 1 ? loop() : kUsageExit;
  }
  if (kind == "sign" && a.size() == 2) {
    const auto count = number(a[1], 65535);
    return count ? sign(static_cast<unsigned>(*count)) : kUsageExit;
  }
  if (kind == "verify" && a.size() == 1) {
    return verify();
  }
  if (kind == "hold-open" && a.size() == 4) {
    const auto mode = number(a[2], 255);
    const auto ms = number(a[3], 0xFFFFFFFFul);
    return mode && ms ? holdOpen(a[1], static_cast<std::uint8_t>(*mode), static_cast<unsigned>(*ms))
                      : kUsageExit;
  }
  if (kind == "hold-lock" && a.size() == 5) {
    const auto offset = number(a[2], 0xFFFFFFFFul);
    const auto length = number(a[3], 0xFFFFFFFFul);
    const auto ms = number(a[4], 0xFFFFFFFFul);
    return offset && length && ms
               ? holdLock(a[1], static_cast<std::uint32_t>(*offset),
                          static_cast<std::uint32_t>(*length), static_cast<unsigned>(*ms))
               : kUsageExit;
  }
  if (kind == "caller" && a.size() == 2 && (a[1] == "on" || a[1] == "off")) {
    return caller(a[1] == "on");
  }
  if (kind == "counter" && a.size() == 1) {
    return options_.node <= kCounterNodes ? counterLoop() : kUsageExit;
  }
  if (kind == "set-description" && a.size() == 3) {
    const auto index = number(a[1], 32767);
    return index && a[2].size() <= data::kDescriptionRoom ? setDescription(*index, a[2])
                                                          : kUsageExit;
  }
  if (kind == "posix-lock" && a.size() == 5) {
    const auto offset = number(a[2], 0xFFFFFFFFul);
    const auto length = number(a[3], 0xFFFFFFFFul);
    const auto ms = number(a[4], 0xFFFFFFFFul);
    return offset && length && ms
               ? posixLock(a[1], static_cast<std::uint32_t>(*offset),
                           static_cast<std::uint32_t>(*length), static_cast<unsigned>(*ms))
               : kUsageExit;
  }
  return kUsageExit;
}

int usage() {
  std::fputs(
      "usage: torv-node HOME [--node N] [--seconds S] [--records R] [--seed X] [--pause-ms MAX]\n"
      "                 [--hold-ms MAX] [--hold-every K] [--stop-file PATH] [--finally-write I]\n"
      "                 mixed|reader|writer|whoson|messages|browse | counter | sign COUNT | verify "
      "|\n"
      "                 hold-open FILE MODE MS | hold-lock FILE OFFSET LENGTH MS | caller on|off "
      "|\n"
      "                 set-description INDEX TEXT | posix-lock FILE OFFSET LENGTH MS\n",
      stderr);
  return kUsageExit;
}

std::optional<Options> parse(int argc, char** argv) {
  if (argc < 3) {
    return std::nullopt;
  }
  Options o;
  o.home = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0 && o.action.empty()) {
      if (i + 1 >= argc) {
        return std::nullopt;
      }
      const std::string value = argv[++i];
      std::optional<unsigned long> n;
      if (arg == "--seconds") {
        char* end = nullptr;
        o.seconds = std::strtod(value.c_str(), &end);
        if (*end != '\0' || o.seconds < 0) {
          return std::nullopt;
        }
        continue;
      }
      if (arg == "--stop-file") {
        o.stopFile = value;
        continue;
      }
      n = number(value, arg == "--seed" ? ~0ul : 0xFFFFFFul);
      if (!n) {
        return std::nullopt;
      }
      if (arg == "--node" && *n >= 1) {
        o.node = static_cast<unsigned>(*n);
      } else if (arg == "--records") {
        o.records = static_cast<unsigned>(*n);
      } else if (arg == "--seed") {
        o.seed = *n;
      } else if (arg == "--pause-ms") {
        o.pauseMs = static_cast<unsigned>(*n);
      } else if (arg == "--hold-ms") {
        o.holdMs = static_cast<unsigned>(*n);
      } else if (arg == "--hold-every") {
        o.holdEvery = static_cast<unsigned>(*n);
      } else if (arg == "--finally-write") {
        o.finallyWrite = static_cast<unsigned>(*n);
      } else {
        return std::nullopt;
      }
    } else {
      o.action.push_back(arg);
    }
  }
  if (o.action.empty()) {
    return std::nullopt;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    return usage();
  }
  if (data::changeDirectory(options->home) != DosResult::Ok) {
    std::fprintf(stderr, "torv-node: cannot enter %s\n", options->home.c_str());
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  const int code = Node(*options).run();
  if (code == kUsageExit) {
    return usage();
  }
  return code;
}
