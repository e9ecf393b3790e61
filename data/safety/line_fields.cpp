#include "data/safety/line_fields.h"

#include <algorithm>

#include "data/platform/hex_digits.h"

namespace data {

namespace {

// A blank, "%", a control byte or a byte outside ASCII would break a line or its fields.
bool needsEscape(unsigned char c) {
  return c <= 0x20 || c == '%' || c >= 0x7F;
}

}  // namespace

std::string escapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (needsEscape(c)) {
      out += '%';
      appendHexByte(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::string> unescapeField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= text.size()) {
        return std::nullopt;
      }
      const char* high = std::find(kHexDigits, kHexDigits + 16, text[i + 1]);
      const char* low = std::find(kHexDigits, kHexDigits + 16, text[i + 2]);
      if (high == kHexDigits + 16 || low == kHexDigits + 16) {
        return std::nullopt;
      }
      out += static_cast<char>(((high - kHexDigits) << 4) | (low - kHexDigits));
      i += 2;
    } else if (needsEscape(c)) {
      return std::nullopt;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The value of a field "key=value", or nothing when the field has another key.
std::optional<std::string_view> fieldValue(std::string_view field, std::string_view key) {
  if (field.size() <= key.size() || field.substr(0, key.size()) != key ||
      field[key.size()] != '=') {
    return std::nullopt;
  }
  return field.substr(key.size() + 1);
}

// The fields of a line's text, split at single blanks; nothing when two blanks meet or the
// text begins or ends with one.
std::optional<std::vector<std::string_view>> splitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t blank = text.find(' ', from);
    const std::string_view field = text.substr(from, blank - from);
    if (field.empty()) {
      return std::nullopt;
    }
    fields.push_back(field);
    if (blank == std::string_view::npos) {
      return fields;
    }
    from = blank + 1;
  }
}

}  // namespace data
