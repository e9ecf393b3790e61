// The interactive editor's part of the main sequence.
#pragma once

#include "shell/session.h"

namespace shell {

// Reads the board's paths and runs the command loop until the operator quits.
void runInteractiveMode(Session& session);

}  // namespace shell
