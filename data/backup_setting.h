// How many dated backups of the conference file to keep: the TORV_BACKUPS variable.
#pragma once

#include <cstdint>

namespace data {

inline constexpr const char* kBackupsVariable = "TORV_BACKUPS";
inline constexpr std::uint32_t kDefaultBackups = 5;
inline constexpr std::uint32_t kMostBackups = 9999;

struct BackupSetting {
  enum class Source : std::uint8_t {
    Unset,     // no variable: the default
    Given,     // a number of backups that is used as it is
    Rejected,  // a value that is no number of backups: the default, which the caller may say
  };
  std::uint32_t keep = kDefaultBackups;  // 0: no backups at all
  Source source = Source::Unset;
};

// The setting that a value of TORV_BACKUPS stands for; nullptr when it is not set. Only
// decimal digits, 0 to kMostBackups, are a number of backups (leading zeros do no harm). Any
// other value, the empty one included, is rejected and keeps the default: a typing mistake
// must neither turn the backups off nor give an unbounded number to keep.
BackupSetting parseBackupSetting(const char* value);

// The setting from this process's environment.
BackupSetting backupSettingFromEnvironment();

}  // namespace data
