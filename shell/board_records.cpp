#include "shell/board_records.h"

#include "data/platform/board_names.h"
#include "data/safety/change_journal.h"
#include "shell/board_limits.h"
#include "shell/fatal_error.h"
#include "shell/output_lines.h"
#include "shell/recover_command.h"

namespace shell {

BoardRecords readBoardRecords(data::FileLayer& layer, data::Clock& clock) {
  BoardRecords board;
  const std::optional<std::string> path = data::findNormalFile(layer, ".", "QMMCONF.DAT");
  if (!path) {
    return board;
  }
  board.found = true;
  // The records are read by 16-bit numbers, and the count is kept in 16 bits: past that, the
  // numbers would come round again and the count would not be the file's. The program refuses
  // such a file before the command starts; one that grew to it since is refused here.
  board.reading =
      data::readAllConferences(layer, clock, *path, data::UnreadRecord::Stop, data::kMostRecords);
  return board;
}

bool boardRead(const BoardRecords& board, std::FILE* err) {
  const data::ConferenceReading& reading = board.reading;
  if (!board.found) {
    putLine(err, fatalMessage(data::Fatal::ConferenceFileMissing));
    return false;
  }
  // As the editor's count of the conferences reports a file that would not open, or whose size
  // could not be taken.
  if (reading.opened != data::DosResult::Ok || reading.sized != data::DosResult::Ok) {
    const data::DosResult stop =
        reading.opened != data::DosResult::Ok ? data::DosResult::NotOpen : reading.sized;
    printLine(err, "torv: I/O error %d at CountConferences", data::dosNumber(stop));
    return false;
  }
  if (reading.wholeRecords() > data::kMostRecords) {
    putLine(err, "torv: " + tooLargeText(reading.bytes) + "; nothing was done");
    return false;
  }
  if (!reading.unread.empty()) {
    printLine(err,
              "torv: conference %llu of QMMCONF.DAT could not be read (DOS error %d); nothing "
              "was done",
              static_cast<unsigned long long>(reading.unread.front().first),
              data::dosNumber(reading.unread.front().second));
    return false;
  }
  // Another program cut the file while it was read: what is left is no whole board.
  if (reading.cutShort) {
    putLine(err, "torv: QMMCONF.DAT was cut shorter while it was read; nothing was done");
    return false;
  }
  return true;
}

std::variant<data::StructureHold, int> holdForRecordChanges(data::FileLayer& layer,
                                                            std::FILE* err) {
  if (!data::findNormalFile(layer, ".", "QMMCONF.DAT")) {
    putLine(err, fatalMessage(data::Fatal::ConferenceFileMissing));
    return 1;
  }
  if (const std::optional<std::string> readOnly = conferenceFileReadOnly(layer)) {
    printLine(err, "torv: %s; nothing was changed", readOnly->c_str());
    return kReadOnlyExit;
  }
  data::StructureHold hold = data::StructureHold::take(layer);
  if (hold.state() == data::StructureHold::State::HeldElsewhere) {
    putLine(err, "torv: another torv is changing the conferences; nothing was changed");
    return 2;
  }
  if (!hold.held()) {
    printLine(err, "torv: %s; nothing was changed", hold.why().c_str());
    return 1;
  }
  if (data::readJournal(layer).state != data::JournalState::Absent) {
    putLine(err, interruptedChangeText(layer));
    return kChangeInterruptedExit;
  }
  return hold;
}

}  // namespace shell
