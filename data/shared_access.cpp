// The share-mode selector, opens and closes with their retries, and the record retry rule.
#include "data/shared_access.h"

#include "data/program_stop.h"

namespace data {

std::optional<std::uint8_t> openModeFor(std::uint8_t selector) {
  switch (selector) {
    case ShareReadDenyWrite:
      return 0x20;
    case ShareWriteDenyAll:
      return 0x11;
    case ShareCompatible:
      return 0x02;
    case ShareReadDenyNone:
      return 0x40;
    case ShareWriteDenyNone:
      return 0x41;
    case ShareReadWriteDenyAll:
      return 0x12;
    default:
      return std::nullopt;
  }
}

SharedAccess::SharedAccess(FileLayer& layer, Clock& clock) : layer_(layer), clock_(clock) {
  constexpr std::array<std::size_t, 5> kRecordSizes{128, 128, 256, 6, 128};
  for (std::size_t i = 0; i < files_.size(); ++i) {
    files_[i] = std::make_unique<RecordFile>(layer_, kRecordSizes[i]);
  }
}

void SharedAccess::bind(FileKind kind, std::string name) {
  if (isFileKind(kind)) {
    file(kind).bind(std::move(name));
  }
}

RecordFile& SharedAccess::file(FileKind kind) {
  return *files_.at(kind - 1u);
}

void SharedAccess::setShareMode(std::uint8_t selector) {
  if (const auto mode = openModeFor(selector)) {
    openMode_ = *mode;
  }
}

void SharedAccess::openShared(std::uint8_t kind, std::uint8_t mode) {
  setShareMode(mode);
  const double stamp = timeOfDay();
  if (kind < FileConference || kind > FileWhosOn) {
    lastIoResult = DosResult::Ok;
  } else {
    RecordFile& target = file(static_cast<FileKind>(kind));
    for (;;) {
      lastIoResult = target.open(openMode_);
      if (lastIoResult != DosResult::AccessDenied) {
        break;
      }
      clock_.sleepMs(kOpenRetryMs);
      if (timeOutElapsed(stamp, kRetrySeconds)) {
        break;
      }
    }
  }
  setShareMode(ShareCompatible);
}

void SharedAccess::closeShared(std::uint8_t kind) {
  if (isFileKind(kind)) {
    RecordFile& target = file(static_cast<FileKind>(kind));
    if (target.isOpen()) {
      target.close();
    }
  }
  setShareMode(ShareCompatible);
}

DosResult SharedAccess::lockRegion(FileHandle handle, std::uint8_t code, std::uint32_t offset,
                                   std::uint32_t length) {
  return layer_.lockRegion(handle, code, offset, length);
}

void SharedAccess::retryRecordIO(double stamp, std::uint8_t fatalNumber,
                                 const std::function<DosResult()>& attempt) {
  for (;;) {
    lastIoResult = attempt();
    if (lastIoResult == DosResult::FileNotFound || lastIoResult == DosResult::PathNotFound) {
      throw ProgramStop::fatal(fatalNumber);
    }
    if (lastIoResult != DosResult::AccessDenied) {
      return;
    }
    clock_.sleepMs(kRecordRetryMs);
    if (timeOutElapsed(stamp, kRetrySeconds)) {
      return;
    }
  }
}

}  // namespace data
