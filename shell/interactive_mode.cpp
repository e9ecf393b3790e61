// The interactive editor's part of the main sequence.
#include "shell/interactive_mode.h"

namespace shell {

void runInteractiveMode(Session& session) {
  session.nodes.loadNodePaths();
  session.editor.offerRecovery();
  session.editor.commandLoop();
}

}  // namespace shell
