// What a journal may make torv do. The board's home directory is writable by more than torv,
// so a journal there is data, never a plan to follow blindly: its names must be message files'
// names, its steps those that its change makes, its counts possible, and its message
// directory the board's own. And where the journal's message directory is recorded: relative
// to the board's home where it lies beneath it, so that a copied or moved board recovers in
// place.
#pragma once

#include <optional>
#include <string>

#include "data/board/conference_record.h"
#include "data/safety/change_journal.h"
#include "data/safety/journal_distrust.h"

namespace data {

// Why the journal cannot have been written by a torv's change (journal_distrust.h), the first
// thing found; nothing when it can. Looks at the journal alone, not at the files, so the
// distrust names it kJournalName, whatever the directory spells.
std::optional<JournalDistrust> journalDistrust(const ChangeJournal& journal);

// The message directory `directory` (absolute) as a journal records it: "." when it is `home`
// (the board's home, absolute), the rest of the path when it lies beneath home ("MSGS"),
// else `directory` itself. Empty stays empty.
std::string recordedDirectory(const std::string& directory, const std::string& home);

// The directory that a journal's record stands for: a relative record taken from `home`.
std::string recordedDirectoryPath(const std::string& recorded, const std::string& home);

}  // namespace data
