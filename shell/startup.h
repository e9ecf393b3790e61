// The main sequence of a run: banner, the conference file, the mode, the closing screen.
#pragma once

#include "shell/session.h"

namespace shell {

// Runs start-up to the closing screen. Ends early only by throwing
// data::ProgramStop (a fatal error or a run-time error report), or
// CommandTextRefused (a response file too long, two conferences named) before
// anything is drawn.
void runMainSequence(Session& session, Mode mode);

}  // namespace shell
