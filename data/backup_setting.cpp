// Reading TORV_BACKUPS.
#include "data/backup_setting.h"

#include <cstdlib>
#include <string_view>

namespace data {

BackupSetting parseBackupSetting(const char* value) {
  if (value == nullptr) {
    return {};
  }
  const std::string_view text(value);
  const BackupSetting rejected{kDefaultBackups, BackupSetting::Source::Rejected};
  if (text.empty()) {
    return rejected;
  }
  std::uint32_t keep = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return rejected;
    }
    keep = keep * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked at every digit, so that no length of digits can wrap round to a small number.
    if (keep > kMostBackups) {
      return rejected;
    }
  }
  return {keep, BackupSetting::Source::Given};
}

BackupSetting backupSettingFromEnvironment() {
  return parseBackupSetting(std::getenv(kBackupsVariable));
}

}  // namespace data
