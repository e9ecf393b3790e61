// Counting, reading and writing conference records with the sharing and retry rules.
#include "data/conference_files.h"

namespace data {

void ConferenceFiles::countConferences(std::uint8_t mode) {
  shared_.openShared(FileConference, mode);
  conferenceCount =
      static_cast<std::uint16_t>(shared_.file(FileConference).sizeInRecords("CountConferences"));
}

void ConferenceFiles::readConference(std::int16_t index) {
  readFrom(FileConference, index, kFatalReadingConferences, "ReadConference");
}

void ConferenceFiles::readWorkingCopy(std::int16_t index) {
  readFrom(FileWorkingCopy, index, kFatalReadingWorkingCopy, "ReadWorkingCopy");
}

void ConferenceFiles::readFrom(FileKind kind, std::int16_t index, std::uint8_t fatalNumber,
                               const char* place) {
  shared_.openShared(kind, ShareReadDenyNone);
  RecordFile& file = shared_.file(kind);
  file.seek(index, place);
  const double stamp = timeOfDay(clock_);
  // A partial read fills the start of the buffer, so the rest keeps the current record's bytes.
  RecordBytes bytes = current.encode();
  shared_.retryRecordIO(stamp, fatalNumber, [&] { return file.readRecord(bytes); });
  // Short is a read at or past the end: nothing, or the start of a partial record, was there.
  lastReadFailed =
      shared_.lastIoResult != DosResult::Ok && shared_.lastIoResult != DosResult::ShortRead;
  current = ConferenceRecord::decode(bytes);
  shared_.closeShared(kind);
}

DosResult ConferenceFiles::updateConference(std::int16_t index, const RecordChange& change) {
  shared_.openShared(FileConference, ShareReadWriteDenyAll);
  RecordFile& file = shared_.file(FileConference);
  file.seek(index, "WriteConference");
  const auto offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(index) * 128);

  // The lock comes first and is tried again with the read: a program outside the sharing
  // protocol may hold the record for a moment, and the bytes read must be the ones that stay.
  bool locked = false;
  RecordBytes bytes = current.encode();
  const double readStamp = timeOfDay(clock_);
  shared_.retryRecordIO(readStamp, kFatalWritingConferences, [&] {
    if (!locked) {
      const DosResult lock = shared_.lockRegion(file.handle(), LockRange, offset, kRecordSize);
      if (lock == DosResult::AccessDenied) {
        return lock;
      }
      // Any other failure of the lock is gone past, as for every record write.
      locked = lock == DosResult::Ok;
    }
    return file.readRecord(bytes);
  });
  // Short is a record not (or only in part) there yet: it starts from the current record.
  DosResult result =
      shared_.lastIoResult == DosResult::ShortRead ? DosResult::Ok : shared_.lastIoResult;
  ConferenceRecord record = ConferenceRecord::decode(bytes);
  if (result == DosResult::Ok) {
    change(record);
    const RecordBytes changed = record.encode();
    file.seek(index, "WriteConference");
    const double writeStamp = timeOfDay(clock_);
    shared_.retryRecordIO(writeStamp, kFatalWritingConferences,
                          [&] { return file.writeRecord(changed); });
    result = shared_.lastIoResult;
  }
  if (locked) {
    shared_.lockRegion(file.handle(), UnlockRange, offset, kRecordSize);
  }
  shared_.closeShared(FileConference);
  if (result == DosResult::Ok) {
    current = record;
  }
  return result;
}

void ConferenceFiles::writeConference(std::int16_t index) {
  shared_.openShared(FileConference, ShareWriteDenyAll);
  RecordFile& file = shared_.file(FileConference);
  file.seek(index, "WriteConference");
  const double stamp = timeOfDay(clock_);
  // DOS offsets are 32-bit: index -1 is the region just below 4 GB.
  const auto offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(index) * 128);
  shared_.lockRegion(file.handle(), LockRange, offset, kRecordSize);
  const RecordBytes bytes = current.encode();
  shared_.retryRecordIO(stamp, kFatalWritingConferences, [&] { return file.writeRecord(bytes); });
  shared_.lockRegion(file.handle(), UnlockRange, offset, kRecordSize);
  shared_.closeShared(FileConference);
}

}  // namespace data
