// Reading a running board for its health report: the conference file, the node file's message
// directory, the message-base files' names, the working copy, the dated backups and the
// journal, all read as a node reads them and never changed.
#pragma once

#include <cstdint>
#include <string>

#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"
#include "data/safety/board_check.h"

namespace data {

struct BoardSurvey {
  enum class Outcome : std::uint8_t {
    Checked,                   // the report holds what the checks found
    ConferenceFileMissing,     // no QMMCONF.DAT: nothing was checked
    ConferenceFileUnreadable,  // QMMCONF.DAT would not open or tell its size: see `result`
    // QMMCONF.DAT is a directory, a pipe, a device or a link that leads to none of the board's
    // records: `type` of the entry itself.
    ConferenceFileNotRegular,
    // More than kMostRecords whole records (`bytes` of them): nothing was read.
    ConferenceFileTooLarge,
  };
  Outcome outcome = Outcome::Checked;
  DosResult result = DosResult::Ok;
  FileType type = FileType::Regular;
  std::uint64_t bytes = 0;
  // Whole records in QMMCONF.DAT.
  std::uint64_t conferences = 0;
  CheckReport report;
};

// Checks the board whose home directory is the current one, as the program finds its files:
// every name in any letter case, the message directory through QMNODE.DAT and `environment`'s
// drives. A board without QMNODE.DAT, or whose message directory cannot be found, is checked
// but for its message-base files, and a finding says so.
//
// Safe beside running nodes: every open is read-only and denies nothing (0x40), no region is
// locked, and nothing is written, made, renamed or erased. An open that another program
// refuses is tried every 750 ms, and a read of a record that a node has locked every 625 ms,
// each for ten seconds, measured on `clock`.
[[nodiscard]] BoardSurvey surveyBoard(FileLayer& layer, Clock& clock,
                                      const EnvironmentLookup& environment);

// The journal of an insert or delete, QMMCONF.JNL beside QMMCONF.DAT: one in place is a
// finding, with what torv --recover would do about it, read from the journal alone (the
// files it names are not opened, so the check denies the nodes nothing), but for its message
// directory, which must be `boardMessageDirectory` (the board's as found now, empty when it
// cannot be found) for the journal to be trusted.
void checkJournal(FileLayer& layer, CheckReport& report, const std::string& boardMessageDirectory);

}  // namespace data
