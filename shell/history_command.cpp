#include "shell/history_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "data/board/conference_record.h"
#include "data/board/record_fields.h"
#include "data/platform/hex_digits.h"
#include "data/safety/change_history.h"
#include "data/safety/history_text.h"
#include "shell/list_command.h"
#include "shell/output_lines.h"

namespace shell {

namespace {

std::string timeText(const data::LocalTime& t) {
  std::array<char, 32> out{};
  std::snprintf(out.data(), out.size(), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return out.data();
}

// The record that holds `bytes` in the place of `field`, and zeros elsewhere.
data::ConferenceRecord withField(data::RecordField field, const std::vector<std::uint8_t>& bytes) {
  data::RecordBytes record{};
  std::copy(bytes.begin(), bytes.end(),
            record.begin() + static_cast<std::ptrdiff_t>(data::placeOf(field).offset));
  return data::ConferenceRecord::decode(record);
}

std::string flagText(std::uint8_t byte) {
  if (byte == 0 || byte == 1) {
    return byte == 0 ? "no" : "yes";
  }
  return "yes (byte " + data::hexDigits(byte, 2) + ")";
}

std::string valueText(data::RecordField field, const std::vector<std::uint8_t>& bytes) {
  const data::ConferenceRecord record = withField(field, bytes);
  switch (field) {
    case data::RecordField::Security:
      return std::to_string(record.security);
    case data::RecordField::PurgeAge:
      return std::to_string(record.purgeDays);
    case data::RecordField::Description:
      return "\"" + descriptionText(record) + "\"";
    case data::RecordField::NetMail:
    case data::RecordField::AccessEqual:
    case data::RecordField::AllPublic:
    case data::RecordField::UserDeletion:
    case data::RecordField::PackBackup:
      return flagText(bytes.front());
    case data::RecordField::Rest:
      break;
  }
  return {};
}

std::string changeText(const data::HistoryEntry& entry) {
  const std::string conference = "conference " + std::to_string(entry.conference);
  const std::string description =
      "\"" + descriptionText(data::ConferenceRecord::decode(entry.record)) + "\"";
  switch (entry.kind) {
    case data::HistoryKind::Add:
      return conference + " added: " + description;
    case data::HistoryKind::Insert:
    case data::HistoryKind::Delete:
      return conference + (entry.kind == data::HistoryKind::Insert ? " inserted: " : " deleted: ") +
             description + " (of " + std::to_string(entry.countBefore) + ", message files " +
             (entry.renames ? "renamed)" : "not renamed)");
    case data::HistoryKind::Field:
      break;
  }
  std::string text = conference + ": ";
  for (std::size_t i = 0; i < entry.fields.size(); ++i) {
    text += (i == 0 ? "" : ", ") + fieldChangeText(entry.fields[i]);
  }
  return text;
}

}  // namespace

std::string fieldChangeText(const data::FieldBytes& change) {
  const std::string name(data::placeOf(change.field).name);
  if (change.field == data::RecordField::Rest) {
    return name + " bytes changed";
  }
  std::string text = name + " " + valueText(change.field, change.before) + " -> " +
                     valueText(change.field, change.after);
  // A description whose shown characters are the same changed behind its length.
  if (change.field == data::RecordField::Description &&
      valueText(change.field, change.before) == valueText(change.field, change.after)) {
    text = name + " bytes changed";
  }
  return text;
}

std::string historyWhat(const data::HistoryEntry& entry) {
  std::string text = changeText(entry);
  if (entry.undoes != 0) {
    text += " (takes back " + std::to_string(entry.undoes) + ")";
  }
  return text;
}

std::string historyLine(const data::HistoryEntry& entry) {
  std::string who = entry.user;
  if (!entry.sudoUser.empty()) {
    who += " (sudo " + entry.sudoUser + ")";
  }
  return std::to_string(entry.id) + "  " + timeText(entry.time) + "  " + who + "  " +
         data::historyHowName(entry.how) + "  " + historyWhat(entry);
}

int runHistoryCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                      std::FILE* out, std::FILE* err) {
  std::size_t shown = kHistoryShown;
  if (arguments.size() > 2) {
    printLine(err, "torv: %s takes one number at most; see torv --help", kHistoryWord);
    return kHistoryFailed;
  }
  if (arguments.size() == 2) {
    const std::string& word = arguments[1];
    std::size_t value = 0;
    const auto parsed = std::from_chars(word.data(), word.data() + word.size(), value);
    const bool digits = !word.empty() && std::all_of(word.begin(), word.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    const bool tooLarge = parsed.ec == std::errc::result_out_of_range;
    if (!digits || (value == 0 && !tooLarge)) {
      printLine(err, "torv: %s takes a number of entries from 1 on, not \"%s\"; see torv --help",
                kHistoryWord, word.c_str());
      return kHistoryFailed;
    }
    // More entries than any history holds shows them all.
    shown = tooLarge ? SIZE_MAX : value;
  }
  const data::HistoryReading reading = data::readHistory(layer);
  if (reading.result == data::DosResult::FileNotFound ||
      reading.result == data::DosResult::PathNotFound) {
    printLine(err, "torv: no change has been recorded yet (%s is not there)", data::kHistoryName);
    return checkedOutput(out, err, kHistoryDone);
  }
  if (reading.result != data::DosResult::Ok) {
    printLine(err, "torv: %s (%s)", reading.reason.c_str(),
              data::dosErrorText(reading.result).c_str());
    return kHistoryFailed;
  }
  const std::size_t count = std::min(shown, reading.entries.size());
  for (std::size_t i = 0; i < count; ++i) {
    putLine(out, historyLine(reading.entries[reading.entries.size() - 1 - i]));
  }
  if (reading.damaged != 0) {
    printLine(err, "torv: %s: %zu damaged line%s passed over", data::kHistoryName, reading.damaged,
              reading.damaged == 1 ? "" : "s");
  }
  return checkedOutput(out, err, kHistoryDone);
}

}  // namespace shell
