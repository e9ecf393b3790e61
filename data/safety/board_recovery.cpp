#include "data/safety/board_recovery.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <set>

#include "data/board/conference_reader.h"
#include "data/board/conference_record.h"
#include "data/platform/board_names.h"
#include "data/platform/dos_paths.h"
#include "data/platform/file_beside.h"
#include "data/platform/file_checks.h"
#include "data/platform/file_checksum.h"
#include "data/platform/hex_digits.h"
#include "data/platform/shared_access.h"
#include "data/safety/change_history.h"
#include "data/safety/journal_text.h"
#include "data/safety/journal_trust.h"
#include "data/safety/message_moves.h"
#include "data/safety/structure_hold.h"

namespace data {

namespace {

constexpr std::uint64_t kRecordBytes = kRecordSize;
constexpr std::uint8_t kCopyOpenMode = kReadDenyWrite | kOpenNoLink;

// One format string per message, not a run of short literals: an optimising build lays those
// out as pieces of immediate data, which package checkers take for misspelt words.
template <typename... Values>
std::string formatted(const char* format, Values... values) {
  const int length = std::snprintf(nullptr, 0, format, values...);
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, values...);
  text.pop_back();
  return text;
}

std::string dosError(DosResult result) {
  return dosErrorText(result);
}

std::string hex(std::uint32_t value) {
  return hexDigits(value, 8);
}

std::string inDirectory(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

std::string lowered(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return folded;
}

RecoveryDiagnosis refused(RecoveryDiagnosis diagnosis, RecoveryRefusal refusal) {
  diagnosis.action = RecoveryAction::Refuse;
  diagnosis.refusal = std::move(refusal);
  return diagnosis;
}

RecoveryDiagnosis untrusted(RecoveryDiagnosis diagnosis, RecoveryRefusal refusal) {
  diagnosis.action = RecoveryAction::Untrusted;
  diagnosis.refusal = std::move(refusal);
  return diagnosis;
}

// A refusal of `kind` about `file`, with the failing call's result.
RecoveryRefusal refusal(RecoveryRefusal::Kind kind, std::string file,
                        DosResult result = DosResult::Ok) {
  RecoveryRefusal made;
  made.kind = kind;
  made.file = std::move(file);
  made.result = result;
  return made;
}

}  // namespace

std::string describe(const RecoveryRefusal& refusal) {
  using Kind = RecoveryRefusal::Kind;
  const std::string& file = refusal.file;
  switch (refusal.kind) {
    case Kind::JournalUnreadable:
    case Kind::CopyUnreadable:
    case Kind::ConferenceUnreadable:
      return file + " cannot be read (" + dosError(refusal.result) + ")";
    case Kind::JournalDistrusted:
      return describe(refusal.distrust);
    case Kind::ForeignDirectory:
      return refusal.words;
    case Kind::NotWrittenThrough:
      return file + " is " + fileTypeName(refusal.type) +
             ", which torv neither reads back nor writes through";
    case Kind::CopyNotTheJournals:
      return file + " is not the working copy that the journal names (" +
             std::to_string(refusal.size) + " bytes, CRC " + hex(refusal.crc) +
             "; the journal: " + std::to_string(refusal.expectedSize) + " bytes, CRC " +
             hex(refusal.expectedCrc) + ")";
    case Kind::RebuiltSizeWrong:
      return file + " holds " + std::to_string(refusal.size) + " bytes; after the " +
             journalOperationName(refusal.operation) + " it holds " +
             std::to_string(refusal.records) + " records (" +
             std::to_string(refusal.records * kRecordBytes) + " bytes)";
    case Kind::InTheWay:
      return file + " is in the way of the message files";
    case Kind::HeldOpen:
      return file + " is held open by another program";
    case Kind::ReadOnly:
      return file + " is read-only, and a delete erases it";
    case Kind::DirectoryUnlistable:
      return "the message directory " + file + " cannot be listed (" + dosError(refusal.result) +
             ")";
    case Kind::NamesFitNoPoint:
      return "the message files in " + file +
             " are not where any point of the journal's renames leaves them";
    case Kind::FileUnidentifiable:
      return file + " cannot be identified (" + dosError(refusal.result) + ")";
    case Kind::FileReplaced:
      break;
  }
  return formatted(
      "%s is not the file the journal names (device %llu, inode %llu; the journal: device "
      "%llu, inode %llu): it was replaced since",
      file.c_str(), static_cast<unsigned long long>(refusal.found.device),
      static_cast<unsigned long long>(refusal.found.inode),
      static_cast<unsigned long long>(refusal.expected.device),
      static_cast<unsigned long long>(refusal.expected.inode));
}

// A journal whose record leads elsewhere is never followed there, be it another board's
// directory or one that only its writer chose.
std::optional<std::string> foreignJournalDirectory(FileLayer& layer, const JournalReading& reading,
                                                   const std::string& board) {
  const std::string& recorded = reading.journal.start.messageDirectory;
  const std::string path = recordedDirectoryPath(recorded, currentDirectory());
  const std::string journalDirectory = recorded.empty() ? std::string("none") : path;
  if (board.empty()) {
    return formatted(
        "%s names the message directory %s, and the board's own cannot be found (QMNODE.DAT "
        "and the TORV_DRIVE_ variables lead nowhere)",
        reading.name.c_str(), journalDirectory.c_str());
  }
  const IdentityOutcome ours = layer.identify(board);
  const IdentityOutcome theirs =
      path.empty() ? IdentityOutcome{DosResult::PathNotFound, {}} : layer.identify(path);
  if (ours.result != DosResult::Ok || theirs.result != DosResult::Ok ||
      ours.identity != theirs.identity) {
    return formatted("%s names the message directory %s, which is not the board's own, %s",
                     reading.name.c_str(), journalDirectory.c_str(), board.c_str());
  }
  return std::nullopt;
}

namespace {

void diagnoseRebuilding(RecoveryDiagnosis& diagnosis, FileLayer& layer) {
  const JournalStart& start = diagnosis.reading.journal.start;
  const ChecksumOutcome copy = checksumFile(layer, resolveName(std::string(), "QMMCONF.$$$"));
  if (copy.result != DosResult::Ok) {
    diagnosis = refused(diagnosis,
                        refusal(RecoveryRefusal::Kind::CopyUnreadable, "QMMCONF.$$$", copy.result));
    return;
  }
  if (copy.size != start.copySize || copy.crc != start.copyChecksum) {
    RecoveryRefusal why = refusal(RecoveryRefusal::Kind::CopyNotTheJournals, "QMMCONF.$$$");
    why.size = copy.size;
    why.crc = copy.crc;
    why.expectedSize = start.copySize;
    why.expectedCrc = start.copyChecksum;
    diagnosis = refused(diagnosis, why);
    return;
  }
  diagnosis.action = RecoveryAction::PutBack;
}

// The size of `path` as an open of it gives it, without reading it.
SizeOutcome sizeOf(FileLayer& layer, const std::string& path) {
  const OpenOutcome opened = layer.open(path, kCopyOpenMode);
  if (opened.result != DosResult::Ok) {
    return {opened.result, 0};
  }
  const SizeOutcome size = layer.size(opened.handle);
  static_cast<void>(layer.close(opened.handle));
  return size;
}

// The rebuilt file must have the size the change gives it; node writes since may have changed
// records, never the size.
bool rebuiltSizeFits(RecoveryDiagnosis& diagnosis, FileLayer& layer) {
  const JournalStart& start = diagnosis.reading.journal.start;
  const std::uint64_t records =
      start.operation == StructureChange::Insert ? start.countBefore + 1u : start.countBefore - 1u;
  const SizeOutcome file = sizeOf(layer, resolveName(std::string(), "QMMCONF.DAT"));
  if (file.result != DosResult::Ok) {
    diagnosis = refused(diagnosis, refusal(RecoveryRefusal::Kind::ConferenceUnreadable,
                                           "QMMCONF.DAT", file.result));
    return false;
  }
  if (file.bytes != records * kRecordBytes) {
    RecoveryRefusal why = refusal(RecoveryRefusal::Kind::RebuiltSizeWrong, "QMMCONF.DAT");
    why.size = file.bytes;
    why.records = records;
    why.operation = start.operation;
    diagnosis = refused(diagnosis, why);
    return false;
  }
  return true;
}

void diagnoseRebuilt(RecoveryDiagnosis& diagnosis, FileLayer& layer, Clock& clock) {
  if (!rebuiltSizeFits(diagnosis, layer)) {
    return;
  }
  const JournalStart& start = diagnosis.reading.journal.start;
  const std::string& directory = diagnosis.messageDirectory;
  if (!start.renames) {
    // Answered No: the rebuilt file is the whole change, and no message file moves.
    diagnosis.action = RecoveryAction::Finish;
    return;
  }
  // No file has moved yet: the plan is the one the editor would have made.
  const MovePlan plan =
      planMessageMoves(layer, clock, directory, start.operation, start.number, start.countBefore);
  switch (plan.verdict) {
    case MovePlan::Verdict::Clear:
      diagnosis.action = RecoveryAction::Finish;
      diagnosis.remaining = plan.steps;
      return;
    case MovePlan::Verdict::InTheWay:
      diagnosis = refused(diagnosis, refusal(RecoveryRefusal::Kind::InTheWay, plan.obstacle));
      return;
    case MovePlan::Verdict::HeldOpen:
      diagnosis = refused(diagnosis, refusal(RecoveryRefusal::Kind::HeldOpen, plan.obstacle));
      return;
    case MovePlan::Verdict::ReadOnly:
      diagnosis = refused(diagnosis, refusal(RecoveryRefusal::Kind::ReadOnly, plan.obstacle));
      return;
    case MovePlan::Verdict::Unlistable:
      diagnosis = refused(
          diagnosis, refusal(RecoveryRefusal::Kind::DirectoryUnlistable, directory, plan.result));
      return;
  }
}

// Why the file that a step starts from is not the one the journal planned the step on (by its
// device and inode); nothing when it is.
std::optional<RecoveryRefusal> notPlannedFile(FileLayer& layer, const std::string& directory,
                                              const MessageStep& step) {
  const std::string path = inDirectory(directory, step.from);
  const IdentityOutcome found = layer.identify(path);
  if (found.result != DosResult::Ok) {
    return refusal(RecoveryRefusal::Kind::FileUnidentifiable, path, found.result);
  }
  if (found.identity != step.identity) {
    RecoveryRefusal why = refusal(RecoveryRefusal::Kind::FileReplaced, path);
    why.found = found.identity;
    why.expected = step.identity;
    return why;
  }
  return std::nullopt;
}

// How far the renames got is read from the names: the steps are made one after another from
// the names they were planned on, so the names the plan touches pass through one set after
// each step, and the set there now says how many are made. The sets are followed step by step
// with a count of the names in which they differ from the one there now, so the cost grows
// with the steps, not with their square.
void diagnoseRenaming(RecoveryDiagnosis& diagnosis, FileLayer& layer) {
  if (!rebuiltSizeFits(diagnosis, layer)) {
    return;
  }
  const std::string& directory = diagnosis.messageDirectory;
  const ListingOutcome listed = layer.listDirectory(directory.empty() ? "." : directory);
  if (listed.result != DosResult::Ok) {
    diagnosis = refused(
        diagnosis, refusal(RecoveryRefusal::Kind::DirectoryUnlistable, directory, listed.result));
    return;
  }
  const std::vector<MessageStep>& steps = diagnosis.reading.journal.steps;
  std::set<std::string> touched;
  std::set<std::string> names;  // before the first step
  for (const MessageStep& step : steps) {
    touched.insert(step.from);
    names.insert(step.from);
    if (step.kind == MessageStep::Kind::Rename) {
      touched.insert(step.to);
    }
  }
  std::set<std::string> now;
  std::set<std::string> folded;
  for (const DirectoryEntry& entry : listed.entries) {
    folded.insert(lowered(entry.name));
    if (touched.contains(entry.name)) {
      now.insert(entry.name);
    }
  }
  // The names in one set and not in the other.
  std::size_t differing = 0;
  for (const std::string& name : touched) {
    differing += names.contains(name) != now.contains(name) ? 1 : 0;
  }
  std::vector<std::size_t> matches;
  for (std::size_t made = 0;; ++made) {
    if (differing == 0) {
      matches.push_back(made);
    }
    if (made == steps.size()) {
      break;
    }
    const auto remove = [&](const std::string& name) {
      if (names.erase(name) != 0) {
        differing = now.contains(name) ? differing + 1 : differing - 1;
      }
    };
    const auto add = [&](const std::string& name) {
      if (names.insert(name).second) {
        differing = now.contains(name) ? differing - 1 : differing + 1;
      }
    };
    remove(steps[made].from);
    if (steps[made].kind == MessageStep::Kind::Rename) {
      add(steps[made].to);
    }
  }
  if (matches.size() != 1) {
    diagnosis = refused(diagnosis, refusal(RecoveryRefusal::Kind::NamesFitNoPoint, directory));
    return;
  }
  const std::size_t first = matches.front();
  // The first remaining rename's target must be free in any letter case; the later ones are
  // freed by the steps before them.
  if (first < steps.size() && steps[first].kind == MessageStep::Kind::Rename &&
      folded.contains(lowered(steps[first].to)) && !now.contains(steps[first].to)) {
    diagnosis = refused(diagnosis, refusal(RecoveryRefusal::Kind::InTheWay, steps[first].to));
    return;
  }
  // Each file still to move must be the very file the journal planned on: the names alone
  // would let another file that took such a name be renamed or erased.
  for (std::size_t i = first; diagnosis.sameDirectory && i < steps.size(); ++i) {
    if (std::optional<RecoveryRefusal> why = notPlannedFile(layer, directory, steps[i])) {
      diagnosis = refused(diagnosis, *why);
      return;
    }
  }
  diagnosis.action = RecoveryAction::Finish;
  diagnosis.remaining.assign(steps.begin() + static_cast<std::ptrdiff_t>(first), steps.end());
}

// Where putting the working copy back stopped, with the call's result.
struct PutBackFailure {
  enum class Step : std::uint8_t { OpenCopy, MakeFile, ReadCopy, WriteFile, CommitFile, ReadBack };
  Step step;
  DosResult result = DosResult::Ok;
};

std::string describe(const PutBackFailure& failure) {
  const std::string why = " (" + dosError(failure.result) + ")";
  switch (failure.step) {
    case PutBackFailure::Step::OpenCopy:
      return "QMMCONF.$$$ cannot be opened" + why;
    case PutBackFailure::Step::MakeFile:
      return "QMMCONF.DAT cannot be made anew" + why;
    case PutBackFailure::Step::ReadCopy:
      return "QMMCONF.$$$ cannot be read" + why;
    case PutBackFailure::Step::WriteFile:
      return "QMMCONF.DAT cannot be written" + why;
    case PutBackFailure::Step::CommitFile:
      return "QMMCONF.DAT cannot be put on the disk" + why;
    case PutBackFailure::Step::ReadBack:
      break;
  }
  return "QMMCONF.DAT does not read back as the working copy";
}

// The bytes of the open `copy` into the open `file` from its start.
std::optional<PutBackFailure> copyBytes(FileLayer& layer, FileHandle copy, FileHandle file) {
  std::array<std::uint8_t, 2048> block{};
  for (std::uint64_t offset = 0;;) {
    const TransferOutcome read = layer.readAt(copy, offset, block);
    if (read.result != DosResult::Ok) {
      return PutBackFailure{PutBackFailure::Step::ReadCopy, read.result};
    }
    if (read.count == 0) {
      return std::nullopt;
    }
    const TransferOutcome written =
        layer.writeAt(file, offset, std::span(block.data(), read.count));
    if (written.result != DosResult::Ok || written.count != read.count) {
      return PutBackFailure{PutBackFailure::Step::WriteFile, written.result == DosResult::Ok
                                                                 ? DosResult::ShortWrite
                                                                 : written.result};
    }
    offset += read.count;
  }
}

// The working copy written into a new file beside QMMCONF.DAT and renamed over it, while the
// nodes are kept out of the old one: QMMCONF.DAT is whole at every moment. False when that
// cannot be done, the old file as it was.
bool putBackBeside(FileLayer& layer, Clock& clock, FileHandle copy, const std::string& fileName) {
  FileHandle kept = kNoHandle;
  static_cast<void>(retryWhileDenied(clock, kOpenRetryMs, [&] {
    const OpenOutcome opened = layer.open(fileName, kReadDenyAll);
    kept = opened.result == DosResult::Ok ? opened.handle : kNoHandle;
    return opened.result;
  }));
  if (kept == kNoHandle) {
    return false;
  }
  bool placed = false;
  if (std::optional<FileBeside> beside = FileBeside::make(layer, fileName, kRebuiltName)) {
    placed = !copyBytes(layer, copy, beside->handle()) && beside->putInPlace() == DosResult::Ok;
  }
  static_cast<void>(layer.close(kept));
  return placed;
}

// The bytes of the open `copy` into QMMCONF.DAT made anew in place, and on the disk.
std::optional<PutBackFailure> putBackInPlace(FileLayer& layer, Clock& clock, FileHandle copy,
                                             const std::string& fileName) {
  OpenOutcome file;
  static_cast<void>(retryWhileDenied(clock, kOpenRetryMs, [&] {
    file = layer.create(fileName);
    return file.result;
  }));
  if (file.result != DosResult::Ok) {
    return PutBackFailure{PutBackFailure::Step::MakeFile, file.result};
  }
  std::optional<PutBackFailure> failure = copyBytes(layer, copy, file.handle);
  if (!failure) {
    if (const DosResult committed = layer.commit(file.handle); committed != DosResult::Ok) {
      failure = PutBackFailure{PutBackFailure::Step::CommitFile, committed};
    }
  }
  static_cast<void>(layer.close(file.handle));
  return failure;
}

// QMMCONF.$$$ back over QMMCONF.DAT, byte for byte, and on the disk: beside it where it can be,
// else in place.
std::optional<PutBackFailure> putBack(FileLayer& layer, Clock& clock, const JournalStart& start) {
  const std::string copyName = resolveName(std::string(), "QMMCONF.$$$");
  const std::string fileName = resolveName(std::string(), "QMMCONF.DAT");
  const OpenOutcome copy = layer.open(copyName, kCopyOpenMode);
  if (copy.result != DosResult::Ok) {
    return PutBackFailure{PutBackFailure::Step::OpenCopy, copy.result};
  }
  std::optional<PutBackFailure> failure;
  if (!putBackBeside(layer, clock, copy.handle, fileName)) {
    failure = putBackInPlace(layer, clock, copy.handle, fileName);
  }
  static_cast<void>(layer.close(copy.handle));
  if (failure) {
    return failure;
  }
  const ChecksumOutcome back = checksumFile(layer, fileName);
  if (back.result != DosResult::Ok || back.size != start.copySize ||
      back.crc != start.copyChecksum) {
    return PutBackFailure{PutBackFailure::Step::ReadBack, back.result};
  }
  return std::nullopt;
}

std::string stepText(const MessageStep& step) {
  return step.kind == MessageStep::Kind::Rename ? "renamed " + step.from + " to " + step.to
                                                : "erased " + step.from;
}

// Writes the change that `start` began into the history, as finished by the recovery, unless
// an entry of the history is that very change already (the same working copy's CRC-32).
void recordFinishedChange(FileLayer& layer, const JournalStart& start, HistoryRecorder& history) {
  const HistoryKind kind =
      start.operation == StructureChange::Insert ? HistoryKind::Insert : HistoryKind::Delete;
  const HistoryReading reading = readHistory(layer);
  for (const HistoryEntry& entry : reading.entries) {
    if (entry.kind == kind && entry.conference == start.number &&
        entry.journal == start.copyChecksum) {
      return;
    }
  }
  HistoryEntry entry;
  entry.kind = kind;
  entry.conference = start.number;
  entry.countBefore = start.countBefore;
  entry.renames = start.renames;
  entry.journal = start.copyChecksum;
  // The inserted record is where the rebuilt file has it; the deleted one where the working
  // copy still has it.
  const std::string file =
      resolveName(std::string(), kind == HistoryKind::Insert ? "QMMCONF.DAT" : "QMMCONF.$$$");
  entry.record = readOneRecord(layer, file, static_cast<std::uint64_t>(start.number - 1))
                     .value_or(RecordBytes{});
  const HistoryHow how = history.how;
  history.how = HistoryHow::Recover;
  history.recordEntry(std::move(entry));
  history.how = how;
}

}  // namespace

bool changeInterrupted(FileLayer& layer) {
  const JournalReading reading = readJournal(layer);
  return reading.state != JournalState::Absent && !structureHoldTaken(layer);
}

RecoveryDiagnosis diagnoseInterruptedChange(FileLayer& layer, Clock& clock,
                                            const std::string& boardMessageDirectory) {
  RecoveryDiagnosis diagnosis;
  diagnosis.reading = readJournal(layer);
  switch (diagnosis.reading.state) {
    case JournalState::Absent:
      return diagnosis;
    case JournalState::Unreadable:
      return refused(diagnosis, refusal(RecoveryRefusal::Kind::JournalUnreadable,
                                        diagnosis.reading.name, diagnosis.reading.result));
    case JournalState::Untrusted: {
      RecoveryRefusal why;
      why.kind = RecoveryRefusal::Kind::JournalDistrusted;
      why.distrust = *diagnosis.reading.distrust;
      return untrusted(diagnosis, std::move(why));
    }
    case JournalState::Unstarted:
      diagnosis.action = RecoveryAction::DropJournal;
      return diagnosis;
    case JournalState::Valid:
      break;
  }
  if (diagnosis.reading.journal.phase == JournalPhase::Done) {
    diagnosis.action = RecoveryAction::DropJournal;
    return diagnosis;
  }
  if (std::optional<std::string> why =
          foreignJournalDirectory(layer, diagnosis.reading, boardMessageDirectory)) {
    RecoveryRefusal refusal;
    refusal.kind = RecoveryRefusal::Kind::ForeignDirectory;
    refusal.words = std::move(*why);
    return untrusted(diagnosis, std::move(refusal));
  }
  diagnosis.messageDirectory = boardMessageDirectory;
  const FileIdentity recorded = diagnosis.reading.journal.start.directoryIdentity;
  const IdentityOutcome now = layer.identify(boardMessageDirectory);
  diagnosis.sameDirectory =
      recorded != FileIdentity{} && now.result == DosResult::Ok && now.identity == recorded;
  for (const char* name : {"QMMCONF.DAT", "QMMCONF.$$$"}) {
    if (const std::optional<FileType> type =
            notRegularFile(layer, resolveName(std::string(), name))) {
      RecoveryRefusal why = refusal(RecoveryRefusal::Kind::NotWrittenThrough, name);
      why.type = *type;
      return refused(diagnosis, why);
    }
  }
  switch (diagnosis.reading.journal.phase) {
    case JournalPhase::Rebuilding:
      diagnoseRebuilding(diagnosis, layer);
      break;
    case JournalPhase::Rebuilt:
      diagnoseRebuilt(diagnosis, layer, clock);
      break;
    case JournalPhase::Renaming:
      diagnoseRenaming(diagnosis, layer);
      break;
    case JournalPhase::Done:
      break;
  }
  return diagnosis;
}

RecoveryOutcome recoverInterruptedChange(FileLayer& layer, Clock& clock,
                                         const RecoveryDiagnosis& diagnosis,
                                         HistoryRecorder* history) {
  RecoveryOutcome outcome;
  const ChangeJournal& journal = diagnosis.reading.journal;
  switch (diagnosis.action) {
    case RecoveryAction::None:
      outcome.whole = true;
      return outcome;
    case RecoveryAction::Refuse:
    case RecoveryAction::Untrusted:
      outcome.failure = diagnosis.refusal ? describe(*diagnosis.refusal) : std::string();
      return outcome;
    case RecoveryAction::DropJournal:
      break;
    case RecoveryAction::PutBack: {
      if (const std::optional<PutBackFailure> failure = putBack(layer, clock, journal.start)) {
        outcome.failure = describe(*failure);
        return outcome;
      }
      outcome.done.push_back("put QMMCONF.$$$ back over QMMCONF.DAT: the board is as before " +
                             describeChange(journal));
      break;
    }
    case RecoveryAction::Finish: {
      const std::string& directory = diagnosis.messageDirectory;
      // Steps planned here must be in the journal before the first of them is made, so that a
      // recovery cut short is taken up where it stopped.
      if (journal.phase == JournalPhase::Rebuilt && journal.start.renames) {
        const DosResult marked = markJournal(layer, JournalPhase::Renaming, diagnosis.remaining);
        if (marked != DosResult::Ok) {
          outcome.failure = "the journal cannot be written (" + dosError(marked) + ")";
          return outcome;
        }
      }
      for (const MessageStep& step : diagnosis.remaining) {
        if (std::optional<RecoveryRefusal> why =
                diagnosis.sameDirectory ? notPlannedFile(layer, directory, step) : std::nullopt) {
          outcome.failure = describe(*why);
          return outcome;
        }
        const DosResult made =
            step.kind == MessageStep::Kind::Rename
                ? layer.rename(inDirectory(directory, step.from), inDirectory(directory, step.to))
                : layer.erase(inDirectory(directory, step.from));
        if (made != DosResult::Ok) {
          outcome.failure = "could not have " + stepText(step) + " (" + dosError(made) + ")";
          return outcome;
        }
        outcome.done.push_back(stepText(step));
      }
      const DosResult named = layer.commitDirectory(directory.empty() ? "." : directory);
      if (named != DosResult::Ok) {
        outcome.failure =
            "the message directory's names cannot be put on the disk (" + dosError(named) + ")";
        return outcome;
      }
      if (history != nullptr) {
        recordFinishedChange(layer, journal.start, *history);
      }
      outcome.done.push_back("finished " + describeChange(journal) +
                             (journal.start.renames
                                  ? std::string()
                                  : std::string(", renaming no message file as was answered")) +
                             ": the board is as after it");
      break;
    }
  }
  // A journal with nothing left to do may be cut inside its first line: it only goes.
  const DosResult ended =
      diagnosis.action == RecoveryAction::DropJournal ? removeJournal(layer) : endJournal(layer);
  if (ended != DosResult::Ok) {
    outcome.failure = "the journal cannot be removed (" + dosError(ended) + ")";
    return outcome;
  }
  if (diagnosis.action == RecoveryAction::DropJournal) {
    outcome.done.push_back("removed the journal " + diagnosis.reading.name +
                           ": nothing was left to do");
  }
  outcome.whole = true;
  return outcome;
}

std::string finishText(const RecoveryDiagnosis& diagnosis) {
  const JournalStart& start = diagnosis.reading.journal.start;
  if (!start.renames) {
    return "rename no message file, as was answered";
  }
  std::size_t erases = 0;
  for (const MessageStep& step : diagnosis.remaining) {
    erases += step.kind == MessageStep::Kind::Erase ? 1 : 0;
  }
  const std::size_t renames = diagnosis.remaining.size() - erases;
  const auto files = [](std::size_t n) {
    return std::to_string(n) + (n == 1 ? " message file" : " message files");
  };
  if (erases > 0) {
    return formatted("erase the %s of the deleted conference %d and rename %zu more",
                     files(erases).c_str(), static_cast<int>(start.number), renames);
  }
  if (renames == 0) {
    return "rename no message file: none is left to move";
  }
  return "rename the " + files(renames) + " still to move";
}

}  // namespace data
