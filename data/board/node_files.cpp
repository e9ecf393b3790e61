// Reading the node record and scanning the who's-on file with the sharing and retry rules.
#include "data/board/node_files.h"

#include <algorithm>
#include <utility>

#include "data/platform/board_names.h"
#include "data/platform/dos_paths.h"
#include "data/platform/program_stop.h"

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

NodeFiles::NodeFiles(SharedAccess& shared, EnvironmentLookup environment)
    : shared_(shared), environment_(std::move(environment)) {}

void NodeFiles::loadNodePaths() {
  if (!findNormalFile(shared_.layer(), "", kNodeFileName)) {
    throw ProgramStop::fatal(Fatal::NodeFileMissing)
        .withDetail(std::string(kNodeFileName) + " was looked for in " + currentDirectory() +
                    ", in any letter case");
  }
  shared_.bind(FileKind::Node, kNodeFileName);
  // A file that did not open stops the program at the positioning (run-time error 103).
  static_cast<void>(shared_.openShared(FileKind::Node, ShareMode::ReadDenyNone));
  RecordFile& file = shared_.file(FileKind::Node);
  file.seek(0, kLoadPlace);
  // A read that stays denied, is short or fails otherwise leaves the record as it was.
  static_cast<void>(
      shared_.retryRecordIO(Fatal::NodeFileMissing, [&] { return file.readRecord(node.bytes); }));
  shared_.closeShared(FileKind::Node);
  messagePath = cleanPath(node.messageDir());
}

std::string NodeFiles::messageDirectoryPath() const {
  if (messagePath.empty()) {
    return currentDirectory();
  }
  const HostPath found = findDosPath(messagePath, environment_);
  return found.result == DosResult::Ok ? found.path : std::string();
}

std::string NodeFiles::whosOnPath() const {
  return cleanPath(node.whosOnDir()) + "\\QMWHOSON.DAT";
}

bool NodeFiles::checkBoardIdle(BoardWarnings& warnings) {
  const HostPath path = findDosPath(whosOnPath(), environment_);
  const auto missing = [this] {
    return ProgramStop::fatal(Fatal::WhosOnFileMissing)
        .withDetail("QMWHOSON.DAT was looked for at " +
                    describeDosPath(whosOnPath(), environment_));
  };
  // A drive with no directory behind it cannot hold the file: as a missing directory.
  if (path.result != DosResult::Ok) {
    throw missing();
  }
  shared_.bind(FileKind::WhosOn, path.path);
  const DosResult opened = shared_.openShared(FileKind::WhosOn, ShareMode::ReadDenyNone);
  if (opened == DosResult::FileNotFound || opened == DosResult::PathNotFound) {
    throw missing();
  }
  RecordFile& file = shared_.file(FileKind::WhosOn);
  const std::uint64_t count = file.sizeInRecords(kScanPlace);
  for (std::uint64_t index = 0; index < count; ++index) {
    file.seek(static_cast<std::int32_t>(index), kScanPlace);
    // A read that stays denied or fails leaves the buffer as the last read that worked left it.
    static_cast<void>(shared_.retryRecordIO(Fatal::WhosOnFileMissing,
                                            [&] { return file.readRecord(whosOn.bytes); }));
    if (whosOn.callerStatus() >= 0) {
      warnings.busyWarning();
      shared_.closeShared(FileKind::WhosOn);
      return false;
    }
  }
  shared_.closeShared(FileKind::WhosOn);
  return true;
}

std::string boardMessageDirectory(SharedAccess& shared, const EnvironmentLookup& environment) {
  NodeFiles nodes(shared, environment);
  try {
    nodes.loadNodePaths();
  } catch (const ProgramStop&) {
    return std::string();
  }
  return nodes.messageDirectoryPath();
}

}  // namespace data
