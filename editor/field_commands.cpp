// The field commands of the record screen: S, O and M type a new value into the record on
// screen, R jumps to a conference.
#include <algorithm>
#include <string>

#include "editor/editor.h"
#include "editor/editor_layout.h"
#include "editor/prompt_styles.h"

namespace editor {

console::NumberAnswer Editor::editNumberField(std::int16_t value, const char* prompt,
                                              std::int16_t min, std::int16_t max) {
  parts_.kit.clearRow(kPromptRow, kPromptClearColour);
  return parts_.fields.readNumber(kNumberFieldStyle, 1, kPromptRow, kNumberWidth, prompt, 0, value,
                                  min, max);
}

void Editor::editSecurity() {
  data::ConferenceFiles& files = parts_.files;
  // Written only when a number was entered: after Esc or an empty field the field would hand
  // back its minimum for a value outside 0..999, and a sysop-only level of 1200 would open the
  // conference to every caller.
  const console::NumberAnswer level = editNumberField(
      files.current.security, "New Security Level for Conference? ", kSecurityMin, kSecurityMax);
  if (level.entered) {
    reportUnsaved(data::changeCurrent(
        files, [&level](data::ConferenceRecord& record) { record.security = level.value; }));
  }
  parts_.kit.clearRow(kPromptRow, kPromptClearColour);
}

void Editor::editPurgeDays() {
  data::ConferenceFiles& files = parts_.files;
  // As for the security level: a cancelled prompt keeps a purge age outside 3..365.
  const console::NumberAnswer age =
      editNumberField(static_cast<std::int16_t>(files.current.purgeDays),
                      "Purge Messages Older Than? ", kPurgeDaysMin, kPurgeDaysMax);
  if (age.entered) {
    const auto days = static_cast<std::uint16_t>(age.value);
    reportUnsaved(data::changeCurrent(
        files, [days](data::ConferenceRecord& record) { record.purgeDays = days; }));
  }
  parts_.kit.clearRow(kPromptRow, kPromptClearColour);
}

void Editor::editDescription() {
  data::ConferenceFiles& files = parts_.files;
  parts_.kit.clearRow(kPromptRow, kPromptClearColour);
  const std::string text = parts_.fields
                               .readText(kDescriptionStyle, 1, kPromptRow, kDescriptionWidth,
                                         "New Description for Conference? ", 0, std::string())
                               .text;
  if (!text.empty()) {
    // The length byte and the characters typed; those behind them stay as they are on disk.
    reportUnsaved(data::changeCurrent(
        files, [&text](data::ConferenceRecord& record) { record.setDescription(text); }));
  }
  parts_.kit.clearRow(kPromptRow, kPromptClearColour);
}

void Editor::findConference() {
  data::ConferenceFiles& files = parts_.files;
  parts_.kit.clearRow(kPromptRow, kPromptClearColour);
  // The range of a board of up to 40 conferences, and all of a larger one: + and - alone
  // would take 199 presses to reach conference 200.
  const auto most = static_cast<std::int16_t>(
      std::max<std::int32_t>(kFindMax, static_cast<std::int32_t>(files.conferenceCount)));
  const std::int16_t number = parts_.fields
                                  .readNumber(kFindStyle, 1, kPromptRow, kNumberWidth,
                                              "Find Conference Number? ", 0, 0, 0, most)
                                  .value;
  // 0, an empty field or Esc gives index -1, which the next turn wraps to the
  // last conference; a number past the end wraps to the first.
  files.currentIndex = static_cast<std::int16_t>(number - 1);
  // The next turn reads the conference again before any command.
  static_cast<void>(files.readConference(files.currentIndex));
  parts_.kit.clearRow(kPromptRow, kPromptClearColour);
}

}  // namespace editor
