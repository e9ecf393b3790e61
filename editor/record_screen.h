// The record screen: one conference's fields, its number and the key menu, rows 6 to 25.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/board/conference_record.h"

namespace console {
class Kit;
}

namespace editor {

// "MESSAGE SYSTEM RECORD NUMBER n Of count", the title of row 6; wide enough for --list N of a
// file of any size, whose numbers the editor never reaches.
std::string recordTitle(std::int64_t currentIndex, std::uint64_t conferenceCount);

// The eight field lines of rows 7 to 14, in code page 437 as drawn: the description, the
// security level, the Net-Mail, access, public and deletion flags, the purge age, the
// Pack-Backup flag.
inline constexpr std::size_t kFieldLines = 8;
std::array<std::string, kFieldLines> fieldLines(const data::ConferenceRecord& record);

// Draws the record with its title and the menu. Rows 1 to 5 (the banner) and
// rows 15 and 16 (the prompt row) are left alone, and so are the cells right
// of the menu lines on rows 19 to 25, where the clock runs. Hides the cursor.
void drawRecordScreen(console::Kit& kit, const data::ConferenceRecord& record,
                      std::int16_t currentIndex, std::uint16_t conferenceCount);

}  // namespace editor
