// QMMCONF.DAT read under one open, as a node reads it: the reading of the board for --list,
// --export and --import, which look at every record and change none through this open.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/board/conference_record.h"
#include "data/platform/clock.h"
#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"

namespace data {

// A file of 128-byte records opened once, read-only and denying nothing (0x40) as the editor's
// record reads open it, and read record by record with the board's retries; closed with its
// owner. ConferenceFiles opens and closes around each record, as the editor does between
// keys; a command that reads them all in one go needs only the one open, and a node sees the
// same deny-none open either way.
class ConferenceReader {
 public:
  ConferenceReader(FileLayer& layer, Clock& clock) : layer_(layer), clock_(clock) {}
  ~ConferenceReader();
  ConferenceReader(const ConferenceReader&) = delete;
  ConferenceReader& operator=(const ConferenceReader&) = delete;

  // Opens `path` (as given), tried again every 750 ms for ten seconds while it is refused.
  // Anything but Ok leaves nothing open.
  [[nodiscard]] DosResult open(const std::string& path);
  // Takes the open file's size, which bytes() then gives.
  [[nodiscard]] DosResult takeSize();

  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t wholeRecords() const { return bytes_ / kRecordSize; }

  struct Read {
    DosResult result = DosResult::Ok;
    // Ok, but the file was cut shorter since its size was taken: the record is not there.
    bool gone = false;
    RecordBytes bytes{};
  };

  // The record at `index` (from 0), tried again every 625 ms for ten seconds while a node
  // keeps it locked.
  Read read(std::uint64_t index);

 private:
  FileLayer& layer_;
  Clock& clock_;
  FileHandle handle_ = kNoHandle;
  std::uint64_t bytes_ = 0;
};

// The record at `index` (from 0) of the file `path`, read once under an open of its own that
// denies nothing and never follows a link; nothing when it cannot be read whole. For a file
// that only torv writes (the working copy), or a record read again just after torv wrote it.
std::optional<RecordBytes> readOneRecord(FileLayer& layer, const std::string& path,
                                         std::uint64_t index);

// What readAllConferences does with a record that stayed refused past its ten seconds.
enum class UnreadRecord : std::uint8_t {
  Skip,  // goes on with the next one, leaving a gap (a listing shows the others)
  Stop,  // reads no further (an export without one of the records is no export)
};

struct [[nodiscard]] ConferenceReading {
  // The open's result after its retries; nothing below is set unless it is Ok.
  DosResult opened = DosResult::Ok;
  // The size query's result; nothing below it is set unless it is Ok.
  DosResult sized = DosResult::Ok;
  std::uint64_t bytes = 0;  // the file's size when it was opened
  // The records read, in the file's order, and each one's number from 1: a record that stayed
  // refused is not among them.
  std::vector<ConferenceRecord> records;
  std::vector<std::uint64_t> numbers;
  // The records that stayed refused: the number from 1 and the read's last result.
  std::vector<std::pair<std::uint64_t, DosResult>> unread;
  // The file was cut shorter while it was read; the records are those before the cut.
  bool cutShort = false;

  std::uint64_t wholeRecords() const { return bytes / kRecordSize; }
  // The bytes behind the last whole record, which no node reads.
  std::uint64_t leftover() const { return bytes % kRecordSize; }
};

// Every whole record of `path` under one ConferenceReader: one open, the size, one read of each
// record (each with its own ten seconds for a node's lock), one close. A file of more than
// `mostRecords` whole records is measured and closed again without a record read.
ConferenceReading readAllConferences(
    FileLayer& layer, Clock& clock, const std::string& path, UnreadRecord onUnread,
    std::uint64_t mostRecords = std::numeric_limits<std::uint64_t>::max());

}  // namespace data
