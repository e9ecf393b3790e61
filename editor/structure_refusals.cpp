// What the editor hands the data layer's insert and delete, and how it shows a change that the
// transaction refused: the look at the renames before the questions, and the popups (with a
// closing note where the popup's words leave out why).
#include <string>

#include "data/safety/backup_setting.h"
#include "data/safety/structure_transaction.h"
#include "editor/editor.h"

namespace editor {

data::StructureBoard Editor::structureBoard() {
  const auto variable = parts_.nodes.environment()(data::kBackupsVariable);
  const data::BackupSetting setting =
      data::parseBackupSetting(variable ? variable->c_str() : nullptr);
  return data::StructureBoard{parts_.shared,   parts_.files,
                              parts_.messages, parts_.nodes.messageDirectoryPath(),
                              setting.keep,    parts_.history};
}

bool Editor::messageFilesClear(data::StructureChange change, std::int16_t number,
                               std::uint16_t count) {
  data::StructureBoard board = structureBoard();
  const data::StructureOutcome outcome =
      data::StructureTransaction::check(board, change, number, count);
  if (outcome.refused()) {
    showStructureRefusal(outcome);
    return false;
  }
  return true;
}

void Editor::showStructureRefusal(const data::StructureOutcome& outcome) {
  switch (outcome.refusal) {
    case data::StructureRefusal::None:
      return;
    case data::StructureRefusal::InTheWay:
      refuseStructure(outcome.file + " Is In The Way Of The Message Files!");
      return;
    case data::StructureRefusal::HeldOpen:
      refuseStructure(outcome.file + " Is In Use - Nothing Was Changed!");
      return;
    case data::StructureRefusal::ReadOnly:
      refuseStructure(outcome.file + " Is Read-Only - Nothing Was Changed!");
      return;
    case data::StructureRefusal::BackupFailed:
      refuseStructure("QMMCONF.DAT Could Not Be Backed Up - Nothing Was Changed!");
      // Which file, and why, for the sysop once the screen is gone.
      parts_.closingNotes.push_back("QMMCONF.DAT could not be backed up: " + outcome.detail +
                                    "; nothing was changed");
      return;
    case data::StructureRefusal::CopyNotSaved:
      refuseStructure("QMMCONF.$$$ Could Not Be Saved - Nothing Was Changed!");
      return;
    case data::StructureRefusal::JournalNotWritten:
      refuseStructure("QMMCONF.JNL Could Not Be Written - Nothing Was Changed!");
      return;
  }
}

}  // namespace editor
