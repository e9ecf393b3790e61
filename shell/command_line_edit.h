// Editing one conference record from the command-line switches.
#pragma once

#include "shell/session.h"

namespace shell {

// Runs when the command tail holds a word; returns to the main sequence,
// which closes the file and shows the closing screen.
void commandLineEdit(Session& session);

}  // namespace shell
