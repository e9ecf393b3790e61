// Editing one conference record from the command-line switches.
#include "shell/command_line_edit.h"

namespace shell {

void commandLineEdit(Session& /*session*/) {
  // FIXME: the switch parser and the record edit it drives are not written
  // yet; until then the command-line mode goes from the count straight to the
  // closing screen without changing the file.
}

}  // namespace shell
