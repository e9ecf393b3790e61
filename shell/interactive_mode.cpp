// The interactive editor's part of the main sequence.
#include "shell/interactive_mode.h"

#include <optional>
#include <string>

#include "data/safety/backup_setting.h"

namespace shell {

namespace {

// Inserts and deletes keep the default number of backups for a TORV_BACKUPS that is no
// number of them. The editor's screen covers the terminal until the end of the run, so the
// sysop is told then.
void noteRejectedBackupSetting(Session& session) {
  const std::optional<std::string> value = session.environment(data::kBackupsVariable);
  if (value &&
      data::parseBackupSetting(value->c_str()).source == data::BackupSetting::Source::Rejected) {
    session.closingNotes.push_back(data::rejectedSettingText(*value));
  }
}

}  // namespace

void runInteractiveMode(Session& session) {
  noteRejectedBackupSetting(session);
  session.nodes.loadNodePaths();
  session.editor.offerRecovery();
  session.editor.commandLoop();
}

}  // namespace shell
