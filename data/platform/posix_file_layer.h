// The file layer on Linux: POSIX files, with DOS sharing and record locks made by the
// protocol of share_protocol.h, erases and renames that keep DOS's rules, and the directory
// calls (mkdir, readdir, fsync).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "data/platform/file_layer.h"
#include "data/platform/share_protocol.h"

namespace data {

// How a rename that must not replace anything is made: renameat2 with RENAME_NOREPLACE, or a
// hard link under the new name followed by the removal of the old one.
enum class NoReplaceRename : std::uint8_t { Native, LinkThenUnlink };

// Renames `from` to `to` without ever replacing a file of the name `to` (exact spelling):
// EEXIST then, and nothing changes. Native falls back to LinkThenUnlink where the file system
// or the kernel refuses the flag (EINVAL, ENOSYS). Gives 0 or the errno that stopped it; a
// link whose old name cannot then be removed is taken back.
int renameNoReplace(const std::string& from, const std::string& to,
                    NoReplaceRename how = NoReplaceRename::Native);

// Handles are the files' descriptors. Besides the sharing protocol, the layer keeps two DOS
// rules that Linux does not: a directory or other non-ordinary file cannot be opened
// (AccessDenied), and a file without any write permission bit is read-only, so an open for
// writing or a create of it is refused with AccessDenied even for root. An open that can
// write, a create, and an open with kOpenNoLink never follow a symbolic link at the name's
// end (O_NOFOLLOW), so that a link planted in the board's directory is refused, not written
// through. Not thread-safe; the program has one thread.
//
// Erase and rename first ask the sharing protocol whether another process has the file open
// (openInAnotherProcess) and refuse with AccessDenied if so, as DOS refuses to erase or rename
// a file that SHARE knows to be open.
class PosixFileLayer final : public FileLayer {
 public:
  PosixFileLayer() = default;
  PosixFileLayer(const PosixFileLayer&) = delete;
  PosixFileLayer& operator=(const PosixFileLayer&) = delete;
  // Closes whatever is still open.
  ~PosixFileLayer() override;

  OpenOutcome open(const std::string& path, std::uint8_t openMode) override;
  OpenOutcome create(const std::string& path) override;
  TransferOutcome readAt(FileHandle handle, std::uint64_t offset,
                         std::span<std::uint8_t> buffer) override;
  TransferOutcome writeAt(FileHandle handle, std::uint64_t offset,
                          std::span<const std::uint8_t> bytes) override;
  SizeOutcome size(FileHandle handle) override;
  DosResult close(FileHandle handle) override;
  DosResult lockRegion(FileHandle handle, LockCode code, std::uint32_t offset,
                       std::uint32_t length) override;
  IdentityOutcome identify(const std::string& path) override;
  IdentityOutcome identifyOpen(FileHandle handle) override;
  StatusOutcome status(const std::string& path) override;
  StatusOutcome targetStatus(const std::string& path) override;
  OpenOutcome createNew(const std::string& path) override;
  DosResult replace(const std::string& from, const std::string& to) override;
  DosResult copyAttributes(const std::string& path, FileHandle to) override;
  DosResult setOwnerAndMode(FileHandle handle, std::uint32_t owner, std::uint32_t group,
                            std::uint32_t mode) override;
  OpenOutcome openStream(const std::string& path) override;
  OpenOutcome openLockFile(const std::string& path) override;
  DosResult lockWholeFile(FileHandle handle) override;
  LockQueryOutcome lockTaken(const std::string& path) override;
  DosResult releaseLockFile(FileHandle handle, const std::string& path) override;
  ReadOutcome readLockFile(const std::string& path, std::size_t most) override;
  DosResult erase(const std::string& path) override;
  DosResult rename(const std::string& from, const std::string& to) override;
  DosResult makeDirectory(const std::string& path) override;
  DosResult commit(FileHandle handle) override;
  DosResult commitDirectory(const std::string& path) override;
  ListingOutcome listDirectory(const std::string& path) override;

 private:
  struct OpenFile {
    ShareClaim claim;
    ShareTicket ticket;
  };
  // Opens outside the sharing protocol: an output stream, or the structure lock's file.
  enum class PlainKind : std::uint8_t { Stream, LockFile };
  enum class Disposition : std::uint8_t { OpenExisting, Create, CreateNew };
  enum class Links : std::uint8_t { Follow, Refuse };

  OpenOutcome openWith(const std::string& path, ShareClaim claim, Disposition disposition,
                       Links links);
  OpenFile* find(FileHandle handle);
  const PlainKind* findPlain(FileHandle handle) const;

  std::map<FileHandle, OpenFile> open_;
  std::map<FileHandle, PlainKind> plain_;
};

}  // namespace data
