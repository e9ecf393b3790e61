#include "shell/recover_command.h"

#include <cstring>

#include "data/board/node_files.h"
#include "data/platform/board_names.h"
#include "data/platform/program_stop.h"
#include "data/platform/shared_access.h"
#include "data/safety/board_recovery.h"
#include "data/safety/change_journal.h"
#include "data/safety/history_recorder.h"
#include "data/safety/journal_distrust.h"
#include "data/safety/structure_hold.h"
#include "shell/board_idle.h"
#include "shell/fatal_error.h"
#include "shell/output_lines.h"

namespace shell {

namespace {

// The busy warning of the editor, as an answer instead of a popup.
// Whether no caller is on; the program's fatal errors for missing node files come as stops.
bool boardIdle(data::FileLayer& layer, data::Clock& clock,
               const data::EnvironmentLookup& environment) {
  data::SharedAccess shared(layer, clock);
  data::NodeFiles nodes(shared, environment);
  nodes.loadNodePaths();
  return nobodyOn(nodes);
}

}  // namespace

bool isRecoverCommand(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front() == kRecoverWord;
}

int runRecoverCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                      data::Clock& clock, const data::EnvironmentLookup& environment,
                      std::FILE* out, std::FILE* err) {
  if (arguments.size() > 1) {
    printLine(err, "torv: %s takes no other words; see torv --help", kRecoverWord);
    return kRecoverFailed;
  }
  // Where there is no board there is nothing to call whole: said as --check says it, before
  // anything (the structure lock) is made there. A journal without QMMCONF.DAT is still a
  // board's: a put-back makes QMMCONF.DAT anew from QMMCONF.$$$, so only a directory with
  // neither is refused.
  if (!data::findNormalFile(layer, "", "QMMCONF.DAT") &&
      data::readJournal(layer).state == data::JournalState::Absent) {
    putLine(err, fatalMessage(data::Fatal::ConferenceFileMissing));
    return kRecoverFailed;
  }
  // Held from the look at the files to the end, so that no torv changes them meanwhile.
  data::StructureHold hold = data::StructureHold::take(layer);
  if (hold.state() == data::StructureHold::State::HeldElsewhere) {
    putLine(err, "torv: another torv is changing the conferences; nothing was done");
    return kRecoverRefused;
  }
  if (!hold.held()) {
    printLine(err, "torv: %s; nothing was done", hold.why().c_str());
    return kRecoverFailed;
  }
  data::SharedAccess shared(layer, clock);
  // Where the board's message files are now: the recovery acts there and nowhere else. When it
  // cannot be found the diagnosis says so, and boardIdle then reports what is missing.
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(
      layer, clock, data::boardMessageDirectory(shared, environment));
  switch (diagnosis.action) {
    case data::RecoveryAction::None:
      putLine(out, "nothing to recover: no change was interrupted");
      return checkedOutput(out, err, kRecoverWhole);
    case data::RecoveryAction::Refuse:
      printLine(err, "torv: %s; nothing was done", data::describe(*diagnosis.refusal).c_str());
      return kRecoverRefused;
    case data::RecoveryAction::Untrusted:
      printLine(err,
                "torv: %s; no torv's change leaves such a journal, so nothing was done: look at "
                "it and remove it",
                data::describe(*diagnosis.refusal).c_str());
      return kRecoverRefused;
    case data::RecoveryAction::DropJournal:
      break;
    case data::RecoveryAction::PutBack:
    case data::RecoveryAction::Finish:
      try {
        if (!boardIdle(layer, clock, environment)) {
          putLine(err, "torv: a caller is on; nothing was done");
          return kRecoverRefused;
        }
      } catch (const data::ProgramStop& stop) {
        if (stop.kind() == data::ProgramStop::Kind::Fatal) {
          putLine(err, fatalMessage(stop.fatalError()));
        }
        if (!stop.detail().empty()) {
          printLine(err, "torv: %s", stop.detail().c_str());
        }
        putLine(err, "torv: nothing was done");
        return kRecoverFailed;
      }
      break;
  }
  if (diagnosis.action == data::RecoveryAction::Finish) {
    // What the change still does, as it was answered before it began.
    putLine(out, "finishing " + data::describeChange(diagnosis.reading.journal) + ": " +
                     data::finishText(diagnosis));
  }
  data::HistoryRecorder history(layer, clock, environment);
  history.how = data::HistoryHow::Recover;
  const data::RecoveryOutcome outcome =
      data::recoverInterruptedChange(layer, clock, diagnosis, &history);
  if (const std::optional<std::string> note = history.failureNote()) {
    printLine(err, "torv: %s", note->c_str());
  }
  if (diagnosis.action == data::RecoveryAction::PutBack ||
      diagnosis.action == data::RecoveryAction::Finish) {
    // Another torv's view from before is not followed through a recovery.
    static_cast<void>(hold.recordChange(data::StructureEvent::Kind::Renumbered));
  }
  // The lines name files of the board's directories, which others may write.
  for (const std::string& line : outcome.done) {
    putLine(out, line);
  }
  const int code = checkedOutput(out, err, kRecoverWhole);
  if (!outcome.whole) {
    printLine(err, "torv: %s; the journal stays, run torv --recover again",
              outcome.failure.c_str());
    return kRecoverFailed;
  }
  return code;
}

std::string interruptedChangeText(data::FileLayer& layer) {
  const data::JournalReading reading = data::readJournal(layer);
  if (reading.state == data::JournalState::Untrusted) {
    return "torv: " + data::describe(*reading.distrust) +
           "; no torv's change leaves such a journal: look at it and remove it; nothing was "
           "changed";
  }
  const std::string what = reading.state == data::JournalState::Valid
                               ? data::describeChange(reading.journal)
                               : std::string("an insert or delete");
  return "torv: " + what +
         " was interrupted; run torv --recover first (or the editor, which offers it); nothing "
         "was changed";
}

std::string interruptedReadingText(data::FileLayer& layer) {
  const data::JournalReading reading = data::readJournal(layer);
  if (reading.state == data::JournalState::Untrusted) {
    return "torv: " + data::describe(*reading.distrust) +
           "; no torv's change leaves such a journal: look at it and remove it";
  }
  const std::string what = reading.state == data::JournalState::Valid
                               ? data::describeChange(reading.journal)
                               : std::string("an insert or delete");
  return "torv: " + what +
         " was interrupted, and QMMCONF.DAT is in the middle of it; torv --recover finishes it";
}

void noteInterruptedChange(data::FileLayer& layer, std::FILE* err) {
  if (data::changeInterrupted(layer)) {
    putLine(err, interruptedReadingText(layer));
  }
}

}  // namespace shell
