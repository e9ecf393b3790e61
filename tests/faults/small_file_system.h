// A small real file system for a test: a tmpfs mounted on a directory of the test's (which
// needs the right to mount; a container may refuse it, and the test is then skipped with the
// reason), filled up to the last page so that the program meets a full disk for real, and
// unmounted when it goes.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace faults_test {

class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& dir, std::size_t bytes) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      refusal_ = "mounting a tmpfs on " + dir_.string() + " was refused: " + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (filler_ >= 0) {
      ::close(filler_);
    }
    if (mounted_) {
      // Lazily, so that nothing left open can keep it mounted.
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }
  const std::filesystem::path& dir() const { return dir_; }

  // Fills the file system with a file of its own until a write is refused for want of room,
  // then gives back `pages` pages of it, so that exactly that much room is left.
  void leaveRoom(std::size_t pages) {
    filler_ = ::open((dir_ / "FILLER").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (filler_ < 0) {
      throw std::runtime_error("cannot make the filler file");
    }
    const std::vector<char> page(pageSize(), '\xAA');
    off_t size = 0;
    for (;;) {
      const ssize_t n = ::pwrite(filler_, page.data(), page.size(), size);
      if (n < 0 && errno == ENOSPC) {
        break;
      }
      if (n <= 0) {
        throw std::runtime_error(std::string("filling failed: ") + std::strerror(errno));
      }
      size += n;
      if (static_cast<std::size_t>(n) < page.size()) {
        break;  // the last page went in only in part: the file system is full
      }
    }
    const off_t keep = size - static_cast<off_t>(pages * pageSize());
    if (keep < 0 || ::ftruncate(filler_, keep) != 0) {
      throw std::runtime_error("cannot give back room");
    }
  }

  // The room left, in bytes, as the file system tells it.
  std::size_t freeBytes() const {
    struct statvfs st {};
    if (::statvfs(dir_.c_str(), &st) != 0) {
      return 0;
    }
    return static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
  }

  static std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string refusal_;
  int filler_ = -1;
};

}  // namespace faults_test
