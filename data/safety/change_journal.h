// The change journal QMMCONF.JNL that insert and delete keep beside QMMCONF.DAT while they
// rebuild it and move the message-base files, so that a change cut short by a power loss can be
// finished or undone afterwards. Only torv reads or writes the journal; the nodes never do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"
#include "data/safety/journal_entries.h"
#include "data/safety/structure_change.h"

namespace data {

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
// regular file or a file larger than kJournalMostBytes, which is not read beyond that; the
// reading's distrust names the journal as the directory spells it.
JournalReading readJournal(FileLayer& layer);

// "the insert before conference 4 of 12", "the delete of conference 4 of 12".
std::string describeChange(const ChangeJournal& journal);
std::string describeChange(StructureChange operation, std::int16_t number,
                           std::uint16_t countBefore);

}  // namespace data
