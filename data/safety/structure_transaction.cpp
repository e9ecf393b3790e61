// Insert and delete from their plan to their end: the backup, the working copy, the journal,
// the rebuild of QMMCONF.DAT record by record and the renames of the message files, each step
// on the disk before the next one relies on it.
#include "data/safety/structure_transaction.h"

#include <string>
#include <utility>

#include "data/board/conference_reader.h"
#include "data/platform/board_names.h"
#include "data/platform/disk_commit.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_beside.h"
#include "data/platform/file_checksum.h"
#include "data/platform/file_kept_closed.h"
#include "data/platform/program_stop.h"
#include "data/safety/change_journal.h"
#include "data/safety/conference_backups.h"
#include "data/safety/data_copy.h"
#include "data/safety/journal_trust.h"
#include "data/safety/message_moves.h"

namespace data {

namespace {

StructureOutcome refusedWith(StructureRefusal refusal, std::string file = std::string()) {
  StructureOutcome outcome;
  outcome.refusal = refusal;
  outcome.file = std::move(file);
  return outcome;
}

}  // namespace

StructureOutcome StructureTransaction::check(StructureBoard& board, StructureChange change,
                                             std::int16_t number, std::uint16_t count) {
  if (board.messageDirectory.empty()) {
    return StructureOutcome{};
  }
  const MovePlan plan = planMessageMoves(board.shared.layer(), board.shared.clock(),
                                         board.messageDirectory, change, number, count);
  switch (plan.verdict) {
    case MovePlan::Verdict::Clear:
    case MovePlan::Verdict::Unlistable:
      return StructureOutcome{};
    case MovePlan::Verdict::InTheWay:
      return refusedWith(StructureRefusal::InTheWay, plan.obstacle);
    case MovePlan::Verdict::HeldOpen:
      return refusedWith(StructureRefusal::HeldOpen, plan.obstacle);
    case MovePlan::Verdict::ReadOnly:
      return refusedWith(StructureRefusal::ReadOnly, plan.obstacle);
  }
  return StructureOutcome{};
}

StructureOutcome StructureTransaction::run(const StructurePlan& plan) {
  StructureOutcome outcome;
  // The first conference is shown after a change that was refused or renamed nothing.
  board_.files.currentIndex = 0;
  {
    // The nodes are kept out from the copy on: a record they wrote after it would be lost with
    // the rebuild.
    const FileKeptClosed keptClosed(board_.shared, "QMMCONF.DAT");
    if (!keepBackup(outcome)) {
      return outcome;
    }
    makeWorkingCopy();
    if (!startJournal(plan, outcome)) {
      return outcome;
    }
    // Every other torv that writes a record looks at the stamp under its own open of
    // QMMCONF.DAT, which the kept-closed open keeps out until the rebuild is done: it sees this
    // change before it could write into a renumbered file.
    if (plan.change == StructureChange::Delete) {
      noteNumbering(StructureEvent::Kind::Delete, plan.number, outcome);
    } else if (plan.inserted) {
      noteNumbering(StructureEvent::Kind::Insert, plan.number, outcome);
    }
    commitRebuiltFile(rebuild(plan, keptClosed.kept()));
  }
  if (!plan.renames) {
    recordInHistory(plan, false);
    endJournal();
    return outcome;
  }
  moveMessageFiles(plan, outcome);
  return outcome;
}

bool StructureTransaction::keepBackup(StructureOutcome& outcome) {
  const BackupOutcome kept =
      keepConferenceBackup(board_.shared.layer(), board_.shared.clock(), board_.backupsKept);
  if (kept.state != BackupState::Failed) {
    backupPath_ = kept.state == BackupState::Disabled ? std::string() : kept.path;
    return true;
  }
  outcome.refusal = StructureRefusal::BackupFailed;
  outcome.detail = kept.reason.empty() ? std::string(backupStepName(kept.step)) + " " + kept.path +
                                             " failed (" + dosErrorText(kept.result) + ")"
                                       : kept.reason;
  return false;
}

void StructureTransaction::makeWorkingCopy() {
  SharedAccess& shared = board_.shared;
  shared.bind(FileKind::WorkingCopy, "QMMCONF.$$$");
  // A missing working copy is no error here.
  static_cast<void>(shared.openShared(FileKind::WorkingCopy, ShareMode::Compatible));
  if (copyDataFile(shared, "QMMCONF.DAT", "QMMCONF.$$$") != CopyOk) {
    throw ProgramStop::fatal(Fatal::BackupFile);
  }
}

JournalStart StructureTransaction::journalStart(const StructurePlan& plan, std::uint64_t copySize,
                                                std::uint32_t copyChecksum, bool renames) {
  JournalStart start;
  start.renames = renames;
  start.operation = plan.change;
  start.number = plan.number;
  start.countBefore = plan.countBefore;
  start.copySize = copySize;
  start.copyChecksum = copyChecksum;
  const std::string& directory = board_.messageDirectory;
  start.messageDirectory = recordedDirectory(directory, currentDirectory());
  if (const IdentityOutcome found = board_.shared.layer().identify(directory);
      !directory.empty() && found.result == DosResult::Ok) {
    start.directoryIdentity = found.identity;
  }
  return start;
}

bool StructureTransaction::startJournal(const StructurePlan& plan, StructureOutcome& outcome) {
  FileLayer& layer = board_.shared.layer();
  const std::string copy = resolveName(std::string(), "QMMCONF.$$$");
  // The copy is the only whole conference file while QMMCONF.DAT is rebuilt: it and its name
  // must be on the disk before the journal says that it is.
  if (commitFileAndName(layer, copy) != DosResult::Ok) {
    outcome.refusal = StructureRefusal::CopyNotSaved;
    return false;
  }
  const ChecksumOutcome sum = checksumFile(layer, copy);
  // A start that fails takes its own half-written file away, and leaves any other journal.
  if (sum.result != DosResult::Ok ||
      data::startJournal(layer, journalStart(plan, sum.size, sum.crc, plan.renames)) !=
          DosResult::Ok) {
    outcome.refusal = StructureRefusal::JournalNotWritten;
    return false;
  }
  copyChecksum_ = sum.crc;
  if (plan.change == StructureChange::Delete) {
    // The record as the copy holds it, which is what the delete takes away; the history holds
    // zeros for one that cannot be read.
    deleted_ = readOneRecord(layer, copy, static_cast<std::uint64_t>(plan.number - 1))
                   .value_or(RecordBytes{});
  }
  return true;
}

void StructureTransaction::noteNumbering(StructureEvent::Kind kind, std::int32_t number,
                                         StructureOutcome& outcome) {
  // A stamp that could not be written leaves others to find the stamp unreadable, which they
  // take as a change; this torv then sees it as it is.
  const std::optional<StructureStamp> written = hold_.recordChange(kind, number);
  outcome.numbering = written ? *written : readStructureHistory(board_.shared.layer()).stamp;
}

bool StructureTransaction::rebuild(const StructurePlan& plan, bool nodesKeptOut) {
  SharedAccess& shared = board_.shared;
  // The new file is made beside the old one and renamed over it once whole and on the disk,
  // so that QMMCONF.DAT is a whole file at every moment, a power loss included: only while
  // the nodes are kept out of the old one, where a write of theirs after the copy would be
  // lost. Where it cannot be made so, or the disk has no room for a second file, it is made
  // anew in place, as the nodes are waited for by the opens, and the old file's room is used.
  bool placedBeside = false;
  if (std::optional<FileBeside> beside =
          nodesKeptOut ? FileBeside::make(shared.layer(), resolveName(std::string(), "QMMCONF.DAT"),
                                          kRebuiltName)
                       : std::nullopt) {
    beside->close();
    shared.bind(FileKind::Conference, beside->name());
    const WriteFailure written = writeNewFile(plan);
    shared.bind(FileKind::Conference, "QMMCONF.DAT");
    if (written == WriteFailure::WorkingCopyRead) {
      throw ProgramStop::fatal(Fatal::ReadingWorkingCopy);  // the old file untouched
    }
    if (written == WriteFailure::None) {
      if (beside->putInPlace() != DosResult::Ok) {
        throw ProgramStop::fatal(Fatal::WritingConferences);
      }
      placedBeside = true;
    }
  }
  if (!placedBeside) {
    switch (writeNewFile(plan)) {
      case WriteFailure::None:
        break;
      case WriteFailure::WorkingCopyRead:
        throw ProgramStop::fatal(Fatal::ReadingWorkingCopy);
      case WriteFailure::ConferenceWrite:
        throw ProgramStop::fatal(Fatal::WritingConferences);
    }
  }
  board_.files.countConferences(ShareMode::ReadDenyWrite);
  // The count leaves the file open denying writes: a node that writes a conference record
  // while the renames run would wait past its ten seconds. The next access opens the file
  // afresh anyway.
  shared.closeShared(FileKind::Conference);
  return placedBeside;
}

StructureTransaction::WriteFailure StructureTransaction::writeNewFile(const StructurePlan& plan) {
  SharedAccess& shared = board_.shared;
  ConferenceFiles& files = board_.files;
  // Closed whichever way this ends, so that a file beside can be erased or renamed.
  struct Closer {
    SharedAccess& shared;
    ~Closer() {
      shared.closeShared(FileKind::WorkingCopy);
      shared.closeShared(FileKind::Conference);
    }
  } closer{shared};
  // The opens wait for the nodes; what they give is not looked at, as the create and the
  // record accesses that follow report whatever goes wrong.
  if (plan.change == StructureChange::Insert) {
    static_cast<void>(shared.openShared(FileKind::Conference, ShareMode::WriteDenyAll));
    if (shared.file(FileKind::Conference).create() != DosResult::Ok) {
      return WriteFailure::ConferenceWrite;
    }
  } else {
    // The working copy is held denying writes until its first read opens it afresh.
    static_cast<void>(shared.openShared(FileKind::WorkingCopy, ShareMode::ReadDenyWrite));
    static_cast<void>(shared.openShared(FileKind::Conference, ShareMode::Compatible));
    if (shared.file(FileKind::Conference).create() != DosResult::Ok) {
      return WriteFailure::ConferenceWrite;
    }
    static_cast<void>(shared.openShared(FileKind::Conference, ShareMode::WriteDenyAll));
  }
  // A record that is not read whole or not written whole (as on a full disk) stops the
  // rebuild there: going on would leave the new file short of that record, or with another
  // record's bytes in its place. The working copy still holds every record.
  const auto chosen = static_cast<std::int16_t>(plan.number - 1);
  std::int16_t written = 0;  // records of the new file so far
  for (std::int16_t old = 0; old < static_cast<std::int32_t>(plan.countBefore); ++old) {
    if (old == chosen) {
      if (plan.change == StructureChange::Delete) {
        continue;  // the deleted conference is left out
      }
      files.current = *plan.inserted;
      if (files.writeConference(written) != DosResult::Ok) {
        return WriteFailure::ConferenceWrite;
      }
      ++written;
    }
    if (files.readWorkingCopy(old) != DosResult::Ok) {
      return WriteFailure::WorkingCopyRead;
    }
    if (files.writeConference(written) != DosResult::Ok) {
      return WriteFailure::ConferenceWrite;
    }
    ++written;
  }
  return WriteFailure::None;
}

void StructureTransaction::commitRebuiltFile(bool onTheDisk) {
  FileLayer& layer = board_.shared.layer();
  // Fatal error 3 leaves the journal at its rebuilding phase, so the board is put back from
  // the working copy, which is on the disk.
  if ((!onTheDisk &&
       commitFileNamed(layer, resolveName(std::string(), "QMMCONF.DAT")) != DosResult::Ok) ||
      markJournal(layer, JournalPhase::Rebuilt) != DosResult::Ok) {
    throw ProgramStop::fatal(Fatal::WritingConferences);
  }
}

void StructureTransaction::moveMessageFiles(const StructurePlan& plan, StructureOutcome& outcome) {
  MessageFiles& messages = board_.messages;
  FileLayer& layer = board_.shared.layer();
  // Planned again now, so that the steps name the files as they are at the first rename. A
  // file that came in the way since the first look stops its rename as before; the journal
  // then lets the recovery say which.
  const MovePlan moves = planMessageMoves(layer, board_.shared.clock(), board_.messageDirectory,
                                          plan.change, plan.number, plan.countBefore);
  if (moves.verdict == MovePlan::Verdict::Unlistable) {
    // Renames that are not all in the journal before the first is made are not begun: a
    // journal without them would have the recovery take the change for finished.
    if (messages.enterMessagePath() != DosResult::Ok) {
      stopBeforeRenames(plan, outcome, messages.enterFailureDetail());
    }
    static_cast<void>(messages.leaveMessagePath());
    stopBeforeRenames(plan, outcome,
                      "the message directory " + board_.messageDirectory + " cannot be listed (" +
                          dosErrorText(moves.result) + ")");
  }
  if (markJournal(layer, JournalPhase::Renaming, moves.steps) != DosResult::Ok) {
    throw ProgramStop::fatal(Fatal::WritingConferences);
  }
  if (messages.enterMessagePath() != DosResult::Ok) {
    stopBeforeRenames(plan, outcome, messages.enterFailureDetail());
  }
  const std::int32_t count = plan.countBefore;
  if (plan.change == StructureChange::Insert) {
    // From the last conference down, so that no rename lands on a file that has not moved yet.
    for (std::int32_t conference = count; conference >= plan.number; --conference) {
      messages.moveMessageFiles(static_cast<std::int16_t>(conference),
                                static_cast<std::int16_t>(conference + 1));
    }
  } else {
    messages.eraseMessageFiles(plan.number);
    // Upward, each into the number just freed.
    for (std::int32_t conference = plan.number; conference <= count - 1; ++conference) {
      messages.moveMessageFiles(static_cast<std::int16_t>(conference + 1),
                                static_cast<std::int16_t>(conference));
    }
  }
  // The new names must be on the disk before the journal that would redo them goes.
  const bool named = layer.commitDirectory(".") == DosResult::Ok;
  if (messages.leaveMessagePath() != DosResult::Ok) {
    throw ProgramStop::fatal(Fatal::DataFileNotFound).withDetail(messages.leaveFailureDetail());
  }
  recordInHistory(plan, true);
  if (named) {
    endJournal();
  }
  board_.files.countConferences(ShareMode::ReadDenyWrite);
  outcome.renamed = true;
}

void StructureTransaction::stopBeforeRenames(const StructurePlan& plan, StructureOutcome& outcome,
                                             const std::string& why) {
  // A delete puts the conference file back, so that every conference keeps its number and
  // with it its own message files; an insert keeps the record the operator typed in.
  if (plan.change == StructureChange::Delete) {
    putBackConferenceFile(plan, outcome);
  } else {
    recordInHistory(plan, false);
    endJournal();
  }
  throw ProgramStop::fatal(Fatal::DataFileNotFound).withDetail(why);
}

void StructureTransaction::putBackConferenceFile(const StructurePlan& plan,
                                                 StructureOutcome& outcome) {
  FileLayer& layer = board_.shared.layer();
  // The journal goes back to its rebuilding phase, answering No to the renames: cut short, the
  // put-back is finished by the recovery, from the same working copy, instead of renames that
  // no longer fit. The new journal takes the old one's place in one rename, so that one of
  // them is there at every moment.
  const ChecksumOutcome sum = checksumFile(layer, resolveName(std::string(), "QMMCONF.$$$"));
  const bool journaled =
      sum.result == DosResult::Ok &&
      restartJournal(layer, journalStart(plan, sum.size, sum.crc, false)) == DosResult::Ok;
  if (!journaled) {
    // A journal that still says the file is rebuilt would have the recovery rename the message
    // files of a file that is put back; without one the board is whole once the put-back is.
    static_cast<void>(removeJournal(layer));
  }
  restoreConferenceFile(board_.shared, board_.files);
  // The deleted conference is back at its number.
  noteNumbering(StructureEvent::Kind::Insert, plan.number, outcome);
  if (journaled &&
      commitFileNamed(layer, resolveName(std::string(), "QMMCONF.DAT")) == DosResult::Ok) {
    endJournal();
  }
}

void StructureTransaction::recordInHistory(const StructurePlan& plan, bool renamed) {
  if (board_.history == nullptr || (plan.change == StructureChange::Insert && !plan.inserted)) {
    return;
  }
  HistoryEntry entry;
  entry.kind = plan.change == StructureChange::Insert ? HistoryKind::Insert : HistoryKind::Delete;
  entry.conference = plan.number;
  entry.record = plan.inserted ? plan.inserted->encode() : deleted_;
  entry.countBefore = plan.countBefore;
  entry.renames = renamed;
  entry.backup = backupPath_;
  entry.journal = copyChecksum_;
  board_.history->recordEntry(std::move(entry));
}

void StructureTransaction::endJournal() {
  FileLayer& layer = board_.shared.layer();
  // Without its last line the journal would ask for renames that were not wanted; without the
  // journal at all the board is whole as it is.
  if (data::endJournal(layer) != DosResult::Ok) {
    static_cast<void>(removeJournal(layer));
  }
}

}  // namespace data
