// The change journal's text: one entry per line, each line ending in the CRC-32 of the text
// before it, names escaped so that nothing in them breaks a line, and the reading of a
// journal's bytes as far as its entries are whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "data/safety/journal_entries.h"

namespace data {

// `text` as a line of the journal: " *", the CRC-32 of `text` in eight upper-case hexadecimal
// digits, and "\n".
std::string journalLine(std::string_view text);

// The text of the whole line that begins at `from` in `bytes`, when it ends in "\n" and its
// check is right; `next` is where the line after it begins. The lines of QMMCONF.LCK's stamp
// are checked the same way.
std::optional<std::string_view> checkedJournalLine(std::string_view bytes, std::size_t from,
                                                   std::size_t& next);

const char* journalOperationName(JournalOperation operation);  // "insert", "delete"
const char* journalPhaseName(JournalPhase phase);  // "rebuilding", "rebuilt", "renaming", "done"

// The texts of the entries, without their line ends.
std::string startEntry(const JournalStart& start);
std::string phaseEntry(JournalPhase phase);
std::string stepEntry(const JournalStep& step);

// Whether a step's line reads back as the step: a name must not be empty, and an erase has only
// the one.
bool stepWritable(const JournalStep& step);

// What the bytes of a journal say; `name` and `result` are left to the caller. The first line
// that is torn, fails its check or cannot follow what came before ends the reading.
JournalReading parseJournal(std::string_view bytes);

}  // namespace data
