// The five flag toggles, shared by the editor's keys and the command-line switches.
#pragma once

#include "data/conference_files.h"

namespace editor {

// Each turns its flag of the current record over (0 becomes 1, anything else
// 0) and writes the record at the current index.
void toggleNetMail(data::ConferenceFiles& files);
void toggleAccessEqual(data::ConferenceFiles& files);
void toggleAllPublic(data::ConferenceFiles& files);
void toggleUserDeletion(data::ConferenceFiles& files);
void togglePackBackup(data::ConferenceFiles& files);

// Writes the current record at the current index, unless the index is
// negative (an empty conference file stepped back to "record 0 of 0"):
// nothing is ever written before the start of the file. Nor after a read that
// failed: the current record then holds the bytes of another record.
void writeCurrent(data::ConferenceFiles& files);

}  // namespace editor
