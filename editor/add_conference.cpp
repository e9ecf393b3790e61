// A: a conference appended at the end, with the new-conference defaults and the description and
// security level typed for it; the prompts for a new record that insert shares, and the popup
// of a full conference table.
#include <cctype>
#include <string>

#include "console/tones.h"
#include "data/board/new_record.h"
#include "data/platform/file_checks.h"
#include "editor/editor.h"
#include "editor/editor_layout.h"
#include "editor/prompt_styles.h"
#include "editor/record_screen.h"
#include "editor/screen_warnings.h"

namespace editor {

void Editor::limitWarning(const char* text) {
  console::Kit& kit = parts_.kit;
  kit.setExplodeDelay(kLimitWarningExplodeMs);
  console::twoToneBeep(kit);
  kit.openPopup({10, 15, 70, 17}, {15, 4}, 2);
  kit.putCentredBetween(10, 70, kPromptRow, {15, 4}, text);
  kit.pauseOrKey(kLimitWarningMs);
  kit.closePopup();
}

void Editor::showWorking() {
  parts_.kit.putCentred(kPromptRow, {14, 8}, "Working...");
}

void Editor::refuseStructure(std::string_view text) {
  showRefusal(parts_.kit, text);
  // "Working..." comes back with what the popup covered; nothing is at work any more.
  parts_.kit.clearRow(kPromptRow, {15, 0});
}

data::StructureHold Editor::holdStructure() {
  data::StructureHold hold = data::StructureHold::take(parts_.shared.layer());
  switch (hold.state()) {
    case data::StructureHold::State::Held:
      if (refusedWhileInterrupted()) {
        hold.release();
      }
      break;
    case data::StructureHold::State::HeldElsewhere:
      refuseStructure("Another torv Is Changing The Conference Areas!");
      break;
    case data::StructureHold::State::Failed:
      refuseStructure("QMMCONF.LCK Can Not Be Locked - Nothing Was Changed!");
      break;
  }
  return hold;
}

bool Editor::refusedFileInTheWay(Writes writes) {
  // A link or a special file where the change writes would send its bytes elsewhere: the
  // file layer refuses each such write, and the change is refused before it starts.
  const std::optional<data::NotRegular> found =
      writes == Writes::ConferenceFile
          ? data::firstNotRegular(parts_.shared.layer(), {"QMMCONF.DAT"})
          : data::firstNotRegular(parts_.shared.layer(), {"QMMCONF.DAT", "QMMCONF.$$$"});
  if (!found) {
    if (parts_.files.readOnly()) {
      refuseStructure("QMMCONF.DAT Is Read-Only - Nothing Was Changed!");
      return true;
    }
    return false;
  }
  std::string kind = data::fileTypeName(found->type);
  for (std::size_t i = 0; i < kind.size(); ++i) {
    if (i == 0 || kind[i - 1] == ' ') {
      kind[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[i])));
    }
  }
  refuseStructure(found->name + " Is " + kind + " - Nothing Was Changed!");
  return true;
}

std::optional<data::StructureHold> Editor::beginStructureChange(Writes writes) {
  if (!parts_.nodes.checkBoardIdle(parts_.warnings)) {
    return std::nullopt;
  }
  data::StructureHold hold = holdStructure();
  if (!hold.held() || refusedFileInTheWay(writes)) {
    return std::nullopt;
  }
  // Under the hold no other torv changes the numbering; one may have done so just before.
  if (followNumberingChange()) {
    return std::nullopt;
  }
  return hold;
}

bool Editor::typeNewRecord(const char* descriptionPrompt, const char* securityPrompt) {
  console::Kit& kit = parts_.kit;
  console::InputFields& fields = parts_.fields;
  data::ConferenceRecord& record = parts_.files.current;
  const std::string text = fields
                               .readText(kDescriptionStyle, 1, kPromptRow, kDescriptionWidth,
                                         descriptionPrompt, 0, std::string())
                               .text;
  kit.clearRow(kPromptRow, kPromptClearColour);
  if (text.empty()) {
    return false;
  }
  record.setDescription(text);
  kit.clearRow(kDescriptionRow, {15, 0});
  kit.putText(1, kDescriptionRow, {15, 0}, "Conference Description.. : " + record.description());

  const std::int16_t security = fields
                                    .readNumber(kNumberFieldStyle, 1, kPromptRow, kNumberWidth,
                                                securityPrompt, 0, 0, kSecurityMin, kSecurityMax)
                                    .value;
  kit.clearRow(kPromptRow, kPromptClearColour);
  if (security == 0) {
    return false;
  }
  record.security = security;
  kit.clearRow(kSecurityRow, {15, 0});
  kit.putText(1, kSecurityRow, {15, 0}, "Conference Security..... : " + std::to_string(security));
  return true;
}

void Editor::addConference() {
  console::Kit& kit = parts_.kit;
  data::ConferenceFiles& files = parts_.files;
  // Held until the record is written, so that no insert or delete of another torv rebuilds
  // the file under the count this add appends at.
  std::optional<data::StructureHold> hold = beginStructureChange(Writes::ConferenceFile);
  if (!hold) {
    return;
  }
  if (files.conferenceCount >= kConferenceLimit) {
    limitWarning("You Can Not Add More Conference Areas!");
    return;
  }
  // One past the end: the read finds nothing and keeps the buffer, so the
  // bytes the program does not interpret come from the record on screen.
  files.currentIndex = static_cast<std::int16_t>(files.conferenceCount);
  static_cast<void>(files.readConference(files.currentIndex));
  data::setNewRecordDefaults(files.current);
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
  const std::string number = std::to_string(files.conferenceCount + 1);
  kit.clearRow(kTitleRow, kTitleColour);
  kit.putCentred(kTitleRow, kTitleColour,
                 "MESSAGE SYSTEM RECORD NUMBER " + number + " Of " + number);

  if (!typeNewRecord("Description for New Conference? ", "Security Level for New Area? ")) {
    return;
  }

  files.currentIndex = static_cast<std::int16_t>(files.conferenceCount);
  // What the add sets: the defaults and the two typed fields. Past the end of the file the
  // record is written as it was built, its other bytes from the record that was on screen.
  const std::string description = files.current.description();
  const std::int16_t security = files.current.security;
  // Numbers stay as they are, but the count grows: every other torv looks again before it
  // writes or moves on.
  noteOwnChange(*hold, data::StructureEvent::Kind::Add);
  reportUnsaved(files.updateConference(files.currentIndex,
                                       [&description, security](data::ConferenceRecord& record) {
                                         data::setNewRecordDefaults(record);
                                         record.setDescription(description);
                                         record.security = security;
                                       }));
  files.countConferences(data::ShareMode::ReadDenyWrite);
  // What the screen shows until the next turn reads the conference again.
  static_cast<void>(files.readConference(files.currentIndex));
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
}

}  // namespace editor
