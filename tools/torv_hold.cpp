// torv-hold: plays a board node that keeps a file open (and a region locked) for a while,
// through the same sharing protocol as the program.
//
//   torv-hold FILE MODE MS [lock OFFSET LENGTH]
//
// Opens FILE (the path as given) with MODE, optionally locks LENGTH bytes at OFFSET through
// that handle, prints "held" once it holds them, keeps them for MS milliseconds, then closes
// and exits 0. MODE is either one of the program's share selectors, a single digit 0 to 5
// (0x20, 0x11, 0x02, 0x40, 0x41, 0x12), or a DOS open-mode byte written in hexadecimal with
// its 0x, one or two digits: 0x42 opens for reading and writing and denies nothing. A byte is
// passed on as it is, so one that DOS refuses gives error 12. A refused open or lock prints
// "denied" and exits 5; any other failure prints "error N" and exits N; bad arguments print
// the usage and exit 64.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "data/platform/clock.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"

namespace {

constexpr int kUsageExit = 64;

std::optional<unsigned long> number(const char* text, unsigned long max) {
  if (text == nullptr || *text < '0' || *text > '9') {
    return std::nullopt;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<unsigned> hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned>(c - 'a' + 10);
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned>(c - 'A' + 10);
  }
  return std::nullopt;
}

// The open-mode byte that MODE names: a bare digit is a share selector, 0x and one or two hex
// digits a byte. The two spellings never overlap, so "2" and "0x02" agree only because
// selector 2 is that byte.
std::optional<std::uint8_t> openModeArgument(std::string_view text) {
  if (text.size() == 1) {
    if (text[0] < '0' || text[0] > '5') {
      return std::nullopt;
    }
    return data::openModeFor(static_cast<data::ShareMode>(text[0] - '0'));
  }
  if (text.size() < 3 || text.size() > 4 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  unsigned value = 0;
  for (const char c : text.substr(2)) {
    const std::optional<unsigned> digit = hexDigit(c);
    if (!digit) {
      return std::nullopt;
    }
    value = value * 16 + *digit;
  }
  return static_cast<std::uint8_t>(value);
}

int usage() {
  std::fputs(
      "usage: torv-hold FILE MODE MS [lock OFFSET LENGTH]\n"
      "  MODE: a share selector 0-5 (0x20 0x11 0x02 0x40 0x41 0x12), or an open-mode byte\n"
      "        such as 0x42 (read and write, deny none)\n",
      stderr);
  return kUsageExit;
}

// Says how an open or lock ended and gives the exit code for it.
int refused(data::DosResult result) {
  if (result == data::DosResult::AccessDenied) {
    std::puts("denied");
  } else {
    std::printf("error %d\n", data::dosNumber(result));
  }
  std::fflush(stdout);
  return data::dosNumber(result);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) {
    return usage();
  }
  const auto mode = openModeArgument(argv[2]);
  const auto ms = number(argv[3], 0xFFFFFFFFul);
  std::optional<unsigned long> offset;
  std::optional<unsigned long> length;
  if (argc == 7) {
    if (std::string(argv[4]) != "lock") {
      return usage();
    }
    offset = number(argv[5], 0xFFFFFFFFul);
    length = number(argv[6], 0xFFFFFFFFul);
    if (!offset || !length) {
      return usage();
    }
  }
  if (!mode || !ms) {
    return usage();
  }

  data::PosixFileLayer layer;
  const auto opened = layer.open(argv[1], *mode);
  if (opened.result != data::DosResult::Ok) {
    return refused(opened.result);
  }
  if (offset) {
    const data::DosResult locked =
        layer.lockRegion(opened.handle, data::LockCode::Lock, static_cast<std::uint32_t>(*offset),
                         static_cast<std::uint32_t>(*length));
    if (locked != data::DosResult::Ok) {
      static_cast<void>(layer.close(opened.handle));
      return refused(locked);
    }
  }
  std::puts("held");
  std::fflush(stdout);
  data::SystemClock().sleepMs(static_cast<unsigned>(*ms));
  if (offset) {
    // Let go as a node lets go: the close after it frees the region in any case.
    static_cast<void>(layer.lockRegion(opened.handle, data::LockCode::Unlock,
                                       static_cast<std::uint32_t>(*offset),
                                       static_cast<std::uint32_t>(*length)));
  }
  static_cast<void>(layer.close(opened.handle));
  return 0;
}
