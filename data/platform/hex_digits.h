// Upper-case hexadecimal digits, the one way torv writes them: in the journal's checks, the
// escapes of bytes that must not reach a terminal, the listings and exports of record bytes,
// the history's field bytes; and the reading of such bytes back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace data {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The last `digits` hexadecimal digits of `value`, leading zeros kept.
inline std::string hexDigits(std::uint64_t value, int digits) {
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kHexDigits[value & 0xFU];
    value >>= 4;
  }
  return out;
}

// The two digits of `byte` added to `out`.
inline void appendHexByte(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xFU];
}

// The bytes as upper-case hexadecimal, two digits each.
inline std::string hexOfBytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    appendHexByte(out, byte);
  }
  return out;
}

enum class HexCase : std::uint8_t { Either, UpperOnly };

// The bytes of whole pairs of hexadecimal digits; nothing for anything else. UpperOnly takes
// only what hexOfBytes writes, for torv's own checked lines.
inline std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view text,
                                                           HexCase letters = HexCase::Either) {
  if (text.size() % 2 != 0) {
    return std::nullopt;
  }
  const auto digit = [letters](char c) -> int {
    if (c >= '0' && c <= '9') {
      return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
      return c - 'A' + 10;
    }
    if (letters == HexCase::Either && c >= 'a' && c <= 'f') {
      return c - 'a' + 10;
    }
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

}  // namespace data
