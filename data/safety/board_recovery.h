// Bringing a board back from an insert or delete that was cut short: what its journal and its
// files say can be done, and doing it. A change whose conference file was not yet rebuilt and
// on the disk is undone from the working copy; one whose file was rebuilt is finished with the
// renames it still lacks. Either way the board ends exactly as before or exactly as after.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/platform/clock.h"
#include "data/platform/file_layer.h"
#include "data/safety/change_journal.h"
#include "data/safety/history_recorder.h"
#include "data/safety/journal_distrust.h"
#include "data/safety/structure_change.h"

namespace data {

enum class RecoveryAction : std::uint8_t {
  None,         // no journal: nothing was interrupted
  DropJournal,  // a journal with nothing left to do (cut before anything changed, or finished)
  PutBack,      // the working copy goes back over QMMCONF.DAT: the board as before
  Finish,       // the remaining erases and renames: the board as after
  Refuse,       // the files do not match the journal (or cannot be read): nothing is done
  Untrusted,    // no torv's change can have left this journal: nothing is done on it
};

// Why a recovery does nothing (Refuse and Untrusted), with what its words name.
struct RecoveryRefusal {
  enum class Kind : std::uint8_t {
    JournalUnreadable,     // `file` the journal's name, `result`
    JournalDistrusted,     // `distrust`: why no change can have written the journal
    ForeignDirectory,      // `words`: the journal's message directory is not the board's own
    NotWrittenThrough,     // `file` QMMCONF.DAT or QMMCONF.$$$, `type` what it is
    CopyUnreadable,        // `result`
    CopyNotTheJournals,    // `size`/`crc` found, `expectedSize`/`expectedCrc` the journal's
    ConferenceUnreadable,  // `result`
    RebuiltSizeWrong,      // `size` found, `records` the change leaves, `operation`
    InTheWay,              // `file` the message file in the way
    HeldOpen,              // `file`
    ReadOnly,              // `file`, which a delete erases
    DirectoryUnlistable,   // `file` the message directory, `result`
    NamesFitNoPoint,       // `file` the message directory
    FileUnidentifiable,    // `file` the path, `result`
    FileReplaced,          // `file` the path, `found` and `expected` identities
  };
  Kind kind = Kind::JournalDistrusted;
  std::string file;
  DosResult result = DosResult::Ok;
  FileType type = FileType::Other;
  StructureChange operation = StructureChange::Insert;
  std::uint64_t size = 0;
  std::uint64_t expectedSize = 0;
  std::uint32_t crc = 0;
  std::uint32_t expectedCrc = 0;
  std::uint64_t records = 0;
  FileIdentity found;
  FileIdentity expected;
  JournalDistrust distrust;
  std::string words;
};

// The refusal as a sentence without its end: "QMMCONF.$$$ is not the working copy that the
// journal names (1408 bytes, CRC 0A1B2C3D; the journal: ...)".
std::string describe(const RecoveryRefusal& refusal);

struct RecoveryDiagnosis {
  RecoveryAction action = RecoveryAction::None;
  JournalReading reading;
  std::optional<RecoveryRefusal> refusal;  // Refuse and Untrusted: why
  // Finish: where the steps are made, the board's message directory as found now.
  std::string messageDirectory;
  // Whether that is the very directory the journal was written for (its device and inode), so
  // that each file must still be the one a step names. In a copy of the board, or one put
  // back from a backup, every file has another inode, and only the names can tell.
  bool sameDirectory = false;
  std::vector<MessageStep> remaining;  // Finish: the steps still to make, in order
};

// Whether a change is interrupted now: a journal is there while no torv holds the structure
// lock. Looks only.
bool changeInterrupted(FileLayer& layer);

// What can be done about the journal in the current directory (the board's home directory).
// `boardMessageDirectory` is the board's message directory as the board names it now
// (NodeFiles::messageDirectoryPath), empty when it cannot be found: the journal's own record
// of it only has to lead to that same directory, and nothing is ever done anywhere else. A
// journal that no change can have written (readJournal's Untrusted), or whose directory is
// another, is Untrusted; files that torv does not write through (a QMMCONF.DAT or QMMCONF.$$$
// that is a symbolic link or no regular file), or a message file that is no longer the one a
// remaining step names (its device and inode, where the directory is the journal's very own),
// are a Refuse. Looks only; the caller holds the
// structure lock, so that no torv changes the files meanwhile.
RecoveryDiagnosis diagnoseInterruptedChange(FileLayer& layer, Clock& clock,
                                            const std::string& boardMessageDirectory);

// Why the journal's record of its message directory does not lead to the board's own,
// `boardMessageDirectory` (empty when the board's cannot be found), as words without an end
// that name both; nothing when it does.
std::optional<std::string> foreignJournalDirectory(FileLayer& layer, const JournalReading& reading,
                                                   const std::string& boardMessageDirectory);

// What finishing will do, as words without an end: "erase the 4 message files of the deleted
// conference 5 and rename 28 more", "rename the 12 message files still to move", "rename no
// message file, as was answered". For a Finish diagnosis.
std::string finishText(const RecoveryDiagnosis& diagnosis);

struct [[nodiscard]] RecoveryOutcome {
  bool whole = false;             // the board is as before or as after, and the journal is gone
  std::vector<std::string> done;  // one line per thing done, without line ends
  std::string failure;            // !whole: what went wrong; the journal stays for another try
};

// Does what the diagnosis says (nothing for None, Refuse and Untrusted). The caller has
// checked that no caller is on. Each step is put on the disk before the journal goes. Before
// each erase or rename the file is identified again (sameDirectory): one that is not the file
// the step names stops the recovery there, with the journal kept.
// A change finished is written into the history through `history` (as made by torv --recover)
// before its journal ends, unless the history holds it already: the change may have been
// recorded just before it was cut. A history that cannot be written stops nothing.
RecoveryOutcome recoverInterruptedChange(FileLayer& layer, Clock& clock,
                                         const RecoveryDiagnosis& diagnosis,
                                         HistoryRecorder* history = nullptr);

}  // namespace data
