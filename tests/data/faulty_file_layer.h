// A file layer for tests that passes calls to a real one, except for the faults a test
// scripts: a call refused N times then let through, a write that stops half-way, an I/O
// error. Every call is written down in order, with the names that it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/file_layer.h"
#include "support/forwarding_file_layer.h"

namespace data_test {

class FaultyFileLayer final : public test_support::ForwardingFileLayer {
 public:
  enum class Op : std::uint8_t {
    Open,
    Create,
    Read,
    Write,
    Size,
    Close,
    Lock,
    Identify,
    Erase,
    Rename,
    MakeDirectory,
    Commit,
    CommitDirectory,
    ListDirectory,
    // A write of the structure's stamp into the lock file: torv's own coordination, apart from
    // the board's data, so that the faults and counts of writes are the board's.
    LockFileWrite,
    // A write of the history of changes (torv-backups/HISTORY), torv's own record apart from
    // the board's data, for the same reason.
    HistoryWrite
  };

  struct Call {
    Op op;
    data::DosResult result;
    std::uint64_t offset = 0;     // reads, writes and locks
    std::uint8_t code = 0;        // the lock code, or the open mode
    long long atHundredths = -1;  // the clock's time of day, when a clock is given
    std::string path;             // the calls that name a file or a directory
    std::string newPath;          // the new name of a rename
  };

  explicit FaultyFileLayer(data::FileLayer& real, data::Clock* clock = nullptr)
      : ForwardingFileLayer(real), clock_(clock) {}

  // The next `times` calls of `op` give `result` and do not reach the real layer.
  void failNext(Op op, data::DosResult result, int times = 1) {
    for (int i = 0; i < times; ++i) {
      faults_.push_back({op, result, false});
    }
  }
  // The call of `op` that comes after `whole` more have gone through gives `result`.
  void failAfter(Op op, data::DosResult result, int whole) {
    faults_.push_back({op, result, false, whole});
  }
  // The write that comes after `whole` more reaches the file whole but for its first byte,
  // which has its bits turned over, and is reported as whole: a disk that lies.
  void flipByteAfter(int whole) {
    faults_.push_back({Op::Write, data::DosResult::Ok, false, whole, true});
  }
  // The next write reaches the file with only the first half of its bytes, as on a full disk.
  void shortWriteNext() { faults_.push_back({Op::Write, data::DosResult::Ok, true}); }
  // As shortWriteNext, for the write that comes after `whole` more writes have gone through.
  void shortWriteAfter(int whole) {
    faults_.push_back({Op::Write, data::DosResult::Ok, true, whole});
  }

  int count(Op op) const;
  // The operations called, in order.
  std::vector<Op> ops() const;
  // The result of the last call of `op`; Ok when there was none.
  data::DosResult lastResult(Op op) const;
  std::vector<Call> calls;

  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override;
  data::OpenOutcome create(const std::string& path) override;
  // A new file counts as a create, a replacing rename as a rename: the faults scripted for
  // them reach these too.
  data::OpenOutcome createNew(const std::string& path) override;
  data::TransferOutcome readAt(data::FileHandle handle, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override;
  data::TransferOutcome writeAt(data::FileHandle handle, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override;
  data::SizeOutcome size(data::FileHandle handle) override;
  data::DosResult close(data::FileHandle handle) override;
  data::DosResult lockRegion(data::FileHandle handle, data::LockCode code, std::uint32_t offset,
                             std::uint32_t length) override;
  data::IdentityOutcome identify(const std::string& path) override;
  data::DosResult erase(const std::string& path) override;
  data::DosResult rename(const std::string& from, const std::string& to) override;
  data::DosResult replace(const std::string& from, const std::string& to) override;
  data::DosResult makeDirectory(const std::string& path) override;
  data::OpenOutcome openLockFile(const std::string& path) override;
  data::DosResult releaseLockFile(data::FileHandle handle, const std::string& path) override;
  data::DosResult commit(data::FileHandle handle) override;
  data::DosResult commitDirectory(const std::string& path) override;
  data::ListingOutcome listDirectory(const std::string& path) override;

 private:
  struct Fault {
    Op op;
    data::DosResult result;
    bool halfWrite;
    int passFirst = 0;       // calls of op that go through before this fault
    bool flipsByte = false;  // a write: its first byte changed, reported as whole
  };
  // Takes the first scripted fault for op, if any.
  bool takeFault(Op op, Fault& fault);
  void note(Op op, data::DosResult result, std::uint64_t offset = 0, std::uint8_t code = 0,
            std::string path = {}, std::string newPath = {});

  data::Clock* clock_;
  std::deque<Fault> faults_;
  std::set<data::FileHandle> lockFiles_;
  std::set<data::FileHandle> historyFiles_;
};

}  // namespace data_test
