// The structure lock: an open file description lock on QMMCONF.LCK.
#include "data/safety/structure_hold.h"

#include <span>
#include <utility>
#include <vector>

#include "data/platform/board_names.h"
#include "data/platform/file_checks.h"

namespace data {

namespace {

std::string dosError(DosResult result) {
  return dosErrorText(result);
}

}  // namespace

StructureHold::StructureHold(FileLayer* layer, State state, FileHandle handle, DosResult result,
                             std::string path, std::string why)
    : layer_(layer),
      state_(state),
      handle_(handle),
      result_(result),
      path_(std::move(path)),
      why_(std::move(why)) {}

StructureHold StructureHold::take(FileLayer& layer, const std::string& directory) {
  // A file that holds no stamp is removed again when the hold ends; one with a stamp stays
  // for every torv that saw it. A taker that locked a file which its holder removed meanwhile
  // holds nothing, so it looks again.
  for (;;) {
    const std::string path = resolveName(directory, kStructureLockName);
    const auto failed = [&](DosResult result, std::string why) {
      return StructureHold(nullptr, State::Failed, kNoHandle, result, std::string(),
                           std::move(why));
    };
    // Its lock is what holds the structure; its bytes, if any, are the structure's stamp.
    const OpenOutcome opened = layer.openLockFile(path);
    if (opened.result != DosResult::Ok) {
      if (const std::optional<FileType> type = notRegularFile(layer, path)) {
        return failed(opened.result, std::string(kStructureLockName) + " is " +
                                         fileTypeName(*type) + ", not the lock file torv makes");
      }
      return failed(opened.result, std::string(kStructureLockName) + " cannot be opened (" +
                                       dosError(opened.result) + ")");
    }
    const DosResult lock = layer.lockWholeFile(opened.handle);
    if (lock != DosResult::Ok) {
      static_cast<void>(layer.close(opened.handle));
      if (lock == DosResult::AccessDenied) {
        return StructureHold(nullptr, State::HeldElsewhere, kNoHandle, lock, std::string(),
                             std::string());
      }
      return failed(lock,
                    std::string(kStructureLockName) + " cannot be locked (" + dosError(lock) + ")");
    }
    // Still the file under that name, and not one its holder removed after this open.
    const StatusOutcome named = layer.status(path);
    const IdentityOutcome locked = layer.identifyOpen(opened.handle);
    if (named.result == DosResult::Ok && named.status.type == FileType::Regular &&
        locked.result == DosResult::Ok && locked.identity == named.status.identity) {
      return StructureHold(&layer, State::Held, opened.handle, DosResult::Ok, path, std::string());
    }
    static_cast<void>(layer.close(opened.handle));
  }
}

StructureHold::StructureHold(StructureHold&& other) noexcept
    : layer_(std::exchange(other.layer_, nullptr)),
      state_(std::exchange(other.state_, State::Failed)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      result_(other.result_),
      path_(std::move(other.path_)),
      why_(std::move(other.why_)) {}

StructureHold& StructureHold::operator=(StructureHold&& other) noexcept {
  if (this != &other) {
    release();
    layer_ = std::exchange(other.layer_, nullptr);
    state_ = std::exchange(other.state_, State::Failed);
    handle_ = std::exchange(other.handle_, kNoHandle);
    result_ = other.result_;
    path_ = std::move(other.path_);
    why_ = std::move(other.why_);
  }
  return *this;
}

StructureHold::~StructureHold() {
  release();
}

void StructureHold::release() {
  if (handle_ != kNoHandle && layer_ != nullptr) {
    const SizeOutcome size = layer_->size(handle_);
    if (size.result == DosResult::Ok && size.bytes > 0) {
      // The stamp stays for those who saw it; closing lets the lock go.
      static_cast<void>(layer_->close(handle_));
    } else {
      // Removed while still locked, so no one can lock this file and take it for the hold.
      static_cast<void>(layer_->releaseLockFile(handle_, path_));
    }
  }
  handle_ = kNoHandle;
}

std::optional<StructureStamp> StructureHold::recordChange(StructureEvent::Kind kind,
                                                          std::int32_t number) {
  if (!held()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(kStructureStampBytes);
  const TransferOutcome read = layer_->readAt(handle_, 0, bytes);
  if (read.result != DosResult::Ok) {
    return std::nullopt;
  }
  const StructureHistory before =
      parseStructureStamp(std::string(bytes.begin(), bytes.begin() + read.count));
  const StructureHistory after = afterChange(before, kind, number, newStructureEpoch());
  const std::string text = structureStampText(after);
  const TransferOutcome written = layer_->writeAt(
      handle_, 0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (written.result != DosResult::Ok || written.count != text.size()) {
    return std::nullopt;
  }
  return after.stamp;
}

bool structureHoldTaken(FileLayer& layer, const std::string& directory) {
  const LockQueryOutcome probe = layer.lockTaken(resolveName(directory, kStructureLockName));
  return probe.result == DosResult::Ok && probe.taken;
}

}  // namespace data
