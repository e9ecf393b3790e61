// torv-hold: plays a board node that keeps a file open (and a region locked) for a while,
// through the same sharing protocol as the program.
//
//   torv-hold FILE MODE MS [lock OFFSET LENGTH]
//
// Opens FILE (the path as given) with the share selector MODE (0 to 4), optionally locks
// LENGTH bytes at OFFSET through that handle, prints "held" once it holds them, keeps them
// for MS milliseconds, then closes and exits 0. A refused open or lock prints "denied" and
// exits 5; any other failure prints "error N" and exits N.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/clock.h"
#include "data/posix_file_layer.h"
#include "data/shared_access.h"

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

int usage() {
  std::fputs("usage: torv-hold FILE MODE MS [lock OFFSET LENGTH]\n", stderr);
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
  const auto mode = number(argv[2], 4);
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
  const auto opened = layer.open(argv[1], *data::openModeFor(static_cast<std::uint8_t>(*mode)));
  if (opened.result != data::DosResult::Ok) {
    return refused(opened.result);
  }
  if (offset) {
    const data::DosResult locked =
        layer.lockRegion(opened.handle, data::LockRange, static_cast<std::uint32_t>(*offset),
                         static_cast<std::uint32_t>(*length));
    if (locked != data::DosResult::Ok) {
      layer.close(opened.handle);
      return refused(locked);
    }
  }
  std::puts("held");
  std::fflush(stdout);
  data::SystemClock().sleepMs(static_cast<unsigned>(*ms));
  if (offset) {
    layer.lockRegion(opened.handle, data::UnlockRange, static_cast<std::uint32_t>(*offset),
                     static_cast<std::uint32_t>(*length));
  }
  layer.close(opened.handle);
  return 0;
}
