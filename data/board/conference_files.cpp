// Counting, reading and writing conference records with the sharing and retry rules.
#include "data/board/conference_files.h"

#include <algorithm>
#include <optional>
#include <string>

#include "data/platform/board_names.h"
#include "data/platform/file_checks.h"

namespace data {

void ConferenceFiles::countConferences(ShareMode mode) {
  // A file that did not open stops the program at the size query (run-time error 103).
  static_cast<void>(shared_.openShared(FileKind::Conference, mode));
  // Never wrapped: the commands refuse a larger file before they start, and one that grows
  // beyond it meanwhile is worked on as far as the records torv can number.
  conferenceCount = static_cast<std::uint16_t>(std::min<std::uint64_t>(
      shared_.file(FileKind::Conference).sizeInRecords("CountConferences"), kMostRecords));
}

DosResult ConferenceFiles::readConference(std::int16_t index) {
  return readFrom(FileKind::Conference, index, Fatal::ReadingConferences, "ReadConference");
}

DosResult ConferenceFiles::readWorkingCopy(std::int16_t index) {
  return readFrom(FileKind::WorkingCopy, index, Fatal::ReadingWorkingCopy, "ReadWorkingCopy");
}

DosResult ConferenceFiles::readFrom(FileKind kind, std::int16_t index, Fatal fatal,
                                    const char* place) {
  // A file that did not open stops the program at the positioning (run-time error 103).
  static_cast<void>(shared_.openShared(kind, ShareMode::ReadDenyNone));
  RecordFile& file = shared_.file(kind);
  file.seek(index, place);
  // A partial read fills the start of the buffer, so the rest keeps the current record's bytes.
  RecordBytes bytes = current.encode();
  const DosResult read = shared_.retryRecordIO(fatal, [&] { return file.readRecord(bytes); });
  if (!readFailed(read)) {
    current = ConferenceRecord::decode(bytes);
  }
  shared_.closeShared(kind);
  return read;
}

void ConferenceFiles::stopUnlessOpenForWriting(const char* place) {
  RecordFile& file = shared_.file(FileKind::Conference);
  if (file.isOpen()) {
    return;
  }
  // The run-time error of a write whose file did not open; a link or another kind of file in
  // its place, which no write goes through, is named for the sysop.
  ProgramStop stop = ProgramStop::runtime(dosNumber(DosResult::NotOpen), place);
  const std::string name = resolveName(std::string(), file.name());
  if (const std::optional<FileType> type = notRegularFile(shared_.layer(), name)) {
    stop.withDetail(name + " is " + fileTypeName(*type) + "; torv writes no record through it");
  }
  throw stop;
}

bool ConferenceFiles::readOnly() {
  const std::string name = resolveName(std::string(), shared_.file(FileKind::Conference).name());
  const StatusOutcome found = shared_.layer().targetStatus(name);
  return found.result == DosResult::Ok && found.status.type == FileType::Regular &&
         (found.status.mode & 0222) == 0;
}

DosResult ConferenceFiles::updateConference(std::int16_t index, const RecordChange& change) {
  // Refused at once: ten seconds of tries would only end the program over a file that no try
  // can write.
  if (readOnly()) {
    return DosResult::ReadOnlyFile;
  }
  // A file that did not open stops the program at the positioning, as for any write.
  static_cast<void>(shared_.openShared(FileKind::Conference, ShareMode::ReadWriteDenyAll));
  stopUnlessOpenForWriting("WriteConference");
  if (numberingSeen && !numberingSeen()) {
    shared_.closeShared(FileKind::Conference);
    return DosResult::StructureChanged;
  }
  RecordFile& file = shared_.file(FileKind::Conference);
  file.seek(index, "WriteConference");
  const auto offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(index) * 128);

  // The lock comes first and is tried again with the read: a program outside the sharing
  // protocol may hold the record for a moment, and the bytes read must be the ones that stay.
  bool locked = false;
  RecordBytes bytes = current.encode();
  const DosResult read = shared_.retryRecordIO(Fatal::WritingConferences, [&] {
    if (!locked) {
      const DosResult lock = shared_.lockRegion(file.handle(), LockCode::Lock, offset, kRecordSize);
      if (lock == DosResult::AccessDenied) {
        return lock;
      }
      // Any other failure of the lock is gone past, as for every record write.
      locked = lock == DosResult::Ok;
    }
    return file.readRecord(bytes);
  });
  // Short is a record not (or only in part) there yet: it starts from the current record.
  const bool added = read == DosResult::ShortRead;
  DosResult result = added ? DosResult::Ok : read;
  ConferenceRecord record = ConferenceRecord::decode(bytes);
  if (result == DosResult::Ok) {
    change(record);
    const RecordBytes changed = record.encode();
    file.seek(index, "WriteConference");
    result =
        shared_.retryRecordIO(Fatal::WritingConferences, [&] { return file.writeRecord(changed); });
    if (result == DosResult::Ok && recordChanged && (added || changed != bytes)) {
      recordChanged(index, bytes, changed, added);
    }
  }
  if (locked) {
    // An unlock that fails leaves nothing to do: the close below lets go of every lock.
    static_cast<void>(shared_.lockRegion(file.handle(), LockCode::Unlock, offset, kRecordSize));
  }
  shared_.closeShared(FileKind::Conference);
  if (result == DosResult::Ok) {
    current = record;
  }
  return result;
}

DosResult ConferenceFiles::writeConference(std::int16_t index) {
  // A file that did not open stops the program at the positioning (run-time error 103).
  static_cast<void>(shared_.openShared(FileKind::Conference, ShareMode::WriteDenyAll));
  stopUnlessOpenForWriting("WriteConference");
  RecordFile& file = shared_.file(FileKind::Conference);
  file.seek(index, "WriteConference");
  // DOS offsets are 32-bit: index -1 is the region just below 4 GB.
  const auto offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(index) * 128);
  // The lock's result is not looked at: the write goes ahead whether or not it was granted.
  static_cast<void>(shared_.lockRegion(file.handle(), LockCode::Lock, offset, kRecordSize));
  const RecordBytes bytes = current.encode();
  const DosResult written =
      shared_.retryRecordIO(Fatal::WritingConferences, [&] { return file.writeRecord(bytes); });
  static_cast<void>(shared_.lockRegion(file.handle(), LockCode::Unlock, offset, kRecordSize));
  shared_.closeShared(FileKind::Conference);
  return written;
}

}  // namespace data
