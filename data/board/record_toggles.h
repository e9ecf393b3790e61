// The five flag toggles and the change of the current record, shared by the editor's keys and
// the command-line switches.
#pragma once

#include "data/board/conference_files.h"
#include "data/platform/dos_result.h"

namespace data {

// The change that turns a flag over as `shown` has it: 0 becomes 1, anything else 0.
RecordChange flagTurnedOver(Flag flag, const ConferenceRecord& shown);

// Turns the flag of the current record over and writes that flag into the record at the
// current index as the record is on disk then (changeCurrent). Ok, or why nothing was written.
[[nodiscard]] DosResult toggleFlag(ConferenceFiles& files, Flag flag);

// Applies a change to the record at the current index through updateConference, so that what
// another program wrote into the record since it was read stays. Nothing is ever written
// before the start of the file: a negative index (an empty conference file stepped back to
// "record 0 of 0") gives InvalidFunction and writes nothing.
[[nodiscard]] DosResult changeCurrent(ConferenceFiles& files, const RecordChange& change);

}  // namespace data
