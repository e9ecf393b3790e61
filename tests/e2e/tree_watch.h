// What the kernel sees a program do in a directory tree, through inotify: for the tests that
// show that a run opened no file at all.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// Notes every open, read and change that the kernel sees in a directory tree.
class TreeWatch {
 public:
  explicit TreeWatch(const std::filesystem::path& root)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << "inotify: errno " << errno;
    // The directories are listed before any is watched: listing one opens it.
    std::vector<std::filesystem::path> dirs{root};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.is_directory()) {
        dirs.push_back(entry.path());
      }
    }
    for (const std::filesystem::path& dir : dirs) {
      watch(dir);
    }
  }
  ~TreeWatch() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  // The names of what was opened, read or changed since the watch began; the kernel queues
  // each event by the time the call that caused it returns, so an ended run has queued all.
  std::vector<std::string> events() {
    std::vector<std::string> names;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) {
        EXPECT_TRUE(n < 0 && errno == EAGAIN) << "inotify read: errno " << errno;
        return names;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        names.push_back(event->len > 0 ? event->name : "(the directory itself)");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  void watch(const std::filesystem::path& dir) {
    constexpr std::uint32_t kEverything = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE |
                                          IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), kEverything), 0) << dir;
  }

  int fd_;
};

}  // namespace e2e
