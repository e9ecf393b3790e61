// The record screen: one conference's fields, its number and the key menu, rows 6 to 25.
#pragma once

#include <cstdint>
#include <string>

#include "data/conference_record.h"

namespace console {
class Kit;
}

namespace editor {

// "MESSAGE SYSTEM RECORD NUMBER n Of count", the title of row 6.
std::string recordTitle(std::int16_t currentIndex, std::uint16_t conferenceCount);

// Draws the record with its title and the menu. Rows 1 to 5 (the banner) and
// rows 15 and 16 (the prompt row) are left alone, and so are the cells right
// of the menu lines on rows 19 to 25, where the clock runs. Hides the cursor.
void drawRecordScreen(console::Kit& kit, const data::ConferenceRecord& record,
                      std::int16_t currentIndex, std::uint16_t conferenceCount);

}  // namespace editor
