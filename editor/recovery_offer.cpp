// The editor's start when an insert or delete was cut short: what was interrupted, and the
// offer to bring the board back whole before anything else is done. A, I and D stay refused
// until it is.
#include <string>

#include "console/end_signals_held.h"
#include "console/key_codes.h"
#include "console/tones.h"
#include "data/safety/board_recovery.h"
#include "data/safety/structure_hold.h"
#include "editor/editor.h"
#include "editor/editor_layout.h"
#include "editor/prompt_styles.h"
#include "editor/record_screen.h"
#include "editor/screen_warnings.h"

namespace editor {

namespace {

// "erase the 4 message files" as "Erase The 4 Message Files", for the screen.
std::string titleCased(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((i == 0 || text[i - 1] == ' ') && text[i] >= 'a' && text[i] <= 'z') {
      text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
  }
  return text;
}

constexpr const char* kUntrustedJournalText =
    "QMMCONF.JNL Can Not Be Trusted - Run torv --check To See Why!";

// "The Insert Before Conference 4 Of 12 Was Interrupted!"
std::string interruptedTitle(const data::JournalReading& reading) {
  if (reading.state != data::JournalState::Valid) {
    return "An Insert Or Delete Was Interrupted!";
  }
  const data::JournalStart& start = reading.journal.start;
  const std::string of = std::to_string(start.number) + " Of " + std::to_string(start.countBefore);
  return start.operation == data::StructureChange::Insert
             ? "The Insert Before Conference " + of + " Was Interrupted!"
             : "The Delete Of Conference " + of + " Was Interrupted!";
}

}  // namespace

bool Editor::refusedWhileInterrupted() {
  // Asked under the hold, which this torv has taken: any journal is an interrupted change.
  const data::JournalState state = data::readJournal(parts_.shared.layer()).state;
  if (state == data::JournalState::Absent) {
    return false;
  }
  refuseStructure(state == data::JournalState::Untrusted
                      ? kUntrustedJournalText
                      : "Finish The Interrupted Change First: Restart torv Or Run torv --recover!");
  return true;
}

void Editor::offerRecovery() {
  console::Kit& kit = parts_.kit;
  data::ConferenceFiles& files = parts_.files;
  data::FileLayer& layer = parts_.shared.layer();
  if (!data::changeInterrupted(layer)) {
    return;
  }
  data::StructureHold hold = data::StructureHold::take(layer);
  if (!hold.held()) {
    return;  // another torv is at it; A, I and D are refused meanwhile
  }
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(
      layer, parts_.shared.clock(), parts_.nodes.messageDirectoryPath());
  const char* question = nullptr;
  std::string consequence;  // what a Yes does, where the title does not say it
  switch (diagnosis.action) {
    case data::RecoveryAction::None:
      return;
    case data::RecoveryAction::DropJournal:
      // Nothing on the board changed, or all of it did: the journal only goes.
      static_cast<void>(data::recoverInterruptedChange(layer, parts_.shared.clock(), diagnosis));
      return;
    case data::RecoveryAction::Refuse:
      files.currentIndex = 0;
      drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
      refuseStructure("The Files Do Not Match QMMCONF.JNL - Run torv --recover To See Why!");
      return;
    case data::RecoveryAction::Untrusted:
      // Not an offer: nothing that such a journal says is done, whatever key comes next.
      files.currentIndex = 0;
      drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
      refuseStructure(kUntrustedJournalText);
      return;
    case data::RecoveryAction::PutBack:
      question = "Put The Board Back As It Was Before? ";
      break;
    case data::RecoveryAction::Finish:
      // Only as it was answered: renames that the operator said No to are never made.
      question = diagnosis.reading.journal.start.renames
                     ? "Finish Its Renames Of The Message Files? "
                     : "Finish The Change As It Was Answered? ";
      consequence = titleCased(data::finishText(diagnosis));
      break;
  }

  files.currentIndex = 0;
  static_cast<void>(files.readConference(files.currentIndex));
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
  kit.clearRow(kPromptRow, kPromptClearColour);
  kit.clearRow(kMenuTitleRow, {15, 0});
  // Above the question's frame, which takes rows 15 to 17, over the record's last two lines,
  // which are drawn again afterwards.
  kit.clearBlock({1, kRecoveryTitleRow, 80, kRecoveryTitleRow + 1}, {15, 0});
  kit.putCentred(kRecoveryTitleRow, {14, 4}, interruptedTitle(diagnosis.reading));
  if (!consequence.empty()) {
    kit.putCentred(kRecoveryTitleRow + 1, {15, 0}, consequence);
  }
  console::twoToneBeep(kit);
  // The answer must come from a key pressed once the question shows.
  kit.discardTypedKeys();
  const int width = static_cast<int>(std::string_view(question).size()) + 3;
  const console::YesNoAnswer agreed =
      parts_.fields.readYesNo(kQuestionStyle, (80 - width) / 2, kPromptRow, question, 0xCE, true);
  kit.clearBlock({1, 15, 80, 17}, {15, 0});
  if (!agreed.yes || agreed.end.key == console::key::kEsc) {
    return;
  }
  showWorking();
  if (!parts_.nodes.checkBoardIdle(parts_.warnings)) {
    return;
  }
  data::RecoveryOutcome outcome;
  {
    const console::EndSignalsHeld held;
    outcome =
        data::recoverInterruptedChange(layer, parts_.shared.clock(), diagnosis, parts_.history);
  }
  // Numbers that another torv saw before the change are not followed through a recovery.
  static_cast<void>(hold.recordChange(data::StructureEvent::Kind::Renumbered));
  files.countConferences(data::ShareMode::ReadDenyWrite);
  parts_.shared.closeShared(data::FileKind::Conference);
  files.currentIndex = 0;
  static_cast<void>(files.readConference(files.currentIndex));
  drawRecordScreen(kit, files.current, files.currentIndex, files.conferenceCount);
  if (outcome.whole) {
    showNotice(kit, diagnosis.action == data::RecoveryAction::PutBack
                        ? "The Board Is Back As It Was Before The Change."
                        : "The Change Is Finished: The Board Is Whole.");
  } else {
    refuseStructure("The Board Could Not Be Brought Back - Run torv --recover To See Why!");
  }
}

}  // namespace editor
