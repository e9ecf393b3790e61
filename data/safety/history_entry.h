// One entry of the history of changes that torv keeps in torv-backups (change_history.h): who
// changed what, when and how, with the bytes that were there before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/board/conference_record.h"
#include "data/board/record_fields.h"
#include "data/platform/clock.h"

namespace data {

// What made the change: `Recover` is torv --recover (or the editor's offer) finishing a change
// that was cut short.
// `Undo` is torv --undo taking a change back.
enum class HistoryHow : std::uint8_t { Editor, CommandLine, Import, Recover, Undo };

enum class HistoryKind : std::uint8_t {
  Field,   // fields of one conference changed: `fields`
  Add,     // a conference added at the end: `record` is what was written
  Insert,  // `record` inserted before `conference`, which it became
  Delete,  // conference `conference`, which held `record`, removed
};

struct HistoryEntry {
  std::uint64_t id = 0;  // 1 for the first entry, one more for each after it
  LocalTime time;        // local time; the seconds are kept, not the hundredths
  // The login name of the process's real user, and the name SUDO_USER gave (empty without).
  std::string user;
  std::string sudoUser;
  HistoryHow how = HistoryHow::Editor;
  HistoryKind kind = HistoryKind::Field;
  std::int16_t conference = 0;  // 1-based
  std::vector<FieldBytes> fields;
  RecordBytes record{};
  // Insert and Delete: the conferences before the change, the answer to "Rename associated
  // message files?", the dated backup that holds QMMCONF.DAT as it was before (empty when none
  // was kept), and the CRC-32 of the change's working copy, which its journal names too.
  std::uint16_t countBefore = 0;
  bool renames = false;
  std::string backup;
  std::uint32_t journal = 0;
  // The entry this one takes back (torv --undo), 0 for none.
  std::uint64_t undoes = 0;
  // The changes of one import are taken back together: each entry after its first names the
  // first one's id; 0 for the first, and for every change that is no import's.
  std::uint64_t group = 0;

  bool operator==(const HistoryEntry&) const = default;
};

}  // namespace data
