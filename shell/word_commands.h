// The commands named by a word (--check, --recover, --list, --export, --import) in one table,
// as the command line's first word picks them, and what every one of them works with.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_layer.h"

namespace shell {

// Made once where the program starts, and handed to the command its word names.
struct WordContext {
  data::FileLayer& layer;
  data::Clock& clock;
  const data::EnvironmentLookup& environment;
  std::FILE* out;
  std::FILE* err;
};

struct WordCommand {
  std::string_view word;
  // The exit code of the command, given the whole command line (its word first).
  int (*run)(const std::vector<std::string>& arguments, WordContext& context);
  // Whether it numbers the records of QMMCONF.DAT, and is refused where the file holds more
  // than torv can number. A recovery numbers none, and may be what puts such a file right.
  bool numbersRecords;
};

std::span<const WordCommand> wordCommands();

// The command the first word names; nothing when it names none.
const WordCommand* findWordCommand(const std::vector<std::string>& arguments);

// The command's exit code, or nothing when the first word names no command. A conference file
// too large to number is refused first (exit 1, said on the error stream).
std::optional<int> runWordCommand(const std::vector<std::string>& arguments, WordContext& context);

}  // namespace shell
