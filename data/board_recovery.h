// Bringing a board back from an insert or delete that was cut short: what its journal and its
// files say can be done, and doing it. A change whose conference file was not yet rebuilt and
// on the disk is undone from the working copy; one whose file was rebuilt is finished with the
// renames it still lacks. Either way the board ends exactly as before or exactly as after.
#pragma once

#include <string>
#include <vector>

#include "data/change_journal.h"
#include "data/clock.h"
#include "data/file_layer.h"
#include "data/structure_change.h"

namespace data {

enum class RecoveryAction : std::uint8_t {
  None,         // no journal: nothing was interrupted
  DropJournal,  // a journal with nothing left to do (cut before anything changed, or finished)
  PutBack,      // the working copy goes back over QMMCONF.DAT: the board as before
  Finish,       // the remaining erases and renames: the board as after
  Refuse,       // the files do not match the journal (or cannot be read): nothing is done
};

struct RecoveryDiagnosis {
  RecoveryAction action = RecoveryAction::None;
  JournalReading reading;
  // Refuse: what does not match, as a sentence without its end: "QMMCONF.$$$ is not the
  // working copy that QMMCONF.JNL names (1408 bytes, CRC 0A1B2C3D; the journal: ...)".
  std::string reason;
  std::string messageDirectory;        // Finish: where the steps are made
  std::vector<MessageStep> remaining;  // Finish: the steps still to make, in order
};

// Whether a change is interrupted now: a journal is there while no torv holds the structure
// lock. Looks only.
bool changeInterrupted(FileLayer& layer);

// What can be done about the journal in the current directory (the board's home directory).
// Looks only; the caller holds the structure lock, so that no torv changes the files meanwhile.
RecoveryDiagnosis diagnoseInterruptedChange(FileLayer& layer, Clock& clock);

struct [[nodiscard]] RecoveryOutcome {
  bool whole = false;             // the board is as before or as after, and the journal is gone
  std::vector<std::string> done;  // one line per thing done, without line ends
  std::string failure;            // !whole: what went wrong; the journal stays for another try
};

// Does what the diagnosis says (nothing for None and Refuse). The caller has checked that no
// caller is on. Each step is put on the disk before the journal goes.
RecoveryOutcome recoverInterruptedChange(FileLayer& layer, Clock& clock,
                                         const RecoveryDiagnosis& diagnosis);

// "the insert before conference 4 of 12", "the delete of conference 4 of 12".
std::string describeChange(const ChangeJournal& journal);

}  // namespace data
