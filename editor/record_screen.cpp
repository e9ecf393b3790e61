// The record screen's field lines and key menu.
#include "editor/record_screen.h"

#include <array>

#include "console/kit.h"
#include "editor/editor_layout.h"

namespace editor {
namespace {

// Turns one conference record into text and paints it from top to bottom: title, field lines, menu
// title, menu. The helpers only build strings, and drawRecordScreen alone touches the screen. No
// file is read and no state is kept here, so the caller must have the record, index and count
// ready before it draws.
constexpr const char* kMenuTitle = "\xAF\xAF\xAF QUILLMAR Message System Menu \xAE\xAE\xAE";

// Left items fill columns 1 to 32, right items start at column 50.
constexpr std::array<std::array<const char*, 2>, 8> kMenu = {{
    {"   <N>.......... Net-Mail Toggle", "<M>... Conference Description"},
    {"   <S>...... Conference Security", "<#>........ Conference Access"},
    {"   <R>............ Record Number", "<A>........... Add New Record"},
    {"   <P>.... Public Msg Conference", "<U>............ User Deletion"},
    {"   <I>.... Insert New Conference", "<D>........ Delete Conference"},
    {"   <O>........ Old Message Purge", "<B>............. Backup Files"},
    {"   <+>.......... Next Conference", "<->...... Previous Conference"},
    {"   <Q>..................... Quit", nullptr},
}};

std::string menuLine(const std::array<const char*, 2>& items) {
  std::string line = items[0];
  if (items[1] != nullptr) {
    // A left item of 32 characters is padded to 49, so the right one begins in column 50 when the
    // line is drawn from column 1. A left item longer than 49 would be cut.
    line.resize(49, ' ');
    line += items[1];
  }
  return line;
}

// Any nonzero byte counts as on, not just 1.
std::string flagLine(const char* label, std::uint8_t flag, const char* on, const char* off) {
  return std::string(label) + (flag != 0 ? on : off);
}

}  // namespace

std::string recordTitle(std::int64_t currentIndex, std::uint64_t conferenceCount) {
  return "MESSAGE SYSTEM RECORD NUMBER " + std::to_string(currentIndex + 1) + " Of " +
         std::to_string(conferenceCount);
}

// The position in this list decides the screen row, so a line moved here moves on the screen too.
std::array<std::string, kFieldLines> fieldLines(const data::ConferenceRecord& record) {
  return {
      "Conference Description.. : " + record.description(),
      "Conference Security..... : " + std::to_string(record.security),
      flagLine("Net-Mail Conference..... : ", record.netMail, "Yes", "No"),
      flagLine("Msg Conference Access... : ", record.accessEqual, "Equal To User Security",
               "Equal To Or Greater Than User Security"),
      flagLine("Public Msg Conference... : ", record.allPublic, "All Messages Marked As Public",
               "Private Messages Allowed"),
      flagLine("User Message Deletion... : ", record.userDeletion, "Allowed", "NOT Allowed"),
      "Purge Msgs Older Than... : " + std::to_string(record.purgeDays) + " days",
      flagLine("Msg Pack Backup File.... : ", record.packBackup, "Yes", "No"),
  };
}

void drawRecordScreen(console::Kit& kit, const data::ConferenceRecord& record,
                      std::int16_t currentIndex, std::uint16_t conferenceCount) {
  const std::string title = recordTitle(currentIndex, conferenceCount);
  kit.hideCursor();
  kit.clearRow(kTitleRow, kTitleColour);
  kit.putCentred(kTitleRow, kTitleColour, title);

  const std::array<std::string, kFieldLines> fields = fieldLines(record);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int row = kDescriptionRow + static_cast<int>(i);
    // Cleared first, or a short description would leave the tail of a longer one behind it.
    kit.clearRow(row, {15, 0});
    kit.putText(1, row, {15, 0}, fields[i]);
  }

  // The prompts blank this row while they ask; drawing the record brings the menu title back.
  kit.clearRow(kMenuTitleRow, {14, 0});
  kit.putCentred(kMenuTitleRow, {11, 0}, kMenuTitle);
  // Only the menu's first row is cleared: right of the other menu lines the
  // screen keeps what it held (the clock runs on row 25).
  kit.clearRow(kMenuTitleRow + 1, {15, 0});
  // The last item, Quit, has no right half and is not padded, so its text ends at column 32 and
  // leaves the clock's row untouched beyond that.
  for (std::size_t i = 0; i < kMenu.size(); ++i) {
    kit.putText(1, kMenuTitleRow + 1 + static_cast<int>(i), {15, 0}, menuLine(kMenu[i]));
  }
}

}  // namespace editor
