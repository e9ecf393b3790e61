// Tells a test when programs open, read or close one file, through inotify, so that it can
// act between two steps of another program without guessing how long those steps take.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>

#include "tests/e2e/pty_harness.h"

namespace reliability {

enum class FileEvent : std::uint8_t { Opened, Read, Closed };

class FileWatch {
 public:
  // Watches the file from now on; throws std::system_error when inotify refuses.
  explicit FileWatch(const std::filesystem::path& file);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Waits for the next event of the kind, in the order the events happened: events before it
  // that are of other kinds are passed over, and each event is waited for at most once. False
  // when none came in time.
  bool waitFor(FileEvent event, std::chrono::milliseconds timeout = e2e::kScreenTimeout);

 private:
  // Adds what the kernel has queued to pending_, waiting up to `timeout` for the first event.
  void readEvents(std::chrono::milliseconds timeout);

  int fd_ = -1;
  std::deque<std::uint32_t> pending_;  // the masks of events not yet passed over
};

}  // namespace reliability
