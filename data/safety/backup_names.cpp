// Making, reading and ordering the names of the conference file's dated backups.
#include "data/safety/backup_names.h"

#include <array>
#include <cstdio>

namespace data {

namespace {

constexpr std::string_view kPrefix = "QMMCONF-";
constexpr std::string_view kExtension = ".DAT";
constexpr std::size_t kTimeLength = 15;  // YYYYMMDD-HHMMSS

bool allDigits(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// The value of a run of digits that allDigits has let through and that is short enough.
std::uint32_t valueOf(std::string_view digits) {
  std::uint32_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

bool inRange(std::string_view digits, std::uint32_t low, std::uint32_t high) {
  const std::uint32_t value = valueOf(digits);
  return value >= low && value <= high;
}

bool validTime(std::string_view time) {
  if (time.size() != kTimeLength || time[8] != '-' || !allDigits(time.substr(0, 8)) ||
      !allDigits(time.substr(9))) {
    return false;
  }
  return inRange(time.substr(4, 2), 1, 12) && inRange(time.substr(6, 2), 1, 31) &&
         inRange(time.substr(9, 2), 0, 23) && inRange(time.substr(11, 2), 0, 59) &&
         inRange(time.substr(13, 2), 0, 59);
}

}  // namespace

std::string backupTime(const LocalTime& time) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d%02d%02d-%02d%02d%02d", time.year, time.month,
                time.day, time.hour, time.minute, time.second);
  return text.data();
}

std::string backupFileName(const BackupStamp& stamp) {
  std::string name(kPrefix);
  name += stamp.time;
  if (stamp.sequence > 1) {
    name += '-';
    name += std::to_string(stamp.sequence);
  }
  name += kExtension;
  return name;
}

std::optional<BackupStamp> parseBackupFileName(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) {
    return std::nullopt;
  }
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kExtension.size());
  if (name.size() < kTimeLength || !validTime(name.substr(0, kTimeLength))) {
    return std::nullopt;
  }
  BackupStamp stamp{std::string(name.substr(0, kTimeLength)), 1};
  std::string_view rest = name.substr(kTimeLength);
  if (rest.empty()) {
    return stamp;
  }
  if (rest.front() != '-') {
    return std::nullopt;
  }
  rest.remove_prefix(1);
  // No leading zeros, so that each sequence has one name only.
  if (!allDigits(rest) || rest.front() == '0' || rest.size() > 6) {
    return std::nullopt;
  }
  stamp.sequence = valueOf(rest);
  if (stamp.sequence < 2) {
    return std::nullopt;
  }
  return stamp;
}

std::string backupTemporaryName(long processId, std::uint32_t attempt) {
  std::string name = "QMMCONF-partial-" + std::to_string(processId);
  if (attempt > 1) {
    name += '-';
    name += std::to_string(attempt);
  }
  return name + ".tmp";
}

}  // namespace data
