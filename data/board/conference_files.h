// The conference file QMMCONF.DAT and its working copy QMMCONF.$$$: counting, reading and
// writing records through the program-wide current record.
#pragma once

#include <cstdint>
#include <functional>

#include "data/board/conference_record.h"
#include "data/platform/dos_result.h"
#include "data/platform/shared_access.h"

namespace data {

// Whether a record read ended with an error, so that the current record still holds what it
// held before: another record's bytes, which must not be written in the place of the record
// that could not be read. A read at or past the end (ShortRead) is no error.
constexpr bool readFailed(DosResult read) {
  return read != DosResult::Ok && read != DosResult::ShortRead;
}

// The program-wide state kept with the conference file. The operations expect the file
// variables bound: FileKind::Conference to "QMMCONF.DAT", FileKind::WorkingCopy to "QMMCONF.$$$".
class ConferenceFiles {
 public:
  explicit ConferenceFiles(SharedAccess& shared) : shared_(shared) {}

  // The current record: every read fills it, every write sends it.
  ConferenceRecord current{};
  // Records in QMMCONF.DAT as last counted.
  std::uint16_t conferenceCount = 0;
  // 0-based index of the record the editor works on.
  std::int16_t currentIndex = 0;
  // When set, asked by updateConference under its own deny-all open of QMMCONF.DAT, before the
  // record is read: whether the numbering is still the one the caller saw, as no other torv's
  // insert, delete or add can run while that open is held. False: nothing is read or written,
  // and the change gives StructureChanged.
  std::function<bool()> numberingSeen;
  // When set, told by updateConference of each record it changed, after the write went through
  // and while the record is still locked and QMMCONF.DAT held: the record's bytes as read and as
  // written, and whether the record was not there before (an add). Not told of a write that
  // left every byte as it was.
  std::function<void(std::int16_t index, const RecordBytes& before, const RecordBytes& after,
                     bool added)>
      recordChanged;

  // Opens QMMCONF.DAT with `mode` and counts its whole records, at most kMostRecords; the file
  // stays open until its next open or close. An open that failed stops the program with
  // run-time error 103.
  void countConferences(ShareMode mode);
  // Reads the record at index (read-only, deny none) and gives the read's result. A record
  // wholly past the end, or index -1, leaves the current record as it was; one that is there
  // only in part fills the start; both give ShortRead. A read that stayed denied for ten
  // seconds, or failed, leaves the current record as it was too (readFailed).
  [[nodiscard]] DosResult readConference(std::int16_t index);
  // Writes the current record at index (write-only, deny all) under a lock of its 128 bytes.
  // Writing at conferenceCount appends. The rebuild of insert and delete writes whole records
  // this way; a command that changes a record uses updateConference. Ok when the record went
  // down whole.
  [[nodiscard]] DosResult writeConference(std::int16_t index);
  // Changes the record at index as the nodes' own updates do: under one open that reads,
  // writes and denies all, and a lock of the record's 128 bytes taken before the read, the
  // record is read as it is on disk, `change` is applied to it, and it is written back; so a
  // node's write to it just before is kept. A record that is not there (or only in part)
  // starts from the current record's bytes, so an add writes the record that was built. The
  // current record becomes what was written. Anything but Ok means nothing was written: the
  // read or the write stayed denied for ten seconds (AccessDenied), the numbering changed
  // under the caller (StructureChanged, see numberingSeen), QMMCONF.DAT is read-only
  // (ReadOnlyFile, given at once, as no wait makes it writable), or failed with that result. An
  // open that failed stops the program with run-time error 103, as for a write.
  [[nodiscard]] DosResult updateConference(std::int16_t index, const RecordChange& change);
  // Whether QMMCONF.DAT is read-only: DOS's attribute, no write permission bit at all, which
  // even root's writes keep to.
  bool readOnly();
  // As readConference, from QMMCONF.$$$.
  [[nodiscard]] DosResult readWorkingCopy(std::int16_t index);

 private:
  // The run-time error 103 of a write when QMMCONF.DAT did not open, naming a file in its place
  // that is a link or no regular file.
  void stopUnlessOpenForWriting(const char* place);
  DosResult readFrom(FileKind kind, std::int16_t index, Fatal fatal, const char* place);

  SharedAccess& shared_;
};

}  // namespace data
