// An insert or delete of a conference as one transaction: every question answered beforehand,
// it runs from a plan to its end without asking anything, and whatever moment it is cut at
// (torv killed, the machine's power gone), the board can be brought back exactly as before it
// or exactly as after it.
//
// The states a change passes through, what the disk holds in each, what moves it on, and what
// the recovery (board_recovery.h) does from it. The journal QMMCONF.JNL (change_journal.h)
// names the state; only its whole, committed lines count.
//
//   Not begun      No journal. QMMCONF.DAT as before; QMMCONF.$$$ what an earlier change left,
//                  or being copied anew. Left by: the dated backup, then the working copy,
//                  both committed, then the journal made with its first entry and committed.
//                  Recovery: nothing to do.
//   Rebuilding     The working copy is whole and on the disk, its size and CRC-32 in the
//                  journal; the new QMMCONF.DAT is being made from it as QMMCONF.DA$ beside
//                  the old one, which stays whole, and is committed and renamed over it (the
//                  directory committed): QMMCONF.DAT is the old file or the new one, whole.
//                  Where no file can be made beside (the nodes not kept out, no room for a
//                  second file, a write of it failing), QMMCONF.DAT is made anew in place: cut,
//                  partly rebuilt, or as before. The stamp in QMMCONF.LCK already counts the
//                  change. No message file has moved. Left by: the rebuilt file on the disk
//                  under its name, then `rebuilt` appended.
//                  Recovery: the working copy, checked against the journal, put back over
//                  QMMCONF.DAT (beside it and renamed over it, as above, where it can be; a
//                  QMMCONF.DA$ left over is erased): the board as before.
//   Rebuilt        QMMCONF.DAT is rebuilt and on the disk; no message file has moved. Left by:
//                  with renames, the steps planned on the directory as it is and appended with
//                  `renaming`; without, `done`. When the message directory cannot be listed
//                  or entered, no rename is begun: an insert ends with `done`; a delete's
//                  journal is replaced whole (a new one written beside it and renamed over it,
//                  never removed first) by one at Rebuilding that answers No to the renames,
//                  and the working copy is put back.
//                  Recovery: with renames, the steps planned and made; without, nothing more:
//                  the board as after.
//   Renaming       The steps are in the journal; those made are on the disk in order, the rest
//                  not. Left by: the last step, the message directory committed, then `done`.
//                  Recovery: how many steps were made is read from the names, the rest made.
//   Done           Nothing is left to do; the journal is removed and the directory committed.
//                  Recovery: the journal removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/board/conference_files.h"
#include "data/board/conference_record.h"
#include "data/board/message_files.h"
#include "data/platform/shared_access.h"
#include "data/safety/change_journal.h"
#include "data/safety/history_recorder.h"
#include "data/safety/structure_change.h"
#include "data/safety/structure_hold.h"
#include "data/safety/structure_stamp.h"

namespace data {

// What a change is to do, every question answered.
struct StructurePlan {
  StructureChange change = StructureChange::Insert;
  // Insert: the 1-based position the new conference takes (count + 1 appends nothing, as the
  // file has no record there to put it in front of). Delete: the conference removed.
  std::int16_t number = 0;
  std::uint16_t countBefore = 0;
  // Insert: the new record; none when `number` lies past the end.
  std::optional<ConferenceRecord> inserted;
  // The answer to "Rename associated message files?".
  bool renames = false;
};

// Why a change was not made; nothing on the disk was changed by it.
enum class StructureRefusal : std::uint8_t {
  None,
  InTheWay,           // `file` stands where a renamed message file would go
  HeldOpen,           // another program has the message file `file` open
  ReadOnly,           // the message file `file` is read-only, and a delete erases it
  BackupFailed,       // the dated backup could not be made: `detail` says why
  CopyNotSaved,       // the working copy could not be put on the disk
  JournalNotWritten,  // the journal could not be begun
};

struct [[nodiscard]] StructureOutcome {
  StructureRefusal refusal = StructureRefusal::None;
  std::string file;    // InTheWay, HeldOpen, ReadOnly: the message file, as the directory spells it
  std::string detail;  // BackupFailed: which file and why, as words without an end
  // The numbering the change left, as the stamp says it, once the change began to rebuild.
  std::optional<StructureStamp> numbering;
  bool renamed = false;  // the message files were erased and renamed
  bool refused() const { return refusal != StructureRefusal::None; }
};

// The board files a change works on, and how it is to be made.
struct StructureBoard {
  SharedAccess& shared;
  ConferenceFiles& files;
  MessageFiles& messages;
  // The Linux directory of the message files, absolute; empty when it cannot be found.
  std::string messageDirectory;
  std::uint32_t backupsKept = 5;  // TORV_BACKUPS (backup_setting.h)
  // Where the change is written into the history once it is made, before its journal ends;
  // none, it is not.
  HistoryRecorder* history = nullptr;
};

class StructureTransaction {
 public:
  // `hold` is the structure lock, held for the whole change by the caller.
  StructureTransaction(StructureBoard board, StructureHold& hold)
      : board_(std::move(board)), hold_(hold) {}

  // The look at the renames before any question is asked or anything changes: a refusal when
  // a file stands in the way of one, is held open by another program, or is read-only where a
  // delete would erase it. A message directory that cannot be found or listed is no refusal
  // here; the renames find out, and say so.
  // Needs no hold: it only looks.
  static StructureOutcome check(StructureBoard& board, StructureChange change, std::int16_t number,
                                std::uint16_t count);

  // Runs the plan: the backup, the working copy, the journal, the rebuild of QMMCONF.DAT with
  // its commits and, when `renames`, the erase and the renames of the message files, the
  // journal ended last. A refusal changed nothing. A step that fails past the journal's start
  // stops the program (ProgramStop) with its fatal error or run-time error report, leaving the
  // journal for the recovery; a delete whose message directory cannot be entered puts the
  // conference file back first, so that every conference keeps its own message files.
  StructureOutcome run(const StructurePlan& plan);

 private:
  bool keepBackup(StructureOutcome& outcome);
  void makeWorkingCopy();
  bool startJournal(const StructurePlan& plan, StructureOutcome& outcome);
  JournalStart journalStart(const StructurePlan& plan, std::uint64_t copySize,
                            std::uint32_t copyChecksum, bool renames);
  void noteNumbering(StructureEvent::Kind kind, std::int32_t number, StructureOutcome& outcome);
  // QMMCONF.DAT made anew from the working copy; true when it was made beside the old one and
  // is on the disk already under its name.
  bool rebuild(const StructurePlan& plan, bool nodesKeptOut);
  enum class WriteFailure : std::uint8_t { None, WorkingCopyRead, ConferenceWrite };
  // The records of the new file, from the working copy and the plan, written to the file the
  // conference kind is bound to; the first failure stops it.
  WriteFailure writeNewFile(const StructurePlan& plan);
  void commitRebuiltFile(bool onTheDisk);
  void moveMessageFiles(const StructurePlan& plan, StructureOutcome& outcome);
  // Ends the program with fatal error 12 and `why` as its detail, the board whole first: a
  // delete's conference file put back, an insert's journal ended.
  [[noreturn]] void stopBeforeRenames(const StructurePlan& plan, StructureOutcome& outcome,
                                      const std::string& why);
  void putBackConferenceFile(const StructurePlan& plan, StructureOutcome& outcome);
  // The change made, in the history: called once QMMCONF.DAT is rebuilt and its message files
  // moved (or, without renames, left), while the journal still stands for the change.
  void recordInHistory(const StructurePlan& plan, bool renamed);
  void endJournal();

  StructureBoard board_;
  StructureHold& hold_;
  // What the history is told of the change: the backup taken, the working copy's CRC-32 and
  // the record that the delete removes.
  std::string backupPath_;
  std::uint32_t copyChecksum_ = 0;
  RecordBytes deleted_{};
};

}  // namespace data
