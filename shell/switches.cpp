// The switch lookups and the response file.
#include "shell/switches.h"

#include <algorithm>
#include <array>

#include "data/platform/board_names.h"
#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"
#include "data/platform/program_stop.h"

namespace shell {
namespace {

char folded(char c) {
  if (c == '-') {
    return '/';
  }
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string foldedText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = folded(c);
  }
  return out;
}

bool endsValue(char c) {
  return c == ' ' || c == '-' || c == '/';
}
bool isQuote(char c) {
  return c == '"' || c == '\'';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// The response file is opened for reading only and denies nothing, so that reading it never
// keeps another program from the file.

// Tells a DOS name from a Linux one: a backslash, or a drive letter and a colon at the start,
// make it DOS (neither is usual in a Linux name given on a command line); anything else stays
// a Linux name as it always was.
bool namesDosPath(std::string_view name) {
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive || name.find('\\') != std::string_view::npos;
}

}  // namespace

Switches::Switches(std::string commandText) : text_(std::move(commandText)) {
  for (std::size_t at = text_.find(kVerboseWord); at != std::string::npos;
       at = text_.find(kVerboseWord, at)) {
    const std::size_t after = at + kVerboseWord.size();
    const bool ownWord =
        (at == 0 || text_[at - 1] == ' ') && (after == text_.size() || text_[after] == ' ');
    if (!ownWord) {
      ++at;
      continue;
    }
    verbose_ = true;
    const std::size_t from = at == 0 ? 0 : at - 1;
    text_.erase(from, after - from);
    at = from;
  }
  if (text_.size() > kCommandTextLimit) {
    text_.resize(kCommandTextLimit);
  }
}

std::size_t Switches::switchPosition(std::string_view name, SwitchKind kind) const {
  return switchPositionFrom(name, kind, 0);
}

std::size_t Switches::switchCount(std::string_view name, SwitchKind kind) const {
  std::size_t count = 0;
  for (std::size_t at = switchPositionFrom(name, kind, 0); at != 0;
       at = switchPositionFrom(name, kind, at)) {
    ++count;
  }
  return count;
}

// The 1-based position of the first occurrence that begins at 0-based `from` or later.
std::size_t Switches::switchPositionFrom(std::string_view name, SwitchKind kind,
                                         std::size_t from) const {
  if (text_.empty() || name.empty()) {
    return 0;
  }
  const std::string haystack = foldedText(text_);
  const std::string needle = foldedText(name);
  for (;;) {
    const std::size_t at = haystack.find(needle, from);
    if (at == std::string::npos) {
      return 0;
    }
    const std::size_t after = at + needle.size();
    if (after == haystack.size()) {
      return at + 1;  // a name that ends the text counts in both forms
    }
    const char next = haystack[after];
    const bool accepted =
        kind == SwitchKind::Flag ? (next == ' ' || next == '/') : (next == ':' || next == '=');
    if (accepted) {
      return at + 1;
    }
    from = at + 1;
  }
}

bool Switches::switchPresent(std::string_view name) const {
  return switchPosition(name, SwitchKind::Flag) != 0;
}

std::string Switches::valueAt(std::size_t position, std::string_view name) const {
  std::string value;
  scanValue(position, name, &value);
  return value;
}

std::size_t Switches::scanValue(std::size_t position, std::string_view name,
                                std::string* value) const {
  // The value starts behind the name and its colon or equals sign.
  std::size_t at = position - 1 + name.size() + 1;
  if (at >= text_.size() || endsValue(text_[at])) {
    return std::min(at, text_.size());
  }
  bool quoting = false;
  for (; at < text_.size(); ++at) {
    const char c = text_[at];
    if (isQuote(c)) {
      quoting = !quoting;
    } else if (value != nullptr) {
      *value += c;
    }
    if (!quoting && at + 1 < text_.size() && endsValue(text_[at + 1])) {
      break;
    }
  }
  return std::min(at + 1, text_.size());
}

std::vector<SwitchSpan> Switches::switchSpans(std::string_view name, SwitchKind kind) const {
  std::vector<SwitchSpan> spans;
  for (std::size_t at = switchPositionFrom(name, kind, 0); at != 0;
       at = switchPositionFrom(name, kind, at)) {
    const std::size_t nameEnd = at - 1 + name.size();
    const bool valued = kind == SwitchKind::Value && nameEnd < text_.size();
    spans.push_back({at - 1, valued ? scanValue(at, name, nullptr) : nameEnd});
  }
  return spans;
}

std::string Switches::switchText(std::string_view name) const {
  const std::size_t position = switchPosition(name, SwitchKind::Value);
  return position == 0 ? std::string() : valueAt(position, name);
}

std::int32_t Switches::switchNumber(std::string_view name) const {
  const std::size_t position = switchPosition(name, SwitchKind::Value);
  return position == 0 ? 0 : switchValueNumber(valueAt(position, name));
}

std::int32_t switchValueNumber(std::string_view value) {
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return 0;
  }
  value = value.substr(first, value.find_last_not_of(' ') - first + 1);
  bool negative = false;
  if (value.front() == '+' || value.front() == '-') {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  if (value.empty()) {
    return 0;
  }
  std::uint64_t magnitude = 0;
  if (value.front() == '$') {
    value.remove_prefix(1);
    if (value.empty()) {
      return 0;
    }
    // Leading zeros add nothing, so the test is on the value, not on the count of digits.
    for (const char c : value) {
      const int digit = hexDigit(c);
      if (digit < 0) {
        return 0;
      }
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
      if (magnitude > 0xFFFFFFFFULL) {
        return 0;
      }
    }
    // The hexadecimal digits are a 32-bit pattern: $FFFFFFFF is -1.
    const auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(pattern)) : pattern;
  }
  for (const char c : value) {
    if (c < '0' || c > '9') {
      return 0;
    }
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude >= (1ULL << 31)) {
      return 0;
    }
  }
  const auto number = static_cast<std::int32_t>(magnitude);
  return negative ? -number : number;
}

namespace {

bool holdsWordCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

}  // namespace

void Switches::append(std::string_view line) {
  text_ += ' ';
  text_ += line;
  if (text_.size() > kCommandTextLimit) {
    responseCutShort_ =
        responseCutShort_ || holdsWordCharacter(std::string_view(text_).substr(kCommandTextLimit));
    text_.resize(kCommandTextLimit);
  }
}

void Switches::loadResponseFile(data::FileLayer& layer,
                                const data::EnvironmentLookup& environment) {
  const std::string name = switchText("/cmdline");
  if (name.empty()) {
    return;
  }
  std::string path;
  if (namesDosPath(name)) {
    const data::HostPath host = data::findDosPath(name, environment);
    if (host.result != data::DosResult::Ok) {
      return;  // a drive that is not set: no file could be opened there
    }
    path = host.path;
  } else {
    path = data::resolveName(".", name);
  }
  // The layer refuses a directory as DOS does, so a directory is passed over with the files
  // that are missing or cannot be opened.
  const data::OpenOutcome opened = layer.open(path, data::kReadDenyNone);
  if (opened.result != data::DosResult::Ok) {
    return;
  }
  responseStart_ = text_.size();
  const data::DosResult read = readLines(layer, opened.handle);
  const data::DosResult closed = layer.close(opened.handle);
  // A failed read is the first error; the close that follows it cannot hide it.
  const data::DosResult failure = read != data::DosResult::Ok ? read : closed;
  if (failure != data::DosResult::Ok) {
    throw data::ProgramStop::runtime(data::dosNumber(failure), "LoadResponseFile");
  }
}

data::DosResult Switches::readLines(data::FileLayer& layer, data::FileHandle handle) {
  // A line ends at LF, CR or CR LF, as DOS text files do; Ctrl-Z ends the file.
  std::string line;
  bool pendingLine = false;
  bool afterCr = false;
  std::array<std::uint8_t, 512> buffer{};
  std::uint64_t offset = 0;
  bool ended = false;
  while (!ended) {
    const data::TransferOutcome got = layer.readAt(handle, offset, buffer);
    if (got.result != data::DosResult::Ok) {
      return got.result;
    }
    if (got.count == 0) {
      break;
    }
    offset += got.count;
    for (std::size_t i = 0; i < got.count && !ended; ++i) {
      const std::uint8_t c = buffer[i];
      if (c == 0x1A) {
        ended = true;
        continue;
      }
      if (c == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = c == '\r';
      if (c == '\n' || c == '\r') {
        append(line);
        line.clear();
        pendingLine = false;
        continue;
      }
      if (line.size() < kCommandTextLimit) {
        line += static_cast<char>(c);
      } else if (c > ' ') {
        responseCutShort_ = true;
      }
      pendingLine = true;
    }
  }
  if (pendingLine) {
    append(line);
  }
  return data::DosResult::Ok;
}

}  // namespace shell
