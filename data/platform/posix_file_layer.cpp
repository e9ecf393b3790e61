// POSIX opens, positioned reads and writes, erases and renames, and the DOS rules kept on top
// of them.
#include "data/platform/posix_file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "data/platform/board_names.h"

namespace data {

namespace {

// ENOENT means "path not found" when the directory that should hold the name is missing.
ParentDir parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ParentDir::Present;
  }
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ParentDir::Present
                                                              : ParentDir::Missing;
}

// The DOS result of a failed call on `path`.
DosResult failureOn(const std::string& path, int error, IoOp op = IoOp::Other) {
  return dosResultFromErrno(error, op, error == ENOENT ? parentOf(path) : ParentDir::Present);
}

bool readOnly(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

FileType fileType(mode_t mode) {
  if (S_ISREG(mode)) {
    return FileType::Regular;
  }
  if (S_ISDIR(mode)) {
    return FileType::Directory;
  }
  if (S_ISLNK(mode)) {
    return FileType::SymbolicLink;
  }
  if (S_ISFIFO(mode)) {
    return FileType::Fifo;
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return FileType::Device;
  }
  return S_ISSOCK(mode) ? FileType::Socket : FileType::Other;
}

bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The result of a failed open of `path`: a symbolic link that O_NOFOLLOW met at the name's end
// is a refusal, not a missing path.
DosResult openFailure(const std::string& path, int error) {
  if (error == ELOOP && isLink(path)) {
    return DosResult::AccessDenied;
  }
  return dosResultFromErrno(error, IoOp::Open,
                            error == ENOENT ? parentOf(path) : ParentDir::Present);
}

int openRetryingInterrupts(const std::string& path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads into all of `buffer` from `offset`, as far as the file goes.
TransferOutcome readWhole(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n =
        pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {dosResultFromErrno(errno, IoOp::Read), done};
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return {DosResult::Ok, done};
}

// Writes all of `bytes` at `offset`, or one after another where there are no positions (no
// offset): the bytes moved, and why it stopped short.
TransferOutcome writeWhole(int fd, std::span<const std::uint8_t> bytes,
                           std::optional<std::uint64_t> offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = offset ? pwrite(fd, bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(*offset + done))
                             : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {dosResultFromErrno(errno, IoOp::Write), done};
    }
    if (n == 0) {
      return {DosResult::ShortWrite, done};
    }
    done += static_cast<std::size_t>(n);
  }
  return {DosResult::Ok, done};
}

EntryKind entryKind(mode_t mode) {
  if (S_ISREG(mode)) {
    return EntryKind::File;
  }
  return S_ISDIR(mode) ? EntryKind::Directory : EntryKind::Other;
}

int openFlags(ShareClaim claim) {
  if (claim.read && claim.write) {
    return O_RDWR;
  }
  return claim.write ? O_WRONLY : O_RDONLY;
}

}  // namespace

int renameNoReplace(const std::string& from, const std::string& to, NoReplaceRename how) {
  if (how == NoReplaceRename::Native) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return 0;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) {
      return error;
    }
  }
  // link() refuses an existing name just as the flag does.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return errno;
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

PosixFileLayer::~PosixFileLayer() {
  for (auto& [fd, file] : open_) {
    file.ticket.release();
    ::close(fd);
  }
  for (const auto& [fd, kind] : plain_) {
    ::close(fd);
  }
}

OpenOutcome PosixFileLayer::open(const std::string& path, std::uint8_t openMode) {
  const std::optional<ShareClaim> claim = claimForOpenMode(openMode);
  if (!claim) {
    return {DosResult::InvalidAccess, kNoHandle};
  }
  const bool noLink = (openMode & kOpenNoLink) != 0 || claim->write;
  return openWith(path, *claim, Disposition::OpenExisting, noLink ? Links::Refuse : Links::Follow);
}

OpenOutcome PosixFileLayer::create(const std::string& path) {
  // DOS creates in compatibility mode for reading and writing.
  return openWith(path, *claimForOpenMode(0x02), Disposition::Create, Links::Refuse);
}

OpenOutcome PosixFileLayer::createNew(const std::string& path) {
  return openWith(path, *claimForOpenMode(0x02), Disposition::CreateNew, Links::Refuse);
}

OpenOutcome PosixFileLayer::openWith(const std::string& path, ShareClaim claim,
                                     Disposition disposition, Links links) {
  int flags = openFlags(claim) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (links == Links::Refuse) {
    flags |= O_NOFOLLOW;
  }
  if (disposition == Disposition::Create) {
    // Not O_TRUNC: the file is cut only once the sharing protocol has let this open in.
    flags |= O_CREAT;
  } else if (disposition == Disposition::CreateNew) {
    flags |= O_CREAT | O_EXCL;
  }
  const int fd = openRetryingInterrupts(path, flags, 0666);
  if (fd < 0) {
    return {openFailure(path, errno), kNoHandle};
  }
  auto fail = [&](DosResult result) {
    ::close(fd);
    return OpenOutcome{result, kNoHandle};
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    return fail(dosResultFromErrno(errno, IoOp::Open));
  }
  if (!S_ISREG(st.st_mode)) {
    return fail(DosResult::AccessDenied);
  }
  if (claim.write && readOnly(st)) {
    return fail(DosResult::AccessDenied);
  }
  ShareTicket::Acquired acquired = ShareTicket::acquire(fd, path, st, claim);
  if (acquired.result != DosResult::Ok) {
    return fail(acquired.result);
  }
  if (disposition != Disposition::OpenExisting && ftruncate(fd, 0) != 0) {
    const int error = errno;
    acquired.ticket.release();
    return fail(dosResultFromErrno(error, IoOp::Write));
  }
  open_[fd] = OpenFile{claim, std::move(acquired.ticket)};
  return {DosResult::Ok, fd};
}

PosixFileLayer::OpenFile* PosixFileLayer::find(FileHandle handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

const PosixFileLayer::PlainKind* PosixFileLayer::findPlain(FileHandle handle) const {
  const auto it = plain_.find(handle);
  return it == plain_.end() ? nullptr : &it->second;
}

TransferOutcome PosixFileLayer::readAt(FileHandle handle, std::uint64_t offset,
                                       std::span<std::uint8_t> buffer) {
  OpenFile* file = find(handle);
  if (file == nullptr) {
    // The lock file is read outside the sharing protocol: its own lock covers every byte.
    const PlainKind* plain = findPlain(handle);
    if (plain == nullptr || *plain != PlainKind::LockFile) {
      return {DosResult::InvalidHandle, 0};
    }
    return readWhole(handle, buffer, offset);
  }
  if (!file->claim.read) {
    return {DosResult::AccessDenied, 0};
  }
  if (const DosResult locked = file->ticket.checkRegion(offset, buffer.size());
      locked != DosResult::Ok) {
    return {locked, 0};
  }
  return readWhole(handle, buffer, offset);
}

TransferOutcome PosixFileLayer::writeAt(FileHandle handle, std::uint64_t offset,
                                        std::span<const std::uint8_t> bytes) {
  OpenFile* file = find(handle);
  if (file == nullptr) {
    const PlainKind* plain = findPlain(handle);
    if (plain == nullptr) {
      return {DosResult::InvalidHandle, 0};
    }
    // A pipe or a terminal has no positions: the bytes go on after those written before. The
    // lock file has, and is written outside the sharing protocol as it is read.
    return writeWhole(handle, bytes,
                      *plain == PlainKind::Stream ? std::nullopt : std::optional(offset));
  }
  if (!file->claim.write) {
    return {DosResult::AccessDenied, 0};
  }
  if (const DosResult locked = file->ticket.checkRegion(offset, bytes.size());
      locked != DosResult::Ok) {
    return {locked, 0};
  }
  return writeWhole(handle, bytes, offset);
}

SizeOutcome PosixFileLayer::size(FileHandle handle) {
  if (find(handle) == nullptr && findPlain(handle) == nullptr) {
    return {DosResult::InvalidHandle, 0};
  }
  struct stat st {};
  if (fstat(handle, &st) != 0) {
    return {dosResultFromErrno(errno, IoOp::Other), 0};
  }
  return {DosResult::Ok, static_cast<std::uint64_t>(st.st_size)};
}

DosResult PosixFileLayer::close(FileHandle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) {
    if (plain_.erase(handle) == 0) {
      return DosResult::InvalidHandle;
    }
    return ::close(handle) == 0 ? DosResult::Ok : dosResultFromErrno(errno, IoOp::Other);
  }
  it->second.ticket.release();
  open_.erase(it);
  // The descriptor is gone whatever close says; its error is still worth passing on.
  return ::close(handle) == 0 ? DosResult::Ok : dosResultFromErrno(errno, IoOp::Other);
}

DosResult PosixFileLayer::lockRegion(FileHandle handle, LockCode code, std::uint32_t offset,
                                     std::uint32_t length) {
  OpenFile* file = find(handle);
  if (file == nullptr) {
    return DosResult::InvalidHandle;
  }
  switch (code) {
    case LockCode::Lock:
      return file->ticket.lockRegion(offset, length);
    case LockCode::Unlock:
      return file->ticket.unlockRegion(offset, length);
  }
  return DosResult::InvalidFunction;
}

IdentityOutcome PosixFileLayer::identify(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return {failureOn(path, errno), {}};
  }
  return {DosResult::Ok,
          {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

IdentityOutcome PosixFileLayer::identifyOpen(FileHandle handle) {
  if (find(handle) == nullptr && findPlain(handle) == nullptr) {
    return {DosResult::InvalidHandle, {}};
  }
  struct stat st {};
  if (fstat(handle, &st) != 0) {
    return {dosResultFromErrno(errno, IoOp::Other), {}};
  }
  return {DosResult::Ok,
          {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

namespace {

StatusOutcome statusOf(const struct stat& st) {
  StatusOutcome out;
  out.status.type = fileType(st.st_mode);
  out.status.identity = {static_cast<std::uint64_t>(st.st_dev),
                         static_cast<std::uint64_t>(st.st_ino)};
  out.status.size = static_cast<std::uint64_t>(st.st_size);
  out.status.owner = st.st_uid;
  out.status.group = st.st_gid;
  out.status.mode = st.st_mode & 07777;
  out.status.links = st.st_nlink;
  return out;
}

}  // namespace

StatusOutcome PosixFileLayer::status(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return {failureOn(path, errno), {}};
  }
  return statusOf(st);
}

StatusOutcome PosixFileLayer::targetStatus(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return {failureOn(path, errno), {}};
  }
  return statusOf(st);
}

DosResult PosixFileLayer::replace(const std::string& from, const std::string& to) {
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) {
    return failureOn(from, errno);
  }
  if (!S_ISREG(source.st_mode)) {
    return DosResult::AccessDenied;
  }
  struct stat target {};
  const bool replacing = ::lstat(to.c_str(), &target) == 0;
  if (replacing && !S_ISREG(target.st_mode)) {
    return DosResult::AccessDenied;
  }
  // rename() follows neither name: whatever stands at `to` by then is replaced itself.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return failureOn(to, errno);
  }
  if (replacing) {
    noteErased(to);
  }
  noteRenamed(from, to);
  return DosResult::Ok;
}

DosResult PosixFileLayer::copyAttributes(const std::string& path, FileHandle to) {
  if (find(to) == nullptr) {
    return DosResult::InvalidHandle;
  }
  // The list may grow between the two calls; it is asked for again then.
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) {
      return errno == ENOTSUP ? DosResult::Ok : dosResultFromErrno(errno, IoOp::Other);
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) {
      return dosResultFromErrno(errno, IoOp::Other);
    }
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string_view name(names.data() + at);
    at += name.size() + 1;
    const std::string key(name);
    const ssize_t size = ::lgetxattr(path.c_str(), key.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA) {
        continue;  // taken away since the list
      }
      return dosResultFromErrno(errno, IoOp::Other);
    }
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::lgetxattr(path.c_str(), key.c_str(), value.data(), value.size());
    if (got < 0) {
      return dosResultFromErrno(errno, IoOp::Other);
    }
    if (::fsetxattr(to, key.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return dosResultFromErrno(errno, IoOp::Other);
    }
  }
  return DosResult::Ok;
}

DosResult PosixFileLayer::setOwnerAndMode(FileHandle handle, std::uint32_t owner,
                                          std::uint32_t group, std::uint32_t mode) {
  if (find(handle) == nullptr) {
    return DosResult::InvalidHandle;
  }
  if (::fchown(handle, owner, group) != 0 || ::fchmod(handle, mode & 07777) != 0) {
    return dosResultFromErrno(errno, IoOp::Other);
  }
  return DosResult::Ok;
}

OpenOutcome PosixFileLayer::openStream(const std::string& path) {
  // Through links, as the user named it (/dev/stdout is one); never created, never cut.
  const int fd = openRetryingInterrupts(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return {openFailure(path, errno), kNoHandle};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {DosResult::AccessDenied, kNoHandle};
  }
  plain_[fd] = PlainKind::Stream;
  return {DosResult::Ok, fd};
}

OpenOutcome PosixFileLayer::openLockFile(const std::string& path) {
  const int fd = openRetryingInterrupts(
      path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) {
    return {openFailure(path, errno), kNoHandle};
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {DosResult::AccessDenied, kNoHandle};
  }
  plain_[fd] = PlainKind::LockFile;
  return {DosResult::Ok, fd};
}

DosResult PosixFileLayer::lockWholeFile(FileHandle handle) {
  const PlainKind* plain = findPlain(handle);
  if (plain == nullptr || *plain != PlainKind::LockFile) {
    return DosResult::InvalidHandle;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // from 0 to the end and beyond: the whole file whatever its size
  if (fcntl(handle, F_OFD_SETLK, &lock) != 0) {
    return dosResultFromErrno(errno, IoOp::Other);
  }
  return DosResult::Ok;
}

LockQueryOutcome PosixFileLayer::lockTaken(const std::string& path) {
  const int fd =
      openRetryingInterrupts(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    return {openFailure(path, errno), false};
  }
  struct stat st {};
  LockQueryOutcome out;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.result = DosResult::AccessDenied;
  } else {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) {
      out.result = dosResultFromErrno(errno, IoOp::Other);
    } else {
      out.taken = probe.l_type != F_UNLCK;
    }
  }
  ::close(fd);
  return out;
}

ReadOutcome PosixFileLayer::readLockFile(const std::string& path, std::size_t most) {
  const int fd =
      openRetryingInterrupts(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    return {openFailure(path, errno), {}};
  }
  ReadOutcome out;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    out.result = DosResult::AccessDenied;
  } else {
    out.bytes.resize(most);
    const TransferOutcome got = readWhole(fd, out.bytes, 0);
    out.result = got.result;
    out.bytes.resize(got.count);
  }
  ::close(fd);
  return out;
}

DosResult PosixFileLayer::releaseLockFile(FileHandle handle, const std::string& path) {
  const PlainKind* plain = findPlain(handle);
  if (plain == nullptr || *plain != PlainKind::LockFile) {
    return DosResult::InvalidHandle;
  }
  DosResult result = DosResult::Ok;
  struct stat held {};
  struct stat named {};
  if (fstat(handle, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    if (::unlink(path.c_str()) != 0) {
      result = failureOn(path, errno);
    } else {
      noteErased(path);
    }
  }
  plain_.erase(handle);
  if (::close(handle) != 0 && result == DosResult::Ok) {
    result = dosResultFromErrno(errno, IoOp::Other);
  }
  return result;
}

DosResult PosixFileLayer::erase(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return failureOn(path, errno);
  }
  if (!S_ISREG(st.st_mode) || readOnly(st) || openInAnotherProcess(path, st)) {
    return DosResult::AccessDenied;
  }
  if (::unlink(path.c_str()) != 0) {
    return failureOn(path, errno);
  }
  noteErased(path);
  return DosResult::Ok;
}

DosResult PosixFileLayer::rename(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) {
    return failureOn(from, errno);
  }
  // A link is renamed itself, but whether it is in use is a question about its file.
  const bool inUse =
      S_ISLNK(st.st_mode) ? openInAnotherProcess(from) : openInAnotherProcess(from, st);
  // DOS names do not tell letter case apart, so a name that differs from the new one only in
  // case is the same name to it.
  if (inUse || nameTakenIgnoringCase(to)) {
    return DosResult::AccessDenied;
  }
  if (const int error = renameNoReplace(from, to); error != 0) {
    return failureOn(to, error);
  }
  noteRenamed(from, to);
  return DosResult::Ok;
}

DosResult PosixFileLayer::makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) {
    return failureOn(path, errno);
  }
  return DosResult::Ok;
}

DosResult PosixFileLayer::commit(FileHandle handle) {
  if (const PlainKind* plain = findPlain(handle); plain != nullptr) {
    // A pipe, a terminal or a device has nothing to put on a disk.
    if (::fsync(handle) == 0 || errno == EINVAL || errno == EROFS) {
      return DosResult::Ok;
    }
    return dosResultFromErrno(errno, IoOp::Write);
  }
  if (find(handle) == nullptr) {
    return DosResult::InvalidHandle;
  }
  // A write that the cache took but the disk has no room for, or could not take, shows here:
  // as a write's error.
  return ::fsync(handle) == 0 ? DosResult::Ok : dosResultFromErrno(errno, IoOp::Write);
}

DosResult PosixFileLayer::commitDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return failureOn(path, errno);
  }
  int error = ::fsync(fd) == 0 ? 0 : errno;
  // A file system that cannot sync a directory says EINVAL; it has nothing more to do.
  if (error == EINVAL) {
    error = 0;
  }
  ::close(fd);
  return error == 0 ? DosResult::Ok : dosResultFromErrno(error, IoOp::Write);
}

ListingOutcome PosixFileLayer::listDirectory(const std::string& path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (dir == nullptr) {
    return {failureOn(path, errno), {}};
  }
  ListingOutcome listing;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        return {dosResultFromErrno(errno, IoOp::Read), {}};
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    EntryKind kind = EntryKind::Other;
    if (entry->d_type == DT_REG) {
      kind = EntryKind::File;
    } else if (entry->d_type == DT_DIR) {
      kind = EntryKind::Directory;
    } else if (entry->d_type == DT_UNKNOWN) {
      // Some file systems leave the type out of the listing.
      struct stat st {};
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        kind = entryKind(st.st_mode);
      }
    }
    listing.entries.push_back({name, kind});
  }
  return listing;
}

}  // namespace data
