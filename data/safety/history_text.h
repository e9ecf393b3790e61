// The history's text: one entry per line, checked as the change journal's lines are
// (journal_text.h), and read back field by field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/safety/history_entry.h"

namespace data {

// The entry's text without its check and line end, e.g.
//   torv-history 1 id=17 time=2027-01-03T10:12:05 user=root how=editor field conference=3
//   security=1400>4D00
// (one line); an insert or delete
//   ... how=editor delete conference=4 count=12 renames=yes
//   backup=torv-backups/QMMCONF-20270103-101205.DAT journal=0A1B2C3D record=<256 digits> Names are
//   escaped as the journal's are; bytes are upper-case hexadecimal.
std::string historyEntryText(const HistoryEntry& entry);

// The entry a line's text (without its check) stands for; nothing when it is none this version
// writes.
std::optional<HistoryEntry> parseHistoryEntry(std::string_view text);

const char* historyHowName(HistoryHow how);     // "editor", "command-line", "import", "recover"
const char* historyKindName(HistoryKind kind);  // "field", "add", "insert", "delete"

}  // namespace data
