// Share tokens and record locks on one lock descriptor per file and process.
//
// Every lock this process takes is a shared (read) lock on its own read-only descriptor of
// the file, and every test for another process is an F_OFD_GETLK for a write lock, which
// reports any lock of any other open file description and none of our own. A claim first
// sets its own tokens and only then looks for conflicting ones: two processes that open at
// the same moment then see each other at least from one side, where testing first and
// setting afterwards would let both in.
#include "data/platform/share_protocol.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace data {

std::optional<ShareClaim> claimForOpenMode(std::uint8_t openMode) {
  const unsigned access = openMode & 0x07u;
  const unsigned sharing = (openMode >> 4) & 0x07u;
  if (access > 2 || sharing > 4) {
    return std::nullopt;
  }
  ShareClaim claim;
  claim.read = access == 0 || access == 2;
  claim.write = access == 1 || access == 2;
  switch (sharing) {
    case 0:  // compatibility
      claim.denyWrite = true;
      claim.denyRead = claim.write;
      break;
    case 1:  // deny all
      claim.denyRead = true;
      claim.denyWrite = true;
      break;
    case 2:  // deny write
      claim.denyWrite = true;
      break;
    case 3:  // deny read
      claim.denyRead = true;
      break;
    default:  // deny none
      break;
  }
  return claim;
}

namespace detail {

struct RegionLock {
  std::uint64_t owner = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// This process's lock state for one file (one device and inode).
struct SharedFile {
  dev_t device = 0;
  ino_t inode = 0;
  int lockFd = -1;
  std::int64_t base = kHighTokenBase;
  bool baseChosen = false;
  std::array<int, 5> tokenCount{};
  std::vector<RegionLock> regions;

  SharedFile() = default;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile() {
    // Closing the descriptor drops every lock taken through it.
    if (lockFd >= 0) {
      ::close(lockFd);
    }
  }
};

}  // namespace detail

namespace {

using detail::SharedFile;

// Locks belong to this process's descriptors, so the table of them is process-wide: two file
// layers in one process are still one party to the protocol.
struct Registry {
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<SharedFile>> files;
  std::uint64_t nextId = 1;
};

Registry& registry() {
  static Registry r;
  return r;
}

// A forked child shares its parent's open file descriptions and with them the parent's
// locks; keeping them would make the child the same party as its parent and would keep the
// parent's locks alive after the parent lets them go. The child drops them all.
void forgetInChild() {
  for (auto& [key, weak] : registry().files) {
    if (auto file = weak.lock()) {
      if (file->lockFd >= 0) {
        ::close(file->lockFd);
        file->lockFd = -1;
      }
      file->regions.clear();
      file->tokenCount.fill(0);
    }
  }
  registry().files.clear();
}

void watchForks() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, forgetInChild); });
}

int setLock(int fd, short type, std::int64_t start, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// 0 when no other open file description holds a lock on the range, EAGAIN when one does,
// another errno when the question cannot be asked.
int testForeignLock(int fd, std::int64_t start, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    return errno;
  }
  return fl.l_type == F_UNLCK ? 0 : EAGAIN;
}

// The descriptor that this process's locks on the file go through: a duplicate of `fd` when
// it can read (read locks need that), which keeps its open file description alive after the
// caller closes fd, else a second, read-only open of the same file. `error` tells why there is
// none: the errno of the call, or 0 when the name now leads to another file.
int openLockDescriptor(int fd, bool readable, const std::string& path, const struct stat& target,
                       int& error) {
  error = 0;
  if (readable) {
    const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd >= 0) {
      return lockFd;
    }
    error = errno;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (const bool throughProc : {true, false}) {
    const std::string& name = throughProc ? self : path;
    const int lockFd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (lockFd < 0) {
      error = errno;
      continue;
    }
    // /proc/self/fd/N reopens the very file that N has open; only the name may lead elsewhere.
    if (throughProc) {
      return lockFd;
    }
    struct stat st {};
    if (fstat(lockFd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
      return lockFd;
    }
    ::close(lockFd);
    error = 0;
  }
  return -1;
}

std::int64_t tokenOffset(const SharedFile& file, ShareToken token) {
  return file.base + static_cast<std::int64_t>(token);
}

// Sets the lock of one token in this process if no other open of ours holds it yet.
int takeToken(SharedFile& file, ShareToken token) {
  int& count = file.tokenCount[static_cast<std::size_t>(token)];
  if (count == 0) {
    int error = setLock(file.lockFd, F_RDLCK, tokenOffset(file, token), 1);
    if (error == EINVAL || error == EOVERFLOW) {
      if (!file.baseChosen) {
        file.base = kLowTokenBase;
        error = setLock(file.lockFd, F_RDLCK, tokenOffset(file, token), 1);
      }
    }
    if (error != 0) {
      return error;
    }
  }
  file.baseChosen = true;
  ++count;
  return 0;
}

void dropToken(SharedFile& file, ShareToken token) {
  int& count = file.tokenCount[static_cast<std::size_t>(token)];
  if (count > 0 && --count == 0 && file.lockFd >= 0) {
    setLock(file.lockFd, F_UNLCK, tokenOffset(file, token), 1);
  }
}

std::vector<ShareToken> tokensOf(ShareClaim claim) {
  std::vector<ShareToken> tokens;
  if (claim.read) {
    tokens.push_back(ShareToken::HoldsRead);
  }
  if (claim.write) {
    tokens.push_back(ShareToken::HoldsWrite);
  }
  if (claim.denyRead) {
    tokens.push_back(ShareToken::DeniesRead);
  }
  if (claim.denyWrite) {
    tokens.push_back(ShareToken::DeniesWrite);
  }
  tokens.push_back(ShareToken::AnyOpen);
  return tokens;
}

// The other processes' tokens that would refuse this claim.
std::vector<ShareToken> conflictsOf(ShareClaim claim) {
  std::vector<ShareToken> tokens;
  if (claim.read) {
    tokens.push_back(ShareToken::DeniesRead);
  }
  if (claim.write) {
    tokens.push_back(ShareToken::DeniesWrite);
  }
  if (claim.denyRead) {
    tokens.push_back(ShareToken::HoldsRead);
  }
  if (claim.denyWrite) {
    tokens.push_back(ShareToken::HoldsWrite);
  }
  return tokens;
}

DosResult resultOfLockError(int error) {
  // A lock that another process holds is a sharing conflict.
  if (error == EAGAIN || error == EACCES) {
    return DosResult::AccessDenied;
  }
  return dosResultFromErrno(error, IoOp::Other);
}

std::shared_ptr<SharedFile> sharedFileFor(int fd, bool readable, const std::string& path,
                                          const struct stat& st, DosResult& result) {
  watchForks();
  auto& files = registry().files;
  const auto key = std::make_pair(st.st_dev, st.st_ino);
  if (auto it = files.find(key); it != files.end()) {
    if (auto file = it->second.lock()) {
      result = DosResult::Ok;
      return file;
    }
    files.erase(it);
  }
  int error = 0;
  const int lockFd = openLockDescriptor(fd, readable, path, st, error);
  if (lockFd < 0) {
    // The name now leads to another file (taken as a passing conflict), or the file cannot be
    // read at all.
    result = error == 0 ? DosResult::AccessDenied : dosResultFromErrno(error, IoOp::Open);
    return nullptr;
  }
  auto file = std::make_shared<SharedFile>();
  file->device = st.st_dev;
  file->inode = st.st_ino;
  file->lockFd = lockFd;
  files[key] = file;
  result = DosResult::Ok;
  return file;
}

bool overlaps(std::uint64_t aStart, std::uint64_t aLength, std::uint64_t bStart,
              std::uint64_t bLength) {
  return aStart < bStart + bLength && bStart < aStart + aLength;
}

}  // namespace

ShareTicket::ShareTicket(ShareTicket&& other) noexcept
    : file_(std::move(other.file_)), claim_(other.claim_), id_(other.id_) {
  other.file_.reset();
}

ShareTicket& ShareTicket::operator=(ShareTicket&& other) noexcept {
  if (this != &other) {
    release();
    file_ = std::move(other.file_);
    claim_ = other.claim_;
    id_ = other.id_;
    other.file_.reset();
  }
  return *this;
}

ShareTicket::~ShareTicket() {
  release();
}

ShareTicket::Acquired ShareTicket::acquire(int fd, const std::string& path, ShareClaim claim) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    Acquired out;
    out.result = dosResultFromErrno(errno, IoOp::Other);
    return out;
  }
  return acquire(fd, path, st, claim);
}

ShareTicket::Acquired ShareTicket::acquire(int fd, const std::string& path,
                                           const struct stat& status, ShareClaim claim) {
  Acquired out;
  std::shared_ptr<SharedFile> file = sharedFileFor(fd, claim.read, path, status, out.result);
  if (!file) {
    return out;
  }
  std::vector<ShareToken> taken;
  int error = 0;
  for (ShareToken token : tokensOf(claim)) {
    error = takeToken(*file, token);
    if (error != 0) {
      break;
    }
    taken.push_back(token);
  }
  if (error == 0) {
    for (ShareToken token : conflictsOf(claim)) {
      error = testForeignLock(file->lockFd, tokenOffset(*file, token), 1);
      if (error != 0) {
        break;
      }
    }
  }
  if (error != 0) {
    for (ShareToken token : taken) {
      dropToken(*file, token);
    }
    out.result = resultOfLockError(error);
    return out;
  }
  out.ticket.file_ = std::move(file);
  out.ticket.claim_ = claim;
  out.ticket.id_ = registry().nextId++;
  out.result = DosResult::Ok;
  return out;
}

DosResult ShareTicket::lockRegion(std::uint64_t offset, std::uint64_t length) {
  if (!file_ || file_->lockFd < 0) {
    return DosResult::InvalidHandle;
  }
  if (length == 0) {
    return DosResult::Ok;
  }
  SharedFile& file = *file_;
  // The token bytes are no record; DOS also refuses a region that one of its own locks
  // overlaps already.
  if (overlaps(offset, length, static_cast<std::uint64_t>(file.base), 5)) {
    return DosResult::AccessDenied;
  }
  for (const auto& region : file.regions) {
    if (overlaps(offset, length, region.offset, region.length)) {
      return DosResult::AccessDenied;
    }
  }
  const auto start = static_cast<std::int64_t>(offset);
  int error = setLock(file.lockFd, F_RDLCK, start, length);
  if (error == 0) {
    error = testForeignLock(file.lockFd, start, length);
    if (error != 0) {
      setLock(file.lockFd, F_UNLCK, start, length);
    }
  }
  if (error != 0) {
    return resultOfLockError(error);
  }
  file.regions.push_back({id_, offset, length});
  return DosResult::Ok;
}

DosResult ShareTicket::unlockRegion(std::uint64_t offset, std::uint64_t length) {
  if (!file_ || file_->lockFd < 0) {
    return DosResult::InvalidHandle;
  }
  if (length == 0) {
    return DosResult::Ok;
  }
  auto& regions = file_->regions;
  for (auto it = regions.begin(); it != regions.end(); ++it) {
    if (it->owner == id_ && it->offset == offset && it->length == length) {
      regions.erase(it);
      const int error = setLock(file_->lockFd, F_UNLCK, static_cast<std::int64_t>(offset), length);
      return error == 0 ? DosResult::Ok : resultOfLockError(error);
    }
  }
  return DosResult::AccessDenied;
}

DosResult ShareTicket::checkRegion(std::uint64_t offset, std::uint64_t length) const {
  if (!file_ || file_->lockFd < 0) {
    return DosResult::InvalidHandle;
  }
  if (length == 0) {
    return DosResult::Ok;
  }
  const int error = testForeignLock(file_->lockFd, static_cast<std::int64_t>(offset), length);
  return error == 0 ? DosResult::Ok : resultOfLockError(error);
}

void ShareTicket::release() {
  if (!file_) {
    return;
  }
  SharedFile& file = *file_;
  if (file_.use_count() == 1) {
    // The last open of the file in this process: closing the lock descriptor drops every lock
    // at once, so there is nothing to undo lock by lock.
    forgetLastOpen();
    return;
  }
  auto& regions = file.regions;
  for (auto it = regions.begin(); it != regions.end();) {
    if (it->owner == id_) {
      if (file.lockFd >= 0) {
        setLock(file.lockFd, F_UNLCK, static_cast<std::int64_t>(it->offset), it->length);
      }
      it = regions.erase(it);
    } else {
      ++it;
    }
  }
  for (ShareToken token : tokensOf(claim_)) {
    dropToken(file, token);
  }
  file_.reset();
}

void ShareTicket::forgetLastOpen() {
  // The entry leaves the table (unless a forked child has put a new one of its own there), and
  // the file's state goes with this last reference, closing the lock descriptor.
  auto& files = registry().files;
  const auto it = files.find({file_->device, file_->inode});
  if (it != files.end() && (it->second.expired() || it->second.lock() == file_)) {
    files.erase(it);
  }
  file_.reset();
}

bool openInAnotherProcess(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return false;
  }
  return openInAnotherProcess(path, st);
}

bool openInAnotherProcess(const std::string& path, const struct stat& st) {
  watchForks();
  auto& files = registry().files;
  if (auto it = files.find({st.st_dev, st.st_ino}); it != files.end()) {
    if (auto file = it->second.lock(); file && file->lockFd >= 0) {
      return testForeignLock(file->lockFd, tokenOffset(*file, ShareToken::AnyOpen), 1) != 0;
    }
  }
  // This process has the file open nowhere, so any lock seen through a new descriptor is
  // another process's.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  bool open = false;
  for (std::int64_t base : {kHighTokenBase, kLowTokenBase}) {
    const int error = testForeignLock(fd, base + static_cast<std::int64_t>(ShareToken::AnyOpen), 1);
    if (error == EAGAIN) {
      open = true;
      break;
    }
  }
  ::close(fd);
  return open;
}

}  // namespace data
