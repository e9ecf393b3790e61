// The switch lookups and the response file.
#include "shell/switches.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "data/board_names.h"
#include "data/dos_result.h"
#include "data/program_stop.h"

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

// Closes the response file however the reading ends.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

Switches::Switches(std::string commandText) : text_(std::move(commandText)) {
  if (text_.size() > kCommandTextLimit) {
    text_.resize(kCommandTextLimit);
  }
}

std::size_t Switches::switchPosition(std::string_view name, SwitchKind kind) const {
  if (text_.empty() || name.empty()) {
    return 0;
  }
  const std::string haystack = foldedText(text_);
  const std::string needle = foldedText(name);
  std::size_t from = 0;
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
  // The value starts behind the name and its colon or equals sign.
  std::size_t at = position - 1 + name.size() + 1;
  std::string value;
  if (at >= text_.size() || endsValue(text_[at])) {
    return value;
  }
  bool quoting = false;
  for (; at < text_.size(); ++at) {
    const char c = text_[at];
    if (isQuote(c)) {
      quoting = !quoting;
    } else {
      value += c;
    }
    if (!quoting && at + 1 < text_.size() && endsValue(text_[at + 1])) {
      break;
    }
  }
  return value;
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
    if (value.empty() || value.size() > 8) {
      return 0;
    }
    for (const char c : value) {
      const int digit = hexDigit(c);
      if (digit < 0) {
        return 0;
      }
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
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

void Switches::loadResponseFile() {
  const std::string name = switchText("/cmdline");
  if (name.empty()) {
    return;
  }
  const std::string path = data::resolveName(".", name);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return;  // a missing or unreadable response file is passed over silently
  }
  // Linux opens a directory for reading where DOS refuses the open; refused, it is passed over.
  struct stat status {};
  if (::fstat(::fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
    return;
  }
  // A line ends at LF, CR or CR LF, as DOS text files do; Ctrl-Z ends the file.
  std::string line;
  bool pendingLine = false;
  bool afterCr = false;
  for (;;) {
    const int c = std::fgetc(file.get());
    if (c == EOF) {
      if (std::ferror(file.get())) {
        const int error = errno;
        throw data::ProgramStop::runtime(
            data::dosNumber(data::dosResultFromErrno(error, data::IoOp::Read)), "LoadResponseFile");
      }
      break;
    }
    if (c == 0x1A) {
      break;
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
  if (pendingLine) {
    append(line);
  }
}

}  // namespace shell
