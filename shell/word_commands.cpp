// The table of the word commands.
#include "shell/word_commands.h"

#include "shell/board_limits.h"
#include "shell/check_command.h"
#include "shell/conference_io.h"
#include "shell/history_command.h"
#include "shell/list_command.h"
#include "shell/output_lines.h"
#include "shell/recover_command.h"
#include "shell/undo_command.h"

namespace shell {

namespace {

int check(const std::vector<std::string>& arguments, WordContext& c) {
  return runCheckCommand(arguments, c.layer, c.clock, c.environment, c.out, c.err);
}
int recover(const std::vector<std::string>& arguments, WordContext& c) {
  return runRecoverCommand(arguments, c.layer, c.clock, c.environment, c.out, c.err);
}
int list(const std::vector<std::string>& arguments, WordContext& c) {
  return runListCommand(arguments, c.layer, c.clock, c.out, c.err);
}
int exportTo(const std::vector<std::string>& arguments, WordContext& c) {
  return runExportCommand(arguments, c.layer, c.clock, c.environment, c.out, c.err);
}
int importFrom(const std::vector<std::string>& arguments, WordContext& c) {
  return runImportCommand(arguments, c.layer, c.clock, c.environment, c.out, c.err);
}
int history(const std::vector<std::string>& arguments, WordContext& c) {
  return runHistoryCommand(arguments, c.layer, c.out, c.err);
}
int undo(const std::vector<std::string>& arguments, WordContext& c) {
  return runUndoCommand(arguments, c.layer, c.clock, c.environment, c.out, c.err);
}

constexpr WordCommand kWordCommands[] = {
    {kCheckWord, &check, true},
    {kRecoverWord, &recover, false},
    {kListWord, &list, true},
    {kExportWord, &exportTo, true},
    {kImportWord, &importFrom, true},
    // The history numbers no record: it reads only its own file.
    {kHistoryWord, &history, false},
    {kUndoWord, &undo, true},
};

}  // namespace

std::span<const WordCommand> wordCommands() {
  return kWordCommands;
}

const WordCommand* findWordCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return nullptr;
  }
  for (const WordCommand& command : kWordCommands) {
    if (arguments.front() == command.word) {
      return &command;
    }
  }
  return nullptr;
}

std::optional<int> runWordCommand(const std::vector<std::string>& arguments, WordContext& context) {
  const WordCommand* command = findWordCommand(arguments);
  if (command == nullptr) {
    return std::nullopt;
  }
  // A count beyond the 16-bit record numbers would wrap, and the command would then work on
  // the wrong records: refused before anything reads the file.
  if (command->numbersRecords) {
    if (const std::optional<std::string> refusal = conferenceFileTooLarge(context.layer)) {
      printLine(context.err, "torv: %s; nothing was done", refusal->c_str());
      return 1;
    }
  }
  return command->run(arguments, context);
}

}  // namespace shell
