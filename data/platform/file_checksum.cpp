#include "data/platform/file_checksum.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "data/platform/shared_access.h"

namespace data {

namespace {

constexpr std::size_t kReadBlockSize = 16384;

}  // namespace

std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  uLong value = crc;
  // zlib takes lengths as uInt; a span may be longer.
  constexpr std::size_t kChunk = std::numeric_limits<uInt>::max();
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kChunk);
    value = ::crc32(value, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<std::uint32_t>(value);
}

ChecksumOutcome checksumFile(FileLayer& layer, const std::string& path) {
  ChecksumOutcome out;
  const OpenOutcome opened = layer.open(path, openModeFor(ShareMode::ReadDenyWrite) | kOpenNoLink);
  if (opened.result != DosResult::Ok) {
    out.result = opened.result;
    return out;
  }
  std::array<std::uint8_t, kReadBlockSize> block{};
  for (;;) {
    const TransferOutcome got = layer.readAt(opened.handle, out.size, block);
    if (got.result != DosResult::Ok) {
      out.result = got.result;
      break;
    }
    if (got.count == 0) {
      break;
    }
    out.crc = crc32Of(std::span(block).first(got.count), out.crc);
    out.size += got.count;
  }
  out.result = firstFailure(out.result, layer.close(opened.handle));
  if (out.result != DosResult::Ok) {
    out.size = 0;
    out.crc = 0;
  }
  return out;
}

}  // namespace data
