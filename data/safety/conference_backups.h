// The dated backups of QMMCONF.DAT that insert and delete keep before they rebuild it: one
// copy per command in torv-backups beside it, the newest ones kept, so that an unwanted change
// can be undone with one cp even after later commands.
#pragma once

#include <cstdint>
#include <string>

#include "data/platform/clock.h"
#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"

namespace data {

// The steps of keeping a backup, in the order they are made, so that a failure can say which.
enum class BackupStep : std::uint8_t {
  OpenSource,       // QMMCONF.DAT cannot be opened for reading
  FindDirectory,    // torv-backups is no directory or cannot be listed, or it was replaced
  MakeDirectory,    // torv-backups is missing and cannot be made
  CreateTemporary,  // the temporary file cannot be created in torv-backups
  ReadSource,       // a read of QMMCONF.DAT failed, or a node kept its block locked
  WriteTemporary,   // a write failed; a full disk shows as ShortWrite
  CommitTemporary,  // the copy cannot be put on the disk
  CloseTemporary,
  CloseSource,
  Rename,           // the complete copy cannot take a backup's name
  CommitDirectory,  // the new name (or the new torv-backups) cannot be put on the disk
};

enum class BackupState : std::uint8_t {
  Kept,      // a new backup is on the disk, complete, under its name
  Same,      // the newest of torv's backups holds QMMCONF.DAT as it is: it stands for the new
             // one, and nothing was made or removed
  Disabled,  // no backups are kept (TORV_BACKUPS=0): nothing was looked at or made
  Failed,    // no new backup, and no new name in torv-backups
};

struct [[nodiscard]] BackupOutcome {
  BackupState state = BackupState::Failed;
  // Kept: the new backup, as "torv-backups/QMMCONF-20260501-080000.DAT" (relative to the
  // board's home directory). Same: the backup that holds the same bytes. Failed: the file or
  // directory that the failing step worked on.
  std::string path;
  // Failed: the step, and what the file layer answered there.
  BackupStep step = BackupStep::OpenSource;
  DosResult result = DosResult::Ok;
  // Failed: a sentence for the sysop where the step and the result do not say it all
  // ("torv-backups is a symbolic link, not a directory"); empty otherwise.
  std::string reason;
  // Kept: how many older backups were removed to keep the number, and the first refusal among
  // those removals (Ok when there was none). An old backup that could not be removed stays;
  // that is no reason to refuse the command, as the new one is safe.
  std::uint32_t dropped = 0;
  DosResult pruneResult = DosResult::Ok;
};

// Keeps a backup of QMMCONF.DAT, found in the current directory without regard to letter
// case, in torv-backups there (made with mode 0755 when it is missing), and then only the
// newest `keep` backups. With keep 0 it does nothing at all and gives Disabled.
//
// QMMCONF.DAT is opened for reading, denying nothing, as the nodes go on using it, and never
// through a symbolic link (kOpenNoLink); an open
// that a node refuses is tried every 750 ms, and a block read that a node's record lock
// refuses every 625 ms, each for ten seconds. The bytes are copied exactly, in blocks of 2048,
// to a new file in torv-backups, made only where no entry of its name is (createNew): the first
// of backupTemporaryName(pid, 1), (pid, 2) ... up to 20 that nothing has taken, so that nothing
// planted there is ever opened; CreateTemporary fails when all are taken. That file is
// committed to the disk and closed, renamed to its backup's name without ever replacing a
// file, and torv-backups is committed. So a file under a backup's name is always complete.
// The name is the local time at which the call began (backup_names.h); when that name or a
// later suffix of the same second is taken (in any letter case, by anything), the suffix after
// the highest one of that second is used.
//
// torv-backups must be a real directory, looked at without following a link: a symbolic link
// of that name (wherever it leads), a file or anything else fails FindDirectory with
// PathNotFound and a reason that names its kind, and nothing is listed, made or removed
// through it. As the calls go by names, it is looked at again just before the rename and
// before each removal: when it is gone, no directory, or another directory than at the start
// (a swap), the rename fails FindDirectory with a reason (AccessDenied for a swap), and
// pruning stops with pruneResult set. Only a regular file is ever removed, never what a link
// leads to.
//
// No new backup is made when the newest of torv's own backups (by the rules of pruning below,
// the newest by name) holds exactly the bytes QMMCONF.DAT holds now: the outcome is Same, with
// that backup's path, and nothing is made or removed, so that commands refused or given up in
// a row do not push the older backups out with copies of one file. The two are compared by
// reading both, never beyond the backup's size, which must be QMMCONF.DAT's; the backup is
// opened without following a link and must still be the file that was looked at. Any doubt
// makes a new backup as before.
//
// Only once the new backup is safe are older ones removed, the oldest by name first, until
// `keep` are left. Pruning goes by what torv knows of its own backups, so that no name it did
// not make can push a real one out: an entry counts only when it has a backup's exact name, is
// a regular file with no other name (status, a link not followed, one link), is owned by this
// process's effective user, and has a time in its name not later than the new backup's.
// Nothing else in torv-backups is counted or touched: a file another user put there (one named
// to sort between real backups included), a name of a time to come (made up, or taken before
// the clock was put back, which stays until the clock has passed it), a temporary file left by
// a process that died. The new one always counts as one of the `keep` and is never removed,
// even when its name sorts before older ones.
//
// On a failure the temporary file is removed again, and so is the new backup when only the
// commit of the directory failed: a Failed outcome leaves no new backup behind. Either is
// removed only while its name still leads to the very file that was made.
BackupOutcome keepConferenceBackup(FileLayer& layer, Clock& clock, std::uint32_t keep);

// A few words for the step, for a message: "writing the copy".
const char* backupStepName(BackupStep step);

}  // namespace data
