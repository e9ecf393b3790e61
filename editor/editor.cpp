// The command loop: the menu's table of commands, stepping through the conferences, the flag
// toggles, and the notices of a change that was not made.
#include "editor/editor.h"

#include <algorithm>
#include <string>

#include "console/key_codes.h"
#include "console/text_helpers.h"
#include "console/tones.h"
#include "editor/editor_layout.h"
#include "editor/record_screen.h"

namespace editor {
namespace {

constexpr char kReadOnlyText[] = "QMMCONF.DAT Is Read-Only - Nothing Was Changed!";

int upperCased(int key) {
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

}  // namespace

std::span<const Editor::MenuCommand> Editor::menu() {
  // As the menu lists them: the left column, then the right one.
  static constexpr MenuCommand kMenu[] = {
      {'N', true, &Editor::flipNetMail},         {'S', true, &Editor::editSecurity},
      {'R', false, &Editor::findConference},     {'P', true, &Editor::flipAllPublic},
      {'I', false, &Editor::insertConference},   {'O', true, &Editor::editPurgeDays},
      {'+', false, &Editor::nextConference},     {'Q', false, nullptr},
      {'M', true, &Editor::editDescription},     {'#', true, &Editor::flipAccessEqual},
      {'A', false, &Editor::addConference},      {'U', true, &Editor::flipUserDeletion},
      {'D', false, &Editor::deleteConference},   {'B', true, &Editor::flipPackBackup},
      {'-', false, &Editor::previousConference}, {console::key::kEsc, false, nullptr},
  };
  return kMenu;
}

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

const Editor::MenuCommand& Editor::nextMenuCommand() {
  const std::span<const MenuCommand> commands = menu();
  for (;;) {
    console::ScreenClock& clock = parts_.clock;
    clock.clockColumn = kClockColumn;
    clock.clockRow = kClockRow;
    clock.clockFg = 11;
    clock.clockBg = 0;
    parts_.kit.setIdleHook(clock.idleHook());
    const int key = upperCased(parts_.kit.nextKey());
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [key](const MenuCommand& entry) { return entry.key == key; });
    if (command != commands.end()) {
      return *command;
    }
  }
}

void Editor::commandLoop() {
  data::ConferenceFiles& files = parts_.files;
  // A record change looks again under its own open, where no other torv's insert or delete
  // can come between the look and the write.
  files.numberingSeen = [this] { return numberingSeen(); };
  seeNumbering();
  for (;;) {
    wrapIndex();
    recordReadFailed_ = data::readFailed(files.readConference(files.currentIndex));
    drawRecordScreen(parts_.kit, files.current, files.currentIndex, files.conferenceCount);
    const MenuCommand& command = nextMenuCommand();
    if (command.run == nullptr) {
      files.numberingSeen = nullptr;
      return;
    }
    // Another torv's insert, delete or add since this screen was drawn: the command would act
    // on a conference that has another number by now.
    if (followNumberingChange()) {
      continue;
    }
    // With no record on screen, or one that could not be read, a change would show on screen
    // and never be written.
    if (command.changesRecord && !recordWritable()) {
      continue;
    }
    (this->*command.run)();
  }
}

void Editor::nextConference() {
  ++parts_.files.currentIndex;
}

void Editor::previousConference() {
  --parts_.files.currentIndex;
}

void Editor::flip(data::Flag flag) {
  data::ConferenceFiles& files = parts_.files;
  reportUnsaved(data::toggleFlag(files, flag));
}

bool Editor::recordWritable() {
  const data::ConferenceFiles& files = parts_.files;
  if (files.currentIndex < 0) {
    refuseChange("No Conference To Change - Press A To Add One!");
    return false;
  }
  if (recordReadFailed_) {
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
  if (written == data::DosResult::StructureChanged) {
    static_cast<void>(followNumberingChange());
    return;
  }
  if (written == data::DosResult::ReadOnlyFile) {
    refuseChange(kReadOnlyText);
    return;
  }
  const std::string why =
      written == data::DosResult::AccessDenied
          ? std::string("Another Program Has It Locked!")
          : "Error " + std::to_string(data::dosNumber(written)) + " Writing QMMCONF.DAT!";
  refuseChange("Conference " + std::to_string(parts_.files.currentIndex + 1) + " Was Not Saved - " +
               why);
}

void Editor::refuseChange(std::string_view text) {
  console::Kit& kit = parts_.kit;
  const console::Colour colour = parts_.fields.messageColour();
  console::refuseBeep(kit);
  kit.putText(1, kPromptRow, colour, console::centrePad(text, console::kColumns, ' '));
  kit.pauseOrKey(kNoticeMs);
  kit.clearRow(kPromptRow, kPromptClearColour);
}

}  // namespace editor
