// What a change journal holds: its phases, its first entry and its steps, and what a reading of
// one found. The journal's file is change_journal.h's, its text journal_text.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"
#include "data/safety/journal_distrust.h"
#include "data/safety/structure_change.h"

namespace data {

inline constexpr const char* kJournalName = "QMMCONF.JNL";
// A journal while it is written to take the place of another (restartJournal); never read.
inline constexpr const char* kJournalReplacementName = "QMMCONF.JN$";

// No journal torv writes comes near this: the largest change, a delete on a board of 32,767
// records, has 131,068 steps of at most about a hundred bytes, some 13 MB; a real board's of
// 256 conferences, about 60 KB. A file beyond it is read no further.
inline constexpr std::uint64_t kJournalMostBytes = std::uint64_t{16} << 20;

using JournalOperation = StructureChange;
using JournalStep = MessageStep;

// The phases in the order a change goes through them.
enum class JournalPhase : std::uint8_t {
  // The working copy is complete and on the disk; QMMCONF.DAT may be cut or partly rebuilt.
  Rebuilding,
  Rebuilt,   // QMMCONF.DAT is rebuilt and on the disk; no message file has moved yet
  Renaming,  // the renames have begun (the steps were written with this phase)
  Done,      // finished or given up: nothing is left to do
};

struct JournalStart {
  JournalOperation operation = JournalOperation::Insert;
  std::int16_t number = 0;         // the chosen conference, 1-based
  std::uint16_t countBefore = 0;   // conferences before the change
  std::uint64_t copySize = 0;      // of QMMCONF.$$$ as made for this change
  std::uint32_t copyChecksum = 0;  // its CRC-32
  // The Linux directory of the message files as the journal records it: relative to the
  // board's home directory when it lies beneath it ("." for the home itself, "MSGS"), so that
  // a board copied or moved elsewhere recovers in place, else absolute; empty when the board
  // named none that could be found (journal_place.h).
  std::string messageDirectory;
  // That directory's own device and inode when the change began; zeros when the journal does
  // not say (one of format 1). The recovery holds the files to the steps' identities only in
  // that very directory: in a copy of the board every file has another inode.
  FileIdentity directoryIdentity;
  // The answer to "Rename associated message files?", asked before anything changed: a
  // change cut short is finished only as it was answered.
  bool renames = true;
  bool operator==(const JournalStart&) const = default;
};

struct ChangeJournal {
  JournalStart start;
  JournalPhase phase = JournalPhase::Rebuilding;  // the last phase whose line is whole
  std::vector<JournalStep> steps;                 // those written with Renaming
  bool operator==(const ChangeJournal&) const = default;
};

enum class JournalState : std::uint8_t {
  Absent,      // no journal
  Unreadable,  // a journal that cannot be opened or read: `result` says why
  Unstarted,   // a journal without a whole first entry: it was cut before anything changed
  Valid,
  // A journal that no torv can have written: not a regular file, larger than any journal,
  // names that are no message file's, steps or counts that no change makes. `distrust` says
  // which; nothing is done on it.
  Untrusted,
};

struct [[nodiscard]] JournalReading {
  JournalState state = JournalState::Absent;
  // Unreadable: the failing call's result, or GeneralFailure for a journal whose first line is
  // whole and checks out but is not this version's start (another format or a later version),
  // which must be left to a program that knows it.
  DosResult result = DosResult::Ok;
  std::string name;  // as the directory spells it ("qmmconf.jnl" on a lower-case board)
  std::optional<JournalDistrust> distrust;  // Untrusted: why, always there
  ChangeJournal journal;
  bool cutShort = false;     // Valid, but with bytes after the last whole entry (a torn last line)
  std::size_t wholeEnd = 0;  // Valid: where the whole entries end, the place of the next one
};

}  // namespace data
