// The command text, its switch lookups and the response file. Input: the command tail up to
// the first NUL byte, then the bytes of the response file. The response file is written,
// inside a scratch directory that is the current one, under the name that "/cmdline" gives,
// when that name stays inside the directory (no slash, no backslash, no drive letter); the
// directory also holds a subdirectory SUBDIR.
//
// What must hold: the command text is the tail cut to 255 characters; a lookup finds the first
// occurrence of the switch, in either case and with a minus for the slash, that ends as the
// lookup's kind asks, and nothing when there is none; a value holds no quote characters, and
// a blank, slash or minus in it only when quotes let it in; numbers written in decimal or as
// $hex come back as written; the response file's lines are appended behind blanks without
// their line ends, up to 255 characters; a name that leads to a directory is passed over
// like a file that cannot be opened.
#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/platform/board_names.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/program_stop.h"
#include "fuzz_support.h"
#include "shell/command_tail.h"
#include "shell/switches.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNames[] = {"/a", "/s", "/o", "/#", "/b", "/n", "/p", "/u", "/cmdline"};

struct Place {
  test_support::ScratchDir scratch;
  Place() { fs::create_directory(scratch / "SUBDIR"); }
};

Place& place() {
  static Place instance;
  return instance;
}

char folded(char c) {
  if (c == '-') {
    return '/';
  }
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the switch `name` stands at 0-based `at` in the form `kind` asks for.
bool switchAt(const std::string& text, std::string_view name, std::size_t at,
              shell::SwitchKind kind) {
  if (at + name.size() > text.size()) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (folded(text[at + i]) != folded(name[i])) {
      return false;
    }
  }
  const std::size_t after = at + name.size();
  if (after == text.size()) {
    return true;
  }
  const char next = folded(text[after]);
  return kind == shell::SwitchKind::Flag ? next == ' ' || next == '/' : next == ':' || next == '=';
}

void checkLookups(const shell::Switches& switches, std::string_view name) {
  const std::string& text = switches.commandText();
  for (const shell::SwitchKind kind : {shell::SwitchKind::Flag, shell::SwitchKind::Value}) {
    const std::size_t position = switches.switchPosition(name, kind);
    FUZZ_CHECK(position <= text.size());
    const std::size_t searched = position == 0 ? text.size() : position - 1;
    for (std::size_t at = 0; at < searched; ++at) {
      FUZZ_CHECK(!switchAt(text, name, at, kind));
    }
    if (position != 0) {
      FUZZ_CHECK(switchAt(text, name, position - 1, kind));
    }
    // The same switch spelt with a minus and in capitals is found at the same place.
    std::string other(name);
    other[0] = '-';
    for (char& c : other) {
      c = folded(c) == '/' ? c : folded(c);
    }
    FUZZ_CHECK(switches.switchPosition(other, kind) == position);
  }
  FUZZ_CHECK(switches.switchPresent(name) ==
             (switches.switchPosition(name, shell::SwitchKind::Flag) != 0));

  const std::string value = switches.switchText(name);
  FUZZ_CHECK(value.size() <= text.size());
  if (switches.switchPosition(name, shell::SwitchKind::Value) == 0) {
    FUZZ_CHECK(value.empty());
  }
  FUZZ_CHECK(value.find_first_of("\"'") == std::string::npos);
  if (value.find_first_of(" -/") != std::string::npos) {
    FUZZ_CHECK(text.find_first_of("\"'") != std::string::npos);
  }
  const std::int32_t number = switches.switchNumber(name);
  if (number != 0) {
    FUZZ_CHECK(!value.empty());
  }
}

std::uint32_t hashOf(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * 16777619u;
  }
  return hash;
}

void checkNumbers(std::uint32_t pattern) {
  const auto n = static_cast<std::int32_t>(pattern);
  const std::string decimal = std::to_string(n);
  char hex[16];
  std::snprintf(hex, sizeof hex, "$%" PRIX32, pattern);
  char lowerHex[16];
  std::snprintf(lowerHex, sizeof lowerHex, "$%08" PRIx32, pattern);

  // Decimal numbers run from -(2^31 - 1) to 2^31 - 1.
  const std::int32_t decimalValue = n == INT32_MIN ? 0 : n;
  FUZZ_CHECK(shell::switchValueNumber(decimal) == decimalValue);
  FUZZ_CHECK(shell::switchValueNumber("  " + decimal + " ") == decimalValue);
  FUZZ_CHECK(shell::switchValueNumber(decimal + "x") == 0);
  FUZZ_CHECK(shell::switchValueNumber(hex) == n);
  FUZZ_CHECK(shell::switchValueNumber(lowerHex) == n);
  FUZZ_CHECK(shell::switchValueNumber(std::string("+") + hex) == n);
  FUZZ_CHECK(shell::switchValueNumber(std::string(hex) + "0") ==
             (pattern <= 0x0FFFFFFFu ? static_cast<std::int32_t>(pattern << 4) : 0));

  // A minus ends a value unless it is quoted.
  const shell::Switches quoted(" /s:'" + decimal + "' /b");
  FUZZ_CHECK(quoted.switchNumber("/s") == decimalValue);
  FUZZ_CHECK(quoted.switchPresent("/b"));
  const shell::Switches plain(" /o=" + decimal + " /n");
  FUZZ_CHECK(plain.switchNumber("/o") == (n >= 0 ? n : 0));
  FUZZ_CHECK(plain.switchPresent("/n"));
}

void checkCommandTail(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : tail) {
    if (c == ' ') {
      if (!word.empty()) {
        words.push_back(word);
      }
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) {
    words.push_back(word);
  }
  const std::string joined = shell::commandTailFromArguments(words);
  std::size_t length = 0;
  for (const std::string& w : words) {
    FUZZ_CHECK(joined.compare(length, 1, " ") == 0);
    FUZZ_CHECK(joined.compare(length + 1, w.size(), w) == 0);
    length += 1 + w.size();
  }
  FUZZ_CHECK(joined.size() == length);
  bool anyWord = false;
  for (const char c : tail) {
    anyWord = anyWord || static_cast<unsigned char>(c) > ' ';
  }
  FUZZ_CHECK(shell::holdsWord(std::string(tail)) == anyWord);
  FUZZ_CHECK(shell::holdsWord(joined) == anyWord);
}

// Whether a name is a path that could lead out of the scratch directory: a Linux one with a
// slash, or a DOS one with a backslash or a drive letter.
bool namesAPath(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

// Whether the response file may be written under this name: inside the scratch directory.
bool staysInside(const std::string& name) {
  return !name.empty() && name.size() <= 100 && !namesAPath(name) && name != "." && name != "..";
}

void checkResponseFile(shell::Switches& switches, std::string_view body) {
  const std::string name = switches.switchText("/cmdline");
  if (name.empty() || namesAPath(name) || name.size() > 100) {
    return;
  }
  const std::string dir = place().scratch.path();
  const fuzz::InDirectory here(dir);
  const bool written = staysInside(name) && !fs::is_directory(data::resolveName(".", name));
  if (written) {
    std::ofstream(name, std::ios::binary).write(body.data(), static_cast<long>(body.size()));
  }
  const std::string before = switches.commandText();
  try {
    data::PosixFileLayer layer;
    switches.loadResponseFile(layer);
  } catch (const data::ProgramStop& stop) {
    // A file that opens reads to its end here; a name that leads to a directory opens nothing.
    std::fprintf(stderr, "response file \"%s\" stopped the program: %s\n", name.c_str(),
                 stop.what());
    FUZZ_CHECK(!"the response file stopped the program");
  }
  const std::string& after = switches.commandText();
  if (written) {
    std::error_code ignored;
    fs::remove(name, ignored);
  } else {
    FUZZ_CHECK(after == before);
    return;
  }
  FUZZ_CHECK(after.size() <= shell::kCommandTextLimit);
  FUZZ_CHECK(after.compare(0, before.size(), before) == 0);
  const std::string_view added = std::string_view(after).substr(before.size());
  FUZZ_CHECK(added.find_first_of("\r\n\x1A") == std::string_view::npos);
  const std::string_view content = body.substr(0, body.find('\x1A'));
  if (content.empty()) {
    FUZZ_CHECK(added.empty());
  } else if (content.find_first_of("\r\n") == std::string_view::npos) {
    // One line without an end.
    FUZZ_CHECK(after == (before + " " + std::string(content)).substr(0, shell::kCommandTextLimit));
  } else if (before.size() < shell::kCommandTextLimit) {
    FUZZ_CHECK(!added.empty() && added[0] == ' ');
  }
}

// The tail as the command text holds it: each -v that is a word of its own taken out, with the
// blank in front of it.
std::string withoutVerboseWords(std::string_view tail) {
  std::string text;
  for (std::size_t i = 0; i < tail.size();) {
    const bool startsWord = i == 0 || tail[i - 1] == ' ';
    const bool endsWord = i + 2 == tail.size() || (i + 2 < tail.size() && tail[i + 2] == ' ');
    if (startsWord && endsWord && tail.substr(i, 2) == "-v") {
      if (i > 0 && !text.empty() && text.back() == ' ') {
        text.pop_back();
      }
      i += 2;
      continue;
    }
    text += tail[i];
    ++i;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(data, size);
  const std::string_view tail = input.until(0);
  const std::string_view body = input.rest();

  checkCommandTail(tail);
  shell::Switches switches{std::string(tail)};
  FUZZ_CHECK(switches.commandText() ==
             withoutVerboseWords(tail).substr(0, shell::kCommandTextLimit));
  FUZZ_CHECK(switches.verbose() == (withoutVerboseWords(tail) != tail));
  for (const std::string_view name : kNames) {
    checkLookups(switches, name);
  }
  checkNumbers(hashOf(data, size));

  checkResponseFile(switches, body);
  for (const std::string_view name : kNames) {
    checkLookups(switches, name);
  }
  return 0;
}
