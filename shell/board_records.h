// The board's records read whole for a word command that compares with them or changes them
// (--import, --undo), and what it says when they cannot be.
#pragma once

#include <cstdio>
#include <vector>

#include "data/board/conference_reader.h"
#include "data/board/conference_record.h"
#include "data/platform/clock.h"
#include "data/platform/file_layer.h"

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

}  // namespace shell
