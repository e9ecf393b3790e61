// The escaping of text from files and inputs before it reaches a terminal.
#include "shell/printable_text.h"

#include <cstddef>
#include <cstdint>

#include "data/platform/hex_digits.h"

namespace shell {

namespace {

void appendEscaped(std::string& out, std::uint8_t byte) {
  out += "\\x";
  data::appendHexByte(out, byte);
}

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when none starts there.
// The ranges are those of RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const auto within = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
    return at + i < text.size() && byte(i) >= low && byte(i) <= high;
  };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return within(1, 0x80, 0xBF) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
    return within(1, low, high) && within(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    return within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = sequenceLength(text, at);
    // U+0080-U+009F are C2 80 to C2 9F: as much a control as their one-byte forms.
    const bool control = length == 1 ? lead < 0x20 || lead == 0x7F
                                     : length == 2 && lead == 0xC2 &&
                                           static_cast<std::uint8_t>(text[at + 1]) <= 0x9F;
    if (length == 0) {
      appendEscaped(out, lead);
      ++at;
    } else if (control) {
      for (std::size_t i = 0; i < length; ++i) {
        appendEscaped(out, static_cast<std::uint8_t>(text[at + i]));
      }
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace shell
