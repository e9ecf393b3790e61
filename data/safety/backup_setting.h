// How many dated backups of the conference file to keep: the TORV_BACKUPS variable, and what
// the sysop is told of a value that is no number of backups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// What the sysop is told of a value that was rejected, without "torv: ": TORV_BACKUPS="abc" is
// not a number of backups from 0 to 9999; it counts as not set, so 5 are kept. The value comes
// from outside, so every byte of it that is not printable ASCII, and the backslash and the
// double quote, are written as \xNN: nothing in it can move a terminal's cursor, end the line
// or look like the end of the value. Only its first 64 bytes are shown, then "... (N bytes)".
std::string rejectedSettingText(std::string_view value);

}  // namespace data
