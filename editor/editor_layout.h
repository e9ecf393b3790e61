// Where the editor's prompts and texts stand on the screen, the colours shared by many of its
// calls, the limits of its fields, and how long its warnings stay.
#pragma once

#include <cstdint>

#include "console/colour.h"
#include "data/board/conference_record.h"

namespace editor {

// Every prompt of the editor stands on this row; warnings and "Working..." too.
inline constexpr int kPromptRow = 16;
// The rows of the record screen that the commands write themselves.
inline constexpr int kTitleRow = 6;
inline constexpr int kDescriptionRow = 7;
inline constexpr int kSecurityRow = 8;
inline constexpr int kMenuTitleRow = 17;
// The offer to bring back a change that was cut short: its title, and on the row below it what
// a Yes does, over the record's last two lines and above the question's frame.
inline constexpr int kRecoveryTitleRow = 13;
// The running clock while the editor waits for a menu key.
inline constexpr int kClockColumn = 66;
inline constexpr int kClockRow = 25;

// The prompt row is blanked in these before a prompt and once a prompt or notice is done
// (I and D blank it in 15 on 0 after their number prompts).
inline constexpr console::Colour kPromptClearColour{5, 0};
// The record screen's title on kTitleRow.
inline constexpr console::Colour kTitleColour{14, 0};

// Field widths and the ranges that the prompts take.
inline constexpr int kNumberWidth = 3;
inline constexpr int kDescriptionWidth = static_cast<int>(data::kDescriptionRoom);
inline constexpr std::int16_t kSecurityMin = 0;
inline constexpr std::int16_t kSecurityMax = 999;
inline constexpr std::int16_t kPurgeDaysMin = 3;
inline constexpr std::int16_t kPurgeDaysMax = 365;
// R reaches conferences 1 to 40, or every conference on a board of more.
inline constexpr std::int16_t kFindMax = 40;
// Conference numbers run from 1 to 256.
inline constexpr std::uint16_t kConferenceLimit = data::kMostConferences;

// A notice of a change not made, and the popup of a full conference table.
inline constexpr unsigned kNoticeMs = 2000;
inline constexpr unsigned kLimitWarningMs = 3000;
inline constexpr unsigned kLimitWarningExplodeMs = 300;

}  // namespace editor
