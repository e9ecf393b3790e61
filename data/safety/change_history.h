// The history of changes: every change torv makes to QMMCONF.DAT is appended to
// torv-backups/HISTORY, which the nodes never read, as one self-checking line (history_text.h),
// so that a sysop can tell who changed what and when. The history only tells; a change whose
// entry could not be written still stands, and the failure is said.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"
#include "data/safety/history_entry.h"

namespace data {

inline constexpr const char* kHistoryName = "torv-backups/HISTORY";
// A reading takes no more than the newest this many bytes: some hundred thousand entries.
inline constexpr std::uint64_t kHistoryMostBytes = std::uint64_t{64} << 20;

// Who changes the board: the login name of the process's real user ("#" and the number when
// it has none), and SUDO_USER when it is set and not empty.
struct HistoryActor {
  std::string user;
  std::string sudoUser;
};
HistoryActor historyActor(const EnvironmentLookup& environment);

struct [[nodiscard]] HistoryAppend {
  DosResult result = DosResult::Ok;
  std::uint64_t id = 0;  // Ok: the id the entry was given
  // Not Ok: the file or directory that failed, or why torv would not write it.
  std::string reason;
};

// Appends `entry` with the next id (one more than the newest whole entry's, 1 for the first)
// and the local time of now, and commits the file to the disk before it returns. torv-backups
// is made when it is missing; it and HISTORY must be a real directory and a regular file with
// one name, owned by the effective user, never written through a link. The file is opened denying
// every other open, so that two torvs' entries never mix and never share an id; an open another
// torv keeps is tried again for ten seconds. A last line that a power loss cut is left as it is,
// behind a line end, and passed over by every reading.
HistoryAppend appendHistory(FileLayer& layer, Clock& clock, HistoryEntry entry);

struct [[nodiscard]] HistoryReading {
  DosResult result = DosResult::Ok;   // FileNotFound: there is no history yet
  std::string reason;                 // not Ok: why, as for HistoryAppend
  std::vector<HistoryEntry> entries;  // oldest first
  std::size_t damaged = 0;            // lines that are torn or fail their check or reading
};

// The history's whole entries, from the newest kHistoryMostBytes of the file; AccessDenied,
// with the reason, for a HISTORY that appendHistory would not write.
HistoryReading readHistory(FileLayer& layer);

}  // namespace data
