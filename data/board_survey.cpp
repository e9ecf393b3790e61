// Reading the board for its health report, as a node reads it, and running the checks.
#include "data/board_survey.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/backup_names.h"
#include "data/board_names.h"
#include "data/board_recovery.h"
#include "data/change_journal.h"
#include "data/node_files.h"
#include "data/program_stop.h"
#include "data/shared_access.h"
#include "data/structure_hold.h"

namespace data {

namespace {

// The survey finds QMMCONF.DAT, reads it whole into memory, then runs its checks one after
// another, and they all add to one CheckReport. The bytes read serve twice, for the record checks
// and for the comparison with the working copy, and the count of whole records taken from them
// goes to the check of the message-base files. Only a missing or unreadable conference file ends
// the survey early; trouble with the other files goes into the report or, for the home directory's
// listing, is passed over, and the next check still runs.
constexpr const char* kConferenceFileName = "QMMCONF.DAT";
constexpr const char* kWorkingCopyName = "QMMCONF.$$$";
constexpr const char* kNodeFileName = "QMNODE.DAT";

// A file's bytes as read. A record that stayed refused (or whose read failed) is noted and
// reads as zeros; a file that grew meanwhile is read as far as its size said.
struct WholeFile {
  DosResult result = DosResult::Ok;  // the open's or the size query's; nothing read unless Ok
  std::vector<std::uint8_t> bytes;
  // Filled in reading order, so the indexes rise and no record comes twice; checkRecords depends
  // on that.
  std::vector<std::pair<std::uint64_t, DosResult>> refusedRecords;  // by 0-based index
};

WholeFile readWholeFile(FileLayer& layer, Clock& clock, const std::string& path) {
  WholeFile file;
  FileHandle handle = kNoHandle;
  // retryWhileDenied is given only the result, so the handle leaves the lambda through the
  // captured variable. It is used only after Ok; a failed open returns below with nothing to
  // close.
  file.result = retryWhileDenied(clock, kOpenRetryMs, [&] {
    const OpenOutcome opened = layer.open(path, openModeFor(ShareMode::ReadDenyNone));
    handle = opened.handle;
    return opened.result;
  });
  if (file.result != DosResult::Ok) {
    return file;
  }
  const SizeOutcome size = layer.size(handle);
  if (size.result != DosResult::Ok) {
    file.result = size.result;
    static_cast<void>(layer.close(handle));
    return file;
  }
  // Sized once before the loop: the chunks are views into this vector, so it must not grow while
  // one is in use.
  file.bytes.resize(size.bytes);
  // Record by record, so that a node's lock on one record keeps only that one from the check.
  for (std::uint64_t at = 0; at < size.bytes; at += kRecordSize) {
    // The last chunk may be shorter than a record, and the min keeps the span inside the vector.
    // With a file of two records and 10 bytes, the third chunk starts at 2 * kRecordSize and is 10
    // bytes long.
    const auto chunk = std::span(file.bytes)
                           .subspan(at, static_cast<std::size_t>(
                                            std::min<std::uint64_t>(kRecordSize, size.bytes - at)));
    TransferOutcome got;
    const DosResult read = retryWhileDenied(clock, kRecordRetryMs, [&] {
      got = layer.readAt(handle, at, chunk);
      return got.result;
    });
    if (read != DosResult::Ok) {
      // Clears whatever a failed attempt may have left in the chunk, so that the record really
      // reads as zeros. The loop then goes on, and later records keep their right offsets.
      std::fill(chunk.begin(), chunk.end(), 0);
      file.refusedRecords.emplace_back(at / kRecordSize, read);
      continue;
    }
    // The count is that of the last attempt, the one that returned Ok. If the third record brings
    // only 10 bytes, the vector ends at 2 * kRecordSize + 10 and two whole records remain. The
    // resize leaves the chunk's span stale, so the loop must end here.
    if (got.count < chunk.size()) {
      // Cut shorter since its size was taken.
      file.bytes.resize(static_cast<std::size_t>(at + got.count));
      break;
    }
  }
  // Only read: a failed close loses nothing.
  static_cast<void>(layer.close(handle));
  return file;
}

// Looks at whole records only: the division drops an incomplete tail, whose size
// checkConferenceFileSize is told of separately. A refused tail is noted under an index equal to
// the record count, which this loop never reaches.
void checkRecords(const WholeFile& file, CheckReport& report) {
  const std::uint64_t records = file.bytes.size() / kRecordSize;
  auto refused = file.refusedRecords.begin();
  for (std::uint64_t index = 0; index < records; ++index) {
    // Walks the refused list in step with the records, moving on only at a match. A refused record
    // is reported as unreadable and skipped, so that its zeros are not judged as if they were the
    // record's contents.
    if (refused != file.refusedRecords.end() && refused->first == index) {
      // Indexes count from 0 here, but the report counts conferences from 1: index 3 is reported
      // as 4.
      report.findings.emplace_back(UnreadableRecord{index + 1, refused->second});
      ++refused;
      continue;
    }
    RecordBytes record{};
    std::copy_n(file.bytes.begin() + static_cast<long>(index * kRecordSize), kRecordSize,
                record.begin());
    checkConferenceRecord(index + 1, record, report);
  }
}

void checkHomeDirectory(FileLayer& layer, CheckReport& report) {
  const ListingOutcome listing = layer.listDirectory(".");
  // The files were found by name already; without a listing only their spellings go unchecked.
  if (listing.result != DosResult::Ok) {
    return;
  }
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : listing.entries) {
    names.push_back(entry.name);
  }
  checkHomeNames(names, {kConferenceFileName, kWorkingCopyName, kNodeFileName, kJournalName},
                 report);
}

// Where the message directory's DOS path leads, for a line of the report.
std::string describeMessageDirectory(const std::string& dosPath,
                                     const EnvironmentLookup& environment) {
  if (dosPath.empty()) {
    return currentDirectory() + " (the home directory: QMNODE.DAT names none)";
  }
  return describeDosPath(dosPath, environment);
}

// Each obstacle on the way to the directory's listing adds one finding and returns, so the files'
// names are checked only against a listing that was really obtained.
void checkMessageBases(FileLayer& layer, Clock& clock, const EnvironmentLookup& environment,
                       std::uint64_t conferences, CheckReport& report) {
  SharedAccess shared(layer, clock);
  NodeFiles nodes(shared, environment);
  try {
    nodes.loadNodePaths();
  } catch (const ProgramStop& stop) {
    // The kind is tested first, so fatalError() is asked only of a Fatal stop.
    if (stop.kind() == ProgramStop::Kind::Fatal && stop.fatalError() == Fatal::NodeFileMissing) {
      report.findings.emplace_back(NodeFileMissing{});
    } else {
      // It would not open for ten seconds, or not at all.
      report.findings.emplace_back(NodeFileUnreadable{});
    }
    return;
  }
  // A reference into `nodes`, which therefore has to live as long as the path is used.
  const std::string& dosPath = nodes.messagePath;
  const HostPath dir = findDosPath(dosPath, environment);
  if (dir.result != DosResult::Ok) {
    report.findings.emplace_back(
        MessageDirectoryMissing{describeMessageDirectory(dosPath, environment)});
    return;
  }
  const ListingOutcome listing = layer.listDirectory(dir.path);
  // A resolved path can still fail to list. Not found gives the same finding as a path that did
  // not resolve; any other failure is reported with its result.
  if (listing.result == DosResult::FileNotFound || listing.result == DosResult::PathNotFound) {
    report.findings.emplace_back(
        MessageDirectoryMissing{describeMessageDirectory(dosPath, environment)});
    return;
  }
  if (listing.result != DosResult::Ok) {
    report.findings.emplace_back(
        MessageDirectoryUnreadable{describeMessageDirectory(dosPath, environment), listing.result});
    return;
  }
  report.information.emplace_back(
      MessageDirectoryFound{describeMessageDirectory(dosPath, environment)});

  std::vector<ListedName> entries;
  for (const DirectoryEntry& entry : listing.entries) {
    // A symbolic link counts when it leads to an ordinary file, as in the board's own search.
    const bool normalFile =
        entry.kind == EntryKind::File ||
        (entry.kind == EntryKind::Other && findNormalFile(dir.path, entry.name).has_value());
    // Entries that are not ordinary files are passed on too, marked false, so that
    // checkMessageFiles still sees their names.
    entries.push_back({entry.name, normalFile});
  }
  checkMessageFiles(entries, conferences, report);
}

// Having no working copy is plain information, while one that cannot be read in full is a finding.
void checkWorkingCopy(FileLayer& layer, Clock& clock,
                      const std::vector<std::uint8_t>& conferenceFile, CheckReport& report) {
  const std::optional<std::string> path = findNormalFile("", kWorkingCopyName);
  if (!path) {
    report.information.emplace_back(WorkingCopy{WorkingCopyState::Absent});
    return;
  }
  const WholeFile copy = readWholeFile(layer, clock, *path);
  if (copy.result != DosResult::Ok) {
    report.findings.emplace_back(WorkingCopyUnreadable{copy.result});
    return;
  }
  // One refused record is enough to give up the comparison, since its zeros would show as
  // differences that the copy may not have. The first refusal's result stands for them all.
  if (!copy.refusedRecords.empty()) {
    report.findings.emplace_back(WorkingCopyUnreadable{copy.refusedRecords.front().second});
    return;
  }
  compareWorkingCopy(conferenceFile, copy.bytes, report);
}

// The dated backups, oldest first, each with its size.
void listBackups(FileLayer& layer, Clock& clock, CheckReport& report) {
  const ListingOutcome listing = layer.listDirectory(kBackupDirectory);
  // A board without a backup directory gets no entry at all; only a directory that is there but
  // will not list is mentioned.
  if (listing.result == DosResult::FileNotFound || listing.result == DosResult::PathNotFound) {
    return;
  }
  if (listing.result != DosResult::Ok) {
    report.information.emplace_back(BackupsUnreadable{kBackupDirectory, listing.result});
    return;
  }
  std::vector<std::pair<BackupStamp, std::string>> backups;
  for (const DirectoryEntry& entry : listing.entries) {
    if (entry.kind != EntryKind::File) {
      continue;
    }
    if (std::optional<BackupStamp> stamp = parseBackupFileName(entry.name)) {
      backups.emplace_back(std::move(*stamp), entry.name);
    }
  }
  // Pairs compare by stamp first and by name second, so backups with equal stamps come in the same
  // order whatever order the listing had.
  std::sort(backups.begin(), backups.end());
  for (const auto& [stamp, name] : backups) {
    BackupFound found{std::string(kBackupDirectory) + "/" + name, 0, DosResult::Ok};
    FileHandle handle = kNoHandle;
    // A backup that will not open is still listed, with 0 bytes and the result that tells why.
    // Only the size is asked for; the contents are not read.
    found.result = retryWhileDenied(clock, kOpenRetryMs, [&] {
      const OpenOutcome opened = layer.open(found.path, openModeFor(ShareMode::ReadDenyNone));
      handle = opened.handle;
      return opened.result;
    });
    if (found.result == DosResult::Ok) {
      const SizeOutcome size = layer.size(handle);
      found.result = size.result;
      found.bytes = size.bytes;
      static_cast<void>(layer.close(handle));
    }
    report.information.emplace_back(std::move(found));
  }
}

}  // namespace

void checkJournal(FileLayer& layer, CheckReport& report) {
  const std::optional<std::string> name = findNormalFile("", kJournalName);
  if (!name) {
    return;
  }
  JournalPresent found;
  found.name = *name;
  const JournalReading reading = readJournal(layer);
  if (structureHoldTaken(layer)) {
    found.outlook = JournalOutlook::InUse;
  } else if (reading.state == JournalState::Unreadable) {
    found.outlook = JournalOutlook::Unreadable;
    found.result = reading.result;
  } else if (reading.state == JournalState::Valid) {
    found.change = describeChange(reading.journal);
    switch (reading.journal.phase) {
      case JournalPhase::Rebuilding:
        found.outlook = JournalOutlook::PutBack;
        break;
      case JournalPhase::Rebuilt:
      case JournalPhase::Renaming:
        found.outlook = JournalOutlook::Finish;
        break;
      case JournalPhase::Done:
        found.outlook = JournalOutlook::NothingLeft;
        break;
    }
  }
  report.findings.emplace_back(std::move(found));
}

BoardSurvey surveyBoard(FileLayer& layer, Clock& clock, const EnvironmentLookup& environment) {
  BoardSurvey survey;
  const std::optional<std::string> conferencePath = findNormalFile("", kConferenceFileName);
  if (!conferencePath) {
    survey.outcome = BoardSurvey::Outcome::ConferenceFileMissing;
    return survey;
  }
  const WholeFile conferences = readWholeFile(layer, clock, *conferencePath);
  if (conferences.result != DosResult::Ok) {
    survey.outcome = BoardSurvey::Outcome::ConferenceFileUnreadable;
    survey.result = conferences.result;
    return survey;
  }
  // Whole records only, from the bytes really read: two and a half records count as 2. It must be
  // set before checkMessageBases, which takes it as the number of conferences.
  survey.conferences = conferences.bytes.size() / kRecordSize;
  CheckReport& report = survey.report;
  checkConferenceFileSize(conferences.bytes.size(), report);
  checkRecords(conferences, report);
  checkHomeDirectory(layer, report);
  checkMessageBases(layer, clock, environment, survey.conferences, report);
  checkWorkingCopy(layer, clock, conferences.bytes, report);
  listBackups(layer, clock, report);
  checkJournal(layer, report);
  return survey;
}

}  // namespace data
