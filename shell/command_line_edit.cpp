// Editing one conference record from the command-line switches.
#include "shell/command_line_edit.h"

#include <cstdint>
#include <limits>

#include "data/program_stop.h"
#include "editor/toggles.h"

namespace shell {
namespace {

constexpr std::uint8_t kFatalNoConferenceNumber = 9;

}  // namespace

void commandLineEdit(Session& session) {
  const Switches& switches = session.switches;
  data::ConferenceFiles& files = session.files;
  if (switches.switchText("/a").empty()) {
    throw data::ProgramStop::fatal(kFatalNoConferenceNumber);
  }
  // A number outside the file is refused like a missing one: writing there
  // would append a record or leave a gap of records never written.
  // Conference numbers, like the record index, are signed 16-bit numbers:
  // one above 32767 is refused even in a file that holds it, rather than
  // wrap to a record that is not the one asked for.
  const std::int32_t number = switches.switchNumber("/a");
  if (number < 1 || number > files.conferenceCount ||
      number > std::numeric_limits<std::int16_t>::max()) {
    throw data::ProgramStop::fatal(kFatalNoConferenceNumber);
  }
  files.currentIndex = static_cast<std::int16_t>(number - 1);
  files.readConference(files.currentIndex);
  // The record in memory is not the stored one when the read failed (a node held its lock
  // beyond the ten seconds, or the disk failed): writing it would put all zeros with the
  // changes in the conference's place. The run stops as for an unreadable file.
  if (files.lastReadFailed) {
    throw data::ProgramStop::fatal(data::kFatalReadingConferences);
  }

  // 0 stands for an absent or malformed value; a value that does not fit its
  // field leaves the field alone too.
  const std::int32_t security = switches.switchNumber("/s");
  if (security != 0 && security >= std::numeric_limits<std::int16_t>::min() &&
      security <= std::numeric_limits<std::int16_t>::max()) {
    files.current.security = static_cast<std::int16_t>(security);
  }
  const std::int32_t purgeDays = switches.switchNumber("/o");
  if (purgeDays > 0 && purgeDays <= std::numeric_limits<std::uint16_t>::max()) {
    files.current.purgeDays = static_cast<std::uint16_t>(purgeDays);
  }

  if (switches.switchPresent("/#"))
    editor::toggleAccessEqual(files);
  if (switches.switchPresent("/b"))
    editor::togglePackBackup(files);
  if (switches.switchPresent("/n"))
    editor::toggleNetMail(files);
  if (switches.switchPresent("/p"))
    editor::toggleAllPublic(files);
  if (switches.switchPresent("/u"))
    editor::toggleUserDeletion(files);

  files.writeConference(files.currentIndex);
}

}  // namespace shell
