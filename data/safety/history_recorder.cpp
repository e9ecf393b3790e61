#include "data/safety/history_recorder.h"

#include <utility>

#include "data/board/record_fields.h"

namespace data {

void HistoryRecorder::recordChanged(std::int16_t index, const RecordBytes& before,
                                    const RecordBytes& after, bool added) {
  HistoryEntry entry;
  entry.conference = static_cast<std::int16_t>(index + 1);
  if (added) {
    entry.kind = HistoryKind::Add;
    entry.record = after;
  } else {
    entry.kind = HistoryKind::Field;
    entry.fields = changedFields(before, after);
    if (entry.fields.empty()) {
      return;
    }
  }
  recordEntry(std::move(entry));
}

void HistoryRecorder::recordEntry(HistoryEntry entry) {
  if (!actor_) {
    actor_ = historyActor(environment_);
  }
  entry.user = actor_->user;
  entry.sudoUser = actor_->sudoUser;
  entry.how = how;
  entry.undoes = undoing;
  const bool grouped = how == HistoryHow::Import;
  entry.group = grouped ? importGroup_ : 0;
  HistoryAppend appended = appendHistory(layer_, clock_, std::move(entry));
  if (appended.result == DosResult::Ok && grouped && importGroup_ == 0) {
    importGroup_ = appended.id;
  }
  if (appended.result != DosResult::Ok) {
    ++failures_;
    if (!firstFailure_) {
      firstFailure_ = std::move(appended);
    }
  }
}

std::function<void(std::int16_t, const RecordBytes&, const RecordBytes&, bool)>
HistoryRecorder::observer() {
  return [this](std::int16_t index, const RecordBytes& before, const RecordBytes& after,
                bool added) { recordChanged(index, before, after, added); };
}

std::optional<std::string> HistoryRecorder::failureNote() const {
  if (!firstFailure_) {
    return std::nullopt;
  }
  const std::string count =
      failures_ == 1 ? std::string("1 change is") : std::to_string(failures_) + " changes are";
  return count + " not in the history: " + firstFailure_->reason + " (" +
         dosErrorText(firstFailure_->result) + "); " +
         (failures_ == 1 ? "the change itself was made" : "the changes themselves were made");
}

}  // namespace data
