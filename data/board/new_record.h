// The settings a new conference starts with.
#pragma once

#include "data/board/conference_record.h"

namespace data {

// Sets the known fields to the new-conference defaults and nothing else: the
// bytes the program does not interpret keep what the buffer held.
void setNewRecordDefaults(ConferenceRecord& record);

}  // namespace data
