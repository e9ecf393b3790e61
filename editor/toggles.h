// The five flag toggles, shared by the editor's keys and the command-line switches.
#pragma once

#include "data/conference_files.h"
#include "data/dos_result.h"

namespace editor {

enum class Flag { NetMail, AccessEqual, AllPublic, UserDeletion, PackBackup };

// The change that turns a flag over as `shown` has it: 0 becomes 1, anything else 0.
data::RecordChange flagTurnedOver(Flag flag, const data::ConferenceRecord& shown);

// Each turns its flag of the current record over and writes that flag into the record at the
// current index as the record is on disk then (changeCurrent). Ok, or why nothing was written.
[[nodiscard]] data::DosResult toggleNetMail(data::ConferenceFiles& files);
[[nodiscard]] data::DosResult toggleAccessEqual(data::ConferenceFiles& files);
[[nodiscard]] data::DosResult toggleAllPublic(data::ConferenceFiles& files);
[[nodiscard]] data::DosResult toggleUserDeletion(data::ConferenceFiles& files);
[[nodiscard]] data::DosResult togglePackBackup(data::ConferenceFiles& files);

// Applies a change to the record at the current index through updateConference, so that what
// another program wrote into the record since it was read stays. Nothing is ever written
// before the start of the file: a negative index (an empty conference file stepped back to
// "record 0 of 0") gives InvalidFunction and writes nothing.
[[nodiscard]] data::DosResult changeCurrent(data::ConferenceFiles& files,
                                            const data::RecordChange& change);

}  // namespace editor
