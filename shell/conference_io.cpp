// --export and --import: the board's records read as the editor reads them, the export's
// output, and the import's input checked whole before anything is written.
#include "shell/conference_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <variant>

#include "data/board/conference_files.h"
#include "data/board/conference_reader.h"
#include "data/board/conference_record.h"
#include "data/board/node_files.h"
#include "data/platform/board_names.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
#include "data/safety/change_journal.h"
#include "data/safety/history_recorder.h"
#include "data/safety/structure_hold.h"
#include "shell/board_idle.h"
#include "shell/board_limits.h"
#include "shell/board_own_files.h"
#include "shell/board_records.h"
#include "shell/export_output.h"
#include "shell/fatal_error.h"
#include "shell/import_input.h"
#include "shell/output_lines.h"
#include "shell/recover_command.h"
#include "text/conference_changes.h"
#include "text/conference_csv.h"
#include "text/conference_json.h"
#include "text/conference_text.h"

namespace shell {

using text::changeLine;
using text::changeTowards;
using text::ConferenceText;
using text::conferenceText;
using text::exportCsv;
using text::exportJson;
using text::FieldChange;
using text::fieldChanges;
using text::InputFault;
using text::looksLikeJson;
using text::ParseResult;
using text::readConferencesCsv;
using text::readConferencesJson;
using text::recordsOnBoard;

namespace {

constexpr std::size_t kMostConferences = data::kMostConferences;

// The faults of an input, each with its place, then how many there were; true when there were
// any. A fault of the whole input (no conference has number 12) has no line to name.
bool reportFaults(const ParseResult& parsed, const std::string& name, std::FILE* err) {
  for (const InputFault& fault : parsed.faults) {
    std::string where = name;
    if (fault.line > 0) {
      where += ":" + std::to_string(fault.line);
      if (fault.column > 0) {
        where += ":" + std::to_string(fault.column);
      }
    }
    printLine(err, "torv: %s: %s%s%s", where.c_str(), fault.field.c_str(),
              fault.field.empty() ? "" : ": ", fault.message.c_str());
  }
  if (parsed.faultCount > parsed.faults.size()) {
    const std::size_t unshown = parsed.faultCount - parsed.faults.size();
    printLine(err, "torv: ... and %zu more fault%s in %s", unshown, unshown == 1 ? "" : "s",
              name.c_str());
  }
  if (parsed.faultCount != 0) {
    printLine(err, "torv: %zu fault%s in %s; nothing was changed", parsed.faultCount,
              parsed.faultCount == 1 ? "" : "s", name.c_str());
  }
  return parsed.faultCount != 0;
}

// The word after the command that names its file: "-" for the standard stream, or a name that
// does not start with a minus.
bool fileWord(const std::string& word) {
  return word == "-" || (!word.empty() && word[0] != '-');
}

// The busy warning, as an answer.
}  // namespace

// Only the first argument decides, and it must match exactly; the run functions rely on this and
// start parsing at index 1.
bool isExportCommand(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front() == kExportWord;
}

bool isImportCommand(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front() == kImportWord;
}

int runExportCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                     data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                     std::FILE* err) {
  bool csv = false;
  std::string path;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--csv" && !csv) {
      csv = true;
    } else if (path.empty() && fileWord(arguments[i])) {
      path = arguments[i];
    } else {
      printLine(err, "torv: %s: what is \"%s\"? usage: torv --export [--csv] [FILE]", kExportWord,
                arguments[i].c_str());
      return kTextFailed;
    }
  }
  const BoardRecords board = readBoardRecords(layer, clock);
  // The export holds the file as it is, also in the middle of an insert or delete; the sysop
  // must know that it is not the board as it was nor as it will be.
  if (board.found) {
    noteInterruptedChange(layer, err);
  }
  if (!boardRead(board, err)) {
    return kTextFailed;
  }
  std::vector<ConferenceText> conferences;
  for (std::size_t i = 0; i < board.records().size(); ++i) {
    conferences.push_back(conferenceText(board.records()[i], static_cast<int>(i + 1)));
  }
  const std::string text = csv ? exportCsv(conferences) : exportJson(conferences);
  if (path.empty() || path == "-") {
    errno = 0;
    const bool whole = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (checkedOutput(out, err, kTextDone, whole ? 0 : errno) != kTextDone) {
      return kTextFailed;
    }
  } else {
    const ExportTarget target = findExportTarget(layer, path);
    if (target.kind == ExportTarget::Kind::Refused) {
      printLine(err, "torv: %s cannot be written: %s", path.c_str(), target.why.c_str());
      return kTextFailed;
    }
    // The board's own files are written only through the sharing protocol, record by record;
    // an export over one would put JSON where the nodes read records.
    if (target.kind == ExportTarget::Kind::Replace) {
      std::optional<std::string> own;
      try {
        own = boardFileAt(layer, clock, environment, target.path);
      } catch (const data::ProgramStop& stop) {
        reportStopLines(stop, err);
        return kTextFailed;
      }
      if (own) {
        printLine(err, "torv: %s leads to %s, one of the board's own files; nothing was written",
                  path.c_str(), own->c_str());
        return kTextFailed;
      }
    }
    if (const std::optional<std::string> why = writeExportTarget(layer, target, text)) {
      printLine(err, "torv: %s cannot be written: %s", path.c_str(), why->c_str());
      return kTextFailed;
    }
  }
  // The export is not the whole file then: a script that keeps it as a copy must know.
  const std::uint64_t leftover = board.reading.leftover();
  if (leftover != 0) {
    printLine(err,
              "torv: QMMCONF.DAT: %llu byte%s left over after %zu whole record%s, not in the "
              "export",
              static_cast<unsigned long long>(leftover), leftover == 1 ? "" : "s",
              board.records().size(), board.records().size() == 1 ? "" : "s");
    return kTextIncomplete;
  }
  return kTextDone;
}

namespace {

// What `torv --import` was asked: the file (or "-") and whether only to say what it would do.
struct ImportRequest {
  std::string path;
  std::string name;  // as the lines name it
  bool dryRun = false;
};

// The words after --import; the exit code where they ask for nothing that can be done.
std::variant<ImportRequest, int> importRequest(const std::vector<std::string>& arguments,
                                               std::FILE* err) {
  ImportRequest request;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--dry-run" && !request.dryRun) {
      request.dryRun = true;
    } else if (request.path.empty() && fileWord(arguments[i])) {
      request.path = arguments[i];
    } else {
      printLine(err, "torv: %s: what is \"%s\"? usage: torv --import FILE [--dry-run]", kImportWord,
                arguments[i].c_str());
      return kTextFailed;
    }
  }
  if (request.path.empty()) {
    printLine(err, "torv: %s needs a FILE; usage: torv --import FILE [--dry-run]", kImportWord);
    return kTextFailed;
  }
  request.name = request.path == "-" ? "standard input" : request.path;
  return request;
}

// The conferences the file gives, checked for all that holds whatever the board holds now;
// the exit code where it cannot be read or has faults.
std::variant<ParseResult, int> parsedImport(const ImportRequest& request, std::FILE* err) {
  const ImportInput input = readImportInput(request.path);
  if (input.outcome == ImportInput::Outcome::Unreadable) {
    printLine(err, "torv: %s cannot be read: %s", request.name.c_str(), input.why.c_str());
    return kTextFailed;
  }
  if (input.outcome == ImportInput::Outcome::TooLarge) {
    printLine(err,
              "torv: %s holds more than 4 MiB, far more than an export of 256 conferences; "
              "nothing was changed",
              request.name.c_str());
    return kTextRefused;
  }
  ParseResult parsed = looksLikeJson(input.text) ? readConferencesJson(input.text, kMostConferences)
                                                 : readConferencesCsv(input.text, kMostConferences);
  if (reportFaults(parsed, request.name, err)) {
    return kTextRefused;
  }
  return parsed;
}

// What the import will do to the board's records: each conference's record as it will be, and
// the lines that say so, one a changed field or an added conference.
struct ImportPlan {
  std::vector<data::ConferenceRecord> records;  // the board's now
  std::vector<data::ConferenceRecord> wanted;   // the board's as changed, then the added ones
  std::vector<std::string> summary;
  bool adds() const { return wanted.size() > records.size(); }
};

// The plan for the board's `records`; the exit code where the file cannot be made to fit them.
std::variant<ImportPlan, int> importPlan(ParseResult& parsed,
                                         const std::vector<data::ConferenceRecord>& records,
                                         const std::string& name, std::FILE* err) {
  const std::size_t held = records.size();
  const std::size_t given = parsed.conferences.size();
  if (given < held) {
    printLine(err,
              "torv: %s holds %zu conferences and the board %zu: a conference is removed "
              "only with D in the editor, which moves its message files; nothing was "
              "changed",
              name.c_str(), given, held);
    return kTextRefused;
  }
  if (given > kMostConferences) {
    printLine(err, "torv: %s holds %zu conferences, more than 256; nothing was changed",
              name.c_str(), given);
    return kTextRefused;
  }
  // A conference the board holds is a change of its record, made as the editor makes it.
  ImportPlan plan{records, recordsOnBoard(parsed, records), {}};
  if (reportFaults(parsed, name, err)) {
    return kTextRefused;
  }
  for (std::size_t i = 0; i < held; ++i) {
    for (const FieldChange& change : fieldChanges(records[i], plan.wanted[i])) {
      plan.summary.push_back(changeLine(static_cast<int>(i + 1), change));
    }
  }
  for (std::size_t i = held; i < plan.wanted.size(); ++i) {
    plan.summary.push_back("conference " + std::to_string(i + 1) + ": added");
  }
  return plan;
}

// The plan written, conference by conference, each as a record change; stopped at the first
// that cannot be written, saying how far it got.
int applyImport(const ImportPlan& plan, data::ConferenceFiles& files, data::StructureHold& hold,
                std::FILE* err) {
  const std::size_t held = plan.records.size();
  if (plan.adds()) {
    // The adds change no number, but they change the count that other torvs drew.
    static_cast<void>(hold.recordChange(data::StructureEvent::Kind::Add));
  }
  std::size_t written = 0;
  for (std::size_t i = 0; i < plan.wanted.size(); ++i) {
    const bool added = i >= held;
    if (!added && plan.records[i] == plan.wanted[i]) {
      continue;
    }
    const auto index = static_cast<std::int16_t>(i);
    data::DosResult result = data::DosResult::Ok;
    if (added) {
      files.current = plan.wanted[i];
      const data::ConferenceRecord record = plan.wanted[i];
      result = files.updateConference(
          index, [record](data::ConferenceRecord& onDisk) { onDisk = record; });
    } else {
      result = files.updateConference(index, changeTowards(plan.records[i], plan.wanted[i]));
    }
    if (result != data::DosResult::Ok) {
      printLine(err,
                "torv: conference %zu could not be written (DOS error %d); %zu written "
                "before it, the rest not",
                i + 1, data::dosNumber(result), written);
      return kTextFailed;
    }
    ++written;
  }
  for (const std::string& line : plan.summary) {
    printLine(err, "torv: %s", line.c_str());
  }
  return kTextDone;
}

}  // namespace

int runImportCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                     data::Clock& clock, const data::EnvironmentLookup& environment, std::FILE* out,
                     std::FILE* err) {
  const std::variant<ImportRequest, int> asked = importRequest(arguments, err);
  if (const int* code = std::get_if<int>(&asked)) {
    return *code;
  }
  const ImportRequest& request = std::get<ImportRequest>(asked);
  // Everything is checked before anything is written: what holds whatever the board holds
  // now, and, once the board is read, what a change of its records must fit.
  std::variant<ParseResult, int> read = parsedImport(request, err);
  if (const int* code = std::get_if<int>(&read)) {
    return *code;
  }
  ParseResult& parsed = std::get<ParseResult>(read);

  std::variant<data::StructureHold, int> held = holdForRecordChanges(layer, err);
  if (const int* code = std::get_if<int>(&held)) {
    return *code;
  }
  data::StructureHold& hold = std::get<data::StructureHold>(held);

  data::SharedAccess shared(layer, clock);
  shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
  data::ConferenceFiles files(shared);
  try {
    const BoardRecords board = readBoardRecords(layer, clock);
    if (!boardRead(board, err)) {
      return kTextFailed;
    }
    std::variant<ImportPlan, int> planned = importPlan(parsed, board.records(), request.name, err);
    if (const int* code = std::get_if<int>(&planned)) {
      return *code;
    }
    const ImportPlan& plan = std::get<ImportPlan>(planned);
    // Without a line the sysop cannot tell an import that matched from one that read nothing.
    if (plan.summary.empty()) {
      putLine(err, "torv: no conference differs from the board; nothing was changed");
      return kTextDone;
    }
    // An add changes the structure: as A, it waits for no caller.
    if (plan.adds()) {
      data::NodeFiles nodes(shared, environment);
      nodes.loadNodePaths();
      if (!nobodyOn(nodes)) {
        putLine(err,
                "torv: a caller is on, and conferences are added only while nobody is; "
                "nothing was changed");
        return kTextRefused;
      }
    }
    if (request.dryRun) {
      for (const std::string& line : plan.summary) {
        putLine(out, line);
      }
      // A dry run's changes are its answer: lost on the way, they are no answer at all.
      return checkedOutput(out, err, kTextDone);
    }
    data::HistoryRecorder history(layer, clock, environment);
    history.how = data::HistoryHow::Import;
    files.recordChanged = history.observer();
    const int applied = applyImport(plan, files, hold, err);
    shared.closeShared(data::FileKind::Conference);
    if (const std::optional<std::string> note = history.failureNote()) {
      printLine(err, "torv: %s", note->c_str());
    }
    return applied;
  } catch (const data::ProgramStop& stop) {
    reportStopLines(stop, err);
    return kTextFailed;
  }
}

}  // namespace shell
