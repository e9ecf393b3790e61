// What makes insert and delete safe to cut short at any moment, the machine's power included:
// the look at the renames before anything changes, the dated backup, the commits to disk and
// the journal that `torv --recover` and the start screen read.
#include <string>

#include "data/backup_setting.h"
#include "data/board_names.h"
#include "data/change_journal.h"
#include "data/conference_backups.h"
#include "data/data_copy.h"
#include "data/disk_commit.h"
#include "data/dos_paths.h"
#include "data/journal_trust.h"
#include "data/message_moves.h"
#include "data/program_stop.h"
#include "editor/editor.h"
#include "editor/screen_warnings.h"

namespace editor {

namespace {

data::StructureChange changeOf(bool insert) {
  return insert ? data::StructureChange::Insert : data::StructureChange::Delete;
}

}  // namespace

std::string Editor::messageDirectory() {
  return parts_.nodes.messageDirectoryPath();
}

bool Editor::messageFilesClear(Rebuild rebuild, std::int16_t number, std::uint16_t count) {
  const std::string directory = messageDirectory();
  if (directory.empty()) {
    // The renames find out, and say, that the directory is not there.
    return true;
  }
  const data::MovePlan plan =
      data::planMessageMoves(parts_.shared.layer(), parts_.shared.clock(), directory,
                             changeOf(rebuild == Rebuild::Insert), number, count);
  switch (plan.verdict) {
    case data::MovePlan::Verdict::Clear:
    case data::MovePlan::Verdict::Unlistable:
      return true;
    case data::MovePlan::Verdict::InTheWay:
      refuseStructure(plan.obstacle + " Is In The Way Of The Message Files!");
      return false;
    case data::MovePlan::Verdict::HeldOpen:
      refuseStructure(plan.obstacle + " Is In Use - Nothing Was Changed!");
      return false;
    case data::MovePlan::Verdict::ReadOnly:
      refuseStructure(plan.obstacle + " Is Read-Only - Nothing Was Changed!");
      return false;
  }
  return false;
}

bool Editor::keepBackup() {
  const auto variable = parts_.nodes.environment()(data::kBackupsVariable);
  const data::BackupSetting setting =
      data::parseBackupSetting(variable ? variable->c_str() : nullptr);
  const data::BackupOutcome kept =
      data::keepConferenceBackup(parts_.shared.layer(), parts_.shared.clock(), setting.keep);
  if (kept.state == data::BackupState::Failed) {
    refuseStructure("QMMCONF.DAT Could Not Be Backed Up - Nothing Was Changed!");
    // Which file, and why, for the sysop once the screen is gone.
    parts_.closingNotes.push_back("QMMCONF.DAT could not be backed up: " +
                                  (kept.reason.empty()
                                       ? std::string(data::backupStepName(kept.step)) + " " +
                                             kept.path + " failed (DOS error " +
                                             std::to_string(data::dosNumber(kept.result)) + ")"
                                       : kept.reason) +
                                  "; nothing was changed");
    return false;
  }
  return true;
}

data::JournalStart Editor::journalStart(data::StructureChange change, std::int16_t number,
                                        std::uint16_t count, const data::ChecksumOutcome& copy,
                                        bool renames) {
  data::JournalStart start;
  start.renames = renames;
  start.operation = change;
  start.number = number;
  start.countBefore = count;
  start.copySize = copy.size;
  start.copyChecksum = copy.crc;
  const std::string directory = messageDirectory();
  start.messageDirectory = data::recordedDirectory(directory, data::currentDirectory());
  if (const data::IdentityOutcome found = parts_.shared.layer().identify(directory);
      !directory.empty() && found.result == data::DosResult::Ok) {
    start.directoryIdentity = found.identity;
  }
  return start;
}

bool Editor::startChangeJournal(Rebuild rebuild, std::int16_t number, std::uint16_t count,
                                bool renames) {
  data::FileLayer& layer = parts_.shared.layer();
  const std::string copy = data::resolveName(std::string(), "QMMCONF.$$$");
  // The copy is the only whole conference file while QMMCONF.DAT is rebuilt: it and its name
  // must be on the disk before the journal says that it is.
  if (data::commitFileAndName(layer, copy) != data::DosResult::Ok) {
    refuseStructure("QMMCONF.$$$ Could Not Be Saved - Nothing Was Changed!");
    return false;
  }
  const data::ChecksumOutcome sum = data::checksumFile(layer, copy);
  const data::JournalStart start =
      journalStart(changeOf(rebuild == Rebuild::Insert), number, count, sum, renames);
  // A start that fails takes its own half-written file away, and leaves any other journal.
  if (sum.result != data::DosResult::Ok ||
      data::startJournal(layer, start) != data::DosResult::Ok) {
    refuseStructure("QMMCONF.JNL Could Not Be Written - Nothing Was Changed!");
    return false;
  }
  return true;
}

void Editor::commitRebuiltFile() {
  data::FileLayer& layer = parts_.shared.layer();
  // Fatal error 3 leaves the journal at its rebuilding phase, so the board is put back from
  // the working copy, which is on the disk.
  if (data::commitFileNamed(layer, data::resolveName(std::string(), "QMMCONF.DAT")) !=
          data::DosResult::Ok ||
      data::markJournal(layer, data::JournalPhase::Rebuilt) != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::Fatal::WritingConferences);
  }
}

void Editor::markRenamesBegun(Rebuild rebuild, std::int16_t number, std::uint16_t count) {
  data::FileLayer& layer = parts_.shared.layer();
  // Planned again now, so that the steps name the files as they are at the first rename. A
  // file that came in the way since the first look stops its rename as before; the journal
  // then lets the recovery say which.
  const data::MovePlan plan =
      data::planMessageMoves(layer, parts_.shared.clock(), messageDirectory(),
                             changeOf(rebuild == Rebuild::Insert), number, count);
  if (data::markJournal(layer, data::JournalPhase::Renaming, plan.steps) != data::DosResult::Ok) {
    throw data::ProgramStop::fatal(data::Fatal::WritingConferences);
  }
}

void Editor::putBackConferenceFile(data::StructureHold& hold, std::int16_t number,
                                   std::uint16_t count) {
  data::FileLayer& layer = parts_.shared.layer();
  // The journal starts again at its rebuilding phase: cut short, the put-back is finished by
  // the recovery, from the same working copy, instead of renames that no longer fit.
  static_cast<void>(data::removeJournal(layer));
  const data::ChecksumOutcome sum =
      data::checksumFile(layer, data::resolveName(std::string(), "QMMCONF.$$$"));
  const data::JournalStart start =
      journalStart(data::StructureChange::Delete, number, count, sum, false);
  const bool journaled =
      sum.result == data::DosResult::Ok && data::startJournal(layer, start) == data::DosResult::Ok;
  data::restoreConferenceFile(parts_.shared, parts_.files);
  // The deleted conference is back at its number.
  noteOwnChange(hold, data::StructureEvent::Kind::Insert, number);
  if (journaled && data::commitFileNamed(layer, data::resolveName(std::string(), "QMMCONF.DAT")) ==
                       data::DosResult::Ok) {
    endChangeJournal();
  }
}

void Editor::endChangeJournal() {
  data::FileLayer& layer = parts_.shared.layer();
  // Without its last line the journal would ask for renames that were not wanted; without the
  // journal at all the board is whole as it is.
  if (data::endJournal(layer) != data::DosResult::Ok) {
    static_cast<void>(data::removeJournal(layer));
  }
}

}  // namespace editor
