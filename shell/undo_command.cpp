#include "shell/undo_command.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "data/board/board_warnings.h"
#include "data/board/conference_files.h"
#include "data/board/message_files.h"
#include "data/board/node_files.h"
#include "data/board/record_fields.h"
#include "data/platform/board_names.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
#include "data/safety/backup_setting.h"
#include "data/safety/change_history.h"
#include "data/safety/history_recorder.h"
#include "data/safety/history_undo.h"
#include "data/safety/structure_hold.h"
#include "data/safety/structure_transaction.h"
#include "shell/board_idle.h"
#include "shell/board_records.h"
#include "shell/fatal_error.h"
#include "shell/history_command.h"
#include "shell/list_command.h"
#include "shell/output_lines.h"

namespace shell {

namespace {

struct UndoRequest {
  std::optional<std::uint64_t> to;
  bool dryRun = false;
};

std::optional<UndoRequest> parseRequest(const std::vector<std::string>& arguments, std::FILE* err) {
  UndoRequest request;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word == "--dry-run" && !request.dryRun) {
      request.dryRun = true;
      continue;
    }
    if (word == "--to" && !request.to && i + 1 < arguments.size()) {
      const std::string& number = arguments[++i];
      std::uint64_t id = 0;
      const auto parsed = std::from_chars(number.data(), number.data() + number.size(), id);
      if (number.empty() || parsed.ec != std::errc() ||
          parsed.ptr != number.data() + number.size() || id == 0) {
        printLine(err, "torv: %s --to takes the number of a history entry, not \"%s\"", kUndoWord,
                  number.c_str());
        return std::nullopt;
      }
      request.to = id;
      continue;
    }
    printLine(err, "torv: %s takes --to ID and --dry-run only, not \"%s\"; see torv --help",
              kUndoWord, word.c_str());
    return std::nullopt;
  }
  return request;
}

// The board as the undo goes: the records read at its start, with what it has taken back.
using Board = std::vector<data::ConferenceRecord>;

// Why `entry`, as conference `number` of `board` holds it, cannot be taken back; nothing when
// it can.
std::optional<std::string> refusal(std::span<const data::HistoryEntry> entries, std::size_t index,
                                   const Board& board, std::int16_t& number) {
  const data::HistoryEntry& entry = entries[index];
  const std::string which = "change " + std::to_string(entry.id);
  if (entry.kind == data::HistoryKind::Delete) {
    // It goes back at its number, which only holds while nothing was renumbered since.
    const std::vector<bool> effect = data::entriesInEffect(entries);
    for (std::size_t later = index + 1; later < entries.size(); ++later) {
      const data::HistoryKind kind = entries[later].kind;
      if (effect[later] && kind != data::HistoryKind::Field) {
        return which + " deleted conference " + std::to_string(entry.conference) +
               ", and the conferences were added to or renumbered since (change " +
               std::to_string(entries[later].id) + ")";
      }
    }
    // A delete answered Yes erased the conference's message files; one made by an undo erased
    // only files that held nothing.
    if (entry.renames && entry.undoes == 0) {
      return which + " deleted conference " + std::to_string(entry.conference) +
             " and erased its message files, which torv does not keep yet";
    }
    if (static_cast<std::size_t>(entry.conference) > board.size() + 1) {
      return which + " deleted conference " + std::to_string(entry.conference) +
             ", a number the board no longer reaches";
    }
    number = entry.conference;
    return std::nullopt;
  }
  const std::optional<std::int16_t> now = data::conferenceNow(entries, index);
  if (!now) {
    return which + " changed conference " + std::to_string(entry.conference) +
           ", which was deleted since";
  }
  if (*now < 1 || static_cast<std::size_t>(*now) > board.size()) {
    return which + " changed conference " + std::to_string(*now) +
           ", which the board does not have";
  }
  number = *now;
  if (entry.kind == data::HistoryKind::Add) {
    // Only the last conference goes without renumbering any other.
    if (static_cast<std::size_t>(*now) != board.size()) {
      return which + " added conference " + std::to_string(*now) + ", which is no longer the last";
    }
    return std::nullopt;
  }
  if (entry.kind == data::HistoryKind::Insert) {
    return std::nullopt;
  }
  const data::RecordBytes bytes = board[static_cast<std::size_t>(*now - 1)].encode();
  for (const data::FieldBytes& field : entry.fields) {
    const std::vector<std::uint8_t> held = data::fieldBytes(bytes, field.field);
    if (held != field.after) {
      return which + " is no longer what the board holds: conference " + std::to_string(*now) +
             "'s " + std::string(data::placeOf(field.field).name) + " changed since (" +
             fieldChangeText({field.field, field.after, held}) + ")";
    }
  }
  return std::nullopt;
}

// What a structural undo works with: the node files (for the callers and the message
// directory), the message files, and the number of backups kept.
struct StructureParts {
  StructureParts(data::SharedAccess& shared, const data::EnvironmentLookup& environment)
      : shared(shared), nodes(shared, environment), messages(shared, nodes, quiet) {
    nodes.loadNodePaths();
    const auto variable = environment ? environment(data::kBackupsVariable) : std::nullopt;
    backups = data::parseBackupSetting(variable ? variable->c_str() : nullptr).keep;
  }
  // Nothing is drawn: a missing message file is no news to a command without a screen.
  struct Quiet final : data::BoardWarnings {
    void busyWarning() override {}
  } quiet;
  data::SharedAccess& shared;
  data::NodeFiles nodes;
  data::MessageFiles messages;
  std::uint32_t backups = 5;
};

// Why the message files of conference `number` keep it from going: one of them holds bytes,
// which would be left under a number that the next add takes; nothing when none does.
std::optional<std::string> messagesKept(data::FileLayer& layer, StructureParts& structure,
                                        std::int16_t number) {
  const std::string directory = structure.nodes.messageDirectoryPath();
  if (directory.empty()) {
    return std::string("and the message directory cannot be found");
  }
  for (const std::string_view extension : data::messageExtensions) {
    const std::string name = data::resolveName(directory, data::messageFileName(number, extension));
    const data::StatusOutcome found = layer.status(name);
    if (found.result == data::DosResult::Ok && found.status.size != 0) {
      return "and its message file " + data::messageFileName(number, extension) + " holds messages";
    }
  }
  return std::nullopt;
}

// Why the add, insert or delete `entry`, at conference `number` of a board of `count`, cannot
// be taken back as the board's files are; nothing when it can.
std::optional<std::string> structureRefusal(data::FileLayer& layer, StructureParts& structure,
                                            const data::HistoryEntry& entry, std::int16_t number,
                                            std::size_t count) {
  const std::string conference = "conference " + std::to_string(number);
  // What goes must hold no messages: an add's would be left to the next add, the files of an
  // insert whose others were renamed would be erased. Without renames an insert's files stay
  // with the conferences they served before it.
  if (entry.kind == data::HistoryKind::Add ||
      (entry.kind == data::HistoryKind::Insert && entry.renames)) {
    if (const std::optional<std::string> why = messagesKept(layer, structure, number)) {
      return (entry.kind == data::HistoryKind::Add ? "added " : "inserted ") + conference + ", " +
             *why;
    }
  }
  if (!entry.renames || entry.kind == data::HistoryKind::Add) {
    return std::nullopt;
  }
  data::SharedAccess& shared = structure.shared;
  data::ConferenceFiles files(shared);
  data::StructureBoard board{shared, files, structure.messages,
                             structure.nodes.messageDirectoryPath(), structure.backups};
  const data::StructureChange change = entry.kind == data::HistoryKind::Insert
                                           ? data::StructureChange::Delete
                                           : data::StructureChange::Insert;
  const data::StructureOutcome looked =
      data::StructureTransaction::check(board, change, number, static_cast<std::uint16_t>(count));
  if (looked.refused()) {
    return "cannot be taken back now: the message file " + looked.file +
           (looked.refusal == data::StructureRefusal::InTheWay   ? " is in the way"
            : looked.refusal == data::StructureRefusal::HeldOpen ? " is held open"
                                                                 : " is read-only");
  }
  return std::nullopt;
}

// The board as the undo of `entry` at conference `number` leaves it.
void changeBoard(Board& board, const data::HistoryEntry& entry, std::int16_t number) {
  const auto at = board.begin() + (number - 1);
  if (entry.kind == data::HistoryKind::Delete) {
    board.insert(at, data::ConferenceRecord::decode(entry.record));
  } else {
    board.erase(at);
  }
}

// The insert or delete that takes `entry` back, on a board of `count` conferences.
data::StructurePlan structureUndo(const data::HistoryEntry& entry, std::int16_t number,
                                  std::uint16_t count) {
  data::StructurePlan plan;
  plan.number = number;
  plan.countBefore = count;
  if (entry.kind == data::HistoryKind::Delete) {
    plan.change = data::StructureChange::Insert;
    plan.inserted = data::ConferenceRecord::decode(entry.record);
  } else {
    plan.change = data::StructureChange::Delete;
  }
  // An add's conference is the last: nothing moves, and its empty files stay where they are.
  plan.renames = entry.kind != data::HistoryKind::Add && entry.renames;
  return plan;
}

std::string structureUndoText(const data::HistoryEntry& entry, std::int16_t number) {
  const std::string conference = "conference " + std::to_string(number);
  if (entry.kind == data::HistoryKind::Delete) {
    return conference + " put back: \"" +
           descriptionText(data::ConferenceRecord::decode(entry.record)) + "\"";
  }
  return conference + " removed again";
}

// The record with the entry's fields as they were before it.
data::ConferenceRecord takenBack(const data::ConferenceRecord& record,
                                 const data::HistoryEntry& entry) {
  data::RecordBytes bytes = record.encode();
  for (const data::FieldBytes& field : entry.fields) {
    std::copy(field.before.begin(), field.before.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(data::placeOf(field.field).offset));
  }
  return data::ConferenceRecord::decode(bytes);
}

// The entry as its undo changes the board: the fields going back.
data::HistoryEntry reversed(const data::HistoryEntry& entry, std::int16_t number) {
  data::HistoryEntry back = entry;
  back.conference = number;
  back.undoes = 0;
  for (data::FieldBytes& field : back.fields) {
    std::swap(field.before, field.after);
  }
  return back;
}

}  // namespace

int runUndoCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                   data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                   std::FILE* err) {
  const std::optional<UndoRequest> request = parseRequest(arguments, err);
  if (!request) {
    return kUndoFailed;
  }
  // Held for the whole undo: conferences are written by number.
  std::variant<data::StructureHold, int> held = holdForRecordChanges(layer, err);
  if (const int* code = std::get_if<int>(&held)) {
    return *code;
  }
  data::StructureHold& hold = std::get<data::StructureHold>(held);

  const data::HistoryReading history = data::readHistory(layer);
  if (history.result == data::DosResult::FileNotFound ||
      history.result == data::DosResult::PathNotFound) {
    printLine(err, "torv: there is no change to take back (%s is not there)", data::kHistoryName);
    return kUndoRefused;
  }
  if (history.result != data::DosResult::Ok) {
    printLine(err, "torv: %s (%s); nothing was changed", history.reason.c_str(),
              data::dosErrorText(history.result).c_str());
    return kUndoFailed;
  }
  // The history as the undo goes on: each change it takes back is followed by an entry that
  // takes it back, so that the later ones see the conferences as they are by then.
  std::vector<data::HistoryEntry> entries = history.entries;
  if (request->to && std::none_of(entries.begin(), entries.end(),
                                  [&](const auto& entry) { return entry.id == *request->to; })) {
    printLine(err, "torv: the history has no change %llu; nothing was changed",
              static_cast<unsigned long long>(*request->to));
    return kUndoFailed;
  }
  const std::vector<std::vector<std::size_t>> plan = data::undoPlan(entries, request->to);
  if (plan.empty()) {
    putLine(err, "torv: every change there is has been taken back; nothing was changed");
    return kUndoRefused;
  }

  try {
    const BoardRecords read = readBoardRecords(layer, clock);
    if (!boardRead(read, err)) {
      return kUndoFailed;
    }
    Board board = read.records();
    data::SharedAccess shared(layer, clock);
    shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
    data::ConferenceFiles files(shared);
    data::HistoryRecorder recorder(layer, clock, environment);
    recorder.how = data::HistoryHow::Undo;
    files.recordChanged = recorder.observer();
    // Made only for an add, insert or delete: a field change needs no node file.
    std::optional<StructureParts> structureParts;
    const auto structure = [&]() -> StructureParts& {
      if (!structureParts) {
        structureParts.emplace(shared, environment);
      }
      return *structureParts;
    };
    std::size_t takenBackCount = 0;
    const auto stop = [&](const std::string& why, int code) {
      printLine(err, "torv: %s; %s", why.c_str(),
                takenBackCount == 0
                    ? "nothing was changed"
                    : (std::to_string(takenBackCount) + " change" +
                       (takenBackCount == 1 ? " was" : "s were") + " taken back before it")
                          .c_str());
      if (const std::optional<std::string> note = recorder.failureNote()) {
        printLine(err, "torv: %s", note->c_str());
      }
      return code;
    };
    for (const std::vector<std::size_t>& step : plan) {
      // Every change of an import is looked at before any of them is taken back, its adds
      // from the last one down.
      std::vector<std::int16_t> numbers;
      Board looked = board;
      bool structural = false;
      for (const std::size_t index : step) {
        const data::HistoryEntry entry = entries[index];
        std::int16_t number = 0;
        if (const std::optional<std::string> why = refusal(entries, index, looked, number)) {
          return stop(*why, kUndoRefused);
        }
        if (entry.kind != data::HistoryKind::Field) {
          structural = true;
          if (const std::optional<std::string> why =
                  structureRefusal(layer, structure(), entry, number, looked.size())) {
            return stop("change " + std::to_string(entry.id) + " " + *why, kUndoRefused);
          }
          changeBoard(looked, entry, number);
        }
        numbers.push_back(number);
      }
      // The structure changes only while nobody is on, as with A, I and D.
      if (structural && !request->dryRun && !nobodyOn(structure().nodes)) {
        return stop(
            "a caller is on, and conferences are added, inserted or deleted only while "
            "nobody is",
            kUndoRefused);
      }
      for (std::size_t k = 0; k < step.size(); ++k) {
        // A copy: the entries grow as the undo goes.
        const data::HistoryEntry entry = entries[step[k]];
        if (entry.kind != data::HistoryKind::Field) {
          const std::string line =
              "change " + std::to_string(entry.id) + ": " + structureUndoText(entry, numbers[k]);
          if (request->dryRun) {
            putLine(out, "would take back " + line);
          } else {
            files.countConferences(data::ShareMode::ReadDenyWrite);
            const data::StructurePlan change =
                structureUndo(entry, numbers[k], files.conferenceCount);
            StructureParts& parts = structure();
            data::StructureBoard structureBoard{shared,         files,
                                                parts.messages, parts.nodes.messageDirectoryPath(),
                                                parts.backups,  &recorder};
            data::StructureTransaction transaction(structureBoard, hold);
            recorder.undoing = entry.id;
            const data::StructureOutcome outcome = transaction.run(change);
            recorder.undoing = 0;
            if (outcome.refused()) {
              return stop("change " + std::to_string(entry.id) + " could not be taken back: " +
                              (outcome.detail.empty() ? std::string("the change was refused")
                                                      : outcome.detail),
                          kUndoFailed);
            }
            putLine(err, "torv: took back " + line);
            ++takenBackCount;
          }
          changeBoard(board, entry, numbers[k]);
          continue;
        }
        const auto index = static_cast<std::int16_t>(numbers[k] - 1);
        data::ConferenceRecord& shown = board[static_cast<std::size_t>(index)];
        const std::string line =
            "change " + std::to_string(entry.id) + ": " + historyWhat(reversed(entry, numbers[k]));
        if (request->dryRun) {
          putLine(out, "would take back " + line);
          shown = takenBack(shown, entry);
          continue;
        }
        // Looked at again under the record's lock: a node may have written the field since
        // the board was read.
        bool still = true;
        recorder.undoing = entry.id;
        const data::DosResult written =
            files.updateConference(index, [&](data::ConferenceRecord& onDisk) {
              const data::RecordBytes bytes = onDisk.encode();
              still = std::all_of(entry.fields.begin(), entry.fields.end(), [&](const auto& f) {
                return data::fieldBytes(bytes, f.field) == f.after;
              });
              if (still) {
                onDisk = takenBack(onDisk, entry);
              }
            });
        recorder.undoing = 0;
        if (written != data::DosResult::Ok) {
          return stop("conference " + std::to_string(numbers[k]) + " could not be written (" +
                          data::dosErrorText(written) + ")",
                      kUndoFailed);
        }
        shown = files.current;
        if (!still) {
          return stop("change " + std::to_string(entry.id) +
                          " is no longer what the board holds: conference " +
                          std::to_string(numbers[k]) + " was written meanwhile",
                      kUndoRefused);
        }
        putLine(err, "torv: took back " + line);
        ++takenBackCount;
      }
      for (const std::size_t index : step) {
        data::HistoryEntry back;
        back.id = entries.back().id + 1;
        back.undoes = entries[index].id;
        entries.push_back(back);
      }
    }
    shared.closeShared(data::FileKind::Conference);
    if (const std::optional<std::string> note = recorder.failureNote()) {
      printLine(err, "torv: %s", note->c_str());
    }
  } catch (const data::ProgramStop& stop) {
    reportStopLines(stop, err);
    return kUndoFailed;
  }
  return request->dryRun ? checkedOutput(out, err, kUndoDone) : kUndoDone;
}

}  // namespace shell
