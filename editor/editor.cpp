// The command loop and the field commands of the record screen.
#include "editor/editor.h"

#include <string>

#include "console/text_helpers.h"
#include "console/tones.h"
#include "data/data_copy.h"
#include "data/program_stop.h"
#include "editor/new_record.h"
#include "editor/record_screen.h"
#include "editor/toggles.h"

namespace editor {
namespace {

constexpr int kPromptRow = 16;
// Appended on its own: copied in one piece with the words before it, the pieces the compiler
// lays out for the copy read "Programm" in the binary, which lintian takes for a misspelling.
constexpr char kLockedByAnother[] = "Another Program Has It Locked!";
// Conference numbers run from 1 to 256.
constexpr std::uint16_t kConferenceLimit = 256;
constexpr std::uint8_t kFatalWritingConferences = 3;
constexpr std::uint8_t kFatalBackupFile = 6;
constexpr std::uint8_t kFatalDataFileNotFound = 12;

bool isMenuKey(int key) {
  switch (key) {
    case '+':
    case '-':
    case '#':
    case 'A':
    case 'B':
    case 'D':
    case 'I':
    case 'M':
    case 'N':
    case 'O':
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
    case 'U':
    case 27:
      return true;
    default:
      return false;
  }
}

// The toggles and the field commands, which change the record on screen and write it back.
bool changesRecord(int key) {
  switch (key) {
    case '#':
    case 'B':
    case 'M':
    case 'N':
    case 'O':
    case 'P':
    case 'S':
    case 'U':
      return true;
    default:
      return false;
  }
}

int upperCased(int key) {
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

}  // namespace

void Editor::wrapIndex() {
  data::ConferenceFiles& files = parts_.files;
  // The signed index against the unsigned count: a negative index is never
  // past the end.
  if (files.currentIndex >= 0 &&
      static_cast<std::uint16_t>(files.currentIndex) >= files.conferenceCount) {
    files.currentIndex = 0;
  }
  if (files.currentIndex < 0) {
    files.currentIndex = static_cast<std::int16_t>(files.conferenceCount - 1);
  }
}

int Editor::nextMenuKey() {
  for (;;) {
    console::ScreenClock& clock = parts_.clock;
    clock.clockColumn = 66;
    clock.clockRow = 25;
    clock.clockFg = 11;
    clock.clockBg = 0;
    parts_.kit.setIdleHook(clock.idleHook());
    const int key = upperCased(parts_.kit.nextKey());
    if (isMenuKey(key)) {
      return key;
    }
  }
}

void Editor::commandLoop() {
  data::ConferenceFiles& files = parts_.files;
  for (;;) {
    wrapIndex();
    files.readConference(files.currentIndex);
    drawRecordScreen(parts_.kit, files.current, files.currentIndex, files.conferenceCount);
    if (!runCommand(nextMenuKey())) {
      return;
    }
  }
}

bool Editor::recordWritable() {
  const data::ConferenceFiles& files = parts_.files;
  if (files.currentIndex < 0) {
    refuseChange("No Conference To Change - Press A To Add One!");
    return false;
  }
  if (files.lastReadFailed) {
    refuseChange("Conference " + std::to_string(files.currentIndex + 1) +
                 " Could Not Be Read - Nothing Was Changed!");
    return false;
  }
  return true;
}

void Editor::reportUnsaved(data::DosResult written) {
  if (written == data::DosResult::Ok) {
    return;
  }
  std::string text = "Conference " + std::to_string(parts_.files.currentIndex + 1);
  text += " Was Not Saved - ";
  if (written == data::DosResult::AccessDenied) {
    text += kLockedByAnother;
  } else {
    text += "Error " + std::to_string(data::dosNumber(written)) + " Writing QMMCONF.DAT!";
  }
  refuseChange(text);
}

void Editor::refuseChange(std::string_view text) {
  console::Kit& kit = parts_.kit;
  const console::InputFields& fields = parts_.fields;
  console::refuseBeep(kit);
  kit.putText(1, kPromptRow, fields.messageFg, fields.messageBg,
              console::centrePad(text, console::kColumns, ' '));
  kit.pauseOrKey(2000);
  kit.clearRow(kPromptRow, 5, 0);
}

bool Editor::runCommand(int key) {
  data::ConferenceFiles& files = parts_.files;
  // The commands that change the record on screen: with no record there, or one that could not
  // be read, they would show a change that is never written.
  if (changesRecord(key) && !recordWritable()) {
    return true;
  }
  switch (key) {
    case '+':
      ++files.currentIndex;
      break;
    case '-':
      --files.currentIndex;
      break;
    case '#':
      reportUnsaved(toggleAccessEqual(files));
      break;
    case 'B':
      reportUnsaved(togglePackBackup(files));
      break;
    case 'M':
      editDescription();
      break;
    case 'N':
      reportUnsaved(toggleNetMail(files));
      break;
    case 'O':
      editPurgeDays();
      break;
    case 'P':
      reportUnsaved(toggleAllPublic(files));
      break;
    case 'R':
      findConference();
      break;
    case 'S':
      editSecurity();
      break;
    case 'U':
      reportUnsaved(toggleUserDeletion(files));
      break;
    case 'A':
      addConference();
      break;
    case 'D':
      deleteConference();
      break;
    case 'I':
      insertConference();
      break;
    case 'Q':
    case 27:
      return false;
    default:
      break;
  }
  return true;
}

bool Editor::editNumberField(std::int16_t& value, const char* prompt, std::int16_t min,
                             std::int16_t max) {
  console::InputFields& fields = parts_.fields;
  fields.eraseOnFirstKey = true;
  fields.promptFg = 9;
  fields.promptBg = 0;
  fields.fieldFg = 9;
  fields.fieldBg = 2;
  parts_.kit.clearRow(kPromptRow, 5, 0);
  return fields.readNumber(1, kPromptRow, 3, prompt, 0, value, min, max);
}

void Editor::editSecurity() {
  data::ConferenceFiles& files = parts_.files;
  std::int16_t value = files.current.security;
  // Written only when a number was entered: after Esc or an empty field the field would hand
  // back its minimum for a value outside 0..999, and a sysop-only level of 1200 would open the
  // conference to every caller.
  if (editNumberField(value, "New Security Level for Conference? ", 0, 999)) {
    reportUnsaved(
        changeCurrent(files, [value](data::ConferenceRecord& record) { record.security = value; }));
  }
  parts_.kit.clearRow(kPromptRow, 5, 0);
}

void Editor::editPurgeDays() {
  data::ConferenceFiles& files = parts_.files;
  auto value = static_cast<std::int16_t>(files.current.purgeDays);
  // As for the security level: a cancelled prompt keeps a purge age outside 3..365.
  if (editNumberField(value, "Purge Messages Older Than? ", 3, 365)) {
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
  fields.readText(1, kPromptRow, 40, "New Description for Conference? ", 0, text);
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
  fields.readNumber(1, kPromptRow, 3, "Find Conference Number? ", 0, value, 0, 40);
  // 0, an empty field or Esc gives index -1, which the next turn wraps to the
  // last conference; a number past the end wraps to the first.
  files.currentIndex = static_cast<std::int16_t>(value - 1);
  files.readConference(files.currentIndex);
  parts_.kit.clearRow(kPromptRow, 5, 0);
}

void Editor::limitWarning(const char* text) {
  console::Kit& kit = parts_.kit;
  kit.setExplodeDelay(300);
  console::twoToneBeep(kit);
  kit.openPopup(10, 15, 70, 17, 15, 4, 2);
  kit.putCentredBetween(10, 70, 16, 15, 4, text);
  kit.pauseOrKey(3000);
  kit.closePopup();
}

bool Editor::typeNewRecord(const char* descriptionPrompt, const char* securityPrompt) {
  console::Kit& kit = parts_.kit;
  console::InputFields& fields = parts_.fields;
  data::ConferenceRecord& record = parts_.files.current;
  fields.eraseOnFirstKey = true;
  fields.promptFg = 10;
  fields.promptBg = 0;
  fields.fieldFg = 10;
  fields.fieldBg = 1;
  std::string text;
  fields.readText(1, kPromptRow, 40, descriptionPrompt, 0, text);
  kit.clearRow(kPromptRow, 5, 0);
  if (text.empty()) {
    return false;
  }
  record.setDescription(text);
  kit.clearRow(7, 15, 0);
  kit.putText(1, 7, 15, 0, "Conference Description.. : " + record.description());

  fields.eraseOnFirstKey = true;
  fields.promptFg = 9;
  fields.promptBg = 0;
  fields.fieldFg = 9;
  fields.fieldBg = 2;
  std::int16_t security = 0;
  fields.readNumber(1, kPromptRow, 3, securityPrompt, 0, security, 0, 999);
  kit.clearRow(kPromptRow, 5, 0);
  if (security == 0) {
    return false;
  }
  record.security = security;
  kit.clearRow(8, 15, 0);
  kit.putText(1, 8, 15, 0, "Conference Security..... : " + std::to_string(security));
  return true;
}

void Editor::addConference() {
  console::Kit& kit = parts_.kit;
  data::ConferenceFiles& files = parts_.files;
  if (!parts_.nodes.checkBoardIdle(parts_.warnings)) {
    return;
  }
  if (files.conferenceCount >= kConferenceLimit) {
    limitWarning("You Can Not Add More Conference Areas!");
    return;
  }
  // One past the end: the read finds nothing and keeps the buffer, so the
  // bytes the program does not interpret come from the record on screen.
  files.currentIndex = static_cast<std::int16_t>(files.conferenceCount);
  files.readConference(files.currentIndex);
  setNewRecordDefaults(files.current);
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
  const std::string number = std::to_string(files.conferenceCount + 1);
  kit.clearRow(6, 14, 0);
  kit.putCentred(6, 14, 0, "MESSAGE SYSTEM RECORD NUMBER " + number + " Of " + number);

  if (!typeNewRecord("Description for New Conference? ", "Security Level for New Area? ")) {
    return;
  }

  files.currentIndex = static_cast<std::int16_t>(files.conferenceCount);
  // What the add sets: the defaults and the two typed fields. Past the end of the file the
  // record is written as it was built, its other bytes from the record that was on screen.
  const std::string description = files.current.description();
  const std::int16_t security = files.current.security;
  reportUnsaved(files.updateConference(files.currentIndex,
                                       [&description, security](data::ConferenceRecord& record) {
                                         setNewRecordDefaults(record);
                                         record.setDescription(description);
                                         record.security = security;
                                       }));
  files.countConferences(data::ShareReadDenyWrite);
  files.readConference(files.currentIndex);
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
}

void Editor::showWorking() {
  parts_.kit.putCentred(kPromptRow, 14, 8, "Working...");
}

void Editor::makeWorkingCopy() {
  data::SharedAccess& shared = parts_.shared;
  shared.bind(data::FileWorkingCopy, "QMMCONF.$$$");
  shared.openShared(data::FileWorkingCopy, data::ShareCompatible);  // a missing copy is no error
  if (data::copyDataFile(shared, "QMMCONF.DAT", "QMMCONF.$$$") != data::CopyOk) {
    throw data::ProgramStop::fatal(kFatalBackupFile);
  }
}

void Editor::recreateConferenceFile() {
  if (parts_.shared.file(data::FileConference).create() != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(kFatalWritingConferences);
  }
}

void Editor::copyBackRecord(std::int16_t from, std::int16_t to) {
  data::ConferenceFiles& files = parts_.files;
  files.readWorkingCopy(from);
  if (parts_.shared.lastIoResult != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::kFatalReadingWorkingCopy);
  }
  files.writeConference(to);
  checkRebuiltRecord();
}

void Editor::checkRebuiltRecord() {
  if (parts_.shared.lastIoResult != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(kFatalWritingConferences);
  }
}

void Editor::finishRebuild() {
  parts_.shared.closeShared(data::FileWorkingCopy);
  parts_.shared.closeShared(data::FileConference);
  parts_.files.countConferences(data::ShareReadDenyWrite);
  // The count leaves the file open denying writes, and the rename question comes next: a node
  // that writes a conference record while the operator reads it would wait past its ten
  // seconds. The next access opens the file afresh anyway.
  parts_.shared.closeShared(data::FileConference);
}

bool Editor::askRenameMessageFiles() {
  console::Kit& kit = parts_.kit;
  console::InputFields& fields = parts_.fields;
  kit.clearRow(17, 15, 0);
  bool answer = true;
  fields.promptFg = 11;
  fields.promptBg = 4;
  fields.boxFg = 14;
  fields.boxBg = 12;
  fields.fieldFg = 11;
  fields.fieldBg = 4;
  // The answer must come from a key pressed once the question shows.
  kit.discardTypedKeys();
  fields.readYesNo(25, kPromptRow, "Rename associated message files? ", 2, answer);
  kit.clearBlock(1, 15, 80, 17, 15, 0);
  return answer && fields.lastInputKey != 27;
}

bool Editor::enterInsertedRecord(std::int16_t p, std::uint16_t count, std::int16_t j) {
  console::Kit& kit = parts_.kit;
  data::ConferenceFiles& files = parts_.files;
  setNewRecordDefaults(files.current);
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
  kit.clearRow(6, 14, 0);
  kit.putCentred(
      6, 14, 0,
      "MESSAGE SYSTEM RECORD NUMBER " + std::to_string(p + 1) + " of " + std::to_string(count + 1));

  if (!typeNewRecord("Description for New Area? ", "Security Level for New Conference? ")) {
    data::restoreConferenceFile(parts_.shared, files);
    return false;
  }
  showWorking();
  files.writeConference(j);
  checkRebuiltRecord();
  return true;
}

void Editor::insertConference() {
  console::Kit& kit = parts_.kit;
  console::InputFields& fields = parts_.fields;
  data::ConferenceFiles& files = parts_.files;
  data::SharedAccess& shared = parts_.shared;
  const std::uint16_t count = files.conferenceCount;
  showWorking();
  if (!parts_.nodes.checkBoardIdle(parts_.warnings)) {
    return;
  }
  if (count >= kConferenceLimit) {
    limitWarning("You Can Not Add More File Areas!");
    return;
  }
  fields.eraseOnFirstKey = true;
  fields.promptFg = 13;
  fields.promptBg = 0;
  fields.fieldFg = 12;
  fields.fieldBg = 2;
  std::int16_t position = 0;
  kit.clearRow(kPromptRow, 5, 0);
  fields.readNumber(1, kPromptRow, 3, "Insert Before Which Area? ", 0, position, 0,
                    static_cast<std::int16_t>(count));
  kit.clearRow(kPromptRow, 15, 0);
  showWorking();
  if (position == 0) {
    return;
  }

  makeWorkingCopy();
  shared.openShared(data::FileConference, data::ShareWriteDenyAll);  // waits for the nodes
  recreateConferenceFile();
  files.currentIndex = 0;
  const auto p = static_cast<std::int16_t>(position - 1);
  std::int16_t j = 0;
  for (std::int16_t i = 0; i < static_cast<std::int32_t>(count); ++i) {
    if (i == p) {
      if (!enterInsertedRecord(p, count, j)) {
        return;
      }
      ++j;
    }
    copyBackRecord(i, j);
    ++j;
  }
  finishRebuild();

  if (!askRenameMessageFiles()) {
    return;
  }
  showWorking();
  if (parts_.messages.enterMessagePath() != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(kFatalDataFileNotFound)
        .withDetail(parts_.messages.enterFailureDetail());
  }
  // From the last conference down, so that no rename lands on a file that
  // has not moved yet.
  for (std::int32_t k = count; k >= position; --k) {
    parts_.messages.moveMessageFiles(static_cast<std::int16_t>(k),
                                     static_cast<std::int16_t>(k + 1));
  }
  if (parts_.messages.leaveMessagePath() != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(kFatalDataFileNotFound)
        .withDetail(parts_.messages.leaveFailureDetail());
  }
  files.countConferences(data::ShareReadDenyWrite);
  files.currentIndex = p;
  files.readConference(files.currentIndex);
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
}

void Editor::deleteConference() {
  console::Kit& kit = parts_.kit;
  console::InputFields& fields = parts_.fields;
  data::ConferenceFiles& files = parts_.files;
  data::SharedAccess& shared = parts_.shared;
  const std::uint16_t count = files.conferenceCount;
  showWorking();
  if (!parts_.nodes.checkBoardIdle(parts_.warnings)) {
    return;
  }
  fields.promptFg = 15;
  fields.promptBg = 4;
  fields.fieldFg = 4;
  fields.fieldBg = 15;
  std::int16_t number = 0;
  kit.clearRow(kPromptRow, 5, 0);
  fields.readNumber(1, kPromptRow, 3, "Conference to Delete? ", 0, number, 0,
                    static_cast<std::int16_t>(count));
  kit.clearRow(kPromptRow, 15, 0);
  // With no conferences the field has no upper limit; there is no record to
  // remove, and going on would erase the message files of the typed number.
  if (number == 0 || count == 0) {
    return;
  }

  showWorking();
  files.currentIndex = static_cast<std::int16_t>(number - 1);
  files.readConference(files.currentIndex);
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);

  bool answer = false;
  kit.clearRow(kPromptRow, 5, 0);
  fields.promptFg = 11;
  fields.promptBg = 4;
  fields.boxFg = 14;
  fields.boxBg = 12;
  fields.fieldFg = 11;
  fields.fieldBg = 4;
  console::twoToneBeep(kit);
  console::twoToneBeep(kit);
  kit.clearRow(17, 15, 0);
  // Keys typed ahead (D, the number, Enter, y in one breath) must not answer the question
  // before the conference it is about is on the screen.
  kit.discardTypedKeys();
  fields.readYesNo(30, kPromptRow, "DELETE THIS CONFERENCE? ", 0xCE, answer);
  kit.clearBlock(1, 15, 80, 17, 15, 0);
  if (!answer || fields.lastInputKey == 27) {
    return;
  }

  showWorking();
  makeWorkingCopy();
  shared.openShared(data::FileWorkingCopy, data::ShareReadDenyWrite);
  shared.openShared(data::FileConference, data::ShareCompatible);
  recreateConferenceFile();
  shared.openShared(data::FileConference, data::ShareWriteDenyAll);
  files.currentIndex = 0;
  const auto p = static_cast<std::int16_t>(number - 1);
  std::int16_t j = 0;
  for (std::int16_t i = 0; i < static_cast<std::int32_t>(count); ++i) {
    if (i != p) {
      copyBackRecord(i, j);
      ++j;
    }
  }
  finishRebuild();

  if (!askRenameMessageFiles()) {
    return;
  }
  showWorking();
  if (parts_.messages.enterMessagePath() != data::DosResult::Ok) {
    data::restoreConferenceFile(shared, files);
    throw data::ProgramStop::fatal(kFatalDataFileNotFound)
        .withDetail(parts_.messages.enterFailureDetail());
  }
  parts_.messages.eraseMessageFiles(number);
  // Upward, each into the number just freed.
  for (std::int32_t k = number; k <= count - 1; ++k) {
    parts_.messages.moveMessageFiles(static_cast<std::int16_t>(k + 1),
                                     static_cast<std::int16_t>(k));
  }
  if (parts_.messages.leaveMessagePath() != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(kFatalDataFileNotFound)
        .withDetail(parts_.messages.leaveFailureDetail());
  }
  files.countConferences(data::ShareReadDenyWrite);
}

}  // namespace editor
