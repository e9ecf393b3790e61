// The structure lock: an open file description lock on QMMCONF.LCK.
#include "data/structure_hold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "data/board_names.h"

namespace data {
namespace {

struct flock wholeFileWriteLock() {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end and beyond: the whole file whatever its size
  return lock;
}

}  // namespace

StructureHold StructureHold::take(const std::string& directory) {
  // The file is removed again when the hold ends, so a board shows it only while a change
  // runs (or after one was cut off). A taker that locked a file which its holder removed
  // meanwhile holds nothing, so it looks again.
  for (;;) {
    const std::string path = resolveName(directory, kStructureLockName);
    // The file stays empty; only its lock means anything.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      return StructureHold(State::Failed, -1, errno, std::string());
    }
    struct flock lock = wholeFileWriteLock();
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EAGAIN || error == EACCES) {
        return StructureHold(State::HeldElsewhere, -1, 0, std::string());
      }
      return StructureHold(State::Failed, -1, error, std::string());
    }
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      return StructureHold(State::Held, fd, 0, path);
    }
    ::close(fd);
  }
}

StructureHold::StructureHold(StructureHold&& other) noexcept
    : state_(other.state_),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      path_(std::move(other.path_)) {
  other.state_ = State::Failed;
}

StructureHold& StructureHold::operator=(StructureHold&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::exchange(other.state_, State::Failed);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    path_ = std::move(other.path_);
  }
  return *this;
}

StructureHold::~StructureHold() {
  release();
}

void StructureHold::release() {
  if (fd_ >= 0) {
    // Removed while still locked, so no one can lock this file and take it for the hold.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
}

bool structureHoldTaken(const std::string& directory) {
  const std::optional<std::string> path = findNormalFile(directory, kStructureLockName);
  if (!path) {
    return false;
  }
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return false;
  }
  struct flock probe = wholeFileWriteLock();
  const bool taken = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return taken;
}

}  // namespace data
