// The input of --import: the user's own file or pipe, read whole but never more than a real
// export can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace shell {

// An export of 256 conferences with every extra is some 110 KB; this leaves room for any
// reformatting and refuses the input that would grow without end (/dev/zero).
inline constexpr std::size_t kMostInputBytes = 4 * 1024 * 1024;

struct [[nodiscard]] ImportInput {
  enum class Outcome : std::uint8_t {
    Read,
    TooLarge,    // more than kMostInputBytes: a fault of the input
    Unreadable,  // missing, not a file or a pipe, or a read failed: `why` says which
  };
  Outcome outcome = Outcome::Read;
  std::string text;
  std::string why;
};

// Reads `path` ("-" is standard input) with the system's own calls, following links, as any
// program reads a file its user names: a regular file or a pipe (a FIFO, a process
// substitution, /dev/stdin leading to either). A directory, a device (a terminal too) or a
// socket is refused before it is read from, and no more than `most` bytes and one are read.
ImportInput readImportInput(const std::string& path, std::size_t most = kMostInputBytes);

}  // namespace shell
