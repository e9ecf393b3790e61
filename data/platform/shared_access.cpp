// The share-mode selector, opens and closes with their retries, and the record retry rule.
#include "data/platform/shared_access.h"

namespace data {

std::uint8_t openModeFor(ShareMode mode) {
  switch (mode) {
    case ShareMode::ReadDenyWrite:
      return 0x20;
    case ShareMode::WriteDenyAll:
      return 0x11;
    case ShareMode::Compatible:
      return 0x02;
    case ShareMode::ReadDenyNone:
      return 0x40;
    case ShareMode::WriteDenyNone:
      return 0x41;
    case ShareMode::ReadWriteDenyAll:
      return 0x12;
  }
  return 0x02;
}

DosResult retryWhileDenied(Clock& clock, unsigned pauseMs,
                           const std::function<DosResult()>& attempt) {
  const double stamp = data::timeOfDay(clock);
  for (;;) {
    const DosResult result = attempt();
    if (result != DosResult::AccessDenied) {
      return result;
    }
    clock.sleepMs(pauseMs);
    if (timeOutElapsed(clock, stamp, kRetrySeconds)) {
      return result;
    }
  }
}

SharedAccess::SharedAccess(FileLayer& layer, Clock& clock) : layer_(layer), clock_(clock) {
  constexpr std::array<std::size_t, 5> kRecordSizes{128, 128, 256, 6, 128};
  for (std::size_t i = 0; i < files_.size(); ++i) {
    files_[i] = std::make_unique<RecordFile>(layer_, kRecordSizes[i]);
  }
}

void SharedAccess::bind(FileKind kind, std::string name) {
  file(kind).bind(std::move(name));
}

RecordFile& SharedAccess::file(FileKind kind) {
  return *files_.at(static_cast<std::size_t>(kind) - 1);
}

void SharedAccess::setShareMode(ShareMode mode) {
  openMode_ = openModeFor(mode);
}

DosResult SharedAccess::openShared(FileKind kind, ShareMode mode) {
  setShareMode(mode);
  DosResult result = DosResult::Ok;
  if (kind != FileKind::Message) {
    RecordFile& target = file(kind);
    // The working copy is torv's own, and its records are copied into QMMCONF.DAT: a link
    // planted in its place must never bring another file's bytes into the board.
    const std::uint8_t openMode = kind == FileKind::WorkingCopy
                                      ? static_cast<std::uint8_t>(openMode_ | kOpenNoLink)
                                      : openMode_;
    result = retryWhileDenied(clock_, kOpenRetryMs, [&] { return target.open(openMode); });
  }
  setShareMode(ShareMode::Compatible);
  return result;
}

void SharedAccess::closeShared(FileKind kind) {
  RecordFile& target = file(kind);
  if (target.isOpen()) {
    // A close that fails has let go of the handle all the same; the writes before it were
    // each looked at.
    static_cast<void>(target.close());
  }
  setShareMode(ShareMode::Compatible);
}

DosResult SharedAccess::lockRegion(FileHandle handle, LockCode code, std::uint32_t offset,
                                   std::uint32_t length) {
  return layer_.lockRegion(handle, code, offset, length);
}

DosResult SharedAccess::retryRecordIO(Fatal fatal, const std::function<DosResult()>& attempt) {
  const DosResult result = retryWhileDenied(clock_, kRecordRetryMs, attempt);
  if (result == DosResult::FileNotFound || result == DosResult::PathNotFound) {
    throw ProgramStop::fatal(fatal);
  }
  return result;
}

}  // namespace data
