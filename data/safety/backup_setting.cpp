// Reading TORV_BACKUPS, and the words for a value that is no number of backups.
#include "data/safety/backup_setting.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "data/platform/hex_digits.h"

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

std::string rejectedSettingText(std::string_view value) {
  // Enough for any mistyped number; a longer value is cut, so that no variable fills the
  // screen.
  constexpr std::size_t kShownBytes = 64;
  std::string text = std::string(kBackupsVariable) + "=\"";
  for (const char c : value.substr(0, kShownBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e || c == '\\' || c == '"') {
      text += "\\x";
      appendHexByte(text, byte);
    } else {
      text += c;
    }
  }
  text += '"';
  if (value.size() > kShownBytes) {
    text += "... (" + std::to_string(value.size()) + " bytes)";
  }
  return text + " is not a number of backups from 0 to " + std::to_string(kMostBackups) +
         "; it counts as not set, so " + std::to_string(kDefaultBackups) + " are kept";
}

}  // namespace data
