// The platform file layer: DOS-style opens with access and sharing, positioned reads and
// writes, size, close, region locks, erase, rename and the files' identity, and the directory
// calls that a file kept safely needs (make, list, commit to disk). The real one is
// PosixFileLayer; tests put a fault-injecting one in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/platform/dos_result.h"

namespace data {

// The system handle of an open file.
using FileHandle = int;
inline constexpr FileHandle kNoHandle = -1;

// DOS function 5Ch's codes: lock a region against other processes, or unlock one.
enum class LockCode : std::uint8_t { Lock = 0, Unlock = 1 };

struct [[nodiscard]] OpenOutcome {
  DosResult result = DosResult::Ok;
  FileHandle handle = kNoHandle;
};

// A read or write moves `count` bytes even when it fails part of the way.
struct [[nodiscard]] TransferOutcome {
  DosResult result = DosResult::Ok;
  std::size_t count = 0;
};

struct [[nodiscard]] SizeOutcome {
  DosResult result = DosResult::Ok;
  std::uint64_t bytes = 0;
};

// What tells one file from another whatever name reaches it: its device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct [[nodiscard]] IdentityOutcome {
  DosResult result = DosResult::Ok;
  FileIdentity identity;
};

// What a name is itself: a symbolic link is SymbolicLink whatever it leads to.
enum class FileType : std::uint8_t {
  Regular,
  Directory,
  SymbolicLink,
  Fifo,
  Device,  // a character or block device
  Socket,
  Other,
};

struct FileStatus {
  FileType type = FileType::Other;
  FileIdentity identity;
  std::uint64_t size = 0;
  std::uint32_t owner = 0;  // user and group ids
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // the permission bits, 07777
  std::uint64_t links = 0;
};

struct [[nodiscard]] StatusOutcome {
  DosResult result = DosResult::Ok;
  FileStatus status;
};

// What a directory entry is. A symbolic link is Other whatever it leads to, so that a caller
// that removes what it lists never follows one.
enum class EntryKind : std::uint8_t { File, Directory, Other };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
};

struct [[nodiscard]] LockQueryOutcome {
  DosResult result = DosResult::Ok;
  bool taken = false;
};

struct [[nodiscard]] ReadOutcome {
  DosResult result = DosResult::Ok;
  std::vector<std::uint8_t> bytes;
};

struct [[nodiscard]] ListingOutcome {
  DosResult result = DosResult::Ok;
  std::vector<DirectoryEntry> entries;
};

// Bit 3 of an open-mode byte, which DOS keeps reserved, is torv's own: the name must itself be
// a regular file, not a symbolic link, for a read-only open too (AccessDenied otherwise). The
// files torv makes for itself (the working copy, the journal) are read so, and so is the
// conference file where its bytes are copied into another file: a link planted in their place
// must never bring another file's bytes into the board.
inline constexpr std::uint8_t kOpenNoLink = 0x08;

// The open modes torv itself uses: the access in the low bits, the sharing in bits 4 to 6.
inline constexpr std::uint8_t kReadDenyAll = 0x10;
inline constexpr std::uint8_t kReadWriteDenyAll = 0x12;
inline constexpr std::uint8_t kReadDenyWrite = 0x20;
inline constexpr std::uint8_t kReadDenyNone = 0x40;

class FileLayer {
 public:
  virtual ~FileLayer() = default;

  // Opens an existing file. openMode is the DOS open-mode byte: access in bits 0-2 (0 read,
  // 1 write, 2 both), sharing in bits 4-6 (0 compatibility, 1 deny all, 2 deny write,
  // 3 deny read, 4 deny none). Another process's open or lock that the modes exclude gives
  // AccessDenied; a second open in this same process never conflicts with the first.
  virtual OpenOutcome open(const std::string& path, std::uint8_t openMode) = 0;
  // DOS create: opens for reading and writing in compatibility mode, making the file if it is
  // missing and cutting it to empty once the open is granted.
  virtual OpenOutcome create(const std::string& path) = 0;
  //
  // Every open that can write, and every create, refuses a name that is a symbolic link or
  // anything but a regular file with AccessDenied: the board's directory is writable by more
  // than torv, and a link planted there must never send a write elsewhere. A read-only open
  // follows links, as the nodes' own opens do.
  // A read that reaches the end of the file gives Ok with the bytes that were there; a region
  // that another process has locked gives AccessDenied and moves nothing.
  virtual TransferOutcome readAt(FileHandle handle, std::uint64_t offset,
                                 std::span<std::uint8_t> buffer) = 0;
  virtual TransferOutcome writeAt(FileHandle handle, std::uint64_t offset,
                                  std::span<const std::uint8_t> bytes) = 0;
  virtual SizeOutcome size(FileHandle handle) = 0;
  virtual DosResult close(FileHandle handle) = 0;
  // DOS function 5Ch: LockCode::Lock locks the region against other processes, Unlock
  // unlocks a region locked before with the same offset and length.
  virtual DosResult lockRegion(FileHandle handle, LockCode code, std::uint32_t offset,
                               std::uint32_t length) = 0;

  // A layer that does not provide the calls below answers InvalidFunction, so that callers see
  // a layer that cannot do them, never a success. A layer that only watches or filters another
  // one should pass them on.

  // The file that `path` leads to (through any symbolic links).
  virtual IdentityOutcome identify(const std::string& path) {
    static_cast<void>(path);
    return {DosResult::InvalidFunction, {}};
  }
  // The file that an open handle has open.
  virtual IdentityOutcome identifyOpen(FileHandle handle) {
    static_cast<void>(handle);
    return {DosResult::InvalidFunction, {}};
  }
  // What the name `path` itself is, a symbolic link not followed.
  virtual StatusOutcome status(const std::string& path) {
    static_cast<void>(path);
    return {DosResult::InvalidFunction, {}};
  }
  // What the file that `path` leads to is, through any symbolic links: as the board's own
  // directory search and DOS's read-only rule see a name.
  virtual StatusOutcome targetStatus(const std::string& path) {
    static_cast<void>(path);
    return {DosResult::InvalidFunction, {}};
  }
  // Makes a new file and opens it as create does, but only where no entry of that exact name
  // is there, a symbolic link (dangling or not) included: AccessDenied then, and nothing is
  // touched. The file of a temporary or a new journal is made so, in a directory that others
  // may write.
  virtual OpenOutcome createNew(const std::string& path) {
    static_cast<void>(path);
    return {DosResult::InvalidFunction, kNoHandle};
  }
  // Renames `from` over `to`, replacing a regular file of that exact name at once (the new
  // name never misses); anything else at `to` (a directory, a symbolic link, a device) is
  // refused with AccessDenied, as is a `from` that is not a regular file. For a file that torv
  // wrote whole under a temporary name.
  virtual DosResult replace(const std::string& from, const std::string& to) {
    static_cast<void>(from);
    static_cast<void>(to);
    return DosResult::InvalidFunction;
  }
  // Gives an open file the extended attributes of the file `path` (a link there is not
  // followed), access lists among them, as a file it replaces had them. Ok when `path` has
  // none, or its file system keeps none.
  virtual DosResult copyAttributes(const std::string& path, FileHandle to) {
    static_cast<void>(path);
    static_cast<void>(to);
    return DosResult::InvalidFunction;
  }
  // Gives an open file an owner, group and permission bits, as a file it replaces had them.
  virtual DosResult setOwnerAndMode(FileHandle handle, std::uint32_t owner, std::uint32_t group,
                                    std::uint32_t mode) {
    static_cast<void>(handle);
    static_cast<void>(owner);
    static_cast<void>(group);
    static_cast<void>(mode);
    return DosResult::InvalidFunction;
  }
  // Opens for writing, outside the sharing protocol, what a user named as an output that is
  // not a regular file: a pipe, a terminal, a device (through links, as the user named it).
  // A regular file or a directory there is refused with AccessDenied: those are written whole
  // under a temporary name and renamed. The handle takes writeAt, commit and close.
  virtual OpenOutcome openStream(const std::string& path) {
    static_cast<void>(path);
    return {DosResult::InvalidFunction, kNoHandle};
  }

  // The structure lock (structure_hold.h). openLockFile opens the regular file `path` for
  // reading and writing, making it when it is missing, outside the sharing protocol (its
  // lock is all it is for); a symbolic link or anything but a regular file there is refused
  // with AccessDenied. lockWholeFile takes an exclusive lock of the whole file that belongs to
  // this open, never waiting: AccessDenied when another open holds one. lockTaken answers
  // whether some open holds such a lock on the file `path` now, taking nothing: FileNotFound
  // when there is no such file.
  virtual OpenOutcome openLockFile(const std::string& path) {
    static_cast<void>(path);
    return {DosResult::InvalidFunction, kNoHandle};
  }
  virtual DosResult lockWholeFile(FileHandle handle) {
    static_cast<void>(handle);
    return DosResult::InvalidFunction;
  }
  virtual LockQueryOutcome lockTaken(const std::string& path) {
    static_cast<void>(path);
    return {DosResult::InvalidFunction, false};
  }
  // The first `most` bytes of the lock file `path`, read outside the sharing protocol without
  // making it, taking any lock or following a link: FileNotFound when there is none,
  // AccessDenied for a name that is no regular file. A lock file handle from openLockFile
  // also takes readAt, writeAt and size, outside the protocol.
  virtual ReadOutcome readLockFile(const std::string& path, std::size_t most) {
    static_cast<void>(path);
    static_cast<void>(most);
    return {DosResult::InvalidFunction, {}};
  }
  // Ends a hold: removes the name `path` while the lock is still held, when the name still
  // leads to the very file that `handle` has open (never another one put there since), and
  // then closes the handle, which drops the lock. The handle is gone whatever the result.
  virtual DosResult releaseLockFile(FileHandle handle, const std::string& path) {
    static_cast<void>(handle);
    static_cast<void>(path);
    return DosResult::InvalidFunction;
  }
  // DOS erase. AccessDenied when another process has the file open, or for a read-only file
  // or anything that is not an ordinary file.
  virtual DosResult erase(const std::string& path) {
    static_cast<void>(path);
    return DosResult::InvalidFunction;
  }
  // DOS rename, which never replaces a file: AccessDenied when a name equal to `to`'s last part
  // but for the case of ASCII letters already exists in `to`'s directory, or when another
  // process has `from` open. A refused rename changes nothing.
  virtual DosResult rename(const std::string& from, const std::string& to) {
    static_cast<void>(from);
    static_cast<void>(to);
    return DosResult::InvalidFunction;
  }

  // DOS function 39h: makes the directory `path` (mode 0755, less the umask). AccessDenied when
  // anything of that name is there already, a directory too.
  virtual DosResult makeDirectory(const std::string& path) {
    static_cast<void>(path);
    return DosResult::InvalidFunction;
  }
  // DOS function 68h, commit file: once it gives Ok, what was written through the handle and
  // the file's size are on the disk, not only in the system's cache.
  virtual DosResult commit(FileHandle handle) {
    static_cast<void>(handle);
    return DosResult::InvalidFunction;
  }
  // The same for a directory's names: a name made, renamed into or removed from `path` before
  // the call is on the disk once it gives Ok.
  virtual DosResult commitDirectory(const std::string& path) {
    static_cast<void>(path);
    return DosResult::InvalidFunction;
  }
  // The entries of the directory `path` but "." and "..", in no particular order. A name that
  // is not a directory gives PathNotFound, a missing one FileNotFound (PathNotFound when its
  // own directory is missing too).
  virtual ListingOutcome listDirectory(const std::string& path) {
    static_cast<void>(path);
    return {DosResult::InvalidFunction, {}};
  }
};

}  // namespace data
