// The kit's small text helpers.
#include "console/text_helpers.h"

namespace console {

// Builds fixed-width text and decimal numbers. An odd spare place goes to the right: "abc" in
// width 6 gets 1 fill before and 2 after; "abcdef" in width 3 gives "bcd".
std::string centrePad(std::string_view text, int width, char fill) {
  if (width <= 0) {
    return std::string();
  }
  const auto w = static_cast<std::size_t>(width);
  if (text.size() > w) {
    return std::string(text.substr((text.size() - w) / 2, w));
  }
  std::string padded(w, fill);
  padded.replace((w - text.size()) / 2, text.size(), text);
  return padded;
}

std::string intText(long long value) {
  return std::to_string(value);
}

}  // namespace console
