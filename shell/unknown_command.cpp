// Telling a mistyped command from the command-line mode's switches.
#include "shell/unknown_command.h"

#include <algorithm>
#include <cstddef>

#include "shell/word_commands.h"

namespace shell {
namespace {

// A typo of up to two letters is still plainly the word meant; three would make words of four
// letters, such as --help, close to almost anything.
constexpr std::size_t kMostEdits = 2;

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

// The fewest letters added, dropped, changed or swapped with their neighbour that turn `a`
// into `b` (the optimal string alignment distance).
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

const std::vector<std::string_view>& commandWords() {
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> all;
    for (const WordCommand& command : wordCommands()) {
      all.push_back(command.word);
    }
    all.insert(all.end(), {"--help", "--version"});
    return all;
  }();
  return words;
}

std::optional<std::string_view> closeCommand(std::string_view word) {
  // Long words are no typo of a command; they are left out before the distance is worked out.
  constexpr std::size_t kLongestTypo = 32;
  if (word.size() > kLongestTypo) {
    return std::nullopt;
  }
  const std::string folded = lowered(word);
  std::optional<std::string_view> found;
  for (const std::string_view command : commandWords()) {
    if (editDistance(folded, command) > kMostEdits) {
      continue;
    }
    if (found) {
      return std::nullopt;  // two are close: either may have been meant
    }
    found = command;
  }
  return found;
}

std::optional<std::string> unknownCommandText(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return std::nullopt;
  }
  const std::string& word = arguments.front();
  std::optional<std::string_view> meant;
  if (word.starts_with("--")) {
    const auto& commands = commandWords();
    if (std::find(commands.begin(), commands.end(), word) != commands.end()) {
      return std::nullopt;
    }
    meant = closeCommand(word);
  } else if (word.starts_with("-")) {
    // Only a command's very name behind one minus sign: anything else may be a switch, such as
    // -v, -n or -A:3.
    const std::string asCommand = "-" + lowered(word);
    const auto& commands = commandWords();
    const auto named = std::find(commands.begin(), commands.end(), asCommand);
    if (named == commands.end()) {
      return std::nullopt;
    }
    meant = *named;
  } else {
    return std::nullopt;
  }
  std::string text = "unknown command " + word;
  if (meant) {
    text += " (did you mean " + std::string(*meant) + "?)";
  }
  return text;
}

}  // namespace shell
