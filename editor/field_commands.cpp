// The field commands of the record screen: S, O and M type a new value into the record on
// screen, R jumps to a conference.
#include <string>

#include "editor/editor.h"
#include "editor/editor_layout.h"

namespace editor {

bool Editor::editNumberField(std::int16_t& value, const char* prompt, std::int16_t min,
                             std::int16_t max) {
  console::InputFields& fields = parts_.fields;
  fields.eraseOnFirstKey = true;
  fields.promptFg = 9;
  fields.promptBg = 0;
  fields.fieldFg = 9;
  fields.fieldBg = 2;
  parts_.kit.clearRow(kPromptRow, 5, 0);
  return fields.readNumber(1, kPromptRow, kNumberWidth, prompt, 0, value, min, max);
}

void Editor::editSecurity() {
  data::ConferenceFiles& files = parts_.files;
  std::int16_t value = files.current.security;
  // Written only when a number was entered: after Esc or an empty field the field would hand
  // back its minimum for a value outside 0..999, and a sysop-only level of 1200 would open the
  // conference to every caller.
  if (editNumberField(value, "New Security Level for Conference? ", kSecurityMin, kSecurityMax)) {
    reportUnsaved(
        changeCurrent(files, [value](data::ConferenceRecord& record) { record.security = value; }));
  }
  parts_.kit.clearRow(kPromptRow, 5, 0);
}

void Editor::editPurgeDays() {
  data::ConferenceFiles& files = parts_.files;
  auto value = static_cast<std::int16_t>(files.current.purgeDays);
  // As for the security level: a cancelled prompt keeps a purge age outside 3..365.
  if (editNumberField(value, "Purge Messages Older Than? ", kPurgeDaysMin, kPurgeDaysMax)) {
    const auto days = static_cast<std::uint16_t>(value);
    reportUnsaved(
        changeCurrent(files, [days](data::ConferenceRecord& record) { record.purgeDays = days; }));
  }
  parts_.kit.clearRow(kPromptRow, 5, 0);
}

void Editor::editDescription() {
  data::ConferenceFiles& files = parts_.files;
  console::InputFields& fields = parts_.fields;
  fields.eraseOnFirstKey = true;
  fields.promptFg = 10;
  fields.promptBg = 0;
  fields.fieldFg = 10;
  fields.fieldBg = 1;
  std::string text;
  parts_.kit.clearRow(kPromptRow, 5, 0);
  fields.readText(1, kPromptRow, kDescriptionWidth, "New Description for Conference? ", 0, text);
  if (!text.empty()) {
    // The length byte and the characters typed; those behind them stay as they are on disk.
    reportUnsaved(changeCurrent(
        files, [&text](data::ConferenceRecord& record) { record.setDescription(text); }));
  }
  parts_.kit.clearRow(kPromptRow, 5, 0);
}

void Editor::findConference() {
  data::ConferenceFiles& files = parts_.files;
  console::InputFields& fields = parts_.fields;
  fields.promptFg = 1;
  fields.promptBg = 0;
  fields.fieldFg = 1;
  fields.fieldBg = 14;
  std::int16_t value = 0;
  parts_.kit.clearRow(kPromptRow, 5, 0);
  fields.readNumber(1, kPromptRow, kNumberWidth, "Find Conference Number? ", 0, value, 0, kFindMax);
  // 0, an empty field or Esc gives index -1, which the next turn wraps to the
  // last conference; a number past the end wraps to the first.
  files.currentIndex = static_cast<std::int16_t>(value - 1);
  // The next turn reads the conference again before any command.
  static_cast<void>(files.readConference(files.currentIndex));
  parts_.kit.clearRow(kPromptRow, 5, 0);
}

}  // namespace editor
