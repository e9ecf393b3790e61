// The refusal of a first word that looks like one of torv's commands and is none: a typo such as
// --chek would otherwise be taken for the command-line mode, which then asks for a conference
// number that the sysop never meant to give.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The words that torv takes as a command of their own, as the first word: --check, --recover,
// --list, --export, --import, --help and --version.
const std::vector<std::string_view>& commandWords();

// The command that `word` was most likely meant to be: the only command that it matches in
// another letter case, or that is at most two letters added, dropped, changed or swapped with
// their neighbour away from it. Nothing when no command or more than one is that close.
std::optional<std::string_view> closeCommand(std::string_view word);

// The refusal's line, without "torv: " and the line end, for a command line whose first word
// starts with two minus signs and is no command ("unknown command --chek (did you mean
// --check?)"), or is one minus sign and a command's name in any case ("-list"); nothing for
// any other command line, which goes on as before. Any other word with one minus sign is a
// switch of the command-line mode.
std::optional<std::string> unknownCommandText(const std::vector<std::string>& arguments);

}  // namespace shell
