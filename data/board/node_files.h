// The node file QMNODE.DAT, whose first record names the board's directories, and the who's-on
// file QMWHOSON.DAT, which tells whether a caller is on any node. Both are only read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/board/board_warnings.h"
#include "data/platform/dos_paths.h"
#include "data/platform/shared_access.h"

namespace data {

inline constexpr std::size_t kNodeRecordSize = 256;
inline constexpr std::size_t kWhosOnRecordSize = 6;

// Record 0 of QMNODE.DAT, kept as its bytes: a read that is cut short fills only the start,
// and the rest keeps what the buffer held before (zeros in a fresh record).
struct NodeRecord {
  static constexpr std::size_t kWhosOnDirOffset = 18;
  static constexpr std::size_t kWhosOnDirRoom = 86;  // up to the next field
  static constexpr std::size_t kMessageDirOffset = 105;
  static constexpr std::size_t kMessageDirRoom = 150;  // up to the end of the record

  std::array<std::uint8_t, kNodeRecordSize> bytes{};

  // The directory of QMWHOSON.DAT and that of the message-base files, as DOS paths. Each text
  // takes the length its length byte gives, cut to the room the record has for it.
  std::string whosOnDir() const;
  std::string messageDir() const;
};

// One record of QMWHOSON.DAT, one per node.
struct WhosOnRecord {
  std::array<std::uint8_t, kWhosOnRecordSize> bytes{};

  // Bytes 0 and 1, little-endian: 0 or more while a caller is on the node, negative while it
  // is idle. A fresh record's 0 counts as a caller on.
  std::int16_t callerStatus() const;
};

// The text without any blank, wherever it stood, and then without trailing backslashes:
// "C:\BBS\ " gives "C:\BBS", "C:\" gives "C:", "\" gives "". Nothing else changes.
std::string cleanPath(std::string_view text);

// The program-wide state kept with the node and who's-on files. Both buffers start as zeros
// and keep their bytes whenever a read does not fill them.
class NodeFiles {
 public:
  explicit NodeFiles(SharedAccess& shared, EnvironmentLookup environment = processEnvironment);

  NodeRecord node;
  WhosOnRecord whosOn;
  // cleanPath of the node record's MessageDir, set by loadNodePaths: a DOS path.
  std::string messagePath;

  // Reads record 0 of QMNODE.DAT in the current directory (read-only, deny none) into `node`
  // and sets messagePath. Stops the program with fatal error 10 when there is no such file,
  // or with run-time error 103 when it would not open.
  void loadNodePaths();

  // Scans QMWHOSON.DAT in the node record's WhosOnDir (read-only, deny none) in file order.
  // The first node with a caller on ends the scan: the warning is shown and the answer is
  // false. True when no node has a caller on. Stops the program with fatal error 11 when the
  // file or its directory is missing (a drive with no directory counts as a missing
  // directory), or with run-time error 103 when it would not open for another reason.
  bool checkBoardIdle(BoardWarnings& warnings);

  // The Linux directory that messagePath leads to now (findDosPath): the current directory
  // when messagePath is empty, or empty when it leads nowhere.
  std::string messageDirectoryPath() const;

  // The DOS path that checkBoardIdle opens: cleanPath(WhosOnDir) + "\QMWHOSON.DAT".
  std::string whosOnPath() const;

  const EnvironmentLookup& environment() const { return environment_; }

 private:
  SharedAccess& shared_;
  EnvironmentLookup environment_;
};

// The board's message directory as QMNODE.DAT in the current directory names it now, on Linux
// (NodeFiles::messageDirectoryPath); empty when the node file cannot be read or the directory
// leads nowhere. For the commands that only need to know where the message files are.
std::string boardMessageDirectory(SharedAccess& shared, const EnvironmentLookup& environment);

}  // namespace data
