// Why no torv's change can have written a journal, with what it names, and its words. The
// check itself is journal_trust.h's; the reading that makes it, change_journal.h's.
#pragma once

#include <cstdint>
#include <string>

#include "data/platform/file_layer.h"
#include "data/safety/structure_change.h"

namespace data {

// What each kind names besides `journal`; the fields that a kind does not name stay as made.
enum class JournalDistrustKind : std::uint8_t {
  NotRegularFile,       // `type`: what the journal's name is instead of a file
  TooLarge,             // more bytes than kJournalMostBytes
  NoSuchBoard,          // the change: conference 0 or below, or more records than a board has
  NoSuchConference,     // the change: its conference is beyond the board's last
  CopyHoldsNoRecords,   // the change and `copySize`, which does not hold `countBefore` records
  UnrecordedDirectory,  // `file` the message directory: a zero byte or a ".." in it
  RenamesUnasked,       // the change: steps, though the answer was to rename nothing
  TooManySteps,         // the change and `steps`, more than it makes
  NotMessageFile,       // `file`: a step's name that is no message file's
  ErasesOther,          // `file`: a step's erase that the change does not make
  RenamesOther,         // `file` renamed to `to`: a step's rename that the change does not make
};

struct JournalDistrust {
  JournalDistrustKind kind = JournalDistrustKind::NotRegularFile;
  std::string journal;  // the journal's name, as the directory spells it ("qmmconf.jnl")
  FileType type = FileType::Other;
  // The change the journal tells of, as its start has it.
  StructureChange operation = StructureChange::Insert;
  std::int16_t number = 0;
  std::uint16_t countBefore = 0;
  std::uint64_t copySize = 0;
  std::uint64_t steps = 0;
  std::string file;  // as the journal has it, unescaped
  std::string to;
  bool operator==(const JournalDistrust&) const = default;
};

// The distrust as words without an end, the journal's name first ("QMMCONF.JNL names
// ../user/loot.key in a step, which is no message file's name"). In the names it holds, a
// control byte or one outside ASCII is shown as % and two hexadecimal digits, so that none
// reaches a terminal.
std::string describe(const JournalDistrust& distrust);

}  // namespace data
