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

#include "data/dos_result.h"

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

// What a directory entry is. A symbolic link is Other whatever it leads to, so that a caller
// that removes what it lists never follows one.
enum class EntryKind : std::uint8_t { File, Directory, Other };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
};

struct [[nodiscard]] ListingOutcome {
  DosResult result = DosResult::Ok;
  std::vector<DirectoryEntry> entries;
};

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
