// The change journal QMMCONF.JNL that insert and delete keep beside QMMCONF.DAT while they
// rebuild it and move the message-base files, so that a change cut short by a power loss can be
// finished or undone afterwards; and the CRC-32 of a whole file, which ties the journal to the
// working copy it was made with. Only torv reads or writes the journal; the nodes never do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/dos_result.h"
#include "data/file_layer.h"
#include "data/structure_change.h"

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
  // names that are no message file's, steps or counts that no change makes. `reason` says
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
  // Untrusted: why, as words without an end ("QMMCONF.JNL is a symbolic link").
  std::string reason;
  ChangeJournal journal;
  bool cutShort = false;     // Valid, but with bytes after the last whole entry (a torn last line)
  std::size_t wholeEnd = 0;  // Valid: where the whole entries end, the place of the next one
};

struct [[nodiscard]] ChecksumOutcome {
  DosResult result = DosResult::Ok;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// Everything below works in the current directory, the board's home directory. The journal
// is found there in any letter case: of the entries whose names differ from QMMCONF.JNL only
// in the case of ASCII letters, the first in byte order (QMMCONF.JNL itself when it is there).
// Each call opens the
// journal, denying every other open, and closes it again before it returns. An open that is
// refused is not tried again: the journal is torv's own, and the only other program that
// opens it is another torv, which the structure hold (structure_hold.h) keeps away.

// Begins a journal: creates QMMCONF.JNL with the start and the phase Rebuilding, commits it
// and then the directory "." to the disk. AccessDenied, with nothing created or written, when
// an entry of the journal's name is there in any letter case. On any failure the new file is
// erased again (best effort), so a failed start leaves no journal for a change that was never
// begun.
[[nodiscard]] DosResult startJournal(FileLayer& layer, const JournalStart& start);

// Puts a new journal, begun as startJournal begins one, in the place of the one there: it is
// written under kJournalReplacementName (a leftover of that name, from a restart cut short, is
// erased first), committed, renamed over the journal in one step and the directory committed,
// so that at every moment one whole journal or the other is there. FileNotFound when there is
// no journal; on a failure before the rename the new file is erased again (best effort) and
// the old journal is left as it was.
[[nodiscard]] DosResult restartJournal(FileLayer& layer, const JournalStart& start);

// Appends `steps` (only with Renaming) and then `phase` to the journal in one write, and
// commits the file. The write goes where the whole entries end: at the file's end, or over
// a torn line that a power cut left (which the reading would stop at), followed then by an
// empty line when old bytes are left beyond it. Nothing is written, and InvalidFunction is
// given, when the entry could not be read back after what is there: steps with another phase,
// a step without a name, a phase that is not later than the journal's last one, or a journal
// that is not Valid. FileNotFound when there is no journal.
[[nodiscard]] DosResult markJournal(FileLayer& layer, JournalPhase phase,
                                    std::span<const JournalStep> steps = {});

// Appends Done (unless the journal says Done already), commits it, and removes the journal.
// The removal is made even when Done cannot be written: it is the removal that ends a change,
// Done only tells a later run that nothing is left to do should the removal not reach the
// disk. Gives the first failure, Ok only when both went through.
[[nodiscard]] DosResult endJournal(FileLayer& layer);

// Erases the journal (in whatever letter case it is spelt) and commits the directory ".".
// With no journal there it still commits ".", so that a removal whose commit failed before
// can be made sure of again; Ok then.
[[nodiscard]] DosResult removeJournal(FileLayer& layer);

// Reads the journal. Entries are taken while their lines are whole and check out; the first
// line that does not ends the reading, since a power loss can only tear the end of a file
// that is written by appending. The first entry is the start line with the phase Rebuilding:
// without both whole the journal is Unstarted. A Valid reading is then held against what a
// change can write (journalDistrust): Untrusted when it fails, as is a name that is no
// regular file or a file larger than kJournalMostBytes, which is not read beyond that.
JournalReading readJournal(FileLayer& layer);

// The size and CRC-32 of the file `path` (the name as given), read from its start to its end
// in blocks through an open that reads and denies writing, so that other readers may go on,
// and that refuses a symbolic link (kOpenNoLink).
// Meant for the working copy, which only torv opens: a refused open or read is given back at
// once, as it is.
ChecksumOutcome checksumFile(FileLayer& layer, const std::string& path);

// The CRC-32 (zlib's, as in ZIP and PNG) of `bytes`, continuing from `crc` (0 to begin).
std::uint32_t crc32Of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// "the insert before conference 4 of 12", "the delete of conference 4 of 12".
std::string describeChange(const ChangeJournal& journal);

const char* journalOperationName(JournalOperation operation);  // "insert", "delete"
const char* journalPhaseName(JournalPhase phase);  // "rebuilding", "rebuilt", "renaming", "done"

}  // namespace data
