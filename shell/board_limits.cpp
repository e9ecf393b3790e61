// The refusal of a conference file beyond the records torv works on.
#include "shell/board_limits.h"

#include "data/board/conference_record.h"
#include "data/platform/board_names.h"
#include "data/platform/shared_access.h"
#include "data/safety/journal_trust.h"

namespace shell {

std::string tooLargeText(std::uint64_t bytes) {
  return "QMMCONF.DAT holds " + std::to_string(bytes / data::kRecordSize) + " records (" +
         std::to_string(bytes) + " bytes), more than the " + std::to_string(data::kMostRecords) +
         " torv works on";
}

std::optional<std::string> conferenceFileTooLarge(data::FileLayer& layer) {
  const std::optional<std::string> path = data::findNormalFile(layer, "", "QMMCONF.DAT");
  if (!path) {
    return std::nullopt;
  }
  // Its size as an open gives it: a node may hold the file, and a denied open is no answer.
  const data::OpenOutcome opened =
      layer.open(*path, data::openModeFor(data::ShareMode::ReadDenyNone));
  if (opened.result != data::DosResult::Ok) {
    return std::nullopt;
  }
  const data::SizeOutcome size = layer.size(opened.handle);
  static_cast<void>(layer.close(opened.handle));
  if (size.result != data::DosResult::Ok || size.bytes / data::kRecordSize <= data::kMostRecords) {
    return std::nullopt;
  }
  return tooLargeText(size.bytes);
}

std::optional<std::string> conferenceFileReadOnly(data::FileLayer& layer) {
  const std::optional<std::string> path = data::findNormalFile(layer, "", "QMMCONF.DAT");
  if (!path) {
    return std::nullopt;
  }
  const data::StatusOutcome found = layer.targetStatus(*path);
  if (found.result != data::DosResult::Ok || (found.status.mode & 0222) != 0) {
    return std::nullopt;
  }
  return *path + " is read-only";
}

}  // namespace shell
