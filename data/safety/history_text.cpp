#include "data/safety/history_text.h"

#include <array>
#include <cstdio>

#include "data/platform/hex_digits.h"
#include "data/safety/line_fields.h"

namespace data {

namespace {

std::optional<std::vector<std::uint8_t>> bytesOfHexUpper(std::string_view text) {
  return bytesOfHex(text, HexCase::UpperOnly);
}

constexpr std::string_view kFormatWord = "torv-history";
constexpr std::string_view kFormatVersion = "1";
constexpr std::array<HistoryHow, 5> kHows = {HistoryHow::Editor, HistoryHow::CommandLine,
                                             HistoryHow::Import, HistoryHow::Recover,
                                             HistoryHow::Undo};
// What a structural entry's backup field holds when no backup was kept: no path is "-".
constexpr std::string_view kNoBackup = "-";

std::string timeText(const LocalTime& t) {
  std::array<char, 32> out{};
  std::snprintf(out.data(), out.size(), "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return out.data();
}

std::optional<LocalTime> parseTime(std::string_view text) {
  // 2027-01-03T10:12:05
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const auto year = parseNumber<int>(text.substr(0, 4));
  const auto month = parseNumber<int>(text.substr(5, 2));
  const auto day = parseNumber<int>(text.substr(8, 2));
  const auto hour = parseNumber<int>(text.substr(11, 2));
  const auto minute = parseNumber<int>(text.substr(14, 2));
  const auto second = parseNumber<int>(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 ||
      *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  // The entry keeps no weekday: 0, as appendHistory gives it.
  LocalTime time;
  time.weekday = 0;
  time.year = *year;
  time.month = *month;
  time.day = *day;
  time.hour = *hour;
  time.minute = *minute;
  time.second = *second;
  return time;
}

std::optional<std::string> nameField(std::string_view field, std::string_view key) {
  const std::optional<std::string_view> value = fieldValue(field, key);
  return value ? unescapeField(*value) : std::nullopt;
}

// "security=1400>4D00": the field's bytes before and after, each exactly its length.
std::optional<FieldBytes> parseFieldBytes(std::string_view field) {
  const std::size_t equals = field.find('=');
  const std::size_t arrow = field.find('>');
  if (equals == std::string_view::npos || arrow == std::string_view::npos || arrow < equals) {
    return std::nullopt;
  }
  const std::optional<RecordField> which = recordFieldNamed(field.substr(0, equals));
  const auto before = bytesOfHexUpper(field.substr(equals + 1, arrow - equals - 1));
  const auto after = bytesOfHexUpper(field.substr(arrow + 1));
  if (!which || !before || !after || before->size() != placeOf(*which).length ||
      after->size() != placeOf(*which).length || *before == *after) {
    return std::nullopt;
  }
  return FieldBytes{*which, *before, *after};
}

}  // namespace

const char* historyHowName(HistoryHow how) {
  switch (how) {
    case HistoryHow::Editor:
      return "editor";
    case HistoryHow::CommandLine:
      return "command-line";
    case HistoryHow::Import:
      return "import";
    case HistoryHow::Recover:
      return "recover";
    case HistoryHow::Undo:
      return "undo";
  }
  return "editor";
}

const char* historyKindName(HistoryKind kind) {
  switch (kind) {
    case HistoryKind::Field:
      return "field";
    case HistoryKind::Add:
      return "add";
    case HistoryKind::Insert:
      return "insert";
    case HistoryKind::Delete:
      return "delete";
  }
  return "field";
}

std::string historyEntryText(const HistoryEntry& entry) {
  std::string out(kFormatWord);
  out += ' ';
  out += kFormatVersion;
  out += " id=" + std::to_string(entry.id) + " time=" + timeText(entry.time) +
         " user=" + escapeField(entry.user);
  if (!entry.sudoUser.empty()) {
    out += " sudo=" + escapeField(entry.sudoUser);
  }
  out += " how=";
  out += historyHowName(entry.how);
  if (entry.undoes != 0) {
    out += " undoes=" + std::to_string(entry.undoes);
  }
  if (entry.group != 0) {
    out += " group=" + std::to_string(entry.group);
  }
  out += ' ';
  out += historyKindName(entry.kind);
  out += " conference=" + std::to_string(entry.conference);
  switch (entry.kind) {
    case HistoryKind::Field:
      for (const FieldBytes& field : entry.fields) {
        out += ' ';
        out += placeOf(field.field).name;
        out += '=' + hexOfBytes(field.before) + '>' + hexOfBytes(field.after);
      }
      return out;
    case HistoryKind::Add:
      break;
    case HistoryKind::Insert:
    case HistoryKind::Delete:
      out += " count=" + std::to_string(entry.countBefore);
      out += entry.renames ? " renames=yes" : " renames=no";
      out +=
          " backup=" + (entry.backup.empty() ? std::string(kNoBackup) : escapeField(entry.backup));
      out += " journal=" + hexDigits(entry.journal, 8);
      break;
  }
  out += " record=" + hexOfBytes(entry.record);
  return out;
}

std::optional<HistoryEntry> parseHistoryEntry(std::string_view text) {
  const std::optional<std::vector<std::string_view>> split = splitFields(text);
  if (!split || split->size() < 7 || (*split)[0] != kFormatWord || (*split)[1] != kFormatVersion) {
    return std::nullopt;
  }
  const std::vector<std::string_view>& fields = *split;
  HistoryEntry entry;
  std::size_t at = 2;
  const auto id = numberField<std::uint64_t>(fields[at++], "id");
  const auto time = fieldValue(fields[at++], "time");
  const auto user = nameField(fields[at++], "user");
  if (!id || *id == 0 || !time || !user) {
    return std::nullopt;
  }
  const std::optional<LocalTime> when = parseTime(*time);
  if (!when) {
    return std::nullopt;
  }
  entry.id = *id;
  entry.time = *when;
  entry.user = *user;
  if (fieldValue(fields[at], "sudo")) {
    const auto sudo = nameField(fields[at++], "sudo");
    if (!sudo || sudo->empty()) {
      return std::nullopt;
    }
    entry.sudoUser = *sudo;
  }
  if (at + 3 > fields.size()) {
    return std::nullopt;
  }
  const std::optional<std::string_view> how = fieldValue(fields[at++], "how");
  bool known = false;
  for (const HistoryHow candidate : kHows) {
    if (how && *how == historyHowName(candidate)) {
      entry.how = candidate;
      known = true;
    }
  }
  if (!known) {
    return std::nullopt;
  }
  for (const std::string_view key : {std::string_view("undoes"), std::string_view("group")}) {
    if (at < fields.size() && fieldValue(fields[at], key)) {
      const auto value = numberField<std::uint64_t>(fields[at++], key);
      // Only an earlier entry can be taken back or begin a group.
      if (!value || *value == 0 || *value >= entry.id) {
        return std::nullopt;
      }
      (key == "undoes" ? entry.undoes : entry.group) = *value;
    }
  }
  if (at + 2 > fields.size()) {
    return std::nullopt;
  }
  const std::string_view kind = fields[at++];
  const auto conference = numberField<std::int16_t>(fields[at++], "conference");
  if (!conference || *conference < 1) {
    return std::nullopt;
  }
  entry.conference = *conference;
  if (kind == "field") {
    entry.kind = HistoryKind::Field;
    for (; at < fields.size(); ++at) {
      std::optional<FieldBytes> field = parseFieldBytes(fields[at]);
      // Each field once, in the order of the offsets, as an entry is written.
      if (!field || (!entry.fields.empty() && entry.fields.back().field >= field->field)) {
        return std::nullopt;
      }
      entry.fields.push_back(std::move(*field));
    }
    return entry.fields.empty() ? std::nullopt : std::optional<HistoryEntry>(std::move(entry));
  }
  if (kind == "insert" || kind == "delete") {
    entry.kind = kind == "insert" ? HistoryKind::Insert : HistoryKind::Delete;
    if (at + 5 != fields.size()) {
      return std::nullopt;
    }
    const auto count = numberField<std::uint16_t>(fields[at++], "count");
    const std::optional<std::string_view> renames = fieldValue(fields[at++], "renames");
    const std::optional<std::string_view> backup = fieldValue(fields[at++], "backup");
    const std::optional<std::string_view> journal = fieldValue(fields[at++], "journal");
    const auto crc = journal ? bytesOfHexUpper(*journal) : std::nullopt;
    if (!count || !renames || (*renames != "yes" && *renames != "no") || !backup || !crc ||
        crc->size() != 4) {
      return std::nullopt;
    }
    // The conference must be one the change can have: an insert's up to one past the end.
    const int most = entry.kind == HistoryKind::Insert ? *count + 1 : *count;
    if (entry.conference > most) {
      return std::nullopt;
    }
    entry.countBefore = *count;
    entry.renames = *renames == "yes";
    if (*backup != kNoBackup) {
      const std::optional<std::string> path = unescapeField(*backup);
      if (!path || path->empty()) {
        return std::nullopt;
      }
      entry.backup = *path;
    }
    entry.journal = (std::uint32_t{(*crc)[0]} << 24) | (std::uint32_t{(*crc)[1]} << 16) |
                    (std::uint32_t{(*crc)[2]} << 8) | (*crc)[3];
  } else if (kind == "add") {
    entry.kind = HistoryKind::Add;
  } else {
    return std::nullopt;
  }
  if (at + 1 != fields.size()) {
    return std::nullopt;
  }
  const std::optional<std::string_view> record = fieldValue(fields[at], "record");
  const auto bytes = record ? bytesOfHexUpper(*record) : std::nullopt;
  if (!bytes || bytes->size() != kRecordSize) {
    return std::nullopt;
  }
  std::copy(bytes->begin(), bytes->end(), entry.record.begin());
  return entry;
}

}  // namespace data
