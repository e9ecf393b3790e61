// The health checks of a board, as values: what can be wrong with the conference file's
// records, the message-base files' names and the working copy, worked out from bytes and
// names alone. Reading the board is board_survey.h's; the report's text is the shell's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/board/conference_record.h"
#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"

namespace data {

// Other tools write "on" as 255 (all bits set), which the board takes as on like any value but
// 0; such a byte is shown, but it is no sign of damage.
inline constexpr std::uint8_t kOtherToolsOn = 255;

// Findings: each one is something the sysop should look at.

// The size of QMMCONF.DAT is not whole records.
struct LeftoverBytes {
  std::uint64_t wholeRecords = 0;
  std::uint64_t bytes = 0;
  bool operator==(const LeftoverBytes&) const = default;
};
struct TooManyConferences {
  std::uint64_t count = 0;
  bool operator==(const TooManyConferences&) const = default;
};
// Conference numbers are 1-based, as the sysop sees them.
struct LongDescription {
  std::uint64_t conference = 0;
  std::uint8_t length = 0;
  bool operator==(const LongDescription&) const = default;
};
struct FlagValue {
  std::uint64_t conference = 0;
  Flag flag = Flag::NetMail;
  std::uint8_t value = 0;
  bool operator==(const FlagValue&) const = default;
};
// A record that a node kept locked for the whole ten seconds of retries, or whose read failed.
struct UnreadableRecord {
  std::uint64_t conference = 0;
  DosResult result = DosResult::Ok;
  bool operator==(const UnreadableRecord&) const = default;
};
// `name` as the program names it (messageFileName), whatever the board's letter case. Only for a
// conference that has some of its four files: one with none of them has none yet
// (NoMessageFilesYet).
struct MissingMessageFile {
  std::uint64_t conference = 0;
  std::string name;
  bool operator==(const MissingMessageFile&) const = default;
};
// A message-base file numbered above the last conference: the next insert would rename the
// last conference's file onto it and stop. `name` is as the directory spells it.
struct MessageFileWithoutConference {
  std::string name;
  std::uint64_t number = 0;
  bool operator==(const MessageFileWithoutConference&) const = default;
};
// Entries of one directory that differ only in letter case, so one name leads to several
// files; in byte order, which puts first the one that the program opens.
struct NamesInTwoCases {
  std::vector<std::string> names;
  bool operator==(const NamesInTwoCases&) const = default;
};
struct NodeFileMissing {
  bool operator==(const NodeFileMissing&) const = default;
};
struct NodeFileUnreadable {
  bool operator==(const NodeFileUnreadable&) const = default;
};
// `where` says where the DOS path led, or why it led nowhere (describeDosPath).
struct MessageDirectoryMissing {
  std::string where;
  bool operator==(const MessageDirectoryMissing&) const = default;
};
struct MessageDirectoryUnreadable {
  std::string where;
  DosResult result = DosResult::Ok;
  bool operator==(const MessageDirectoryUnreadable&) const = default;
};
struct WorkingCopyUnreadable {
  DosResult result = DosResult::Ok;
  bool operator==(const WorkingCopyUnreadable&) const = default;
};
// A working copy that no finished insert or delete explains: a rebuild cut short, or a copy
// cut short while it was made. differingRecords counts only when the sizes are equal.
struct WorkingCopyOther {
  std::uint64_t copyBytes = 0;
  std::uint64_t fileBytes = 0;
  std::uint64_t differingRecords = 0;
  bool operator==(const WorkingCopyOther&) const = default;
};
// What torv --recover would make of a journal that is there.
enum class JournalOutlook : std::uint8_t {
  InUse,        // a torv holds the structure lock: the change is under way, not cut short
  NothingLeft,  // cut before anything changed, or finished: the recovery only removes it
  PutBack,      // cut before QMMCONF.DAT was rebuilt on the disk: the working copy goes back
  Finish,       // cut after: the erases and renames still to do are made
  Unreadable,   // `result` says why
  Untrusted,    // no torv's change leaves such a journal: `reason` says why; nothing is done
};
// `name` as the directory spells it; `change` as describeChange gives it ("the insert before
// conference 4 of 12"), empty when the journal does not say.
struct JournalPresent {
  std::string name;
  JournalOutlook outlook = JournalOutlook::NothingLeft;
  std::string change;
  DosResult result = DosResult::Ok;
  // Untrusted: why, in words: the reading's distrust described (journal_distrust.h), or why the
  // journal's message directory is not the board's (foreignJournalDirectory).
  std::string reason;
  bool operator==(const JournalPresent&) const = default;
};
// One of the files that a change writes, or the backups' directory, is there as something torv
// never writes through or into: a symbolic link, a directory, a pipe, a device. `name` as the
// directory spells it. The change that needs it refuses to run until it is gone.
struct BlockingFile {
  std::string name;
  FileType type = FileType::Other;
  bool operator==(const BlockingFile&) const = default;
};

// QMMCONF.DAT without any write permission bit: DOS's read-only attribute, which torv keeps to
// (root included), so that no conference can be changed. `name` as the directory spells it.
struct ReadOnlyConferenceFile {
  std::string name;
  bool operator==(const ReadOnlyConferenceFile&) const = default;
};

using Finding =
    std::variant<LeftoverBytes, TooManyConferences, LongDescription, FlagValue, UnreadableRecord,
                 MissingMessageFile, MessageFileWithoutConference, NamesInTwoCases, NodeFileMissing,
                 NodeFileUnreadable, MessageDirectoryMissing, MessageDirectoryUnreadable,
                 WorkingCopyUnreadable, WorkingCopyOther, JournalPresent, BlockingFile,
                 ReadOnlyConferenceFile>;

// Information: what the sysop may like to know, which is no fault.

struct OtherToolsFlag {
  std::uint64_t conference = 0;
  Flag flag = Flag::NetMail;
  bool operator==(const OtherToolsFlag&) const = default;
};
struct MessageDirectoryFound {
  std::string where;
  bool operator==(const MessageDirectoryFound&) const = default;
};
// A conference with none of its four message-base files, under any letter case and as anything:
// what A, I and an import's add leave, as the board makes the files when the conference is
// first used. No fault, so that the check after an ordinary add finds nothing.
struct NoMessageFilesYet {
  std::uint64_t conference = 0;
  bool operator==(const NoMessageFilesYet&) const = default;
};
// What an insert or delete that ran to its end leaves in QMMCONF.$$$ (or there is none).
enum class WorkingCopyState : std::uint8_t {
  Absent,
  Equal,             // as after an insert or delete that was given up and put back
  OneRecordShorter,  // than QMMCONF.DAT: as after an insert
  OneRecordLonger,   // as after a delete
};
struct WorkingCopy {
  WorkingCopyState state = WorkingCopyState::Absent;
  bool operator==(const WorkingCopy&) const = default;
};
// A dated backup; `path` relative to the board's home. `result` is Ok when `bytes` is its size.
struct BackupFound {
  std::string path;
  std::uint64_t bytes = 0;
  DosResult result = DosResult::Ok;
  bool operator==(const BackupFound&) const = default;
};
struct BackupsUnreadable {
  std::string path;
  DosResult result = DosResult::Ok;
  bool operator==(const BackupsUnreadable&) const = default;
};

using Information = std::variant<OtherToolsFlag, MessageDirectoryFound, NoMessageFilesYet,
                                 WorkingCopy, BackupFound, BackupsUnreadable>;

// What the checks found, each list in the order the checks ran.
struct CheckReport {
  std::vector<Finding> findings;
  std::vector<Information> information;
};

// The size of QMMCONF.DAT: bytes left over behind the whole records, more records than a
// board has conferences.
void checkConferenceFileSize(std::uint64_t bytes, CheckReport& report);

// The record of one conference: a description length above 40, and each flag byte that is
// neither 0 nor 1 (255 as information, anything else as a finding).
void checkConferenceRecord(std::uint64_t conference, const RecordBytes& record,
                           CheckReport& report);

// The conference number that a message-base file's name stands for, in any letter case: the
// number of the conference whose messageFileName it is (QMMSG07.IDX, qmmsg256.ptr). Nothing
// for any other name, also for names that the program never gives (QMMSG7.DAT, QMMSG007.DAT,
// QMMSG00.DAT) and numbers beyond the program's 16-bit conference numbers.
std::optional<std::uint64_t> messageFileNumber(std::string_view name);

// One entry of a directory: its name, and whether it is an ordinary file or a symbolic link
// to one, as the board's own directory search takes it.
struct ListedName {
  std::string name;
  bool normalFile = true;
};

// The message directory's entries against the conferences 1 to `conferences`: each of their
// four files that is not there in any letter case (a finding for each; a conference with no
// entry of any of the four names is one information instead), every message-base file
// numbered above the last conference, and every message-base name that is there in more than
// one letter case.
// Conferences beyond the program's 16-bit numbers have no names to look for.
void checkMessageFiles(const std::vector<ListedName>& entries, std::uint64_t conferences,
                       CheckReport& report);

// The names among `entries` that are `wanted` in more than one letter case: the board's own
// files in its home directory (QMMCONF.DAT, QMNODE.DAT, ...).
void checkHomeNames(const std::vector<std::string>& entries,
                    const std::vector<std::string_view>& wanted, CheckReport& report);

// Where the working copy stands against QMMCONF.DAT, both given whole: information when it is
// what a finished insert or delete leaves (or a copy put back), a finding otherwise.
void compareWorkingCopy(std::span<const std::uint8_t> conferenceFile,
                        std::span<const std::uint8_t> workingCopy, CheckReport& report);

}  // namespace data
