// Reading the board for its health report, as a node reads it, and running the checks.
#include "data/safety/board_survey.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/board/node_files.h"
#include "data/platform/board_names.h"
#include "data/platform/file_checks.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
#include "data/safety/backup_names.h"
#include "data/safety/board_recovery.h"
#include "data/safety/change_journal.h"
#include "data/safety/journal_distrust.h"
#include "data/safety/journal_trust.h"
#include "data/safety/structure_hold.h"

namespace data {

namespace {

constexpr const char* kConferenceFileName = "QMMCONF.DAT";
constexpr const char* kWorkingCopyName = "QMMCONF.$$$";
constexpr const char* kNodeFileName = "QMNODE.DAT";

// A file's bytes as read. A record that stayed refused (or whose read failed) is noted and
// reads as zeros; a file that grew meanwhile is read as far as its size said.
struct WholeFile {
  DosResult result = DosResult::Ok;  // the open's or the size query's; nothing read unless Ok
  std::vector<std::uint8_t> bytes;
  std::vector<std::pair<std::uint64_t, DosResult>> refusedRecords;  // by 0-based index
  // The size when it was beyond what may be read: nothing was read then.
  std::optional<std::uint64_t> tooLarge;
};

// The largest conference file torv works on, and its working copy: kMostRecords whole records
// and the part of one more.
constexpr std::uint64_t kMostReadBytes =
    std::uint64_t{kMostRecords} * kRecordSize + kRecordSize - 1;

WholeFile readWholeFile(FileLayer& layer, Clock& clock, const std::string& path,
                        std::uint8_t extraOpenBits = 0) {
  WholeFile file;
  FileHandle handle = kNoHandle;
  file.result = retryWhileDenied(clock, kOpenRetryMs, [&] {
    const OpenOutcome opened =
        layer.open(path, openModeFor(ShareMode::ReadDenyNone) | extraOpenBits);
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
  if (size.bytes > kMostReadBytes) {
    file.tooLarge = size.bytes;
    static_cast<void>(layer.close(handle));
    return file;
  }
  file.bytes.resize(size.bytes);
  // Record by record, so that a node's lock on one record keeps only that one from the check.
  for (std::uint64_t at = 0; at < size.bytes; at += kRecordSize) {
    const auto chunk = std::span(file.bytes)
                           .subspan(at, static_cast<std::size_t>(
                                            std::min<std::uint64_t>(kRecordSize, size.bytes - at)));
    TransferOutcome got;
    const DosResult read = retryWhileDenied(clock, kRecordRetryMs, [&] {
      got = layer.readAt(handle, at, chunk);
      return got.result;
    });
    if (read != DosResult::Ok) {
      std::fill(chunk.begin(), chunk.end(), 0);
      file.refusedRecords.emplace_back(at / kRecordSize, read);
      continue;
    }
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

void checkRecords(const WholeFile& file, CheckReport& report) {
  const std::uint64_t records = file.bytes.size() / kRecordSize;
  auto refused = file.refusedRecords.begin();
  for (std::uint64_t index = 0; index < records; ++index) {
    if (refused != file.refusedRecords.end() && refused->first == index) {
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

// The files a change writes beside QMMCONF.DAT, and the backups' directory, that are there as
// something a change refuses to write through: each is a finding. The journal has its own.
void checkBlockingFiles(FileLayer& layer, CheckReport& report) {
  for (const char* name : {kConferenceFileName, kWorkingCopyName, kStructureLockName}) {
    const std::string path = resolveName(std::string(), name);
    if (const std::optional<FileType> type = notRegularFile(layer, path)) {
      report.findings.emplace_back(BlockingFile{path, *type});
    }
  }
  const std::string conferenceFile = resolveName(std::string(), kConferenceFileName);
  if (const StatusOutcome found = layer.targetStatus(conferenceFile);
      found.result == DosResult::Ok && found.status.type == FileType::Regular &&
      (found.status.mode & 0222) == 0) {
    report.findings.emplace_back(ReadOnlyConferenceFile{conferenceFile});
  }
  const StatusOutcome backups = layer.status(kBackupDirectory);
  if (backups.result == DosResult::Ok && backups.status.type != FileType::Directory) {
    report.findings.emplace_back(BlockingFile{kBackupDirectory, backups.status.type});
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

// The message-base files; gives the message directory as found (empty when it was not).
std::string checkMessageBases(FileLayer& layer, Clock& clock, const EnvironmentLookup& environment,
                              std::uint64_t conferences, CheckReport& report) {
  SharedAccess shared(layer, clock);
  NodeFiles nodes(shared, environment);
  try {
    nodes.loadNodePaths();
  } catch (const ProgramStop& stop) {
    if (stop.kind() == ProgramStop::Kind::Fatal && stop.fatalError() == Fatal::NodeFileMissing) {
      report.findings.emplace_back(NodeFileMissing{});
    } else {
      // It would not open for ten seconds, or not at all.
      report.findings.emplace_back(NodeFileUnreadable{});
    }
    return std::string();
  }
  const std::string& dosPath = nodes.messagePath;
  const HostPath dir = findDosPath(dosPath, environment);
  if (dir.result != DosResult::Ok) {
    report.findings.emplace_back(
        MessageDirectoryMissing{describeMessageDirectory(dosPath, environment)});
    return std::string();
  }
  const ListingOutcome listing = layer.listDirectory(dir.path);
  if (listing.result == DosResult::FileNotFound || listing.result == DosResult::PathNotFound) {
    report.findings.emplace_back(
        MessageDirectoryMissing{describeMessageDirectory(dosPath, environment)});
    return std::string();
  }
  if (listing.result != DosResult::Ok) {
    report.findings.emplace_back(
        MessageDirectoryUnreadable{describeMessageDirectory(dosPath, environment), listing.result});
    return dir.path;
  }
  report.information.emplace_back(
      MessageDirectoryFound{describeMessageDirectory(dosPath, environment)});

  std::vector<ListedName> entries;
  for (const DirectoryEntry& entry : listing.entries) {
    // A symbolic link counts when it leads to an ordinary file, as in the board's own search.
    const bool normalFile =
        entry.kind == EntryKind::File ||
        (entry.kind == EntryKind::Other && findNormalFile(layer, dir.path, entry.name).has_value());
    entries.push_back({entry.name, normalFile});
  }
  checkMessageFiles(entries, conferences, report);
  return dosPath.empty() ? currentDirectory() : dir.path;
}

void checkWorkingCopy(FileLayer& layer, Clock& clock,
                      const std::vector<std::uint8_t>& conferenceFile, CheckReport& report) {
  const std::string path = resolveName(std::string(), kWorkingCopyName);
  const StatusOutcome looked = layer.status(path);
  if (looked.result != DosResult::Ok) {
    report.information.emplace_back(WorkingCopy{WorkingCopyState::Absent});
    return;
  }
  if (looked.status.type != FileType::Regular) {
    return;  // a finding of checkBlockingFiles; never read through
  }
  const WholeFile copy = readWholeFile(layer, clock, path, kOpenNoLink);
  if (copy.result != DosResult::Ok) {
    report.findings.emplace_back(WorkingCopyUnreadable{copy.result});
    return;
  }
  if (copy.tooLarge) {
    report.findings.emplace_back(WorkingCopyOther{*copy.tooLarge, conferenceFile.size(), 0});
    return;
  }
  if (!copy.refusedRecords.empty()) {
    report.findings.emplace_back(WorkingCopyUnreadable{copy.refusedRecords.front().second});
    return;
  }
  compareWorkingCopy(conferenceFile, copy.bytes, report);
}

// The dated backups, oldest first, each with its size.
void listBackups(FileLayer& layer, Clock& clock, CheckReport& report) {
  const ListingOutcome listing = layer.listDirectory(kBackupDirectory);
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
  std::sort(backups.begin(), backups.end());
  for (const auto& [stamp, name] : backups) {
    BackupFound found{std::string(kBackupDirectory) + "/" + name, 0, DosResult::Ok};
    FileHandle handle = kNoHandle;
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

void checkJournal(FileLayer& layer, CheckReport& report, const std::string& boardMessageDirectory) {
  const JournalReading reading = readJournal(layer);
  if (reading.state == JournalState::Absent) {
    return;
  }
  JournalPresent found;
  found.name = reading.name.empty() ? std::string(kJournalName) : reading.name;
  if (reading.state == JournalState::Untrusted) {
    found.outlook = JournalOutlook::Untrusted;
    found.reason = describe(*reading.distrust);
  } else if (structureHoldTaken(layer)) {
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
    if (found.outlook != JournalOutlook::NothingLeft) {
      if (std::optional<std::string> why =
              foreignJournalDirectory(layer, reading, boardMessageDirectory)) {
        found.outlook = JournalOutlook::Untrusted;
        found.reason = *why;
      }
    }
  }
  report.findings.emplace_back(std::move(found));
}

BoardSurvey surveyBoard(FileLayer& layer, Clock& clock, const EnvironmentLookup& environment) {
  BoardSurvey survey;
  const std::string conferencePath = resolveName(std::string(), kConferenceFileName);
  const StatusOutcome looked = layer.status(conferencePath);
  if (looked.result != DosResult::Ok) {
    survey.outcome = BoardSurvey::Outcome::ConferenceFileMissing;
    return survey;
  }
  // A link is read as the nodes read it, when it leads to a regular file; that it is a link is
  // a finding of its own.
  if (looked.status.type != FileType::Regular && !findNormalFile(layer, "", kConferenceFileName)) {
    survey.outcome = BoardSurvey::Outcome::ConferenceFileNotRegular;
    survey.type = looked.status.type;
    return survey;
  }
  const WholeFile conferences = readWholeFile(layer, clock, conferencePath);
  if (conferences.result != DosResult::Ok) {
    survey.outcome = BoardSurvey::Outcome::ConferenceFileUnreadable;
    survey.result = conferences.result;
    return survey;
  }
  if (conferences.tooLarge) {
    survey.outcome = BoardSurvey::Outcome::ConferenceFileTooLarge;
    survey.bytes = *conferences.tooLarge;
    return survey;
  }
  survey.conferences = conferences.bytes.size() / kRecordSize;
  CheckReport& report = survey.report;
  checkConferenceFileSize(conferences.bytes.size(), report);
  checkRecords(conferences, report);
  checkHomeDirectory(layer, report);
  checkBlockingFiles(layer, report);
  const std::string messageDirectory =
      checkMessageBases(layer, clock, environment, survey.conferences, report);
  checkWorkingCopy(layer, clock, conferences.bytes, report);
  listBackups(layer, clock, report);
  checkJournal(layer, report, messageDirectory);
  return survey;
}

}  // namespace data
