// The fields of torv's own checked text lines (the change journal's and the history's): values
// escaped so that nothing in them breaks a line or a field, "key=value" fields split at single
// blanks, and numbers read back exactly.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace data {

// `text` with each blank, "%", control byte and byte outside ASCII as "%" and two hexadecimal
// digits.
std::string escapeField(std::string_view text);
// The text that escapeField gave `text`; nothing for a text that escapeField cannot give.
std::optional<std::string> unescapeField(std::string_view text);

// The fields of a line's text, split at single blanks; nothing when two blanks meet or the
// text begins or ends with one.
std::optional<std::vector<std::string_view>> splitFields(std::string_view text);

// The value of a field "key=value", or nothing when the field has another key.
std::optional<std::string_view> fieldValue(std::string_view field, std::string_view key);

// `text` as a number, all of it and nothing else; nothing otherwise.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

template <typename Number>
std::optional<Number> numberField(std::string_view field, std::string_view key) {
  const std::optional<std::string_view> value = fieldValue(field, key);
  return value ? parseNumber<Number>(*value) : std::nullopt;
}

}  // namespace data
