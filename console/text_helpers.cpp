// The kit's small text helpers.
#include "console/text_helpers.h"

namespace console {

std::string charRun(int count, char ch) {
  if (count <= 0) {
    return std::string();
  }
  if (count > 80) {
    return std::string(1, ch);
  }
  return std::string(static_cast<std::size_t>(count), ch);
}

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

std::string rightPart(std::string_view text, int n) {
  if (n <= 0) {
    return std::string();
  }
  const auto count = static_cast<std::size_t>(n);
  if (count >= text.size()) {
    return std::string(text);
  }
  return std::string(text.substr(text.size() - count));
}

std::string stripChar(std::string_view text, char ch, char mode) {
  std::string result(text);
  switch (mode) {
    case 'L':
    case 'l':
      result.erase(0, result.find_first_not_of(ch));
      break;
    case 'R':
    case 'r':
      result.erase(result.find_last_not_of(ch) + 1);
      break;
    case 'B':
    case 'b':
      result.erase(result.find_last_not_of(ch) + 1);
      result.erase(0, result.find_first_not_of(ch));
      break;
    case 'A':
    case 'a':
      std::erase(result, ch);
      break;
    default:
      break;
  }
  return result;
}

std::string intText(long long value) {
  return std::to_string(value);
}

}  // namespace console
