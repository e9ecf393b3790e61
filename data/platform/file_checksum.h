// The CRC-32 of bytes and of a whole file, which ties a change journal to the working copy it
// was made with and checks the journal's and the structure stamp's lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"

namespace data {

struct [[nodiscard]] ChecksumOutcome {
  DosResult result = DosResult::Ok;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// The size and CRC-32 of the file `path` (the name as given), read from its start to its end
// in blocks through an open that reads and denies writing, so that other readers may go on,
// and that refuses a symbolic link (kOpenNoLink).
// Meant for the working copy, which only torv opens: a refused open or read is given back at
// once, as it is.
ChecksumOutcome checksumFile(FileLayer& layer, const std::string& path);

// The CRC-32 (zlib's, as in ZIP and PNG) of `bytes`, continuing from `crc` (0 to begin).
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace data
