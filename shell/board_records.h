// The board's records read whole for a word command that compares with them or changes them
// (--import, --undo), and what it says when they cannot be.
#pragma once

#include <cstdio>
#include <variant>
#include <vector>

#include "data/board/conference_reader.h"
#include "data/board/conference_record.h"
#include "data/platform/clock.h"
#include "data/platform/file_layer.h"
#include "data/safety/structure_hold.h"

namespace shell {

// The board's records as a node reads them: under one open denying nothing, with the board's
// retries for the open and for each record (conference_reader.h).
struct BoardRecords {
  bool found = false;
  data::ConferenceReading reading;

  const std::vector<data::ConferenceRecord>& records() const { return reading.records; }
};

// QMMCONF.DAT of the current directory, read whole; not found when there is none.
BoardRecords readBoardRecords(data::FileLayer& layer, data::Clock& clock);

// Says on `err` why the board could not be read; true when it was.
bool boardRead(const BoardRecords& board, std::FILE* err);

// The structure hold for a word command that writes records by number (--import, --undo), held
// from the reading of the board on, as another torv's insert or delete would move the records
// under it; or the exit code of why not, said on `err`: no QMMCONF.DAT (1), a read-only one
// (77, a dry run too, so that it lists no change that it could not make), another torv at work
// (2), a lock that cannot be taken (1), a change cut short (75), which leaves the records no
// base to compare with or to add to.
std::variant<data::StructureHold, int> holdForRecordChanges(data::FileLayer& layer, std::FILE* err);

}  // namespace shell
