// The names of the conference file's dated backups, QMMCONF-YYYYMMDD-HHMMSS.DAT in local time
// with -2, -3, ... before .DAT for more than one in a second, and their order.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/platform/clock.h"

namespace data {

// The backups' directory, in the board's home directory beside QMMCONF.DAT. It is torv's own,
// so its name and the backups' names are exactly these, whatever the case of the board's files.
inline constexpr const char* kBackupDirectory = "torv-backups";

// The highest same-second suffix: far beyond any real use, and short enough to parse safely.
inline constexpr std::uint32_t kLastBackupSequence = 999999;

// Where a name stands among the backups: by its time, then by its suffix. The time's digits
// run from the year down to the second, so comparing them as text compares the times.
struct BackupStamp {
  std::string time;            // "YYYYMMDD-HHMMSS"
  std::uint32_t sequence = 1;  // 1 for a name without a suffix, else the suffix, 2 and up
  auto operator<=>(const BackupStamp&) const = default;
};

// The "YYYYMMDD-HHMMSS" of a local time.
std::string backupTime(const LocalTime& time);

// QMMCONF-20260501-080000.DAT for sequence 1, QMMCONF-20260501-080000-2.DAT for 2.
std::string backupFileName(const BackupStamp& stamp);

// The stamp of a backup's name, or nothing for any other name. A backup's name is exactly
// "QMMCONF-", eight digits of a date (month 01-12, day 01-31), "-", six digits of a time of
// day (00:00:00 to 23:59:59), optionally "-" and a number from 2 to kLastBackupSequence
// without leading zeros, and ".DAT", letter case included.
std::optional<BackupStamp> parseBackupFileName(std::string_view name);

// The names a backup is written under before it is complete, a few per process, so that a name
// that something else has taken is passed over: QMMCONF-partial-<pid>.tmp for attempt 1,
// QMMCONF-partial-<pid>-2.tmp for 2, and so on. None can ever be taken for a backup's name.
std::string backupTemporaryName(long processId, std::uint32_t attempt = 1);

}  // namespace data
