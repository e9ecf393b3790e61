// The interactive editor's part of the main sequence.
#include "shell/interactive_mode.h"

namespace shell {

void runInteractiveMode(Session& /*session*/) {
  // FIXME: the node paths and the command loop are not written yet; until
  // then the editor goes from the count straight to the closing screen.
}

}  // namespace shell
