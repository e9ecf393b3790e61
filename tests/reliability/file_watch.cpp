// The inotify watch on one file.
#include "tests/reliability/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace reliability {
namespace {

// IN_CLOSE covers closing after a writable open as well as after a read-only one, so Closed
// matches either.
std::uint32_t maskOf(FileEvent event) {
  switch (event) {
    case FileEvent::Opened:
      return IN_OPEN;
    case FileEvent::Read:
      return IN_ACCESS;
    case FileEvent::Closed:
      return IN_CLOSE;
  }
  return 0;
}

}  // namespace

FileWatch::FileWatch(const std::filesystem::path& file) {
  // Non-blocking, so the read loop in readEvents ends once the queue is drained instead of
  // hanging.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "inotify_init1");
  }
  if (inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE) < 0) {
    // Saved first because close may overwrite errno; closed here because the destructor does not
    // run when a constructor throws.
    const int saved = errno;
    close(fd_);
    throw std::system_error(saved, std::generic_category(), "inotify_add_watch " + file.string());
  }
}

FileWatch::~FileWatch() {
  close(fd_);
}

void FileWatch::readEvents(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  // A timeout and an interrupted poll both return with nothing added; waitFor then checks its
  // deadline again.
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
    return;
  }
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
      return;
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      pending_.push_back(event.mask);
      // Events vary in size: a header, then len bytes of name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

bool FileWatch::waitFor(FileEvent event, std::chrono::milliseconds timeout) {
  const std::uint32_t wanted = maskOf(event);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Passed-over events are gone: with Opened, Read, Closed queued, waiting for Closed drops the
    // first two.
    while (!pending_.empty()) {
      const std::uint32_t mask = pending_.front();
      pending_.pop_front();
      if ((mask & wanted) != 0) {
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Also keeps a negative timeout from poll, which would wait forever.
    if (left.count() <= 0) {
      return false;
    }
    readEvents(left);
  }
}

}  // namespace reliability
