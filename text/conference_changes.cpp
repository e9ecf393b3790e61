#include "text/conference_changes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "text/conference_text.h"

namespace text {

namespace {

std::string quoted(const std::string& cp437) {
  return "\"" + cp437ToUtf8(cp437) + "\"";
}

std::string hexOf(std::span<const std::uint8_t> bytes) {
  return hexText(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string flagText(std::uint8_t value) {
  if (value == 0) {
    return "No";
  }
  return value == 1 ? "Yes" : "byte " + std::to_string(value);
}

// One field: its name, how it reads, and how it is copied from the record wanted onto the one
// on disk, given the record as it was read (held).
struct Field {
  const char* name;
  std::string (*text)(const data::ConferenceRecord&);
  bool (*same)(const data::ConferenceRecord&, const data::ConferenceRecord&);
  void (*copy)(data::ConferenceRecord& onDisk, const data::ConferenceRecord& wanted,
               const data::ConferenceRecord& held);
};

// The description as M writes it: the length byte and the characters it covers. The bytes
// behind them are written only when they were changed too; else they stay as they are on
// disk, whatever they were when the board was read.
void copyDescription(data::ConferenceRecord& onDisk, const data::ConferenceRecord& wanted,
                     const data::ConferenceRecord& held) {
  const auto covered = static_cast<std::ptrdiff_t>(
      std::min<std::size_t>(wanted.descriptionLength, data::kDescriptionRoom));
  onDisk.descriptionLength = wanted.descriptionLength;
  std::copy(wanted.descriptionChars.begin(), wanted.descriptionChars.begin() + covered,
            onDisk.descriptionChars.begin());
  if (!std::equal(wanted.descriptionChars.begin() + covered, wanted.descriptionChars.end(),
                  held.descriptionChars.begin() + covered)) {
    std::copy(wanted.descriptionChars.begin() + covered, wanted.descriptionChars.end(),
              onDisk.descriptionChars.begin() + covered);
  }
}

#define TORV_FLAG_FIELD(label, member)                                         \
  Field {                                                                      \
    label, [](const data::ConferenceRecord& r) { return flagText(r.member); }, \
        [](const data::ConferenceRecord& a, const data::ConferenceRecord& b) { \
          return a.member == b.member;                                         \
        },                                                                     \
        [](data::ConferenceRecord& to, const data::ConferenceRecord& from,     \
           const data::ConferenceRecord&) { to.member = from.member; }         \
  }

const std::array<Field, 9> kFields{{
    {"description", [](const data::ConferenceRecord& r) { return quoted(r.description()); },
     [](const data::ConferenceRecord& a, const data::ConferenceRecord& b) {
       return a.descriptionLength == b.descriptionLength &&
              a.descriptionChars == b.descriptionChars;
     },
     copyDescription},
    {"security", [](const data::ConferenceRecord& r) { return std::to_string(r.security); },
     [](const data::ConferenceRecord& a, const data::ConferenceRecord& b) {
       return a.security == b.security;
     },
     [](data::ConferenceRecord& to, const data::ConferenceRecord& from,
        const data::ConferenceRecord&) { to.security = from.security; }},
    TORV_FLAG_FIELD("Net-Mail", netMail),
    TORV_FLAG_FIELD("Access-Equal", accessEqual),
    TORV_FLAG_FIELD("All-Public", allPublic),
    TORV_FLAG_FIELD("User-Deletion", userDeletion),
    TORV_FLAG_FIELD("Pack-Backup", packBackup),
    {"purge age", [](const data::ConferenceRecord& r) { return std::to_string(r.purgeDays); },
     [](const data::ConferenceRecord& a, const data::ConferenceRecord& b) {
       return a.purgeDays == b.purgeDays;
     },
     [](data::ConferenceRecord& to, const data::ConferenceRecord& from,
        const data::ConferenceRecord&) { to.purgeDays = from.purgeDays; }},
    {"bytes 50-127", [](const data::ConferenceRecord& r) { return hexOf(r.rest); },
     [](const data::ConferenceRecord& a, const data::ConferenceRecord& b) {
       return a.rest == b.rest;
     },
     [](data::ConferenceRecord& to, const data::ConferenceRecord& from,
        const data::ConferenceRecord&) { to.rest = from.rest; }},
}};

#undef TORV_FLAG_FIELD

}  // namespace

std::vector<FieldChange> fieldChanges(const data::ConferenceRecord& held,
                                      const data::ConferenceRecord& wanted) {
  std::vector<FieldChange> changes;
  for (const Field& field : kFields) {
    if (!field.same(held, wanted)) {
      std::string before = field.text(held);
      std::string after = field.text(wanted);
      // Equal texts: the change is in the bytes behind the description's length, which the
      // text does not show.
      if (before == after && std::string(field.name) == "description") {
        changes.push_back(
            {"description bytes", hexOf(held.descriptionChars), hexOf(wanted.descriptionChars)});
        continue;
      }
      changes.push_back({field.name, std::move(before), std::move(after)});
    }
  }
  return changes;
}

data::RecordChange changeTowards(const data::ConferenceRecord& held,
                                 const data::ConferenceRecord& wanted) {
  return [held, wanted](data::ConferenceRecord& record) {
    for (const Field& field : kFields) {
      if (!field.same(held, wanted)) {
        field.copy(record, wanted, held);
      }
    }
  };
}

std::string changeLine(int number, const FieldChange& change) {
  return "conference " + std::to_string(number) + ": " + change.field + " " + change.before +
         " -> " + change.after;
}

}  // namespace text
