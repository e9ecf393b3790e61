// The scripted faults of the test file layer.
#include "faulty_file_layer.h"

#include <cmath>
#include <utility>

#include "data/safety/change_history.h"

namespace data_test {

using data::DosResult;

// Runs a script of faults in front of a real file layer and keeps a log of what was called. An
// operation asks takeFault whether a fault is due, answers with the fault's result or forwards the
// call, and then hands the outcome to note. Two cases differ: close forwards before it looks for a
// fault, and a half write still forwards part of its bytes. faults_ is used up as calls come in,
// while calls only grows here and is what count and lastResult read. Refused calls are logged too,
// so count gives attempts, not calls that reached the real layer.
int FaultyFileLayer::count(Op op) const {
  int n = 0;
  for (const Call& call : calls) {
    n += call.op == op ? 1 : 0;
  }
  return n;
}

std::vector<FaultyFileLayer::Op> FaultyFileLayer::ops() const {
  std::vector<Op> out;
  for (const Call& call : calls) {
    out.push_back(call.op);
  }
  return out;
}

data::DosResult FaultyFileLayer::lastResult(Op op) const {
  // Searched from the newest entry back, so the first match is the latest call.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->op == op) {
      return it->result;
    }
  }
  return data::DosResult::Ok;
}

// Faults for one op are used up in the order they were scripted, and those for other ops are
// passed over. After failNext(Op::Open, result, 2) the first two opens take one entry each and the
// third goes through. The output is written only when true is returned.
bool FaultyFileLayer::takeFault(Op op, Fault& fault) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op == op) {
      // The first entry for op counts down and ends the search, so later entries for the same op
      // wait until it has fired. With passFirst 2, two calls go through (2 to 1, 1 to 0) and the
      // third gets the fault.
      if (it->passFirst > 0) {
        --it->passFirst;
        return false;
      }
      // Copied out first, because erase makes the iterator invalid.
      fault = *it;
      faults_.erase(it);
      return true;
    }
  }
  return false;
}

void FaultyFileLayer::note(Op op, DosResult result, std::uint64_t offset, std::uint8_t code,
                           std::string path, std::string newPath) {
  // Rounded, not cut off: 0.29 * 100.0 comes out just below 29 in a double and would be cut to 28.
  // The clock is read after the operation, so time that passed during it is included.
  const long long at = clock_ == nullptr ? -1 : std::llround(data::timeOfDay(*clock_) * 100.0);
  calls.push_back({op, result, offset, code, at, std::move(path), std::move(newPath)});
}

data::OpenOutcome FaultyFileLayer::open(const std::string& path, std::uint8_t openMode) {
  Fault fault{};
  const data::OpenOutcome out = takeFault(Op::Open, fault)
                                    ? data::OpenOutcome{fault.result, data::kNoHandle}
                                    : ForwardingFileLayer::open(path, openMode);
  if (out.result == DosResult::Ok && path == data::kHistoryName) {
    historyFiles_.insert(out.handle);
  }
  note(Op::Open, out.result, 0, openMode, path);
  return out;
}

data::OpenOutcome FaultyFileLayer::create(const std::string& path) {
  Fault fault{};
  const data::OpenOutcome out = takeFault(Op::Create, fault)
                                    ? data::OpenOutcome{fault.result, data::kNoHandle}
                                    : ForwardingFileLayer::create(path);
  note(Op::Create, out.result, 0, 0, path);
  return out;
}

data::OpenOutcome FaultyFileLayer::createNew(const std::string& path) {
  Fault fault{};
  const data::OpenOutcome out = takeFault(Op::Create, fault)
                                    ? data::OpenOutcome{fault.result, data::kNoHandle}
                                    : ForwardingFileLayer::createNew(path);
  if (out.result == DosResult::Ok && path == data::kHistoryName) {
    historyFiles_.insert(out.handle);
  }
  note(Op::Create, out.result, 0, 0, path);
  return out;
}

data::TransferOutcome FaultyFileLayer::readAt(data::FileHandle handle, std::uint64_t offset,
                                              std::span<std::uint8_t> buffer) {
  if (lockFiles_.contains(handle)) {
    return ForwardingFileLayer::readAt(handle, offset, buffer);
  }
  Fault fault{};
  const data::TransferOutcome out = takeFault(Op::Read, fault)
                                        ? data::TransferOutcome{fault.result, 0}
                                        : ForwardingFileLayer::readAt(handle, offset, buffer);
  note(Op::Read, out.result, offset);
  return out;
}

data::TransferOutcome FaultyFileLayer::writeAt(data::FileHandle handle, std::uint64_t offset,
                                               std::span<const std::uint8_t> bytes) {
  if (lockFiles_.contains(handle)) {
    const data::TransferOutcome stamp = ForwardingFileLayer::writeAt(handle, offset, bytes);
    note(Op::LockFileWrite, stamp.result, offset);
    return stamp;
  }
  const Op op = historyFiles_.contains(handle) ? Op::HistoryWrite : Op::Write;
  Fault fault{};
  data::TransferOutcome out;
  if (!takeFault(op, fault)) {
    out = ForwardingFileLayer::writeAt(handle, offset, bytes);
  } else if (fault.halfWrite) {
    out = ForwardingFileLayer::writeAt(handle, offset, bytes.first(bytes.size() / 2));
  } else if (fault.flipsByte && !bytes.empty()) {
    std::vector<std::uint8_t> changed(bytes.begin(), bytes.end());
    changed[0] = static_cast<std::uint8_t>(~changed[0]);
    out = ForwardingFileLayer::writeAt(handle, offset, changed);
  } else {
    out = {fault.result, 0};
  }
  note(op, out.result, offset);
  return out;
}

data::SizeOutcome FaultyFileLayer::size(data::FileHandle handle) {
  if (lockFiles_.contains(handle)) {
    return ForwardingFileLayer::size(handle);
  }
  Fault fault{};
  const data::SizeOutcome out = takeFault(Op::Size, fault) ? data::SizeOutcome{fault.result, 0}
                                                           : ForwardingFileLayer::size(handle);
  note(Op::Size, out.result);
  return out;
}

data::OpenOutcome FaultyFileLayer::openLockFile(const std::string& path) {
  const data::OpenOutcome out = ForwardingFileLayer::openLockFile(path);
  if (out.result == DosResult::Ok) {
    lockFiles_.insert(out.handle);
  }
  return out;
}

data::DosResult FaultyFileLayer::releaseLockFile(data::FileHandle handle, const std::string& path) {
  lockFiles_.erase(handle);
  return ForwardingFileLayer::releaseLockFile(handle, path);
}

data::DosResult FaultyFileLayer::close(data::FileHandle handle) {
  if (lockFiles_.erase(handle) != 0) {
    return ForwardingFileLayer::close(handle);
  }
  historyFiles_.erase(handle);
  // A close always reaches the real layer, so that nothing stays open behind a fault.
  const DosResult real = ForwardingFileLayer::close(handle);
  Fault fault{};
  const DosResult out = takeFault(Op::Close, fault) ? fault.result : real;
  note(Op::Close, out);
  return out;
}

data::DosResult FaultyFileLayer::lockRegion(data::FileHandle handle, data::LockCode code,
                                            std::uint32_t offset, std::uint32_t length) {
  Fault fault{};
  const DosResult out = takeFault(Op::Lock, fault)
                            ? fault.result
                            : ForwardingFileLayer::lockRegion(handle, code, offset, length);
  // The log keeps the offset and the lock code, but not the length or the handle.
  note(Op::Lock, out, offset, static_cast<std::uint8_t>(code));
  return out;
}

data::IdentityOutcome FaultyFileLayer::identify(const std::string& path) {
  Fault fault{};
  const data::IdentityOutcome out = takeFault(Op::Identify, fault)
                                        ? data::IdentityOutcome{fault.result, {}}
                                        : ForwardingFileLayer::identify(path);
  note(Op::Identify, out.result, 0, 0, path);
  return out;
}

data::DosResult FaultyFileLayer::erase(const std::string& path) {
  Fault fault{};
  const DosResult out =
      takeFault(Op::Erase, fault) ? fault.result : ForwardingFileLayer::erase(path);
  note(Op::Erase, out, 0, 0, path);
  return out;
}

data::DosResult FaultyFileLayer::rename(const std::string& from, const std::string& to) {
  Fault fault{};
  const DosResult out =
      takeFault(Op::Rename, fault) ? fault.result : ForwardingFileLayer::rename(from, to);
  // Refused renames are logged with both names as well, so a reader of the log has to look at
  // result to know which ones took place.
  note(Op::Rename, out, 0, 0, from, to);
  return out;
}

data::DosResult FaultyFileLayer::replace(const std::string& from, const std::string& to) {
  Fault fault{};
  const DosResult out =
      takeFault(Op::Rename, fault) ? fault.result : ForwardingFileLayer::replace(from, to);
  note(Op::Rename, out, 0, 0, from, to);
  return out;
}

data::DosResult FaultyFileLayer::makeDirectory(const std::string& path) {
  Fault fault{};
  const DosResult out =
      takeFault(Op::MakeDirectory, fault) ? fault.result : ForwardingFileLayer::makeDirectory(path);
  note(Op::MakeDirectory, out, 0, 0, path);
  return out;
}

data::DosResult FaultyFileLayer::commit(data::FileHandle handle) {
  Fault fault{};
  const DosResult out =
      takeFault(Op::Commit, fault) ? fault.result : ForwardingFileLayer::commit(handle);
  // No handle is logged, so which file was committed can be told only from the calls around it.
  note(Op::Commit, out);
  return out;
}

data::DosResult FaultyFileLayer::commitDirectory(const std::string& path) {
  Fault fault{};
  const DosResult out = takeFault(Op::CommitDirectory, fault)
                            ? fault.result
                            : ForwardingFileLayer::commitDirectory(path);
  note(Op::CommitDirectory, out, 0, 0, path);
  return out;
}

data::ListingOutcome FaultyFileLayer::listDirectory(const std::string& path) {
  Fault fault{};
  // Not const, unlike the other outcomes, so the listing can be moved out on return.
  data::ListingOutcome out = takeFault(Op::ListDirectory, fault)
                                 ? data::ListingOutcome{fault.result, {}}
                                 : ForwardingFileLayer::listDirectory(path);
  note(Op::ListDirectory, out.result, 0, 0, path);
  return out;
}

}  // namespace data_test
