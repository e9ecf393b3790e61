// The --history command: the newest entries of the history of changes, newest first, one line
// each.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "data/platform/file_layer.h"
#include "data/safety/history_entry.h"

namespace shell {

inline constexpr const char* kHistoryWord = "--history";
inline constexpr std::size_t kHistoryShown = 20;

inline constexpr int kHistoryDone = 0;
inline constexpr int kHistoryFailed = 1;  // a history that cannot be read, a misuse

// One entry as --history shows it, without the line end:
//   17  2027-01-03 10:12:05  root  editor  conference 3: security 20 -> 77
// The user is followed by " (sudo alice)" when SUDO_USER named one; fields are named as the
// export names them, several separated by ", ".
std::string historyLine(const data::HistoryEntry& entry);
// One field's change in words: "security 20 -> 77", "netMail no -> yes".
std::string fieldChangeText(const data::FieldBytes& change);

// What the entry changed, as historyLine ends: "conference 3: security 20 -> 77", with
// " (takes back 12)" for an undo.
std::string historyWhat(const data::HistoryEntry& entry);

// The whole command, for the board in the current directory: `--history` shows the newest 20
// entries, `--history N` the newest N. A history not made yet is no failure: nothing is shown
// and `err` says so. Damaged lines are passed over and counted on `err`.
int runHistoryCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                      std::FILE* out, std::FILE* err);

}  // namespace shell
