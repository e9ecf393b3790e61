// What writes a record change into the history as it is made: ConferenceFiles tells it of each
// record written, under the record's lock, and it appends the entry there. A failed entry
// leaves the change standing; the first failure is kept for the run to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/board/conference_record.h"
#include "data/platform/clock.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_layer.h"
#include "data/safety/change_history.h"

namespace data {

class HistoryRecorder {
 public:
  HistoryRecorder(FileLayer& layer, Clock& clock, HistoryActor actor)
      : layer_(layer), clock_(clock), actor_(std::move(actor)) {}
  // Who changes the board is looked up (historyActor) at the first entry, not before: a run that
  // changes nothing never asks the user database.
  HistoryRecorder(FileLayer& layer, Clock& clock, EnvironmentLookup environment)
      : layer_(layer), clock_(clock), environment_(std::move(environment)) {}

  HistoryHow how = HistoryHow::Editor;
  // The entry that the changes now written take back (torv --undo); 0 for none.
  std::uint64_t undoing = 0;

  // The entry of one record change (ConferenceFiles::recordChanged), appended now.
  void recordChanged(std::int16_t index, const RecordBytes& before, const RecordBytes& after,
                     bool added);
  // Appends `entry` as this recorder's: its user and how filled in.
  void recordEntry(HistoryEntry entry);
  // recordChanged, as ConferenceFiles::recordChanged takes it.
  std::function<void(std::int16_t, const RecordBytes&, const RecordBytes&, bool)> observer();

  // The entries that could not be written, and the first such failure.
  std::size_t failures() const { return failures_; }
  const std::optional<HistoryAppend>& firstFailure() const { return firstFailure_; }
  // A line for the sysop when any entry failed, e.g. "2 changes are not in the history:
  // torv-backups is a symbolic link, not a directory (DOS error 3); the changes themselves were
  // made"; nothing otherwise.
  std::optional<std::string> failureNote() const;

 private:
  FileLayer& layer_;
  Clock& clock_;
  EnvironmentLookup environment_;
  std::optional<HistoryActor> actor_;
  // An import's entries after its first name the first one's id.
  std::uint64_t importGroup_ = 0;
  std::size_t failures_ = 0;
  std::optional<HistoryAppend> firstFailure_;
};

}  // namespace data
