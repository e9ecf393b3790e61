// Building the command tail and telling the two modes apart.
#include "shell/command_tail.h"

#include <algorithm>

namespace shell {

std::string commandTailFromArguments(const std::vector<std::string>& arguments) {
  std::string tail;
  for (const std::string& argument : arguments) {
    tail += ' ';
    tail += argument;
  }
  return tail;
}

bool holdsWord(const std::string& tail) {
  return std::any_of(tail.begin(), tail.end(),
                     [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

}  // namespace shell
