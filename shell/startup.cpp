// Start-up and the choice of mode.
#include "shell/startup.h"

#include "data/platform/board_names.h"
#include "data/platform/program_stop.h"
#include "data/safety/structure_stamp.h"
#include "shell/banner.h"
#include "shell/closing_screen.h"
#include "shell/command_line_edit.h"
#include "shell/date_text.h"
#include "shell/interactive_mode.h"

namespace shell {

void runMainSequence(Session& session, Mode mode) {
  console::Kit& kit = session.kit;
  session.switches.loadResponseFile(session.shared.layer(), session.environment);
  if (session.switches.responseCutShort()) {
    throw ResponseFileTooLong(session.switches.switchText("/cmdline"));
  }
  if (session.switches.switchCount("/a", SwitchKind::Value) > 1) {
    throw ConferenceNamedTwice();
  }
  kit.clearBlock({1, 1, 80, 25}, {15, 0});
  kit.clearScreen();
  showBanner(kit, dateText(session.clock.now()));

  if (!data::findNormalFile(session.shared.layer(), ".", "QMMCONF.DAT")) {
    throw data::ProgramStop::fatal(data::Fatal::ConferenceFileMissing);
  }
  session.shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
  // The numbering as counted: the stamp first, so that a change between the two shows.
  const data::StructureStamp counted = data::readStructureHistory(session.shared.layer()).stamp;
  session.files.countConferences(data::ShareMode::ReadDenyWrite);
  session.files.currentIndex = 0;

  if (mode == Mode::CommandLine) {
    // Conference N is the one that was N when the run began: an insert or delete of another
    // torv since then that moved it (or a change that cannot be followed) refuses the write
    // under its own open instead of changing another one. An add moves no number.
    session.files.numberingSeen = [&session, counted] {
      const std::int32_t index = session.files.currentIndex;
      return data::followIndex(counted, index,
                               data::readStructureHistory(session.shared.layer())) == index;
    };
    commandLineEdit(session);
  } else {
    runInteractiveMode(session);
  }

  session.shared.closeShared(data::FileKind::Conference);
  showClosing(kit);
}

}  // namespace shell
