// Reading the node record and scanning the who's-on file with the sharing and retry rules.
#include "data/node_files.h"

#include <algorithm>
#include <utility>

#include "data/board_names.h"
#include "data/dos_paths.h"
#include "data/program_stop.h"

namespace data {

namespace {

constexpr const char* kNodeFileName = "QMNODE.DAT";
constexpr const char* kLoadPlace = "LoadNodePaths";
constexpr const char* kScanPlace = "CheckBoardIdle";

std::string textAt(const std::array<std::uint8_t, kNodeRecordSize>& bytes, std::size_t offset,
                   std::size_t room) {
  const std::size_t length = std::min<std::size_t>(bytes[offset], room);
  const auto start = bytes.begin() + static_cast<long>(offset + 1);
  return std::string(start, start + static_cast<long>(length));
}

}  // namespace

std::string NodeRecord::whosOnDir() const {
  return textAt(bytes, kWhosOnDirOffset, kWhosOnDirRoom);
}

std::string NodeRecord::messageDir() const {
  return textAt(bytes, kMessageDirOffset, kMessageDirRoom);
}

std::int16_t WhosOnRecord::callerStatus() const {
  return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
}

std::string cleanPath(std::string_view text) {
  std::string path(text);
  std::erase(path, ' ');
  while (!path.empty() && path.back() == '\\') {
    path.pop_back();
  }
  return path;
}

NodeFiles::NodeFiles(SharedAccess& shared, Clock& clock, EnvironmentLookup environment)
    : shared_(shared), clock_(clock), environment_(std::move(environment)) {}

void NodeFiles::loadNodePaths() {
  if (!findNormalFile("", kNodeFileName)) {
    throw ProgramStop::fatal(kFatalNodeFileMissing)
        .withDetail(std::string(kNodeFileName) + " was looked for in " + currentDirectory() +
                    ", in any letter case");
  }
  shared_.bind(FileNode, kNodeFileName);
  shared_.openShared(FileNode, ShareReadDenyNone);
  RecordFile& file = shared_.file(FileNode);
  file.seek(0, kLoadPlace);
  const double stamp = timeOfDay(clock_);
  shared_.retryRecordIO(stamp, kFatalNodeFileMissing, [&] { return file.readRecord(node.bytes); });
  shared_.closeShared(FileNode);
  messagePath = cleanPath(node.messageDir());
}

std::string NodeFiles::whosOnPath() const {
  return cleanPath(node.whosOnDir()) + "\\QMWHOSON.DAT";
}

bool NodeFiles::checkBoardIdle(BoardWarnings& warnings) {
  const HostPath path = findDosPath(whosOnPath(), environment_);
  const auto missing = [this] {
    return ProgramStop::fatal(kFatalWhosOnFileMissing)
        .withDetail("QMWHOSON.DAT was looked for at " +
                    describeDosPath(whosOnPath(), environment_));
  };
  if (path.result != DosResult::Ok) {
    // A drive with no directory behind it cannot hold the file: as a missing directory.
    shared_.lastIoResult = DosResult::PathNotFound;
    throw missing();
  }
  shared_.bind(FileWhosOn, path.path);
  shared_.openShared(FileWhosOn, ShareReadDenyNone);
  if (shared_.lastIoResult == DosResult::FileNotFound ||
      shared_.lastIoResult == DosResult::PathNotFound) {
    throw missing();
  }
  RecordFile& file = shared_.file(FileWhosOn);
  const std::uint64_t count = file.sizeInRecords(kScanPlace);
  for (std::uint64_t index = 0; index < count; ++index) {
    file.seek(static_cast<std::int32_t>(index), kScanPlace);
    const double stamp = timeOfDay(clock_);
    shared_.retryRecordIO(stamp, kFatalWhosOnFileMissing,
                          [&] { return file.readRecord(whosOn.bytes); });
    if (whosOn.callerStatus() >= 0) {
      warnings.busyWarning();
      shared_.closeShared(FileWhosOn);
      return false;
    }
  }
  shared_.closeShared(FileWhosOn);
  return true;
}

}  // namespace data
