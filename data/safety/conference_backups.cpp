// Keeping a dated backup of the conference file and dropping the oldest ones.
#include "data/safety/conference_backups.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "data/platform/board_names.h"
#include "data/platform/file_checks.h"
#include "data/platform/shared_access.h"
#include "data/safety/backup_names.h"
#include "data/safety/data_copy.h"

namespace data {

namespace {

constexpr const char* kSourceName = "QMMCONF.DAT";
// Renames lost to another torv that took the same name in between: a few are believable,
// more would mean a loop.
constexpr int kNameAttempts = 20;
// Temporary names of this process that may be taken: one left by an earlier process of the
// same number is believable, a run of them means someone put them there.
constexpr std::uint32_t kTemporaryNames = 20;

std::string inBackupDirectory(const std::string& name) {
  return std::string(kBackupDirectory) + "/" + name;
}

BackupOutcome failedAt(BackupStep step, DosResult result, std::string path) {
  BackupOutcome out;
  out.state = BackupState::Failed;
  out.step = step;
  out.result = result;
  out.path = std::move(path);
  return out;
}

// A failure that the file layer's answer alone would not explain.
BackupOutcome refusedAt(BackupStep step, DosResult result, std::string path, std::string reason) {
  BackupOutcome out = failedAt(step, result, std::move(path));
  out.reason = std::move(reason);
  return out;
}

struct Refusal {
  DosResult result;
  std::string reason;
};

// Why torv-backups is no longer the directory `identity` that the backup began in, as far as
// a look by its name can tell; nothing when it still is.
std::optional<Refusal> directoryChanged(FileLayer& layer, const FileIdentity& identity) {
  const std::string name = kBackupDirectory;
  const StatusOutcome now = layer.status(name);
  if (now.result == DosResult::FileNotFound) {
    return Refusal{now.result, name + " was removed during the backup"};
  }
  if (now.result != DosResult::Ok) {
    return Refusal{now.result, name + " could not be looked at again"};
  }
  if (now.status.type != FileType::Directory) {
    return Refusal{
        DosResult::AccessDenied,
        name + " was replaced by " + fileTypeName(now.status.type) + " during the backup"};
  }
  if (now.status.identity != identity) {
    return Refusal{DosResult::AccessDenied,
                   name + " was replaced by another directory during the backup"};
  }
  return std::nullopt;
}

// Erases `path` only while it is a regular file and, when `identity` is known, that very file:
// whatever has taken its place since torv looked is left alone.
DosResult eraseIfStill(FileLayer& layer, const std::string& path,
                       const std::optional<FileIdentity>& identity) {
  const StatusOutcome now = layer.status(path);
  if (now.result != DosResult::Ok) {
    return now.result;
  }
  if (now.status.type != FileType::Regular || (identity && now.status.identity != *identity)) {
    return DosResult::AccessDenied;
  }
  return layer.erase(path);
}

// The two handles and the temporary file of one backup: whatever is still open is closed, and
// a temporary file that did not become a backup is removed, on every way out.
class BackupFiles {
 public:
  explicit BackupFiles(FileLayer& layer) : layer_(layer) {}
  BackupFiles(const BackupFiles&) = delete;
  BackupFiles& operator=(const BackupFiles&) = delete;
  ~BackupFiles() {
    static_cast<void>(close(source));
    static_cast<void>(close(temporary));
    // Best effort: the failure that brought us here is what the caller is told.
    if (!temporaryPath.empty()) {
      static_cast<void>(eraseIfStill(layer_, temporaryPath, temporaryIdentity));
    }
  }

  // Closes one of them; its handle is gone whatever the close says.
  DosResult close(FileHandle& handle) {
    if (handle == kNoHandle) {
      return DosResult::Ok;
    }
    const DosResult result = layer_.close(handle);
    handle = kNoHandle;
    return result;
  }

  FileHandle source = kNoHandle;
  FileHandle temporary = kNoHandle;
  std::string temporaryPath;  // empty once the file has its backup's name
  // The file that was made under temporaryPath, when the file layer could say.
  std::optional<FileIdentity> temporaryIdentity;

 private:
  FileLayer& layer_;
};

bool nameTaken(const std::vector<DirectoryEntry>& entries, const std::string& name) {
  return std::any_of(entries.begin(), entries.end(), [&](const DirectoryEntry& entry) {
    return sameNameIgnoringCase(entry.name, name);
  });
}

// The name for a backup of `time`: after the highest suffix of that second in use, so that it
// sorts after every backup of that second, and past any name that is taken in another case.
std::optional<std::string> freeName(const std::vector<DirectoryEntry>& entries,
                                    const std::string& time) {
  std::uint32_t highest = 0;
  for (const DirectoryEntry& entry : entries) {
    if (const auto stamp = parseBackupFileName(entry.name); stamp && stamp->time == time) {
      highest = std::max(highest, stamp->sequence);
    }
  }
  for (std::uint32_t sequence = highest + 1; sequence <= kLastBackupSequence; ++sequence) {
    std::string name = backupFileName({time, sequence});
    if (!nameTaken(entries, name)) {
      return name;
    }
  }
  return std::nullopt;
}

// One of torv's own backups in torv-backups, as pruning counts them.
struct OwnBackup {
  BackupStamp stamp;
  std::string name;
  FileIdentity identity;
  std::uint64_t bytes = 0;  // its size when it was looked at
};

// The entries of torv-backups that are torv's own backups, oldest first, but for `skipped`.
// Only what torv can know for one of its own backups counts: a file that another user put
// there (between real backups, say), a second name of another file, or a time that has not
// come yet must never push a real backup out, nor stand for QMMCONF.DAT in place of a new one.
std::vector<OwnBackup> ownBackups(FileLayer& layer, const std::vector<DirectoryEntry>& entries,
                                  const std::string& time, const std::string& skipped) {
  const auto self = static_cast<std::uint32_t>(::geteuid());
  std::vector<OwnBackup> found;
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind != EntryKind::File || entry.name == skipped) {
      continue;
    }
    std::optional<BackupStamp> stamp = parseBackupFileName(entry.name);
    if (!stamp || stamp->time > time) {
      continue;
    }
    const StatusOutcome looked = layer.status(inBackupDirectory(entry.name));
    if (looked.result != DosResult::Ok || looked.status.type != FileType::Regular ||
        looked.status.owner != self || looked.status.links != 1) {
      continue;
    }
    found.push_back({std::move(*stamp), entry.name, looked.status.identity, looked.status.size});
  }
  std::sort(found.begin(), found.end(),
            [](const OwnBackup& a, const OwnBackup& b) { return a.stamp < b.stamp; });
  return found;
}

// Whether the backup holds exactly the bytes that `source` (QMMCONF.DAT, open) holds now. Any
// doubt (a read that fails, a backup that is not the file that was looked at) counts as not
// the same, so that a new backup is made as before. Neither is read beyond the backup's size,
// which the source's must equal.
bool holdsTheSameBytes(FileLayer& layer, Clock& clock, FileHandle source, const OwnBackup& backup) {
  // Most backups differ from the file in size: they are not even opened.
  const SizeOutcome sourceSize = layer.size(source);
  if (sourceSize.result != DosResult::Ok || sourceSize.bytes != backup.bytes) {
    return false;
  }
  const OpenOutcome opened = layer.open(inBackupDirectory(backup.name),
                                        openModeFor(ShareMode::ReadDenyNone) | kOpenNoLink);
  if (opened.result != DosResult::Ok) {
    return false;
  }
  const auto same = [&] {
    const IdentityOutcome identity = layer.identifyOpen(opened.handle);
    if (identity.result != DosResult::Ok || identity.identity != backup.identity) {
      return false;
    }
    const SizeOutcome backupSize = layer.size(opened.handle);
    if (backupSize.result != DosResult::Ok || backupSize.bytes != sourceSize.bytes) {
      return false;
    }
    std::array<std::uint8_t, kCopyBlockSize> ours{};
    std::array<std::uint8_t, kCopyBlockSize> kept{};
    for (std::uint64_t offset = 0; offset < backupSize.bytes;) {
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(kCopyBlockSize, backupSize.bytes - offset));
      TransferOutcome fromSource;
      // A node that has a record locked refuses the block that holds it for a moment.
      const DosResult read = retryWhileDenied(clock, kRecordRetryMs, [&] {
        fromSource = layer.readAt(source, offset, std::span(ours).first(want));
        return fromSource.result;
      });
      const TransferOutcome fromBackup =
          layer.readAt(opened.handle, offset, std::span(kept).first(want));
      if (read != DosResult::Ok || fromBackup.result != DosResult::Ok || fromSource.count != want ||
          fromBackup.count != want ||
          !std::equal(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(want),
                      kept.begin())) {
        return false;
      }
      offset += want;
    }
    // A source that grew since its size was taken is not the backup's bytes either.
    std::array<std::uint8_t, 1> beyond{};
    const TransferOutcome more = layer.readAt(source, backupSize.bytes, beyond);
    return more.result == DosResult::Ok && more.count == 0;
  }();
  // Only read: a failed close loses nothing.
  static_cast<void>(layer.close(opened.handle));
  return same;
}

struct Pruning {
  std::uint32_t dropped = 0;
  DosResult result = DosResult::Ok;  // the first backup that could not be removed, or why none
};

// Removes the oldest backups, never the one just made, until `keep` are left. Nothing is listed
// or removed once torv-backups is not the directory `directory` any more, and only regular
// files are removed, never what a link leads to.
Pruning dropOldest(FileLayer& layer, const FileIdentity& directory, const std::string& kept,
                   const std::string& time, std::uint32_t keep) {
  Pruning out;
  const auto refuse = [&](DosResult result) {
    if (out.result == DosResult::Ok) {
      out.result = result;
    }
  };
  if (const std::optional<Refusal> changed = directoryChanged(layer, directory)) {
    refuse(changed->result);
    return out;
  }
  const ListingOutcome listing = layer.listDirectory(kBackupDirectory);
  if (listing.result != DosResult::Ok) {
    refuse(listing.result);
    return out;
  }
  // The new backup is one of the `keep`. The oldest go first, so that a run cut short has
  // dropped only backups older than those it leaves.
  const std::vector<OwnBackup> others = ownBackups(layer, listing.entries, time, kept);
  const std::size_t othersKept = keep - 1;
  const std::size_t excess = others.size() > othersKept ? others.size() - othersKept : 0;
  for (std::size_t i = 0; i < excess; ++i) {
    // Looked at again before each removal: a removal by name through a directory swapped for
    // a link would remove another directory's file.
    if (const std::optional<Refusal> changed = directoryChanged(layer, directory)) {
      refuse(changed->result);
      return out;
    }
    const DosResult erased =
        eraseIfStill(layer, inBackupDirectory(others[i].name), others[i].identity);
    if (erased == DosResult::Ok) {
      ++out.dropped;
    } else {
      refuse(erased);
    }
  }
  return out;
}

}  // namespace

BackupOutcome keepConferenceBackup(FileLayer& layer, Clock& clock, std::uint32_t keep) {
  if (keep == 0) {
    BackupOutcome out;
    out.state = BackupState::Disabled;
    return out;
  }
  const std::string time = backupTime(clock.now());
  const std::string sourcePath = resolveName("", kSourceName);
  BackupFiles files(layer);

  // Read-only and denying nothing: the nodes keep the file open meanwhile.
  const DosResult opened = retryWhileDenied(clock, kOpenRetryMs, [&] {
    // Never through a link: its bytes would go into a backup that others may read.
    const OpenOutcome input =
        layer.open(sourcePath, openModeFor(ShareMode::ReadDenyNone) | kOpenNoLink);
    files.source = input.handle;
    return input.result;
  });
  if (opened != DosResult::Ok) {
    return failedAt(BackupStep::OpenSource, opened, sourcePath);
  }

  // torv-backups itself, a link not followed: only a real directory is listed, written to or
  // pruned, never one that a link of that name leads to.
  StatusOutcome looked = layer.status(kBackupDirectory);
  const bool missing = looked.result == DosResult::FileNotFound;
  if (missing) {
    if (const DosResult made = layer.makeDirectory(kBackupDirectory); made != DosResult::Ok) {
      return failedAt(BackupStep::MakeDirectory, made, kBackupDirectory);
    }
    // The new directory's name must reach the disk too, or the backup could vanish with it.
    if (const DosResult synced = layer.commitDirectory("."); synced != DosResult::Ok) {
      return failedAt(BackupStep::CommitDirectory, synced, ".");
    }
    looked = layer.status(kBackupDirectory);
  }
  if (looked.result != DosResult::Ok) {
    return failedAt(BackupStep::FindDirectory, looked.result, kBackupDirectory);
  }
  if (looked.status.type != FileType::Directory) {
    return refusedAt(BackupStep::FindDirectory, DosResult::PathNotFound, kBackupDirectory,
                     std::string(kBackupDirectory) + " is " + fileTypeName(looked.status.type) +
                         ", not a directory");
  }
  const FileIdentity directory = looked.status.identity;
  if (!missing) {
    // A directory that cannot be read fails here, before anything is made in it.
    const ListingOutcome found = layer.listDirectory(kBackupDirectory);
    if (found.result != DosResult::Ok) {
      return failedAt(BackupStep::FindDirectory, found.result, kBackupDirectory);
    }
    // A copy of what the newest backup holds already would add nothing and, pruning, push an
    // older one out: a few inserts refused or given up in a row would leave five copies of
    // one file in place of the board's history.
    const std::vector<OwnBackup> own = ownBackups(layer, found.entries, time, std::string());
    if (!own.empty() && holdsTheSameBytes(layer, clock, files.source, own.back())) {
      BackupOutcome out;
      out.state = BackupState::Same;
      out.path = inBackupDirectory(own.back().name);
      return out;
    }
  }

  // Made only where no name is, so that nothing planted under a temporary name (a link to
  // another file, say) is ever opened; a taken name is passed over for the next one.
  const long processId = ::getpid();
  std::string temporaryPath;
  for (std::uint32_t attempt = 1;; ++attempt) {
    temporaryPath = inBackupDirectory(backupTemporaryName(processId, attempt));
    const OpenOutcome output = layer.createNew(temporaryPath);
    if (output.result == DosResult::Ok) {
      files.temporary = output.handle;
      break;
    }
    // Refused while the name is still free: the directory refuses it, not a name in the way.
    const bool taken = output.result == DosResult::AccessDenied &&
                       layer.status(temporaryPath).result == DosResult::Ok;
    if (!taken) {
      return failedAt(BackupStep::CreateTemporary, output.result, temporaryPath);
    }
    if (attempt == kTemporaryNames) {
      return refusedAt(BackupStep::CreateTemporary, DosResult::AccessDenied, temporaryPath,
                       "every temporary name of this torv in " + std::string(kBackupDirectory) +
                           " is taken, " + backupTemporaryName(processId) + " to " +
                           backupTemporaryName(processId, kTemporaryNames));
    }
  }
  files.temporaryPath = temporaryPath;
  if (const IdentityOutcome made = layer.identifyOpen(files.temporary);
      made.result == DosResult::Ok) {
    files.temporaryIdentity = made.identity;
  }

  std::array<std::uint8_t, kCopyBlockSize> block{};
  std::uint64_t offset = 0;
  for (;;) {
    TransferOutcome got;
    // A node that has a record locked refuses the block that holds it for a moment.
    const DosResult read = retryWhileDenied(clock, kRecordRetryMs, [&] {
      got = layer.readAt(files.source, offset, block);
      return got.result;
    });
    if (read != DosResult::Ok) {
      return failedAt(BackupStep::ReadSource, read, sourcePath);
    }
    if (got.count == 0) {
      break;
    }
    const TransferOutcome put =
        layer.writeAt(files.temporary, offset, std::span(block).first(got.count));
    if (put.result != DosResult::Ok) {
      return failedAt(BackupStep::WriteTemporary, put.result, temporaryPath);
    }
    // A full disk can show as a write that moved fewer bytes and still says Ok.
    if (put.count < got.count) {
      return failedAt(BackupStep::WriteTemporary, DosResult::ShortWrite, temporaryPath);
    }
    offset += got.count;
  }
  if (const DosResult closed = files.close(files.source); closed != DosResult::Ok) {
    return failedAt(BackupStep::CloseSource, closed, sourcePath);
  }
  // On the disk before it has a backup's name, so that no crash leaves a short backup.
  if (const DosResult synced = layer.commit(files.temporary); synced != DosResult::Ok) {
    return failedAt(BackupStep::CommitTemporary, synced, temporaryPath);
  }
  if (const DosResult closed = files.close(files.temporary); closed != DosResult::Ok) {
    return failedAt(BackupStep::CloseTemporary, closed, temporaryPath);
  }

  // The rename goes by names, so torv-backups must still be the directory the copy was made
  // in: put a link in its place meanwhile, and the names would lead elsewhere. Looked at
  // before the listing that picks the name, and again right before each rename.
  const auto directoryRefusal = [&](const Refusal& changed) {
    return refusedAt(BackupStep::FindDirectory, changed.result, kBackupDirectory, changed.reason);
  };
  if (const std::optional<Refusal> changed = directoryChanged(layer, directory)) {
    return directoryRefusal(*changed);
  }
  std::string finalName;
  std::string finalPath;
  ListingOutcome listing = layer.listDirectory(kBackupDirectory);
  for (int attempt = 1;; ++attempt) {
    if (listing.result != DosResult::Ok) {
      return failedAt(BackupStep::FindDirectory, listing.result, kBackupDirectory);
    }
    const std::optional<std::string> name = freeName(listing.entries, time);
    if (!name) {
      return failedAt(BackupStep::Rename, DosResult::AccessDenied,
                      inBackupDirectory(backupFileName({time, kLastBackupSequence})));
    }
    finalName = *name;
    finalPath = inBackupDirectory(finalName);
    if (const std::optional<Refusal> changed = directoryChanged(layer, directory)) {
      return directoryRefusal(*changed);
    }
    // The file layer's rename never replaces a file, so a name taken since the listing is
    // refused rather than lost.
    const DosResult renamed = layer.rename(temporaryPath, finalPath);
    if (renamed == DosResult::Ok) {
      break;
    }
    if (renamed != DosResult::AccessDenied || attempt == kNameAttempts) {
      return failedAt(BackupStep::Rename, renamed, finalPath);
    }
    listing = layer.listDirectory(kBackupDirectory);
    // Refused although the name is still free: not a race with another torv.
    if (listing.result == DosResult::Ok && !nameTaken(listing.entries, *name)) {
      return failedAt(BackupStep::Rename, renamed, finalPath);
    }
  }
  files.temporaryPath.clear();
  if (const DosResult synced = layer.commitDirectory(kBackupDirectory); synced != DosResult::Ok) {
    // The caller will refuse its command, and a backup that may not outlive a power cut is
    // not kept safely: take it back (best effort; it is complete either way).
    static_cast<void>(eraseIfStill(layer, finalPath, files.temporaryIdentity));
    return failedAt(BackupStep::CommitDirectory, synced, kBackupDirectory);
  }

  BackupOutcome out;
  out.state = BackupState::Kept;
  out.path = finalPath;
  const Pruning pruning = dropOldest(layer, directory, finalName, time, keep);
  out.dropped = pruning.dropped;
  out.pruneResult = pruning.result;
  return out;
}

const char* backupStepName(BackupStep step) {
  switch (step) {
    case BackupStep::OpenSource:
      return "opening QMMCONF.DAT";
    case BackupStep::FindDirectory:
      return "reading torv-backups";
    case BackupStep::MakeDirectory:
      return "making torv-backups";
    case BackupStep::CreateTemporary:
      return "creating the copy";
    case BackupStep::ReadSource:
      return "reading QMMCONF.DAT";
    case BackupStep::WriteTemporary:
      return "writing the copy";
    case BackupStep::CommitTemporary:
      return "putting the copy on the disk";
    case BackupStep::CloseTemporary:
      return "closing the copy";
    case BackupStep::CloseSource:
      return "closing QMMCONF.DAT";
    case BackupStep::Rename:
      return "naming the backup";
    case BackupStep::CommitDirectory:
      return "putting torv-backups on the disk";
  }
  return "keeping a backup";
}

}  // namespace data
