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

#include "data/board/conference_files.h"
#include "data/board/record_fields.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
#include "data/safety/change_history.h"
#include "data/safety/history_recorder.h"
#include "data/safety/history_undo.h"
#include "data/safety/structure_hold.h"
#include "shell/board_records.h"
#include "shell/fatal_error.h"
#include "shell/history_command.h"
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
  if (entry.kind != data::HistoryKind::Field) {
    return which + " (" + historyWhat(entry) +
           ") is an add, insert or delete, which torv --undo does not take back yet";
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
  const data::RecordBytes bytes = board[static_cast<std::size_t>(*now - 1)].encode();
  for (const data::FieldBytes& field : entry.fields) {
    const std::vector<std::uint8_t> held = data::fieldBytes(bytes, field.field);
    if (held != field.after) {
      data::HistoryEntry shown;
      shown.conference = *now;
      shown.fields = {{field.field, field.after, held}};
      return which + " is no longer what the board holds: conference " + std::to_string(*now) +
             "'s " + std::string(data::placeOf(field.field).name) + " changed since (" +
             historyWhat(shown).substr(historyWhat(shown).find(": ") + 2) + ")";
    }
  }
  return std::nullopt;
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
  const std::vector<data::HistoryEntry>& entries = history.entries;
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
    data::HistoryRecorder recorder(layer, clock, data::historyActor(environment));
    recorder.how = data::HistoryHow::Undo;
    files.recordChanged = recorder.observer();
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
      // Every change of an import is looked at before any of them is taken back.
      std::vector<std::int16_t> numbers;
      for (const std::size_t index : step) {
        std::int16_t number = 0;
        if (const std::optional<std::string> why = refusal(entries, index, board, number)) {
          return stop(*why, kUndoRefused);
        }
        numbers.push_back(number);
      }
      for (std::size_t k = 0; k < step.size(); ++k) {
        const data::HistoryEntry& entry = entries[step[k]];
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
