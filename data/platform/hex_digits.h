// Upper-case hexadecimal digits, the one way torv writes them: in the journal's checks, the
// escapes of bytes that must not reach a terminal, the listings and exports of record bytes.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace data
