// Editing one conference record from the command-line switches.
#include "shell/command_line_edit.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/board/record_toggles.h"
#include "data/platform/program_stop.h"
#include "shell/command_report.h"
#include "shell/list_command.h"

namespace shell {
namespace {

// The value of /a without its blanks when it is written as a number, as the switch lookups
// read numbers (a sign, then decimal digits or $ and hex digits), whether or not it fits; nothing
// for a word, which reads as 0.
std::optional<std::string_view> numberText(std::string_view value) {
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  value = value.substr(first, value.find_last_not_of(' ') - first + 1);
  std::string_view digits = value;
  if (digits.front() == '+' || digits.front() == '-') {
    digits.remove_prefix(1);
  }
  const bool hex = !digits.empty() && digits.front() == '$';
  if (hex) {
    digits.remove_prefix(1);
  }
  const std::string_view allowed = hex ? "0123456789ABCDEFabcdef" : "0123456789";
  if (digits.empty() || digits.find_first_not_of(allowed) != std::string_view::npos) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

void commandLineEdit(Session& session) {
  const Switches& switches = session.switches;
  data::ConferenceFiles& files = session.files;
  if (switches.switchText("/a").empty()) {
    throw data::ProgramStop::fatal(data::Fatal::NoConferenceNumber);
  }
  // A number outside the file is refused like a missing one: writing there
  // would append a record or leave a gap of records never written.
  // Conference numbers, like the record index, are signed 16-bit numbers:
  // one above 32767 is refused even in a file that holds it, rather than
  // wrap to a record that is not the one asked for.
  const std::int32_t number = switches.switchNumber("/a");
  if (number < 1 || number > files.conferenceCount ||
      number > std::numeric_limits<std::int16_t>::max()) {
    // The screen's message cannot say which numbers there are; a number that is no conference
    // of this file is told so on standard error once the terminal is given back, as --list
    // tells it.
    const std::string value = switches.switchText("/a");
    if (const std::optional<std::string_view> written = numberText(value)) {
      session.closingNotes.push_back(
          noConferenceText(std::string(*written), files.conferenceCount));
    }
    throw data::ProgramStop::fatal(data::Fatal::NoConferenceNumber);
  }
  files.currentIndex = static_cast<std::int16_t>(number - 1);
  // The record in memory is not the stored one when the read failed (a node held its lock
  // beyond the ten seconds, or the disk failed): changing it would start from all zeros. The
  // run stops as for an unreadable file.
  if (data::readFailed(files.readConference(files.currentIndex))) {
    throw data::ProgramStop::fatal(data::Fatal::ReadingConferences);
  }
  // A run that stops before this changes nothing, and its message says why; from here on the
  // words that will change nothing are worth a line each.
  const CommandReport report = CommandReport::forSession(session);
  report.reportIgnoredWords(switches);

  const data::ConferenceRecord read = files.current;
  // The switches' changes, all applied in one write to the record as it is on disk at that
  // write, under one deny-all open and the record's lock: what a node wrote into the record
  // since the read stays, and no node's write can fall between two switches and be lost.
  std::vector<data::RecordChange> changes;
  // The field of each change, for the lines of -v.
  std::vector<EditedField> fields;

  // 0 stands for an absent or malformed value; a value that does not fit its
  // field leaves the field alone too.
  const std::int32_t security = switches.switchNumber("/s");
  if (security != 0 && security >= std::numeric_limits<std::int16_t>::min() &&
      security <= std::numeric_limits<std::int16_t>::max()) {
    changes.push_back([level = static_cast<std::int16_t>(security)](data::ConferenceRecord& r) {
      r.security = level;
    });
    fields.push_back(EditedField::Security);
  }
  const std::int32_t purgeDays = switches.switchNumber("/o");
  if (purgeDays > 0 && purgeDays <= std::numeric_limits<std::uint16_t>::max()) {
    changes.push_back([days = static_cast<std::uint16_t>(purgeDays)](data::ConferenceRecord& r) {
      r.purgeDays = days;
    });
    fields.push_back(EditedField::PurgeDays);
  }

  struct Flip {
    const char* name;
    data::Flag flag;
    EditedField field;
  };
  const Flip flips[] = {
      {"/#", data::Flag::AccessEqual, EditedField::AccessEqual},
      {"/b", data::Flag::PackBackup, EditedField::PackBackup},
      {"/n", data::Flag::NetMail, EditedField::NetMail},
      {"/p", data::Flag::AllPublic, EditedField::AllPublic},
      {"/u", data::Flag::UserDeletion, EditedField::UserDeletion},
  };
  for (const auto& [name, flag, field] : flips) {
    if (switches.switchPresent(name)) {
      // Turned over as the record was read.
      changes.push_back(data::flagTurnedOver(flag, read));
      fields.push_back(field);
    }
  }

  // Written even with no change, as the edit always has: the run ends having written the record
  // under its lock, which is how a sysop proves that the locks reach another machine.
  const data::DosResult written =
      data::changeCurrent(files, [&changes](data::ConferenceRecord& record) {
        for (const data::RecordChange& change : changes) {
          change(record);
        }
      });
  // A write that another program kept refused for ten seconds, or that failed, wrote nothing:
  // the run must not end as if the record had been changed.
  if (written == data::DosResult::StructureChanged) {
    throw data::ProgramStop::fatal(data::Fatal::WritingConferences)
        .withDetail(
            "another torv changed the conference areas' numbering since this run "
            "counted them: conference " +
            std::to_string(number) + " may be another one now, and nothing was written");
  }
  if (written == data::DosResult::ReadOnlyFile) {
    throw data::ProgramStop::fatal(data::Fatal::WritingConferences)
        .withDetail("QMMCONF.DAT is read-only; nothing was written");
  }
  if (written != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::Fatal::WritingConferences);
  }
  for (const EditedField field : fields) {
    report.reportChange(number, field, read, files.current);
  }
}

}  // namespace shell
