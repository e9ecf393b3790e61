// The DOS-style command tail built from the program's arguments.
#pragma once

#include <string>
#include <vector>

namespace shell {

// A leading blank, then the arguments joined by single blanks, as DOS hands a
// program its command tail. The shell has already removed any quotes.
std::string commandTailFromArguments(const std::vector<std::string>& arguments);

// True when the tail holds a word: a run of characters above the blank.
bool holdsWord(const std::string& tail);

}  // namespace shell
