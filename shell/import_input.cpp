// The reading of an import's input.
#include "shell/import_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace shell {

namespace {

// Why a file of this type is not read, or nothing for the two that are.
const char* refusedType(mode_t mode) {
  if (S_ISREG(mode) || S_ISFIFO(mode)) {
    return nullptr;
  }
  if (S_ISDIR(mode)) {
    return "it is a directory";
  }
  if (S_ISSOCK(mode)) {
    return "it is a socket, not a file or a pipe";
  }
  return "it is a device, not a file or a pipe";
}

ImportInput unreadable(std::string why) {
  ImportInput input;
  input.outcome = ImportInput::Outcome::Unreadable;
  input.why = std::move(why);
  return input;
}

// Closes a descriptor that this file opened, never standard input.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~OwnedDescriptor() {
    if (owned_ && fd_ >= 0) {
      ::close(fd_);
    }
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

}  // namespace

ImportInput readImportInput(const std::string& path, std::size_t most) {
  const bool standardInput = path == "-";
  if (!standardInput) {
    // The type first, so that a device is never opened: opening one may do something.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
      return unreadable(std::strerror(errno));
    }
    if (const char* why = refusedType(named.st_mode)) {
      return unreadable(why);
    }
  }
  int fd = STDIN_FILENO;
  if (!standardInput) {
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      return unreadable(std::strerror(errno));
    }
  }
  const OwnedDescriptor descriptor(fd, !standardInput);
  // Again on what was opened: the name may have been changed in between.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    return unreadable(std::strerror(errno));
  }
  if (const char* why = refusedType(opened.st_mode)) {
    return unreadable(why);
  }

  ImportInput input;
  constexpr std::size_t kBlock = 64 * 1024;
  for (;;) {
    const std::size_t at = input.text.size();
    // One byte past the limit is enough to know that the input is too large.
    const std::size_t room = std::min(kBlock, most + 1 - at);
    input.text.resize(at + room);
    const ssize_t n = ::read(fd, input.text.data() + at, room);
    if (n < 0) {
      input.text.resize(at);
      if (errno == EINTR) {
        continue;
      }
      return unreadable(std::strerror(errno));
    }
    input.text.resize(at + static_cast<std::size_t>(n));
    if (n == 0) {
      return input;
    }
    if (input.text.size() > most) {
      input.outcome = ImportInput::Outcome::TooLarge;
      input.text.clear();
      return input;
    }
  }
}

}  // namespace shell
