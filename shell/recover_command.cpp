#include "shell/recover_command.h"

#include <cstring>

#include "data/board_recovery.h"
#include "data/board_warnings.h"
#include "data/node_files.h"
#include "data/program_stop.h"
#include "data/shared_access.h"
#include "data/structure_hold.h"
#include "shell/fatal_error.h"

namespace shell {

namespace {

// The busy warning of the editor, as an answer instead of a popup.
class CallerWatch final : public data::BoardWarnings {
 public:
  void busyWarning() override { callerOn = true; }
  bool callerOn = false;
};

// Whether no caller is on; the program's fatal errors for missing node files come as stops.
bool boardIdle(data::FileLayer& layer, data::Clock& clock,
               const data::EnvironmentLookup& environment) {
  data::SharedAccess shared(layer, clock);
  data::NodeFiles nodes(shared, environment);
  nodes.loadNodePaths();
  CallerWatch watch;
  return nodes.checkBoardIdle(watch) && !watch.callerOn;
}

// The board's message directory as QMNODE.DAT names it now; empty when it cannot be found (the
// diagnosis says so, and boardIdle then reports what is missing).
std::string boardMessageDirectory(data::FileLayer& layer, data::Clock& clock,
                                  const data::EnvironmentLookup& environment) {
  data::SharedAccess shared(layer, clock);
  data::NodeFiles nodes(shared, environment);
  try {
    nodes.loadNodePaths();
  } catch (const data::ProgramStop&) {
    return std::string();
  }
  return nodes.messageDirectoryPath();
}

}  // namespace

bool isRecoverCommand(const std::vector<std::string>& arguments) {
  return !arguments.empty() && arguments.front() == kRecoverWord;
}

int runRecoverCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                      data::Clock& clock, const data::EnvironmentLookup& environment,
                      std::FILE* out, std::FILE* err) {
  if (arguments.size() > 1) {
    std::fprintf(err, "torv: %s takes no other words; see torv --help\n", kRecoverWord);
    return kRecoverFailed;
  }
  // Held from the look at the files to the end, so that no torv changes them meanwhile.
  const data::StructureHold hold = data::StructureHold::take(layer);
  if (hold.state() == data::StructureHold::State::HeldElsewhere) {
    std::fputs("torv: another torv is changing the conferences; nothing was done\n", err);
    return kRecoverRefused;
  }
  if (!hold.held()) {
    std::fprintf(err, "torv: %s; nothing was done\n", hold.why().c_str());
    return kRecoverFailed;
  }
  const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(
      layer, clock, boardMessageDirectory(layer, clock, environment));
  switch (diagnosis.action) {
    case data::RecoveryAction::None:
      std::fputs("nothing to recover: no change was interrupted\n", out);
      return kRecoverWhole;
    case data::RecoveryAction::Refuse:
      std::fprintf(err, "torv: %s; nothing was done\n", diagnosis.reason.c_str());
      return kRecoverRefused;
    case data::RecoveryAction::Untrusted:
      std::fprintf(err,
                   "torv: %s; no torv's change leaves such a journal, so nothing was done: look "
                   "at it and remove it\n",
                   diagnosis.reason.c_str());
      return kRecoverRefused;
    case data::RecoveryAction::DropJournal:
      break;
    case data::RecoveryAction::PutBack:
    case data::RecoveryAction::Finish:
      try {
        if (!boardIdle(layer, clock, environment)) {
          std::fputs("torv: a caller is on; nothing was done\n", err);
          return kRecoverRefused;
        }
      } catch (const data::ProgramStop& stop) {
        if (stop.kind() == data::ProgramStop::Kind::Fatal) {
          std::fprintf(err, "%s\n", fatalMessage(stop.fatalError()).c_str());
        }
        if (!stop.detail().empty()) {
          std::fprintf(err, "torv: %s\n", stop.detail().c_str());
        }
        std::fputs("torv: nothing was done\n", err);
        return kRecoverFailed;
      }
      break;
  }
  const data::RecoveryOutcome outcome = data::recoverInterruptedChange(layer, clock, diagnosis);
  for (const std::string& line : outcome.done) {
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
  if (!outcome.whole) {
    std::fprintf(err, "torv: %s; the journal stays, run torv --recover again\n",
                 outcome.failure.c_str());
    return kRecoverFailed;
  }
  return kRecoverWhole;
}

std::string interruptedChangeText(data::FileLayer& layer) {
  const data::JournalReading reading = data::readJournal(layer);
  if (reading.state == data::JournalState::Untrusted) {
    return "torv: " + reading.reason +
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

}  // namespace shell
